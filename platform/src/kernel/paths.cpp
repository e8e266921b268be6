// Windows paths on the host: the prefix, drive letters and case-insensitive lookup.
#include <dirent.h>
#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>
#include <cctype>
#include <unistd.h>

#include "kernel/layer.h"

namespace winlayer {

std::string PrefixRoot() {
  if (const char* root = std::getenv("WINLAYER_ROOT"); root != nullptr && root[0] != '\0') return root;
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.local/share/winlayer";
}

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The entry of folder whose name equals name without regard to ASCII letter case; the exact
// name wins over other spellings.
std::string MatchEntry(const std::string& folder, const std::string& name) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return name;
  std::string found = name;
  bool exact = false;
  while (dirent* entry = readdir(dir)) {
    if (name == entry->d_name) {
      exact = true;
      break;
    }
    if (strcasecmp(name.c_str(), entry->d_name) == 0) found = entry->d_name;
  }
  closedir(dir);
  return exact ? name : found;
}

std::vector<std::string> SplitComponents(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (IsSeparator(c)) {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

}  // namespace

std::string HostPath(const char* windowsPath) {
  std::string path = windowsPath != nullptr ? windowsPath : "";
  std::string base;  // host folder the components are resolved under
  std::string rest;
  const bool drive = path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
  if (drive && std::tolower(static_cast<unsigned char>(path[0])) != 'z') EnsurePrefix();
  if (drive) {
    const char letter = char(std::tolower(static_cast<unsigned char>(path[0])));
    base = letter == 'z' ? "/" : PrefixRoot() + "/drive_" + letter + "/";
    rest = path.substr(2);
  } else if (!path.empty() && IsSeparator(path[0])) {
    base = '/';  // not "/": g++ 12 at -O3 takes that assignment for an overlapping copy
    rest = path;
  } else {
    rest = path;
  }
  std::string host = base;
  bool resolving = true;  // once a component is missing, the rest cannot exist either
  for (const std::string& part : SplitComponents(rest)) {
    std::string name = part;
    if (resolving && part != "." && part != "..") {
      name = MatchEntry(host, part);
      std::string candidate = host + name;
      if (access(candidate.c_str(), F_OK) != 0) resolving = false;
    }
    host += name;
    host += '/';
  }
  if (host.size() > 1 && host.back() == '/' && !(rest.size() > 0 && IsSeparator(rest.back()))) host.pop_back();
  if (host.empty()) return ".";
  return host;
}

std::string WindowsPath(const std::string& hostPath) {
  const std::string driveC = PrefixRoot() + "/drive_c";
  std::string windows;
  if (hostPath.compare(0, driveC.size(), driveC) == 0 &&
      (hostPath.size() == driveC.size() || hostPath[driveC.size()] == '/')) {
    windows = "C:" + hostPath.substr(driveC.size());
    if (windows.size() == 2) windows += '\\';
  } else {
    windows = "Z:" + hostPath;
  }
  for (char& c : windows)
    if (c == '/') c = '\\';
  return windows;
}

DWORD ErrorFromErrno(int error) {
  switch (error) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOSPC: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    default: return ERROR_INVALID_FUNCTION;
  }
}

}  // namespace winlayer
