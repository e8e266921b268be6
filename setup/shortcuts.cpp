// The shortcuts an installation makes: shell link files on the desktop, in the Quick Launch bar
// and in a Start-menu group, written through the shell's link object. Nothing here reports to
// the user; a shortcut that cannot be made is left out and the installation goes on.
#include "setup/shortcuts.h"

#include <cstring>

#include "product/installed_items.h"
#include "common/paths.h"
#include "setup/setup.h"
#include "common/shell_folders.h"

namespace {

// Show the window in its current size and position.
constexpr int LinkShowCommand = SW_SHOW;
static_assert(LinkShowCommand == 5);

// The platform's calls do not throw; the guard keeps a fault inside the shell's objects from
// ending the installation, which by then has already written its files.
HRESULT CreateShellLink(const char* linkPath, const char* target, const char* workingDirectory) {
  try {
    IShellLinkA* link = nullptr;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                      reinterpret_cast<void**>(&link));
    if (FAILED(result)) return result;
    link->SetPath(target);
    link->SetWorkingDirectory(workingDirectory);
    link->SetShowCmd(LinkShowCommand);
    IPersistFile* file = nullptr;
    result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (SUCCEEDED(result)) {
      WCHAR widePath[LongPathCapacity];
      ToWide(widePath, linkPath, LongPathCapacity);
      result = file->Save(widePath, TRUE);
      file->Release();
    }
    link->Release();
    return result;
  } catch (...) {
    return 0;
  }
}

// A shortcut named name in folder, whose working directory is the target's folder.
void CreateShortcutIn(char* linkPath, const char* name, const char* target) {
  if (JoinPath(linkPath, name, LongPathCapacity) != kAppendComplete) return;
  if (AppendBounded(linkPath, LinkExtension, LongPathCapacity) != kAppendComplete) return;
  char workingDirectory[LongPathCapacity];
  CopyBounded(workingDirectory, target, sizeof workingDirectory);
  CutToParent(workingDirectory);
  CreateShellLink(linkPath, target, workingDirectory);
}

// A shortcut in the group's folder; none for a document that was not installed.
void CreateGroupShortcut(const char* name, const char* target, const char* folder) {
  if (name == nullptr || name[0] == '\0' || target == nullptr || target[0] == '\0') return;
  char linkPath[LongPathCapacity];
  CopyBounded(linkPath, folder, sizeof linkPath);
  CreateShortcutIn(linkPath, name, target);
}

}  // namespace

bool QuickLaunchAvailable() {
  char folder[MAX_PATH];
  QuickLaunchFolder(folder, sizeof folder);
  return folder[0] != '\0' && !PathMissing(folder);
}

void CreateDesktopShortcut(const char* target, const char* name) {
  try {
    char linkPath[LongPathCapacity];
    SpecialFolderPath(CSIDL_DESKTOP, linkPath);
    if (linkPath[0] == '\0') return;
    CreateShortcutIn(linkPath, name, target);
  } catch (...) {
  }
}

// Whether the folder exists is left to the save: without it the link is simply not made.
void CreateQuickLaunchShortcut(const char* target, const char* name) {
  try {
    char linkPath[LongPathCapacity];
    QuickLaunchFolder(linkPath, sizeof linkPath);
    if (linkPath[0] == '\0') return;
    CreateShortcutIn(linkPath, name, target);
  } catch (...) {
  }
}

// The group goes into the Programs folder of all users, or the user's own when the system has
// none; its folder is created one level deep only.
void CreateStartMenuGroup(const InstallJob& job) {
  char folder[MAX_PATH];
  SpecialFolderPath(CSIDL_COMMON_PROGRAMS, folder);
  if (folder[0] == '\0') SpecialFolderPath(CSIDL_PROGRAMS, folder);
  if (folder[0] == '\0') return;
  EnsureTrailingSeparator(folder, sizeof folder);
  if (AppendBounded(folder, setupState->group, sizeof folder) != kAppendComplete) return;
  if (PathMissing(folder)) CreateDirectoryA(folder, nullptr);
  if (PathMissing(folder)) return;
  EnsureTrailingSeparator(folder, sizeof folder);

  CreateGroupShortcut(setupState->group, job.mainProgram, folder);
  char programFolder[MAX_PATH];
  CopyBounded(programFolder, job.mainProgram, sizeof programFolder);
  CutToParent(programFolder);
  char uninstaller[MAX_PATH];
  if (UninstallerPath(programFolder, uninstaller, sizeof uninstaller))
    CreateGroupShortcut(UninstallShortcut, uninstaller, folder);
  CreateGroupShortcut(LicenseShortcut, job.licenseFile, folder);
  CreateGroupShortcut(OrderShortcut, job.orderFile, folder);
  if (job.germanFiles != 0) CreateGroupShortcut(BestellungShortcut, job.bestellFile, folder);
}
