// The installation run: the destination proposal at start-up, and on OK the second archive pass
// that writes the chosen entries flat into the destination, then the registry entries and the
// shortcuts.
//
// Names from the payload (entry names, the group) only ever become one path component: an entry
// whose file name is not a plain name is not installed, and an unusable group creates no
// uninstall key, no shortcut and no proposal of its own.
#include "setup/install.h"

#include <cstring>

#include "common/paths.h"
#include "common/product_lock.h"
#include "engine/extract.h"
#include "product/installed_items.h"
#include "setup/language_list.h"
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

// Creates or opens the key and sets the REG_SZ values, each journaled before it is set; 0 or the
// system's error code.
DWORD WriteRegistryTexts(InstallTransaction& transaction, HKEY root, const char* keyPath, const char* keyClass,
                         const char* const (*values)[2], size_t count) {
  HKEY key = nullptr;
  LSTATUS status = ERROR_SUCCESS;
  for (size_t i = 0; i < count && status == ERROR_SUCCESS; ++i) {
    status = LSTATUS(JournalRegistryValue(transaction, root, keyPath, values[i][0]));
    if (status == ERROR_SUCCESS && key == nullptr)
      status = RegCreateKeyExA(root, keyPath, 0, const_cast<char*>(keyClass), REG_OPTION_NON_VOLATILE, KEY_WRITE,
                               nullptr, &key, nullptr);
    const char* text = values[i][1];
    if (status == ERROR_SUCCESS)
      status = RegSetValueExA(key, values[i][0], 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                              DWORD(std::strlen(text) + 1));
  }
  if (key != nullptr) RegCloseKey(key);
  return DWORD(status);
}

// The language filter: false when the entry belongs to a language the user unchecked. A code
// that no list item carries (every code longer than two letters) does not filter. german tells
// whether a chosen entry counts as one of the German files.
bool LanguageChosen(const InstallJob& job, const char* name, bool& german) {
  german = false;
  const uint32_t code = LanguageCodeOfName(name, setupState->baseName);
  if (job.languages == nullptr || code == 0 || code > 0xFFFF) return true;
  const int index = FindLanguageItem(job.languages, LanguageCode(code));
  if (index < 0) return true;
  if (StateImage(job.languages, index) == Unchecked) return false;
  german = code == German;
  return true;
}

enum class Selection { Skipped, Installed, TargetTooLong };

// Whether the run installs the entry, and where: its file name in the destination and its target
// path (capacity MAX_PATH). Looks only; an entry that is never installed is skipped before its
// target is formed, so that its target cannot stop the pass.
Selection SelectEntry(const InstallJob& job, const char* name, const char*& fileName, char* target, bool& german) {
  // Edition folder: root entries pass, entries of the chosen edition's folder pass, all others
  // (the other edition, deeper folders) are skipped.
  char edition[sizeof job.edition + 1] = "";
  std::memcpy(edition, job.edition, sizeof job.edition);
  const char* inner = EditionPart(name, edition);
  if (inner == nullptr) return Selection::Skipped;
  fileName = name + FileNameOffset(name);
  if (!IsPlainName(fileName) || NeverInstalled(fileName) || !LanguageChosen(job, inner, german))
    return Selection::Skipped;
  CopyBounded(target, job.destination, MAX_PATH);
  // Never write a cut path: it names another file.
  if (JoinPath(target, fileName, MAX_PATH) != kAppendComplete) return Selection::TargetTooLong;
  return Selection::Installed;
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

DWORD CreateChosenShortcuts(HWND dialog, const InstallJob& job) {
  if (job.mainProgram[0] == '\0' || !GroupIsUsable()) return 0;
  InstallTransaction& transaction = *job.transaction;
  DWORD error = 0;
  if (IsDlgButtonChecked(dialog, IDC_START_MENU) == BST_CHECKED) error = CreateStartMenuGroup(transaction, job);
  if (error == 0 && IsDlgButtonChecked(dialog, IDC_DESKTOP) == BST_CHECKED)
    error = CreateDesktopShortcut(transaction, job.mainProgram, setupState->group);
  if (error == 0 && IsDlgButtonChecked(dialog, IDC_QUICK_LAUNCH) == BST_CHECKED)
    error = CreateQuickLaunchShortcut(transaction, job.mainProgram, setupState->group);
  return error;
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

DWORD SaveDestination(InstallTransaction& transaction, const char* folder) {
  if (setupState->productId[0] == '\0') return 0;
  const char* const values[][2] = {{setupState->productId, folder}};
  return WriteRegistryTexts(transaction, HKEY_CURRENT_USER, MakerKey, folder, values, 1);
}

DWORD RegisterUninstall(InstallTransaction& transaction, const char* folder) {
  if (!GroupIsUsable()) return 0;
  char uninstaller[MAX_PATH];
  char keyPath[LongPathCapacity];
  char command[MAX_PATH + 2];
  if (!UninstallerPath(folder, uninstaller, sizeof uninstaller) ||
      !UninstallKeyPath(setupState->group, keyPath, sizeof keyPath) ||
      !UninstallCommand(uninstaller, command, sizeof command))
    return ERROR_FILENAME_EXCED_RANGE;
  const char* const values[][2] = {{DisplayNameValue, setupState->group}, {UninstallStringValue, command}};
  return WriteRegistryTexts(transaction, HKEY_LOCAL_MACHINE, keyPath, setupState->group, values, 2);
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

namespace {

// What the transaction needs besides the entries' own bytes: the journal, and a file system's
// allocation unit per file.
constexpr uint64_t AllocationUnit = 4096;
constexpr uint64_t JournalAllowance = 64 * 1024;

struct SpaceCount {
  const InstallJob* job;
  uint64_t bytes;
};

int CountEntry(const EntryInfo& entry, void* userParam) {
  auto& count = *static_cast<SpaceCount*>(userParam);
  const char* fileName = nullptr;
  char target[MAX_PATH];
  bool german = false;
  if (SelectEntry(*count.job, entry.Name, fileName, target, german) == Selection::Installed)
    count.bytes += (uint64_t(entry.UnpackedSize) + AllocationUnit - 1) / AllocationUnit * AllocationUnit;
  return 0;
}

// ERROR_DISK_FULL when the chosen entries do not fit beside what the destination's file system
// holds: the files they replace stay until the run has succeeded. A payload that cannot be
// walked, or a file system that cannot say, is left to the pass, which finds out itself.
DWORD CheckSpace(const InstallJob& job) {
  SpaceCount count{&job, JournalAllowance};
  if (ListArchive(setupState->setupPath, CountEntry, &count) != ResultOk) return 0;
  char folder[MAX_PATH];
  CopyBounded(folder, job.destination, sizeof folder);
  while (PathMissing(folder) && std::strchr(folder, '\\') != nullptr && std::strlen(folder) > 3) CutToParent(folder);
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExA(folder, &available, nullptr, nullptr)) return 0;
  return count.bytes > available.QuadPart ? DWORD(ERROR_DISK_FULL) : 0;
}

// The system's error code for a pass that ended with this engine result; 0 for a broken payload.
DWORD ErrorOfPass(int result) {
  if (ExhaustedMemory(result)) return ERROR_NOT_ENOUGH_MEMORY;
  switch (result) {
    case ResultCreateFailed:
      return ERROR_CANNOT_MAKE;
    case ResultOutputInUse:
      return ERROR_SHARING_VIOLATION;
    case ResultDiskFull:
      return ERROR_DISK_FULL;
    case ResultWriteFailed:
      return ERROR_WRITE_FAULT;
    default:
      return 0;
  }
}

// The destination value, the uninstall entry and the chosen shortcuts, each journaled before it is
// made; 0 or the system's error code of the first that could not be made.
DWORD RecordInstallation(HWND dialog, const InstallJob& job) {
  if (const DWORD error = SaveDestination(*job.transaction, job.destination); error != 0) return error;
  if (const DWORD error = RegisterUninstall(*job.transaction, job.destination); error != 0) return error;
  return CreateChosenShortcuts(dialog, job);
}

// The folder's installation record, one of the pass's files: it takes its place with them or not
// at all. The names join the record, which the uninstaller of this or any later version removes
// them by; without a usable group no uninstaller acts on it.
DWORD StageRecord(InstallJob& job) {
  if (!GroupIsUsable()) return 0;
  char path[MAX_PATH];
  if (const DWORD error = StageFile(*job.transaction, InstallationRecordName, path); error != 0) return error;
  return WriteInstallationRecord(job.destination, setupState->group, job.installedNames, path);
}

// The pass over the payload, the record, the files' commit, then the registry entries and the
// shortcuts. Leaves the destination, the registry and the shortcuts as they were unless the result
// is Installed.
InstallResult InstallFiles(HWND dialog, InstallJob& job) {
  if (const DWORD error = RecoverInterruptedPass(job.destination); error != 0) return {InstallOutcome::Failed, error};
  if (const DWORD error = CheckSpace(job); error != 0) return {InstallOutcome::Failed, error};
  job.folderCreated = CreateDirectoryTree(job.destination) == kTreeCreated;

  // Windows keeps a running program's file from being replaced; the installer holds its own
  // file so until the run ends, so that no platform lets the pass replace it.
  FILE* ownFile = _fsopen(setupState->setupPath, "rb", _SH_DENYWR);
  InstallTransaction transaction;
  job.transaction = &transaction;
  ExtractOptions options;
  options.OwnOutputNames = true;
  const int result = ExtractArchiveWith(setupState->setupPath, InstallPass, &job, options);
  DWORD error = job.error != 0 ? job.error : ErrorOfPass(result);
  const bool passed = result == ResultOk && error == 0;
  // A payload without a file to install still records the installation, under a journal too.
  if (passed && transaction.journal == nullptr)
    error = BeginTransaction(transaction, job.destination, job.folderCreated);
  if (passed && error == 0) error = StageRecord(job);
  if (passed && error == 0) error = CommitTransaction(transaction);
  if (passed && error == 0) {
    SetDlgItemTextA(dialog, IDC_STATUS, "");
    error = RecordInstallation(dialog, job);
  }
  if (!passed || error != 0) UndoTransaction(transaction);
  if (ownFile != nullptr) std::fclose(ownFile);
  if (!passed || error != 0) {
    if (job.folderCreated) RemoveDirectoryA(job.destination);
    return {error != 0 ? InstallOutcome::Failed : InstallOutcome::PayloadFailed, error};
  }
  FinishTransaction(transaction);
  return {InstallOutcome::Installed, 0};
}

}  // namespace

InstallResult RunInstallation(HWND dialog) {
  InstallJob job{};
  job.dialog = dialog;
  job.languages = GetDlgItem(dialog, IDC_LANGUAGES);

  ReadDestination(dialog, job.destination);
  if (job.destination[0] == '\0') return {InstallOutcome::NotStarted, 0};

  HWND combo = GetDlgItem(dialog, IDC_EDITION);
  if (combo == nullptr) return {InstallOutcome::NotStarted, 0};
  int selected = ComboSelection(combo);
  if (selected < 0) selected = 0;
  const EditionTag tag = ComboData(combo, selected);
  std::memcpy(job.edition, &tag, sizeof job.edition);
  // What the first pass found broken is not installed in part.
  if (setupState->end == SetupEnd::BrokenPayload) return {InstallOutcome::PayloadFailed, 0};

  const HCURSOR previousCursor = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  SetErrorMode(SEM_FAILCRITICALERRORS);
  const HANDLE lock = LockProduct(setupState->productId, setupState->group);
  const InstallResult result = InstallFiles(dialog, job);
  ReleaseNames(job.installedNames);
  UnlockProduct(lock);
  SetCursor(previousCursor);
  return result;
}

int InstallPass(char* name, const uint8_t*, uint32_t, void* userParam) {
  InstallJob& job = *static_cast<InstallJob*>(userParam);
  const char* fileName = nullptr;
  char target[MAX_PATH];
  bool german = false;
  switch (SelectEntry(job, name, fileName, target, german)) {
    case Selection::Skipped:
      name[0] = '\0';
      return 0;
    case Selection::TargetTooLong:
      job.error = ERROR_FILENAME_EXCED_RANGE;
      name[0] = '\0';
      return 1;
    case Selection::Installed:
      break;
  }
  if (german) ++job.germanFiles;
  NoteTarget(job, fileName, target);
  AddName(job.installedNames, fileName);
  SetDlgItemTextA(job.dialog, IDC_STATUS, target);

  // The first file begins the transaction, once the folder is known to take files.
  DWORD error = 0;
  if (job.transaction->journal == nullptr)
    error = BeginTransaction(*job.transaction, job.destination, job.folderCreated);
  if (error == 0) error = StageFile(*job.transaction, fileName, name);
  if (error != 0) {
    job.error = error;
    name[0] = '\0';
    return 1;
  }
  return 0;
}
