// An installation pass as one transaction over the files of its folder. Every entry is written
// under a name of its own beside its target; only when every entry has passed its check do the
// written files take their targets' places, each replaced file kept under a backup name until
// the whole run has succeeded. A journal in the folder names every file of the pass before the
// file exists, so that a pass stopped at any moment, even by a kill, is undone by the next run:
// the written files by their numbers, a block of numbers at a time, and every entry with its
// target before the first target is touched.
//
// The names of the transaction's files end in ".INF", which no installed file has (such entries
// describe the installation and are never installed), so they never meet a product's file:
//   ~SETUP.INF      the journal (~SETUP1.INF to ~SETUPF.INF where a file of someone else's,
//                   known by its first line, has that name)
//   ~N.INF          the file written for the journal's entry N (N hexadecimal), until it takes
//                   its target's place
//   ~N.OLD.INF      the file that entry N replaced, until the run has succeeded
// Replacing never leaves a target missing: the old file gets its backup name as a second name
// (a hard link) and the new one then takes the target's name in one rename. Where the file
// system has no hard links, the old file is renamed aside first.
//
// After the commit the pass records the installation outside the folder: registry values, the
// keys that hold them, shortcut files and their folder. The journal keeps each one's state before
// the pass changes it, so that a failure of the record, or a kill before the run has succeeded,
// puts them back as well.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

// A place outside the folder as it was before the pass wrote to it.
struct OutsideChange {
  enum class Kind { Value, Key, File, Folder };
  Kind kind = Kind::Value;
  HKEY root = nullptr;   // Value, Key: HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE
  std::string where{};   // Value, Key: the key's path; File, Folder: the full path
  std::string name{};    // Value: the value's name
  bool existed = false;  // Value, File: there was one before the pass (a created Key or Folder had not)
  DWORD type = 0;        // Value: its registry type
  std::string data{};    // Value, File: its bytes
};

struct InstallTransaction {
  struct Entry {
    unsigned long number;  // names the written file and the backup
    DWORD attributes;      // the target's attributes before the pass; INVALID_FILE_ATTRIBUTES when none was there
    std::string name;      // the target's file name in the folder
  };
  std::string folder;                  // the destination folder, without a trailing separator
  bool folderIsNew = false;            // the run made the folder: nothing but the pass's own files is in it
  FILE* journal = nullptr;             // open from BeginTransaction until the transaction ends
  std::string journalPath;             // the journal's path
  std::vector<Entry> entries;          // in the order they were written
  std::vector<OutsideChange> outside;  // in the order they were made, all after the commit
  unsigned long nextNumber = 0;
  unsigned long journaledEnd = 0;  // the numbers below it are journaled as those of written files
  bool committed = false;          // every written file has taken its target's place
};

// Finishes or undoes what an interrupted pass left in folder: a pass that had succeeded loses its
// backups, any other is undone. 0, or ERROR_SHARING_VIOLATION when a journal there cannot be read.
DWORD RecoverInterruptedPass(const char* folder);

// Starts a transaction in folder, an existing folder with no journal in it. folderIsNew: the run
// made the folder, under the product's lock, so that no name in it need be looked up. 0 or the
// error code.
DWORD BeginTransaction(InstallTransaction& transaction, const char* folder, bool folderIsNew);

// Journals a file that is to take fileName's place, by the number in its name (its target follows
// at the commit), and gives the path at which it is to be written into path (capacity MAX_PATH).
// 0 or the error code (ERROR_FILENAME_EXCED_RANGE when that path does not fit, ERROR_DISK_FULL
// when the journal cannot grow).
DWORD StageFile(InstallTransaction& transaction, const char* fileName, char* path);

// Puts every written file in its target's place. On failure everything is undone and the error
// code is returned (ERROR_SHARING_VIOLATION for a target that a program holds); 0 on success.
DWORD CommitTransaction(InstallTransaction& transaction);

// Journal a change outside the folder before the caller makes it: the registry value valueName
// under keyPath (and every key of keyPath that is still missing), a file at path, a folder to be
// created at path. Only in a committed transaction. 0 or the error code (ERROR_DISK_FULL when the
// journal cannot grow, ERROR_MORE_DATA for an old value or file too large to keep: more than
// 256 KiB, or with its key path and name more than a journal line holds).
DWORD JournalRegistryValue(InstallTransaction& transaction, HKEY root, const char* keyPath, const char* valueName);
DWORD JournalOutsideFile(InstallTransaction& transaction, const char* path);
DWORD JournalOutsideFolder(InstallTransaction& transaction, const char* path);

// Leaves the folder, and whatever was journaled outside it, as it was before BeginTransaction,
// committed or not, and ends the transaction.
void UndoTransaction(InstallTransaction& transaction);

// Ends a committed transaction for good: the backups are removed, and so is the journal.
void FinishTransaction(InstallTransaction& transaction);
