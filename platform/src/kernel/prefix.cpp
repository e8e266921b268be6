// The simulated machine's first-use layout.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "kernel/layer.h"

namespace winlayer {

namespace {

// Folders of drive C: that Windows has from its installation; "NAME" is the host user.
constexpr const char* kMachineFolders[] = {
    "Windows",
    "Program Files",
    "ProgramData/Microsoft/Windows/Start Menu/Programs",
    "Users/NAME/Desktop",
    "Users/NAME/AppData/Roaming/Microsoft/Windows/Start Menu/Programs",
    "Users/NAME/AppData/Roaming/Microsoft/Internet Explorer/Quick Launch",
};

// mkdir -p; an existing folder is fine.
void MakeFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    mkdir(path.substr(0, slash).c_str(), 0755);
    if (slash == std::string::npos) break;
  }
}

}  // namespace

std::string UserName() {
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_name[0] != '\0') return entry->pw_name;
  if (const char* user = std::getenv("USER"); user != nullptr && user[0] != '\0') return user;
  return "user";
}

// A prefix is new while it has no drive C:. An existing one is left as it is: folders taken
// away from it stay away, as on a Windows machine whose folders were removed.
void EnsurePrefix() {
  static std::mutex mutex;
  static std::string checked;  // the prefix last seen to exist or laid out
  const std::string root = PrefixRoot();
  std::lock_guard<std::mutex> lock(mutex);
  if (root == checked) return;
  const std::string driveC = root + "/drive_c";
  struct stat status;
  if (stat(driveC.c_str(), &status) != 0) {
    MakeFolders(root);
    SeedMachineRegistry(root);
    const std::string user = UserName();
    for (std::string folder : kMachineFolders) {
      if (size_t name = folder.find("NAME"); name != std::string::npos) folder.replace(name, 4, user);
      MakeFolders(driveC + "/" + folder);
    }
  }
  checked = root;
}

}  // namespace winlayer
