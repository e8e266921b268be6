// The removal: the installation's files in this folder, its shortcuts, its registry entries, and
// the uninstaller itself with its folder.
#include "uninstall/removal.h"

#include <cstring>

#include "common/paths.h"
#include "common/shell_folders.h"
#include "product/installed_items.h"

namespace {

// The Start-menu group's shortcuts besides the one named by the group.
constexpr const char* GroupShortcuts[] = {UninstallShortcut, LicenseShortcut, OrderShortcut, BestellungShortcut};

// The Programs folders a group may be in: that of all users, else the user's own.
constexpr int ProgramsFolders[] = {CSIDL_COMMON_PROGRAMS, CSIDL_PROGRAMS};

constexpr char CurrentUserRoot[] = "HKEY_CURRENT_USER\\";
constexpr char LocalMachineRoot[] = "HKEY_LOCAL_MACHINE\\";

// A file of the product's: being read-only is no reason for it to stay, but one that stays keeps
// its attributes. A folder of the same name is not the product's. A symbolic link in a file's
// place goes itself, and what it names is never touched.
void RemoveFile(const char* path, Leftovers& leftovers) {
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (!link && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return;
  const bool readOnly = !link && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (readOnly) SetFileAttributesA(path, attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
  if (DeleteFileA(path)) return;
  if (readOnly) SetFileAttributesA(path, attributes);
  NoteLeftover(leftovers, path);
  leftovers.fileStayed = true;
}

// True when the shortcut's target lies in folder. A link that cannot be read points nowhere.
bool LinkPointsInto(const char* linkPath, const char* folder) {
  IShellLinkA* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&link))))
    return false;
  char target[MAX_PATH] = "";
  IPersistFile* file = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    WCHAR widePath[LongPathCapacity];
    ToWide(widePath, linkPath, LongPathCapacity);
    if (file->Load(widePath, STGM_READ) != S_OK || link->GetPath(target, sizeof target, nullptr, 0) != S_OK)
      target[0] = '\0';
    file->Release();
  }
  link->Release();
  if (target[0] == '\0') return false;
  CutToParent(target);
  return SameFolder(target, folder);
}

// The shortcut name.lnk in linkFolder, when it points into the product's folder.
void RemoveShortcut(const char* linkFolder, const char* name, const char* folder, Leftovers& leftovers) {
  if (linkFolder[0] == '\0') return;
  char linkPath[LongPathCapacity];
  CopyBounded(linkPath, linkFolder, sizeof linkPath);
  if (JoinPath(linkPath, name, sizeof linkPath) != kAppendComplete ||
      AppendBounded(linkPath, LinkExtension, sizeof linkPath) != kAppendComplete)
    return;
  const DWORD attributes = GetFileAttributesA(linkPath);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return;
  if (LinkPointsInto(linkPath, folder) && !DeleteFileA(linkPath)) NoteLeftover(leftovers, linkPath);
}

// A registry text value, or empty when it is missing, of another type or too long.
void ReadText(HKEY key, const char* valueName, char* buffer, size_t capacity) {
  DWORD type = 0, size = DWORD(capacity - 1);
  if (RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
      type != REG_SZ)
    size = 0;
  buffer[size] = '\0';
}

// The uninstall entry's command line for the group, with its key path; false without one.
bool ReadUninstallCommand(const char* group, char* keyPath, char* command) {
  if (!IsPlainName(group) || !UninstallKeyPath(group, keyPath, LongPathCapacity)) return false;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  ReadText(key, UninstallStringValue, command, LongPathCapacity);
  RegCloseKey(key);
  return true;
}

// A file both the description and the record list is tried twice, and named once.
bool AlreadyNoted(const Leftovers& leftovers, const char* item) {
  const size_t itemLength = std::strlen(item);
  for (const char* line = std::strstr(leftovers.lines, item); line != nullptr; line = std::strstr(line + 1, item)) {
    const bool starts = line - leftovers.lines >= 2 && line[-1] == '\n';
    const bool ends = line[itemLength] == '\0' || line[itemLength] == '\r';
    if (starts && ends) return true;
  }
  return false;
}

}  // namespace

void NoteLeftover(Leftovers& leftovers, const char* item) {
  if (AlreadyNoted(leftovers, item)) return;
  const size_t length = std::strlen(leftovers.lines);
  if (AppendBounded(leftovers.lines, "\r\n", sizeof leftovers.lines) != kAppendComplete ||
      AppendBounded(leftovers.lines, item, sizeof leftovers.lines) != kAppendComplete) {
    // An item is named whole or not at all.
    leftovers.lines[length] = '\0';
    leftovers.cut = true;
  }
}

namespace {

// True when the maker key's value named by the product's id holds the uninstaller's folder.
bool RecordsFolder(HKEY makerKey, const UninstallState& state) {
  char destination[MAX_PATH];
  ReadText(makerKey, state.description.productId, destination, sizeof destination);
  return destination[0] != '\0' && SameFolder(destination, state.folder);
}

}  // namespace

bool IsRecordedInstallation(const UninstallState& state) {
  if (state.recordFound) return true;
  HKEY key = nullptr;
  if (state.description.productId[0] != '\0' &&
      RegOpenKeyExA(HKEY_CURRENT_USER, MakerKey, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
    const bool recorded = RecordsFolder(key, state);
    RegCloseKey(key);
    if (recorded) return true;
  }
  char keyPath[LongPathCapacity], command[LongPathCapacity];
  return ReadUninstallCommand(state.description.group, keyPath, command) &&
         UninstallCommandNames(command, state.programPath);
}

namespace {

// A listed name passes the checks the installation's names pass; the uninstaller itself and the
// record are left for last.
void RemoveListedFile(const UninstallState& state, const char* name, Leftovers& leftovers) {
  const char* ownName = state.programPath + FileNameOffset(state.programPath);
  if (!IsPlainName(name) || NeverInstalled(name) || EqualNoCase(name, ownName)) return;
  char path[MAX_PATH];
  CopyBounded(path, state.folder, sizeof path);
  if (JoinPath(path, name, sizeof path) == kAppendComplete) RemoveFile(path, leftovers);
}

}  // namespace

// The names of the uninstaller's own version, then those every installation recorded.
void RemoveListedFiles(const UninstallState& state, Leftovers& leftovers) {
  for (const char* name = state.description.fileNames; name[0] != '\0'; name += std::strlen(name) + 1)
    RemoveListedFile(state, name, leftovers);
  for (const char* name = FirstName(state.recordNames); name[0] != '\0'; name = NextName(name))
    RemoveListedFile(state, name, leftovers);
}

// The desktop and Quick Launch shortcuts, and the Start-menu group with its folder once empty, in
// the Programs folder of all users and in the user's own.
void RemoveShortcuts(const UninstallState& state, Leftovers& leftovers) {
  const char* group = state.description.group;
  if (!IsPlainName(group)) return;
  char linkFolder[LongPathCapacity];
  SpecialFolderPath(CSIDL_DESKTOP, linkFolder);
  RemoveShortcut(linkFolder, group, state.folder, leftovers);
  QuickLaunchFolder(linkFolder, sizeof linkFolder);
  RemoveShortcut(linkFolder, group, state.folder, leftovers);

  for (int programs : ProgramsFolders) {
    char groupFolder[MAX_PATH];
    SpecialFolderPath(programs, groupFolder);
    if (groupFolder[0] == '\0' || JoinPath(groupFolder, group, sizeof groupFolder) != kAppendComplete) continue;
    const DWORD attributes = GetFileAttributesA(groupFolder);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) continue;
    RemoveShortcut(groupFolder, group, state.folder, leftovers);
    for (const char* name : GroupShortcuts) RemoveShortcut(groupFolder, name, state.folder, leftovers);
    // A folder that still holds something of the user's stays, and says nothing.
    RemoveDirectoryA(groupFolder);
  }
}

// The maker's key goes with the last value in it.
void RemoveDestinationValue(const UninstallState& state, Leftovers& leftovers) {
  const char* productId = state.description.productId;
  if (productId[0] == '\0') return;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, MakerKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  bool emptied = false;
  if (RecordsFolder(key, state)) {
    if (RegDeleteValueA(key, productId) == ERROR_SUCCESS) {
      DWORD subKeys = 1, values = 1;
      emptied = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr,
                                 nullptr, nullptr) == ERROR_SUCCESS &&
                subKeys == 0 && values == 0;
    } else {
      char item[LongPathCapacity];
      CopyBounded(item, CurrentUserRoot, sizeof item);
      AppendBounded(item, MakerKey, sizeof item);
      AppendBounded(item, ": ", sizeof item);
      AppendBounded(item, productId, sizeof item);
      NoteLeftover(leftovers, item);
    }
  }
  RegCloseKey(key);
  if (emptied) RegDeleteKeyA(HKEY_CURRENT_USER, MakerKey);
}

void RemoveUninstallEntry(const UninstallState& state, Leftovers& leftovers) {
  char keyPath[LongPathCapacity], command[LongPathCapacity];
  if (!ReadUninstallCommand(state.description.group, keyPath, command) ||
      !UninstallCommandNames(command, state.programPath))
    return;
  if (RegDeleteKeyA(HKEY_LOCAL_MACHINE, keyPath) == ERROR_SUCCESS) return;
  char item[LongPathCapacity];
  CopyBounded(item, LocalMachineRoot, sizeof item);
  AppendBounded(item, keyPath, sizeof item);
  NoteLeftover(leftovers, item);
}

// The running program deletes its own file: the layer lets it, as POSIX systems do. (Windows
// keeps the file of a running program; there it would stay, and be named.) The record goes last,
// and only when no file of the product stayed, which a later run must still find by it; the
// folder goes only when nothing is left in it.
void RemoveProgramRecordAndFolder(const UninstallState& state, Leftovers& leftovers) {
  RemoveFile(state.programPath, leftovers);
  char recordPath[MAX_PATH];
  if (state.recordFound && InstallationRecordPath(state.folder, recordPath)) {
    if (leftovers.fileStayed)
      NoteLeftover(leftovers, recordPath);
    else
      RemoveFile(recordPath, leftovers);
  }
  RemoveDirectoryA(state.folder);
}

void RemoveProduct(const UninstallState& state, Leftovers& leftovers) {
  RemoveListedFiles(state, leftovers);
  RemoveShortcuts(state, leftovers);
  RemoveDestinationValue(state, leftovers);
  RemoveUninstallEntry(state, leftovers);
  RemoveProgramRecordAndFolder(state, leftovers);
}
