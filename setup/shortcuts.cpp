// The shortcuts an installation makes: shell link files on the desktop, in the Quick Launch bar
// and in a Start-menu group, written through the shell's link object. Nothing here reports to
// the user; a shortcut that cannot be made is left out and the installation goes on.
#include "setup/shortcuts.h"

#include <cstring>

#include "setup/paths.h"
#include "setup/setup.h"

namespace {

constexpr char QuickLaunchSubfolder[] = "\\Microsoft\\Internet Explorer\\Quick Launch";
constexpr char LinkExtension[] = ".lnk";

// Link paths (and the working directories beside them) live in buffers of this size.
constexpr size_t LinkCapacity = 512;

// Show the window in its current size and position.
constexpr int LinkShowCommand = SW_SHOW;
static_assert(LinkShowCommand == 5);

void SpecialFolderPath(int csidl, char* out) {
  out[0] = '\0';
  PIDLIST_ABSOLUTE list = nullptr;
  if (SHGetSpecialFolderLocation(nullptr, csidl, &list) != S_OK || list == nullptr) return;
  SHGetPathFromIDListA(list, out);
  LPMALLOC allocator = nullptr;
  if (SHGetMalloc(&allocator) == S_OK && allocator != nullptr) {
    allocator->Free(list);
    allocator->Release();
  }
}

void QuickLaunchFolder(char* out, size_t capacity) {
  out[0] = '\0';
  char appData[MAX_PATH];
  SpecialFolderPath(CSIDL_APPDATA, appData);
  if (appData[0] == '\0') return;
  AppendBounded(out, appData, capacity);
  AppendBounded(out, QuickLaunchSubfolder, capacity);
}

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
      WCHAR widePath[LinkCapacity];
      ToWide(widePath, linkPath, LinkCapacity);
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
  if (JoinPath(linkPath, name, LinkCapacity) != kAppendComplete) return;
  if (AppendBounded(linkPath, LinkExtension, LinkCapacity) != kAppendComplete) return;
  char workingDirectory[LinkCapacity];
  CopyBounded(workingDirectory, target, sizeof workingDirectory);
  CutToParent(workingDirectory);
  CreateShellLink(linkPath, target, workingDirectory);
}

// A shortcut in the group's folder; none for a document that was not installed.
void CreateGroupShortcut(const char* name, const char* target, const char* folder) {
  if (name == nullptr || name[0] == '\0' || target == nullptr || target[0] == '\0') return;
  char linkPath[LinkCapacity];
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
    char linkPath[LinkCapacity];
    SpecialFolderPath(CSIDL_DESKTOP, linkPath);
    if (linkPath[0] == '\0') return;
    CreateShortcutIn(linkPath, name, target);
  } catch (...) {
  }
}

// Whether the folder exists is left to the save: without it the link is simply not made.
void CreateQuickLaunchShortcut(const char* target, const char* name) {
  try {
    char linkPath[LinkCapacity];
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
    CreateGroupShortcut("Uninstall", uninstaller, folder);
  CreateGroupShortcut("License", job.licenseFile, folder);
  CreateGroupShortcut("Order", job.orderFile, folder);
  if (job.germanFiles != 0) CreateGroupShortcut("Bestellung", job.bestellFile, folder);
}
