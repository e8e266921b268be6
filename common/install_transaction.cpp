// The installation pass's transaction: the journal, the written files and the backups, and the
// undoing of a pass, in the run that failed or in the next one.
//
// The journal is a text file of lines, each ended by a line feed:
//   [Setup pass]         the first line, which makes the file ours
//   N ATTRIBUTES NAME    one per written file, before the file is created: its number and the
//                        target's attributes before the pass (both hexadecimal; FFFFFFFF: no
//                        target), then the target's file name
//   commit               written before the first target is replaced
//   done                 written once the run has succeeded
// Each line reaches the system before the step it announces, so a journal without "commit" means
// that no target has been touched yet, and one without "done" a pass that must be undone.
#include "common/install_transaction.h"

#include <cerrno>
#include <cstring>

namespace {

constexpr char JournalName[] = "~SETUP.INF";
constexpr char JournalHeader[] = "[Setup pass]";
constexpr char CommitLine[] = "commit";
constexpr char DoneLine[] = "done";
constexpr size_t LineCapacity = 2 * MAX_PATH;

std::string InFolder(const std::string& folder, const std::string& name) { return folder + "\\" + name; }

std::string JournalPath(const std::string& folder) { return InFolder(folder, JournalName); }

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
      SetFileAttributesA(target.c_str(), entry.attributes);
    }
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

void DropBackups(const std::string& folder, const std::vector<InstallTransaction::Entry>& entries) {
  for (const auto& entry : entries)
    if (entry.attributes != INVALID_FILE_ATTRIBUTES) RemoveOwnFile(BackupPath(folder, entry.number));
}

// A file that a program holds cannot be replaced, and a second name of it could not be removed
// again either: found out before the backup is made. A read-only file is not asked, since it
// cannot be opened for writing in any case.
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
  // A read-only target is replaced as well; the new file brings its own attributes. The target's
  // attributes are those it had when the entry was staged, under the product's lock: no lookup of
  // a target that is not there.
  if (entry.attributes != INVALID_FILE_ATTRIBUTES && (entry.attributes & FILE_ATTRIBUTE_READONLY) != 0)
    SetFileAttributesA(target.c_str(), entry.attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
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
  DeleteFileA(JournalPath(transaction.folder).c_str());
  transaction.entries.clear();
  transaction.committed = false;
}

std::string WithoutTrailingSeparator(const char* folder) {
  std::string path = folder;
  while (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  return path;
}

// One journal line without its line feed; false at the end or on a line too long to be ours.
bool ReadLine(FILE* file, char (&line)[LineCapacity], bool& torn) {
  if (std::fgets(line, sizeof line, file) == nullptr) return false;
  const size_t length = std::strlen(line);
  torn = length == 0 || line[length - 1] != '\n';
  if (!torn) line[length - 1] = '\0';
  return true;
}

bool ParseEntry(const char* line, InstallTransaction::Entry& entry) {
  char* end = nullptr;
  entry.number = std::strtoul(line, &end, 16);
  if (end == line || *end != ' ') return false;
  const char* rest = end + 1;
  entry.attributes = DWORD(std::strtoul(rest, &end, 16));
  if (end == rest || *end != ' ' || end[1] == '\0') return false;
  entry.name = end + 1;
  return entry.name.find_first_of("\\/") == std::string::npos;
}

}  // namespace

DWORD RecoverInterruptedPass(const char* folder) {
  const std::string base = WithoutTrailingSeparator(folder);
  const std::string journalPath = JournalPath(base);
  FILE* journal = _fsopen(journalPath.c_str(), "rb", _SH_DENYWR);
  if (journal == nullptr) return Exists(journalPath) ? DWORD(ERROR_SHARING_VIOLATION) : 0;
  char line[LineCapacity];
  bool torn = false;
  if (!ReadLine(journal, line, torn) || torn || std::strcmp(line, JournalHeader) != 0) {
    std::fclose(journal);
    return ERROR_ALREADY_EXISTS;  // a file of that name that is not ours: it stays
  }
  std::vector<InstallTransaction::Entry> entries;
  bool committing = false, done = false;
  // A torn last line is an entry whose file was never created.
  while (ReadLine(journal, line, torn) && !torn) {
    InstallTransaction::Entry entry;
    if (std::strcmp(line, CommitLine) == 0)
      committing = true;
    else if (std::strcmp(line, DoneLine) == 0)
      done = true;
    else if (!committing && ParseEntry(line, entry))
      entries.push_back(entry);
  }
  std::fclose(journal);
  if (done)
    DropBackups(base, entries);
  else
    UndoEntries(base, entries, committing);
  DeleteFileA(journalPath.c_str());
  return 0;
}

DWORD BeginTransaction(InstallTransaction& transaction, const char* folder) {
  transaction.folder = WithoutTrailingSeparator(folder);
  transaction.entries.clear();
  transaction.nextNumber = 0;
  transaction.committed = false;
  errno = 0;
  transaction.journal = _fsopen(JournalPath(transaction.folder).c_str(), "w+bx", _SH_DENYWR);
  if (transaction.journal == nullptr)
    return errno == EEXIST ? DWORD(ERROR_ALREADY_EXISTS) : errno == ENOSPC ? DWORD(ERROR_DISK_FULL) : ERROR_CANNOT_MAKE;
  if (const DWORD error = WriteLine(transaction.journal, JournalHeader); error != 0) {
    EndTransaction(transaction);
    return error;
  }
  return 0;
}

DWORD StageFile(InstallTransaction& transaction, const char* fileName, char* path) {
  const std::string target = InFolder(transaction.folder, fileName);
  const DWORD attributes = GetFileAttributesA(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return ERROR_CANNOT_MAKE;
  // A name that is taken, however unlikely, is never one of ours: it is skipped.
  unsigned long number = transaction.nextNumber;
  while (Exists(StagedPath(transaction.folder, number)) ||
         (attributes != INVALID_FILE_ATTRIBUTES && Exists(BackupPath(transaction.folder, number))))
    ++number;
  transaction.nextNumber = number + 1;
  const std::string staged = StagedPath(transaction.folder, number);
  if (staged.size() >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;

  char line[LineCapacity];
  std::snprintf(line, sizeof line, "%lX %08lX %s", number, static_cast<unsigned long>(attributes), fileName);
  if (const DWORD error = WriteLine(transaction.journal, line); error != 0) return error;
  transaction.entries.push_back({number, attributes, fileName});
  std::memcpy(path, staged.c_str(), staged.size() + 1);
  return 0;
}

DWORD CommitTransaction(InstallTransaction& transaction) {
  if (transaction.journal == nullptr) return 0;  // nothing was written
  if (const DWORD error = WriteLine(transaction.journal, CommitLine); error != 0) {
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

void UndoTransaction(InstallTransaction& transaction) {
  UndoEntries(transaction.folder, transaction.entries, transaction.committed);
  EndTransaction(transaction);
}

// Should "done" not reach the journal, a later run undoes a pass that had succeeded: the product
// is then as before this run, which is whole too.
void FinishTransaction(InstallTransaction& transaction) {
  if (transaction.journal == nullptr) return;
  WriteLine(transaction.journal, DoneLine);
  DropBackups(transaction.folder, transaction.entries);
  EndTransaction(transaction);
}
