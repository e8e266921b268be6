// The folders a folder browser offers, for every front end alike.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "format/codepage.h"
#include "kernel/layer.h"

namespace winlayer {

namespace {

// Uses stat, which follows symbolic links, so a link to a folder counts as a folder; any stat
// failure counts as not a folder.
bool IsFolder(const std::string& hostPath) {
  struct stat status;
  return stat(hostPath.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Tries each letter from A to Z as a root such as "C:\" and keeps only those whose host path is a
// folder.
std::vector<std::string> DriveRoots() {
  std::vector<std::string> roots;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string root = {letter, ':', '\\'};
    if (IsFolder(HostPath(root.c_str()))) roots.push_back(root);
  }
  return roots;
}

}  // namespace

std::vector<std::string> BrowsableFolders(const std::string& windowsPath) {
  // An empty path stands for the top level, which offers the drive roots.
  if (windowsPath.empty()) return DriveRoots();
  std::vector<std::string> names;
  const std::string host = HostPath(windowsPath.c_str());
  DIR* folder = opendir(host.c_str());
  if (folder == nullptr) return names;
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    std::string windowsName;
    // Skips host names that AnsiFromUtf8 cannot convert, since they could not be shown or chosen.
    if (name == "." || name == ".." || !IsFolder(host + "/" + name) || !AnsiFromUtf8(name, windowsName)) continue;
    names.push_back(windowsName);
  }
  closedir(folder);
  // The sort ignores letter case under code page 1252.
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return format::CompareCp1252NoCase(a, b) < 0; });
  return names;
}

}  // namespace winlayer
