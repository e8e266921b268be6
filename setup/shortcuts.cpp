// The shortcuts an installation makes: shell link files on the desktop, in the Quick Launch bar
// and in a Start-menu group, written through the shell's link object. Nothing here reports to
// the user; a shortcut that cannot be made is the installation's failure, which its caller tells.
#include "setup/shortcuts.h"

#include <cstring>

#include "common/paths.h"
#include "common/shell_folders.h"
#include "product/installed_items.h"
#include "setup/setup.h"

namespace {

// Show the window in its current size and position.
constexpr int LinkShowCommand = SW_SHOW;
static_assert(LinkShowCommand == 5);

// The system's error code of a failed call of the shell; a failure that carries none counts as a
// file that cannot be made.
DWORD ErrorOf(HRESULT result) {
  if (SUCCEEDED(result)) return 0;
  if ((DWORD(result) >> 16) == 0x8007) return DWORD(result) & 0xFFFF;
  return ERROR_CANNOT_MAKE;
}

// The platform's calls do not throw; the guard turns a fault inside the shell's objects into the
// installation's failure.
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
    return E_FAIL;
  }
}

// A shortcut named name in folder, whose working directory is the target's folder; journaled
// before it is written.
DWORD CreateShortcutIn(InstallTransaction& transaction, char* linkPath, const char* name, const char* target) {
  if (JoinPath(linkPath, name, LongPathCapacity) != kAppendComplete ||
      AppendBounded(linkPath, LinkExtension, LongPathCapacity) != kAppendComplete)
    return ERROR_FILENAME_EXCED_RANGE;
  char workingDirectory[LongPathCapacity];
  CopyBounded(workingDirectory, target, sizeof workingDirectory);
  CutToParent(workingDirectory);
  if (const DWORD error = JournalOutsideFile(transaction, linkPath); error != 0) return error;
  return ErrorOf(CreateShellLink(linkPath, target, workingDirectory));
}

// A shortcut in the group's folder; none for a document that was not installed.
DWORD CreateGroupShortcut(InstallTransaction& transaction, const char* name, const char* target, const char* folder) {
  if (name == nullptr || name[0] == '\0' || target == nullptr || target[0] == '\0') return 0;
  char linkPath[LongPathCapacity];
  CopyBounded(linkPath, folder, sizeof linkPath);
  return CreateShortcutIn(transaction, linkPath, name, target);
}

// A shortcut in a folder of the user's, when the system has that folder.
DWORD CreateShortcutInFolder(InstallTransaction& transaction, char* folder, const char* target, const char* name) {
  if (folder[0] == '\0' || PathMissing(folder)) return 0;
  return CreateShortcutIn(transaction, folder, name, target);
}

}  // namespace

bool QuickLaunchAvailable() {
  char folder[MAX_PATH];
  QuickLaunchFolder(folder, sizeof folder);
  return folder[0] != '\0' && !PathMissing(folder);
}

DWORD CreateDesktopShortcut(InstallTransaction& transaction, const char* target, const char* name) {
  char linkPath[LongPathCapacity];
  SpecialFolderPath(CSIDL_DESKTOP, linkPath);
  return CreateShortcutInFolder(transaction, linkPath, target, name);
}

DWORD CreateQuickLaunchShortcut(InstallTransaction& transaction, const char* target, const char* name) {
  char linkPath[LongPathCapacity];
  QuickLaunchFolder(linkPath, sizeof linkPath);
  return CreateShortcutInFolder(transaction, linkPath, target, name);
}

// The group goes into the Programs folder of all users, or the user's own when the system has
// none; its folder is created one level deep only.
DWORD CreateStartMenuGroup(InstallTransaction& transaction, const InstallJob& job) {
  char folder[MAX_PATH];
  SpecialFolderPath(CSIDL_COMMON_PROGRAMS, folder);
  if (folder[0] == '\0') SpecialFolderPath(CSIDL_PROGRAMS, folder);
  if (folder[0] == '\0' || PathMissing(folder)) return 0;
  EnsureTrailingSeparator(folder, sizeof folder);
  if (AppendBounded(folder, setupState->group, sizeof folder) != kAppendComplete) return ERROR_FILENAME_EXCED_RANGE;
  if (PathMissing(folder)) {
    if (const DWORD error = JournalOutsideFolder(transaction, folder); error != 0) return error;
    if (!CreateDirectoryA(folder, nullptr)) return GetLastError();
  }
  EnsureTrailingSeparator(folder, sizeof folder);

  char programFolder[MAX_PATH];
  CopyBounded(programFolder, job.mainProgram, sizeof programFolder);
  CutToParent(programFolder);
  char uninstaller[MAX_PATH];
  if (!UninstallerPath(programFolder, uninstaller, sizeof uninstaller)) uninstaller[0] = '\0';
  const bool german = job.germanFiles != 0;
  const struct {
    const char* name;
    const char* target;
  } shortcuts[] = {
      {setupState->group, job.mainProgram},
      {UninstallShortcut, uninstaller},
      {LicenseShortcut, job.licenseFile},
      {OrderShortcut, job.orderFile},
      {BestellungShortcut, german ? job.bestellFile : ""},
  };
  for (const auto& shortcut : shortcuts)
    if (const DWORD error = CreateGroupShortcut(transaction, shortcut.name, shortcut.target, folder); error != 0)
      return error;
  return 0;
}
