// The installation run: the destination proposal at start-up, and on OK the second archive pass
// that writes the chosen entries flat into the destination, then the registry entries and the
// shortcuts.
//
// Names from the payload (entry names, the group) only ever become one path component: an entry
// whose file name is not a plain name is not installed, and an unusable group creates no
// uninstall key, no shortcut and no proposal of its own.
#include "setup/install.h"

#include <cstring>

#include "engine/extract.h"
#include "product/installed_items.h"
#include "setup/language_list.h"
#include "common/paths.h"
#include "setup/resource.h"
#include "setup/setup.h"
#include "setup/shortcuts.h"

namespace {

constexpr char CurrentVersionKey[] = "Software\\Microsoft\\Windows\\CurrentVersion";

bool HoldsControlCharacter(const char* text) {
  for (; *text != '\0'; ++text)
    if (uint8_t(*text) < 0x20) return true;
  return false;
}

bool GroupIsUsable() { return IsPlainName(setupState->group); }

// A key's value read as text into a buffer of capacity bytes; empty on any failure. The stored
// text need not end in a NUL: it ends within the size the registry returned, and one that fills
// the buffer without a NUL does not fit.
void ReadRegistryText(HKEY root, const char* keyPath, const char* valueName, char* buffer, size_t capacity) {
  buffer[0] = '\0';
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  DWORD type = 0, size = DWORD(capacity);
  const LSTATUS status = RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ || size > capacity) {
    buffer[0] = '\0';
    return;
  }
  if (size == capacity && buffer[size - 1] != '\0')
    buffer[0] = '\0';
  else if (size < capacity)
    buffer[size] = '\0';
}

// Creates or opens the key and sets the REG_SZ values; failures (no rights) are silent.
void WriteRegistryTexts(HKEY root, const char* keyPath, const char* keyClass, const char* const (*values)[2],
                        size_t count) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(root, keyPath, 0, const_cast<char*>(keyClass), REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return;
  for (size_t i = 0; i < count; ++i) {
    const char* text = values[i][1];
    RegSetValueExA(key, values[i][0], 0, REG_SZ, reinterpret_cast<const BYTE*>(text), DWORD(std::strlen(text) + 1));
  }
  RegCloseKey(key);
}

// The language filter: false when the entry belongs to a language the user unchecked. A code
// that no list item carries (every code longer than two letters) does not filter.
bool LanguageChosen(InstallJob& job, const char* name) {
  HWND list = GetDlgItem(job.dialog, IDC_LANGUAGES);
  const uint32_t code = LanguageCodeOfName(name, setupState->baseName);
  if (list == nullptr || code == 0 || code > 0xFFFF) return true;
  const int index = FindLanguageItem(list, LanguageCode(code));
  if (index < 0) return true;
  if (StateImage(list, index) == Unchecked) return false;
  if (code == German) ++job.germanFiles;
  return true;
}

// Records the documents and the main program.
void NoteTarget(InstallJob& job, const char* fileName, const char* target) {
  switch (DocumentOf(fileName)) {
    case Document::License:
      CopyBounded(job.licenseFile, target, sizeof job.licenseFile);
      return;
    case Document::Order:
      CopyBounded(job.orderFile, target, sizeof job.orderFile);
      return;
    case Document::Bestellung:
      CopyBounded(job.bestellFile, target, sizeof job.bestellFile);
      return;
    case Document::None:
      break;
  }
  if (TakesMainProgram(fileName, job.mainProgram[0] != '\0'))
    CopyBounded(job.mainProgram, target, sizeof job.mainProgram);
}

void CreateChosenShortcuts(HWND dialog, const InstallJob& job) {
  if (job.mainProgram[0] == '\0' || !GroupIsUsable()) return;
  if (IsDlgButtonChecked(dialog, IDC_START_MENU) == BST_CHECKED) CreateStartMenuGroup(job);
  if (IsDlgButtonChecked(dialog, IDC_DESKTOP) == BST_CHECKED) CreateDesktopShortcut(job.mainProgram, setupState->group);
  if (IsDlgButtonChecked(dialog, IDC_QUICK_LAUNCH) == BST_CHECKED)
    CreateQuickLaunchShortcut(job.mainProgram, setupState->group);
}

// The destination as the user left it in its edit control, as a full path; empty when there is
// none or when it holds a control character.
void ReadDestination(HWND dialog, char* destination) {
  destination[0] = '\0';
  GetDlgItemTextA(dialog, IDC_DESTINATION, destination, MAX_PATH);
  destination[MAX_PATH - 1] = '\0';
  if (HoldsControlCharacter(destination)) destination[0] = '\0';
  if (destination[0] != '\0') FullPath(destination);
}

void ReadProgramFilesDir(char* buffer) {
  ReadRegistryText(HKEY_LOCAL_MACHINE, CurrentVersionKey, "ProgramFilesDir", buffer, MAX_PATH);
}

}  // namespace

// An unusable group proposes nothing but a destination the user chose before: the program-files
// folder itself, or a path steered by the group, is no place to install to.
void DefaultDestination(char* buffer, size_t capacity) {
  buffer[0] = '\0';
  if (setupState->productId[0] != '\0') {
    ReadRegistryText(HKEY_CURRENT_USER, MakerKey, setupState->productId, buffer,
                     capacity < MAX_PATH ? capacity : MAX_PATH);
    if (buffer[0] != '\0') return;
  }
  if (!GroupIsUsable()) return;

  ReadProgramFilesDir(buffer);
  if (buffer[0] == '\0') {
    const DWORD length = GetEnvironmentVariableA("ProgramFiles", buffer, DWORD(capacity));
    if (length == 0 || length >= capacity) buffer[0] = '\0';
  }
  if (buffer[0] == '\0') {
    char windows[MAX_PATH] = "";
    const UINT length = GetWindowsDirectoryA(windows, sizeof windows);
    if (length == 0 || length >= sizeof windows) windows[0] = '\0';
    CopyBounded(buffer, windows, capacity);
    CutToParent(buffer);
    EnsureTrailingSeparator(buffer, capacity);
    const size_t n = std::strlen(buffer);
    AppendBounded(buffer, "Programme", capacity);
    if (PathMissing(buffer)) {
      buffer[n] = '\0';
      AppendBounded(buffer, "Program Files", capacity);
    }
  }
  if (buffer[0] != '\0') {
    EnsureTrailingSeparator(buffer, capacity);
    AppendBounded(buffer, setupState->group, capacity);
  }
}

namespace {

void LanguageFilePath(const char* folder, const char* code, char* out, size_t capacity) {
  out[0] = '\0';
  AppendBounded(out, folder, capacity);
  EnsureTrailingSeparator(out, capacity);
  AppendBounded(out, setupState->baseName, capacity);
  AppendBounded(out, "_", capacity);
  AppendBounded(out, code, capacity);
  AppendBounded(out, ".LNG", capacity);
}

// US and DE are always installed; another language stays checked only when its language file is
// already in the folder.
void PreselectInstalledLanguages(HWND dialog, const char* folder) {
  HWND list = GetDlgItem(dialog, IDC_LANGUAGES);
  if (list == nullptr) return;
  const int count = int(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
  for (int index = 0; index < count; ++index) {
    const LanguageCode code = LanguageCode(GetItemCode(list, index));
    if (code == English || code == German) continue;
    const char letters[3] = {char(code & 0xFF), char(code >> 8), '\0'};
    char path[MAX_PATH];
    LanguageFilePath(folder, letters, path, sizeof path);
    if (PathMissing(path)) SetStateImage(list, index, Unchecked);
  }
}

void SaveDestination(const char* folder) {
  if (setupState->productId[0] == '\0') return;
  const char* const values[][2] = {{setupState->productId, folder}};
  WriteRegistryTexts(HKEY_CURRENT_USER, MakerKey, folder, values, 1);
}

void RegisterUninstall(const char* path) {
  if (!GroupIsUsable()) return;
  char keyPath[LongPathCapacity];
  char command[MAX_PATH + 2];
  if (!UninstallKeyPath(setupState->group, keyPath, sizeof keyPath) || !UninstallCommand(path, command, sizeof command))
    return;
  const char* const values[][2] = {{DisplayNameValue, setupState->group}, {UninstallStringValue, command}};
  WriteRegistryTexts(HKEY_LOCAL_MACHINE, keyPath, setupState->group, values, 2);
}

}  // namespace

void InitDestination(HWND dialog) {
  char destination[MAX_PATH];
  DefaultDestination(destination, sizeof destination);
  SetDlgItemTextA(dialog, IDC_DESTINATION, destination);
  if (destination[0] != '\0' && !PathMissing(destination)) {
    PreselectInstalledLanguages(dialog, destination);
    return;
  }
  CheckDlgButton(dialog, IDC_START_MENU, BST_CHECKED);
  CheckDlgButton(dialog, IDC_DESKTOP, BST_CHECKED);
  if (QuickLaunchAvailable()) {
    CheckDlgButton(dialog, IDC_QUICK_LAUNCH, BST_CHECKED);
  } else {
    ShowWindow(GetDlgItem(dialog, IDC_QUICK_LAUNCH), SW_HIDE);
  }
}

InstallOutcome RunInstallation(HWND dialog) {
  InstallJob job{};
  job.dialog = dialog;

  ReadDestination(dialog, job.destination);
  if (job.destination[0] == '\0') return InstallOutcome::NotStarted;

  HWND combo = GetDlgItem(dialog, IDC_EDITION);
  if (combo == nullptr) return InstallOutcome::NotStarted;
  int selected = ComboSelection(combo);
  if (selected < 0) selected = 0;
  const EditionTag tag = ComboData(combo, selected);
  std::memcpy(job.edition, &tag, sizeof job.edition);

  const HCURSOR previousCursor = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  SetErrorMode(SEM_FAILCRITICALERRORS);
  CreateDirectoryTree(job.destination);

  const int result = ExtractArchive(setupState->setupPath, InstallPass, &job);
  // Once the files are written their names join the folder's record, which the uninstaller of
  // this or any later version removes them by. Without a usable group no uninstaller acts on it.
  const bool recorded =
      result == ResultOk && !job.targetTooLong &&
      (!GroupIsUsable() || WriteInstallationRecord(job.destination, setupState->group, job.installedNames));
  ReleaseNames(job.installedNames);
  if (result != ResultOk || job.targetTooLong || !recorded) {
    SetCursor(previousCursor);
    if (job.targetTooLong) return InstallOutcome::TargetTooLong;
    if (result == ResultCreateFailed || result == ResultOk) return InstallOutcome::CannotCreate;
    if (result == ResultOutputInUse) return InstallOutcome::OutputInUse;
    return InstallOutcome::PayloadFailed;
  }

  SetDlgItemTextA(dialog, IDC_STATUS, "");
  SaveDestination(job.destination);
  char uninstaller[MAX_PATH];
  if (UninstallerPath(job.destination, uninstaller, sizeof uninstaller)) RegisterUninstall(uninstaller);
  CreateChosenShortcuts(dialog, job);
  SetCursor(previousCursor);
  return InstallOutcome::Installed;
}

int InstallPass(char* name, const uint8_t*, uint32_t, void* userParam) {
  InstallJob& job = *static_cast<InstallJob*>(userParam);

  // Edition folder: root entries pass, entries of the chosen edition's folder pass, all others
  // (the other edition, deeper folders) are skipped.
  char edition[sizeof job.edition + 1] = "";
  std::memcpy(edition, job.edition, sizeof job.edition);
  const char* inner = EditionPart(name, edition);
  if (inner == nullptr) {
    name[0] = '\0';
    return 0;
  }

  // An entry that is never installed is skipped before its target is formed, so that its target
  // cannot stop the pass.
  const char* fileName = name + FileNameOffset(name);
  if (!IsPlainName(fileName) || NeverInstalled(fileName) || !LanguageChosen(job, inner)) {
    name[0] = '\0';
    return 0;
  }

  char target[MAX_PATH];
  CopyBounded(target, job.destination, sizeof target);
  if (JoinPath(target, fileName, sizeof target) != kAppendComplete) {
    // Never delete or write a cut path: it names another file.
    job.targetTooLong = true;
    name[0] = '\0';
    return 1;
  }
  NoteTarget(job, fileName, target);
  AddName(job.installedNames, fileName);

  if (!PathMissing(target)) DeleteFileA(target);
  CopyBounded(name, target, MAX_PATH);
  SetDlgItemTextA(job.dialog, IDC_STATUS, target);
  return 0;
}
