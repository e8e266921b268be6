// Windows paths on the host: the prefix, drive letters, names in UTF-8, and the lookup of names
// without regard to letter case.
#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "kernel/folder_names.h"
#include "kernel/layer.h"

namespace winlayer {

namespace {

// The setting as written, before it is resolved.
std::string PrefixSetting() {
  if (const char* root = std::getenv("WINLAYER_ROOT"); root != nullptr && root[0] != '\0') return root;
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.local/share/winlayer";
}

// Absolute, its symbolic links resolved as far as it exists (the prefix may not exist yet), without
// a trailing separator: the one form in which host paths are compared with it.
std::string ResolvedPrefix(const std::string& setting) {
  std::error_code error;
  std::filesystem::path path = std::filesystem::weakly_canonical(std::filesystem::absolute(setting, error), error);
  if (error) path = std::filesystem::path(setting).lexically_normal();
  std::string resolved = path.string();
  while (resolved.size() > 1 && resolved.back() == '/') resolved.pop_back();
  return resolved;
}

}  // namespace

// Resolved once for each setting: the calls come often, and a program on one machine keeps it.
// Never destroyed: detached threads may still ask for it while the process exits.
std::string PrefixRoot() {
  struct Cache {
    std::mutex lock;
    std::string setting, resolved;
  };
  static auto* cache = new Cache;
  const std::string current = PrefixSetting();
  std::lock_guard<std::mutex> hold(cache->lock);
  if (current != cache->setting) {
    cache->resolved = ResolvedPrefix(current);
    cache->setting = current;
  }
  return cache->resolved;
}

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A path taken apart: the host folder its components start from, and each component both as the
// host names it and as the Windows name it is looked up by.
struct PathParts {
  std::string base;  // "/", a drive's folder and a slash, or "" for a relative path
  std::vector<std::string> hostNames;
  std::vector<std::string> windowsNames;  // empty for a host name no Windows name reaches
  bool trailingSeparator = false;
};

// A Windows path's components are code page 1252 and become UTF-8; a host path's are host names
// already.
PathParts Split(const std::string& path) {
  PathParts parts;
  std::string rest;
  const bool drive = path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
  const bool hostPath = !drive && !path.empty() && path[0] == '/';
  if (drive) {
    const char letter = char(std::tolower(static_cast<unsigned char>(path[0])));
    if (letter != 'z') EnsurePrefix();
    parts.base = letter == 'z' ? "/" : PrefixRoot() + "/drive_" + letter + "/";
    rest = path.substr(2);
  } else {
    if (!path.empty() && IsSeparator(path[0])) parts.base = "/";
    rest = path;
  }
  parts.trailingSeparator = !rest.empty() && IsSeparator(rest.back());
  for (size_t start = 0; start < rest.size();) {
    size_t end = start;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    if (end > start) {
      const std::string name = rest.substr(start, end - start);
      std::string windowsName;
      if (hostPath) {
        parts.hostNames.push_back(name);
        parts.windowsNames.push_back(WindowsNameOf(name, windowsName) ? windowsName : "");
      } else {
        parts.hostNames.push_back(Utf8FromAnsi(name));
        parts.windowsNames.push_back(name);
      }
    }
    start = end + 1;
  }
  return parts;
}

// The host path of the first count components; "." for none of a relative path.
std::string Prefix(const PathParts& parts, size_t count) {
  std::string path = parts.base;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) path += '/';
    path += parts.hostNames[i];
  }
  return path.empty() ? "." : path;
}

std::string Whole(const PathParts& parts) {
  if (parts.hostNames.empty()) {
    std::string path = Prefix(parts, 0);
    if (!parts.trailingSeparator && path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
  }
  return Prefix(parts, parts.hostNames.size()) + (parts.trailingSeparator ? "/" : "");
}

void TakeStatus(HostFile& file, int flags) {
  file.error = fstatat(AT_FDCWD, file.path.c_str(), &file.status, flags) == 0 ? 0 : errno;
}

// Replaces the host names from index first on by the spellings on disk, looking each up without
// regard to case in the folder before it (folder: the status of the one holding names[first]);
// stops at the first that is missing, since nothing below it can exist. True when it replaced any.
bool MatchCase(PathParts& parts, size_t first, struct stat folder) {
  bool replaced = false;
  for (size_t i = first; i < parts.hostNames.size(); ++i) {
    if (!S_ISDIR(folder.st_mode)) break;
    std::string& name = parts.hostNames[i];
    if (name != "." && name != "..") {
      std::string onDisk;
      if (!FindEntryFolded(Prefix(parts, i), folder, parts.windowsNames[i], name, onDisk)) break;
      replaced = replaced || onDisk != name;
      name = onDisk;
    }
    if (i + 1 < parts.hostNames.size() && stat(Prefix(parts, i + 1).c_str(), &folder) != 0) break;
  }
  return replaced;
}

// A name expected missing is looked up in its folder first, when that folder exists as written:
// the folder's names answer for the exact spelling too, and only a name found there costs a status
// call. False when the folder does not exist as written, or the name is none the folder's names
// hold (".", "..", a folder's trailing separator, a host name that no Windows name reaches).
bool ResolveInFolder(PathParts& parts, int flags, HostFile& file) {
  const size_t last = parts.hostNames.size() - 1;
  const std::string& name = parts.hostNames[last];
  if (parts.trailingSeparator || name == "." || name == ".." || parts.windowsNames[last].empty()) return false;
  const std::string folderPath = Prefix(parts, last);
  struct stat folder;
  if (stat(folderPath.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) return false;
  std::string onDisk;
  if (!FindEntryFolded(folderPath, folder, parts.windowsNames[last], name, onDisk)) {
    file.path = Whole(parts);
    file.error = ENOENT;
    return true;
  }
  parts.hostNames[last] = onDisk;
  file.path = Whole(parts);
  TakeStatus(file, flags);
  return true;
}

}  // namespace

// The exact spelling costs one status call. Otherwise the deepest folder that exists as written is
// found going up, usually the parent alone, and the names below it are looked up without regard
// to case.
HostFile ResolveHostFile(const char* windowsPath, FinalLink link, Expect expect) {
  PathParts parts = Split(windowsPath != nullptr ? windowsPath : "");
  const int flags = link == FinalLink::Keep ? AT_SYMLINK_NOFOLLOW : 0;
  HostFile file;
  if (expect == Expect::Missing && !parts.hostNames.empty() && ResolveInFolder(parts, flags, file)) return file;
  file.path = Whole(parts);
  TakeStatus(file, flags);
  if (file.error == 0 || parts.hostNames.empty()) return file;
  size_t known = parts.hostNames.size() - 1;  // components before index known exist as written
  struct stat folder;
  while (stat(Prefix(parts, known).c_str(), &folder) != 0) {
    if (known == 0) return file;
    --known;
  }
  if (MatchCase(parts, known, folder)) {
    file.path = Whole(parts);
    TakeStatus(file, flags);
  }
  return file;
}

std::string HostPath(const char* windowsPath) { return ResolveHostFile(windowsPath).path; }

std::string ExactHostPath(const char* windowsPath) { return Whole(Split(windowsPath != nullptr ? windowsPath : "")); }

std::string WindowsPath(const std::string& hostPath) {
  const std::string driveC = PrefixRoot() + "/drive_c";
  const bool onDriveC = hostPath.compare(0, driveC.size(), driveC) == 0 &&
                        (hostPath.size() == driveC.size() || hostPath[driveC.size()] == '/');
  std::string windows = onDriveC ? "C:" : "Z:";
  const std::string rest = onDriveC ? hostPath.substr(driveC.size()) : hostPath;
  if (rest.empty()) return windows + '\\';
  for (size_t start = 0; start <= rest.size();) {
    size_t end = rest.find('/', start);
    if (end == std::string::npos) end = rest.size();
    std::string name;
    WindowsNameOf(rest.substr(start, end - start), name);  // a character without a form is '?'
    windows += name;
    if (end < rest.size()) windows += '\\';
    start = end + 1;
  }
  return windows;
}

DWORD ErrorFromErrno(int error) {
  switch (error) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case ENOSPC:
      return ERROR_DISK_FULL;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case EBUSY:
    case ETXTBSY:
      return ERROR_SHARING_VIOLATION;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    default:
      return ERROR_INVALID_FUNCTION;
  }
}

}  // namespace winlayer
