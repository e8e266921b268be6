// The installation pass's transaction: the journal, the written files and the backups, and the
// undoing of a pass, in the run that failed or in the next one.
//
// The journal is a text file of lines, each ended by a line feed:
//   [Setup pass]         the first line, which makes the file ours
//   files FIRST END      the numbers FIRST to END - 1 (hexadecimal, at most NumbersPerLine of
//                        them), before the first of their written files is created
//   N ATTRIBUTES NAME    one per written file, all of them before "commit": its number and the
//                        target's attributes before the pass (both hexadecimal; FFFFFFFF: no
//                        target), then the target's file name
//   commit               written before the first target is replaced
//   value ROOT KEY NAME TYPE DATA   a registry value before the pass set it (ROOT: HKCU or HKLM;
//                        TYPE hexadecimal; DATA "-" when there was no such value)
//   key ROOT KEY         a key that the pass creates, one line per level, outermost first
//   file PATH DATA       a file outside the folder before the pass wrote it ("-": none there)
//   folder PATH          a folder outside the folder that the pass creates
//   done                 written once the run has succeeded
// KEY, NAME, PATH and DATA are written in hexadecimal, two digits a byte, so that no byte of
// theirs can end a field or a line. Each line reaches the system before the step it announces,
// so a journal without "commit" means that no target has been touched yet and that the written
// files are those of its numbers (of its "files" lines, or of its entries where a journal names
// each file before writing it), and one without "done" a pass that must be undone. Until the
// commit nothing but the written files' names is needed, so the pass journals a line per block of
// numbers rather than one per file, and the entries in one piece when it commits.
#include "common/install_transaction.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "format/hex.h"

namespace {

// The journal's names: "~SETUP.INF", and "~SETUP1.INF" to "~SETUPF.INF" for when a file of
// someone else's holds the first.
constexpr char JournalStem[] = "~SETUP";
constexpr unsigned JournalNames = 16;
constexpr char JournalHeader[] = "[Setup pass]";
constexpr char NumbersWord[] = "files";
// Numbers journaled per line: as many as on all lines before, from FirstLineNumbers up to
// NumbersPerLine, so that a small pass looks up few names it does not use, a large one writes a
// line per NumbersPerLine files, and a pass undone by the next run costs that run at most
// NumbersPerLine look-ups of names that were never written.
constexpr unsigned long FirstLineNumbers = 16;
constexpr unsigned long NumbersPerLine = 256;
// The numbers of one "files" line.
struct NumberBlock {
  unsigned long first, end;
};
constexpr char CommitLine[] = "commit";
constexpr char DoneLine[] = "done";
constexpr char Absent[] = "-";
// The words that begin the lines of the changes outside the folder, by OutsideChange::Kind.
constexpr const char* ChangeWords[] = {"value", "key", "file", "folder"};
// The registry roots a change can be under, and their names in the journal.
const struct {
  HKEY root;
  const char* name;
} Roots[] = {{HKEY_CURRENT_USER, "HKCU"}, {HKEY_LOCAL_MACHINE, "HKLM"}};
// The largest old value or file a journal keeps, and the longest line it reads.
constexpr size_t KeptCapacity = size_t(256) << 10;
constexpr size_t LineCapacity = 2 * KeptCapacity + 8 * MAX_PATH;

std::string InFolder(const std::string& folder, const std::string& name) { return folder + "\\" + name; }

std::string JournalPath(const std::string& folder, unsigned index) {
  char name[32];
  if (index == 0)
    std::snprintf(name, sizeof name, "%s.INF", JournalStem);
  else
    std::snprintf(name, sizeof name, "%s%X.INF", JournalStem, index);
  return InFolder(folder, name);
}

std::string NumberedPath(const std::string& folder, unsigned long number, const char* ending) {
  char name[32];
  std::snprintf(name, sizeof name, "~%lX%s", number, ending);
  return InFolder(folder, name);
}

std::string StagedPath(const std::string& folder, unsigned long number) { return NumberedPath(folder, number, ".INF"); }
std::string BackupPath(const std::string& folder, unsigned long number) {
  return NumberedPath(folder, number, ".OLD.INF");
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void MakeWritable(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
      (attributes & FILE_ATTRIBUTE_READONLY) != 0)
    SetFileAttributesA(path.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
}

// A file of the transaction's own, read-only or not.
void RemoveOwnFile(const std::string& path) {
  if (!Exists(path)) return;
  MakeWritable(path);
  DeleteFileA(path.c_str());
}

DWORD WriteFailure() { return errno == ENOSPC || errno == EDQUOT ? ERROR_DISK_FULL : ERROR_WRITE_FAULT; }

// Appends one line and hands it to the system.
DWORD WriteLine(FILE* journal, const char* line) {
  errno = 0;
  if (std::fputs(line, journal) < 0 || std::fputc('\n', journal) == EOF || std::fflush(journal) != 0)
    return WriteFailure();
  return 0;
}

// Appends a line that must be on the disk before the step it announces is taken, so that after a
// power cut, too, the journal never holds less than what was done.
DWORD WriteKeyLine(FILE* journal, const char* line) {
  if (const DWORD error = WriteLine(journal, line); error != 0) return error;
  const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(journal)));
  return FlushFileBuffers(file) ? 0 : GetLastError();
}

// Brings every file written on the folder's volume to the disk: one flush where a pass must not be
// seen after a power cut without all that it wrote before, instead of one per file. Where the
// volume cannot be opened (Windows asks administrator rights for it), the pass goes on unflushed:
// it still survives a kill.
void FlushVolume(const std::string& folder) {
  char full[MAX_PATH];
  const DWORD length = GetFullPathNameA(folder.c_str(), sizeof full, full, nullptr);
  if (length == 0 || length >= sizeof full || full[1] != ':') return;
  const char volume[] = {'\\', '\\', '.', '\\', full[0], ':', '\0'};
  const HANDLE handle =
      CreateFileA(volume, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  FlushFileBuffers(handle);
  CloseHandle(handle);
}

// One entry's target back as it was. A committed entry's backup holds the old file; without a
// backup its target was not there before, or was never touched.
void UndoEntry(const std::string& folder, const InstallTransaction::Entry& entry, bool committing) {
  const std::string staged = StagedPath(folder, entry.number);
  if (!committing) {
    RemoveOwnFile(staged);
    return;
  }
  const std::string target = InFolder(folder, entry.name);
  if (entry.attributes != INVALID_FILE_ATTRIBUTES) {
    const std::string backup = BackupPath(folder, entry.number);
    if (Exists(backup)) {
      MakeWritable(target);
      MoveFileExA(backup.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING);
      // Stopped between the backup's link and the rename, both names are the old file still.
      RemoveOwnFile(backup);
    }
    // Without a backup the target is the old file, which may have been made writable only.
    if (Exists(target)) SetFileAttributesA(target.c_str(), entry.attributes);
    RemoveOwnFile(staged);
  } else if (Exists(staged)) {
    RemoveOwnFile(staged);
  } else {
    RemoveOwnFile(target);
  }
}

// Later entries first, so that of two entries with the same target the earlier one's old file
// is the one that stays.
void UndoEntries(const std::string& folder, const std::vector<InstallTransaction::Entry>& entries, bool committing) {
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) UndoEntry(folder, *entry, committing);
}

// The written files of a pass stopped before its commit, by the numbers it journaled.
void RemoveWrittenFiles(const std::string& folder, const std::vector<NumberBlock>& blocks) {
  for (const auto& [first, end] : blocks)
    for (unsigned long number = first; number < end; ++number) RemoveOwnFile(StagedPath(folder, number));
}

// A backup is the replaced file made writable before it got its second name (CommitEntry), so it
// goes at once; one that is read-only after all is made writable first.
void DropBackups(const std::string& folder, const std::vector<InstallTransaction::Entry>& entries) {
  for (const auto& entry : entries) {
    if (entry.attributes == INVALID_FILE_ATTRIBUTES) continue;
    const std::string backup = BackupPath(folder, entry.number);
    if (!DeleteFileA(backup.c_str()) && GetLastError() == ERROR_ACCESS_DENIED) RemoveOwnFile(backup);
  }
}

// A file that a program holds cannot be replaced, and a second name of it could not be removed
// again either: found out before the backup is made.
DWORD HeldByAProgram(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return 0;
  }
  const DWORD error = GetLastError();
  return error == ERROR_SHARING_VIOLATION ? error : 0;
}

// The old file keeps a second name before the new one takes the target's: the target is never
// missing. Without hard links the old file moves aside, and the target is missing for as long as
// one rename takes.
DWORD CommitEntry(const std::string& folder, const InstallTransaction::Entry& entry) {
  const std::string target = InFolder(folder, entry.name);
  // A read-only target is replaced as well; made writable first, it can be asked whether a
  // program holds it. Its attributes are those it had when the entry was staged, under the
  // product's lock, so a target that is not there is not looked up; they come back with the
  // undoing, in this run or the next.
  if (entry.attributes != INVALID_FILE_ATTRIBUTES && (entry.attributes & FILE_ATTRIBUTE_READONLY) != 0)
    SetFileAttributesA(target.c_str(), entry.attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
  if (entry.attributes != INVALID_FILE_ATTRIBUTES) {
    if (const DWORD error = HeldByAProgram(target); error != 0) return error;
    const std::string backup = BackupPath(folder, entry.number);
    if (!CreateHardLinkA(backup.c_str(), target.c_str(), nullptr)) {
      const DWORD error = GetLastError();
      if (error == ERROR_INVALID_FUNCTION) {
        if (!MoveFileExA(target.c_str(), backup.c_str(), 0)) return GetLastError();
      } else if (error != ERROR_FILE_NOT_FOUND) {
        return error;
      }
    }
  }
  // The new file brings its own attributes.
  if (MoveFileExA(StagedPath(folder, entry.number).c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return 0;
  // An entry that is written nowhere (a volume label) leaves no file.
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND ? 0 : error;
}

void CloseJournal(InstallTransaction& transaction) {
  if (transaction.journal != nullptr) std::fclose(transaction.journal);
  transaction.journal = nullptr;
}

void EndTransaction(InstallTransaction& transaction) {
  if (transaction.journal == nullptr) return;  // never begun
  CloseJournal(transaction);
  DeleteFileA(transaction.journalPath.c_str());
  transaction.entries.clear();
  transaction.outside.clear();
  transaction.committed = false;
}

std::string WithoutTrailingSeparator(const char* folder) {
  std::string path = folder;
  while (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  return path;
}

// One journal line without its line feed; false at the end. A line without its line feed, or too
// long to be ours, is torn.
bool ReadLine(FILE* file, std::string& line, bool& torn) {
  line.clear();
  int c = 0;
  while ((c = std::fgetc(file)) != EOF && c != '\n' && line.size() <= LineCapacity) line.push_back(char(c));
  torn = c != '\n';
  return c != EOF || !line.empty();
}

// A line of numbers: false for any other line, and for one that holds more than a line can.
bool ParseNumbers(const std::string& line, NumberBlock& block) {
  const size_t word = std::strlen(NumbersWord);
  if (line.compare(0, word, NumbersWord) != 0 || line.size() <= word || line[word] != ' ') return false;
  const char* text = line.c_str() + word + 1;
  char* stop = nullptr;
  block.first = std::strtoul(text, &stop, 16);
  if (stop == text || *stop != ' ') return false;
  text = stop + 1;
  block.end = std::strtoul(text, &stop, 16);
  return stop != text && *stop == '\0' && block.first < block.end && block.end - block.first <= NumbersPerLine;
}

bool ParseEntry(const std::string& text, InstallTransaction::Entry& entry) {
  const char* line = text.c_str();
  char* end = nullptr;
  entry.number = std::strtoul(line, &end, 16);
  if (end == line || *end != ' ') return false;
  const char* rest = end + 1;
  entry.attributes = DWORD(std::strtoul(rest, &end, 16));
  if (end == rest || *end != ' ' || end[1] == '\0') return false;
  entry.name = end + 1;
  return entry.name.find_first_of("\\/") == std::string::npos;
}

std::string Hex(const std::string& bytes) {
  std::string text;
  text.reserve(2 * bytes.size());
  for (const char c : bytes) format::AppendHexByte(text, uint8_t(c), format::HexLetters::Upper);
  return text;
}

// Only the digits Hex writes: a field in lower case was not written by the journal.
bool FromHex(const std::string& text, std::string& bytes) {
  if (text.size() % 2 != 0) return false;
  bytes.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = format::HexValue(text[i]), low = format::HexValue(text[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes.push_back(char(high << 4 | low));
  }
  return Hex(bytes) == text;
}

// Data that was there in hexadecimal, "-" for none.
std::string KeptData(const OutsideChange& change) { return change.existed ? Hex(change.data) : Absent; }

bool ParseKeptData(const std::string& field, OutsideChange& change) {
  change.existed = field != Absent;
  return !change.existed || FromHex(field, change.data);
}

const char* RootName(HKEY root) {
  for (const auto& known : Roots)
    if (known.root == root) return known.name;
  return nullptr;
}

bool ParseRoot(const std::string& name, HKEY& root) {
  for (const auto& known : Roots)
    if (name == known.name) {
      root = known.root;
      return true;
    }
  return false;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t space; (space = line.find(' ', start)) != std::string::npos; start = space + 1)
    fields.push_back(line.substr(start, space - start));
  fields.push_back(line.substr(start));
  return fields;
}

std::string ChangeLine(const OutsideChange& change) {
  std::string line = ChangeWords[int(change.kind)];
  const auto add = [&line](const std::string& field) { line += ' ' + field; };
  switch (change.kind) {
    case OutsideChange::Kind::Value: {
      char type[16];
      std::snprintf(type, sizeof type, "%lX", static_cast<unsigned long>(change.type));
      add(RootName(change.root));
      add(Hex(change.where));
      add(Hex(change.name));
      add(type);
      add(KeptData(change));
      break;
    }
    case OutsideChange::Kind::Key:
      add(RootName(change.root));
      add(Hex(change.where));
      break;
    case OutsideChange::Kind::File:
      add(Hex(change.where));
      add(KeptData(change));
      break;
    case OutsideChange::Kind::Folder:
      add(Hex(change.where));
      break;
  }
  return line;
}

// A journal line of a change outside the folder; false for any other line.
bool ParseChange(const std::string& line, OutsideChange& change) {
  const std::vector<std::string> fields = Fields(line);
  size_t kind = 0;
  while (kind < std::size(ChangeWords) && fields[0] != ChangeWords[kind]) ++kind;
  if (kind == std::size(ChangeWords)) return false;
  change = OutsideChange{OutsideChange::Kind(kind)};
  switch (change.kind) {
    case OutsideChange::Kind::Value: {
      if (fields.size() != 6 || !ParseRoot(fields[1], change.root) || !FromHex(fields[2], change.where) ||
          !FromHex(fields[3], change.name))
        return false;
      char* end = nullptr;
      change.type = DWORD(std::strtoul(fields[4].c_str(), &end, 16));
      return end != fields[4].c_str() && *end == '\0' && ParseKeptData(fields[5], change);
    }
    case OutsideChange::Kind::Key:
      return fields.size() == 3 && ParseRoot(fields[1], change.root) && FromHex(fields[2], change.where);
    case OutsideChange::Kind::File:
      return fields.size() == 3 && FromHex(fields[1], change.where) && ParseKeptData(fields[2], change);
    case OutsideChange::Kind::Folder:
      return fields.size() == 2 && FromHex(fields[1], change.where);
  }
  return false;
}

DWORD JournalChange(InstallTransaction& transaction, const OutsideChange& change) {
  if (transaction.journal == nullptr || !transaction.committed) return ERROR_INVALID_FUNCTION;
  // A line longer than a journal is read with would be taken for a torn one, and end the undoing.
  const std::string line = ChangeLine(change);
  if (line.size() > LineCapacity) return ERROR_MORE_DATA;
  if (const DWORD error = WriteKeyLine(transaction.journal, line.c_str()); error != 0) return error;
  transaction.outside.push_back(change);
  return 0;
}

bool KeyExists(HKEY root, const std::string& path, LSTATUS& status) {
  HKEY key = nullptr;
  status = RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key);
  if (status != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// The value as it is now into change; 0 or the error code.
DWORD ReadValue(OutsideChange& change) {
  HKEY key = nullptr;
  if (const LSTATUS status = RegOpenKeyExA(change.root, change.where.c_str(), 0, KEY_QUERY_VALUE, &key);
      status != ERROR_SUCCESS)
    return DWORD(status);
  DWORD size = 0;
  LSTATUS status = RegQueryValueExA(key, change.name.c_str(), nullptr, &change.type, nullptr, &size);
  if (status == ERROR_SUCCESS && size > KeptCapacity) status = ERROR_MORE_DATA;
  if (status == ERROR_SUCCESS) {
    change.data.resize(size);
    status = RegQueryValueExA(key, change.name.c_str(), nullptr, &change.type,
                              reinterpret_cast<BYTE*>(change.data.data()), &size);
    change.data.resize(size);
  }
  RegCloseKey(key);
  change.existed = status == ERROR_SUCCESS;
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? 0 : DWORD(status);
}

// The file as it is now into change; 0 or the error code. Whatever is there and not a file (a
// folder) is left to the write, which fails on it and leaves it as it is.
DWORD ReadOutsideFile(OutsideChange& change) {
  const DWORD attributes = GetFileAttributesA(change.where.c_str());
  change.existed = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  if (!change.existed) return 0;
  FILE* file = _fsopen(change.where.c_str(), "rb", _SH_DENYNO);
  if (file == nullptr) return ERROR_ACCESS_DENIED;
  change.data.resize(KeptCapacity + 1);
  change.data.resize(std::fread(change.data.data(), 1, change.data.size(), file));
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return ERROR_READ_FAULT;
  return change.data.size() > KeptCapacity ? DWORD(ERROR_MORE_DATA) : 0;
}

// A key the pass created goes only while it holds nothing: whatever else came into it stays.
void RemoveCreatedKey(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  DWORD subKeys = 1, values = 1;
  const LSTATUS status = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                                          nullptr, nullptr, nullptr);
  RegCloseKey(key);
  if (status == ERROR_SUCCESS && subKeys == 0 && values == 0) RegDeleteKeyA(root, path.c_str());
}

void RestoreValue(const OutsideChange& change) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(change.root, change.where.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  if (change.existed)
    RegSetValueExA(key, change.name.c_str(), 0, change.type, reinterpret_cast<const BYTE*>(change.data.data()),
                   DWORD(change.data.size()));
  else
    RegDeleteValueA(key, change.name.c_str());
  RegCloseKey(key);
}

// Rewritten whole; should this be stopped, the journal is still there to do it again.
void RestoreOutsideFile(const OutsideChange& change) {
  if (!change.existed) {
    RemoveOwnFile(change.where);
    return;
  }
  if (FILE* file = _fsopen(change.where.c_str(), "wb", _SH_DENYWR)) {
    std::fwrite(change.data.data(), 1, change.data.size(), file);
    std::fclose(file);
  }
}

void UndoChange(const OutsideChange& change) {
  switch (change.kind) {
    case OutsideChange::Kind::Value:
      RestoreValue(change);
      return;
    case OutsideChange::Kind::Key:
      RemoveCreatedKey(change.root, change.where);
      return;
    case OutsideChange::Kind::File:
      RestoreOutsideFile(change);
      return;
    case OutsideChange::Kind::Folder:
      RemoveDirectoryA(change.where.c_str());
      return;
  }
}

// Latest first: a value before the key that was created for it, a shortcut before its folder.
void UndoChanges(const std::vector<OutsideChange>& changes) {
  for (auto change = changes.rbegin(); change != changes.rend(); ++change) UndoChange(*change);
}

}  // namespace

namespace {

enum class JournalKind { Ours, Stillborn, Foreign };

// Whose the file is, by its first line: ours, one of ours stopped before its first line was
// whole (empty, or a beginning of that line), or a file of someone else's that has our name.
JournalKind KindOf(FILE* journal, std::string& line) {
  bool torn = false;
  if (!ReadLine(journal, line, torn)) return JournalKind::Stillborn;
  if (!torn) return line == JournalHeader ? JournalKind::Ours : JournalKind::Foreign;
  return std::strncmp(line.c_str(), JournalHeader, line.size()) == 0 && line.size() <= std::strlen(JournalHeader)
             ? JournalKind::Stillborn
             : JournalKind::Foreign;
}

// Finishes or undoes the pass whose journal is open after its first line.
void RecoverPass(const std::string& folder, FILE* journal) {
  std::vector<NumberBlock> blocks;
  std::vector<InstallTransaction::Entry> entries;
  std::vector<OutsideChange> changes;
  bool committing = false, done = false;
  std::string line;
  bool torn = false;
  // A torn last line announced a step that was never taken.
  while (ReadLine(journal, line, torn) && !torn) {
    NumberBlock block;
    InstallTransaction::Entry entry;
    OutsideChange change;
    if (line == CommitLine)
      committing = true;
    else if (line == DoneLine)
      done = true;
    else if (!committing && ParseNumbers(line, block))
      blocks.push_back(block);
    else if (!committing && ParseEntry(line, entry))
      entries.push_back(entry);
    else if (committing && ParseChange(line, change))
      changes.push_back(change);
  }
  if (done) {
    DropBackups(folder, entries);
  } else {
    UndoChanges(changes);
    if (!committing) RemoveWrittenFiles(folder, blocks);
    UndoEntries(folder, entries, committing);
  }
}

}  // namespace

// A file of someone else's with a journal's name stays as it is; the next name serves instead.
DWORD RecoverInterruptedPass(const char* folder) {
  const std::string base = WithoutTrailingSeparator(folder);
  for (unsigned index = 0; index < JournalNames; ++index) {
    const std::string journalPath = JournalPath(base, index);
    FILE* journal = _fsopen(journalPath.c_str(), "rb", _SH_DENYWR);
    if (journal == nullptr) {
      if (Exists(journalPath)) return ERROR_SHARING_VIOLATION;
      continue;
    }
    std::string line;
    const JournalKind kind = KindOf(journal, line);
    if (kind == JournalKind::Ours) {
      RecoverPass(base, journal);
      FlushVolume(base);  // what the journal undid is on the disk before the journal goes
    }
    std::fclose(journal);
    if (kind != JournalKind::Foreign) DeleteFileA(journalPath.c_str());
  }
  return 0;
}

DWORD BeginTransaction(InstallTransaction& transaction, const char* folder, bool folderIsNew) {
  transaction.folder = WithoutTrailingSeparator(folder);
  transaction.folderIsNew = folderIsNew;
  transaction.entries.clear();
  transaction.nextNumber = 0;
  transaction.journaledEnd = 0;
  transaction.committed = false;
  errno = EEXIST;
  for (unsigned index = 0; index < JournalNames && transaction.journal == nullptr && errno == EEXIST; ++index) {
    transaction.journalPath = JournalPath(transaction.folder, index);
    errno = 0;
    transaction.journal = _fsopen(transaction.journalPath.c_str(), "w+bx", _SH_DENYWR);
  }
  if (transaction.journal == nullptr)
    return errno == EEXIST ? DWORD(ERROR_ALREADY_EXISTS) : errno == ENOSPC ? DWORD(ERROR_DISK_FULL) : ERROR_CANNOT_MAKE;
  if (const DWORD error = WriteLine(transaction.journal, JournalHeader); error != 0) {
    EndTransaction(transaction);
    return error;
  }
  return 0;
}

namespace {

// In a folder the run made, the names of the pass's files are all free.
bool StagedNameFree(const InstallTransaction& transaction, unsigned long number) {
  return transaction.folderIsNew || !Exists(StagedPath(transaction.folder, number));
}

// Journals the next block of numbers before a file of theirs can exist: from the first whose
// written file's name is free, as far as the names stay free. A name that is taken, however
// unlikely, is never one of ours: no line holds its number.
DWORD JournalNumbers(InstallTransaction& transaction) {
  const unsigned long count = std::clamp(transaction.journaledEnd, FirstLineNumbers, NumbersPerLine);
  unsigned long first = transaction.journaledEnd;
  while (!StagedNameFree(transaction, first)) ++first;
  unsigned long end = first + 1;
  while (end - first < count && StagedNameFree(transaction, end)) ++end;
  char line[64];
  std::snprintf(line, sizeof line, "%s %lX %lX", NumbersWord, first, end);
  if (const DWORD error = WriteLine(transaction.journal, line); error != 0) return error;
  transaction.nextNumber = first;
  transaction.journaledEnd = end;
  return 0;
}

// Every entry in one piece, before the commit that needs them.
DWORD JournalEntries(const InstallTransaction& transaction) {
  errno = 0;
  for (const auto& entry : transaction.entries)
    if (std::fprintf(transaction.journal, "%lX %08lX %s\n", entry.number, static_cast<unsigned long>(entry.attributes),
                     entry.name.c_str()) < 0)
      return WriteFailure();
  return std::fflush(transaction.journal) == 0 ? 0 : WriteFailure();
}

}  // namespace

DWORD StageFile(InstallTransaction& transaction, const char* fileName, char* path) {
  // A new folder holds no target: what the pass writes takes its place only at the commit.
  const DWORD attributes = transaction.folderIsNew ? INVALID_FILE_ATTRIBUTES
                                                   : GetFileAttributesA(InFolder(transaction.folder, fileName).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return ERROR_CANNOT_MAKE;
  // A replaced file's backup takes the other name of the number, which must be free as well.
  unsigned long number = 0;
  do {
    if (transaction.nextNumber == transaction.journaledEnd)
      if (const DWORD error = JournalNumbers(transaction); error != 0) return error;
    number = transaction.nextNumber++;
  } while (attributes != INVALID_FILE_ATTRIBUTES && Exists(BackupPath(transaction.folder, number)));
  const std::string staged = StagedPath(transaction.folder, number);
  if (staged.size() >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
  transaction.entries.push_back({number, attributes, fileName});
  std::memcpy(path, staged.c_str(), staged.size() + 1);
  return 0;
}

DWORD CommitTransaction(InstallTransaction& transaction) {
  if (transaction.journal == nullptr) return 0;  // nothing was written
  DWORD error = JournalEntries(transaction);
  // The written files and the journal's lines reach the disk before the journal says commit.
  if (error == 0) {
    FlushVolume(transaction.folder);
    error = WriteKeyLine(transaction.journal, CommitLine);
  }
  if (error != 0) {
    UndoTransaction(transaction);
    return error;
  }
  transaction.committed = true;
  for (const auto& entry : transaction.entries) {
    if (const DWORD error = CommitEntry(transaction.folder, entry); error != 0) {
      UndoTransaction(transaction);
      return error;
    }
  }
  return 0;
}

DWORD JournalRegistryValue(InstallTransaction& transaction, HKEY root, const char* keyPath, const char* valueName) {
  if (RootName(root) == nullptr) return ERROR_INVALID_PARAMETER;
  const std::string path = keyPath;
  bool missing = false;
  for (size_t end = 0; end != std::string::npos;) {
    end = path.find('\\', end + 1);
    const std::string level = path.substr(0, end);
    LSTATUS status = ERROR_SUCCESS;
    if (!missing && !KeyExists(root, level, status)) {
      if (status != ERROR_FILE_NOT_FOUND) return DWORD(status);
      missing = true;
    }
    if (missing)
      if (const DWORD error = JournalChange(transaction, {OutsideChange::Kind::Key, root, level}); error != 0)
        return error;
  }
  OutsideChange value{OutsideChange::Kind::Value, root, path, valueName};
  if (!missing)
    if (const DWORD error = ReadValue(value); error != 0) return error;
  return JournalChange(transaction, value);
}

DWORD JournalOutsideFile(InstallTransaction& transaction, const char* path) {
  OutsideChange file{OutsideChange::Kind::File, nullptr, path};
  if (const DWORD error = ReadOutsideFile(file); error != 0) return error;
  return JournalChange(transaction, file);
}

DWORD JournalOutsideFolder(InstallTransaction& transaction, const char* path) {
  return JournalChange(transaction, {OutsideChange::Kind::Folder, nullptr, path});
}

void UndoTransaction(InstallTransaction& transaction) {
  UndoChanges(transaction.outside);
  UndoEntries(transaction.folder, transaction.entries, transaction.committed);
  if (transaction.committed) FlushVolume(transaction.folder);
  EndTransaction(transaction);
}

// The backups go only once the journal says done, or once the journal itself is gone: a journal
// without done that outlived them would have a later run undo the pass into a mix of versions.
void FinishTransaction(InstallTransaction& transaction) {
  if (transaction.journal == nullptr) return;
  // The replaced files and the record reach the disk before the journal says done.
  FlushVolume(transaction.folder);
  const std::string folder = transaction.folder;
  const std::vector<InstallTransaction::Entry> entries = std::move(transaction.entries);
  if (WriteKeyLine(transaction.journal, DoneLine) != 0) {
    EndTransaction(transaction);
    FlushVolume(folder);
  }
  DropBackups(folder, entries);
  EndTransaction(transaction);
}
