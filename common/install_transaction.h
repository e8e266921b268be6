// An installation pass as one transaction over the files of its folder. Every entry is written
// under a name of its own beside its target; only when every entry has passed its check do the
// written files take their targets' places, each replaced file kept under a backup name until
// the whole run has succeeded. A journal in the folder names every file of the pass before the
// file exists, so that a pass stopped at any moment, even by a kill, is undone by the next run.
//
// The names of the transaction's files end in ".INF", which no installed file has (such entries
// describe the installation and are never installed), so they never meet a product's file:
//   ~SETUP.INF      the journal
//   ~N.INF          the file written for the journal's entry N (N hexadecimal), until it takes
//                   its target's place
//   ~N.OLD.INF      the file that entry N replaced, until the run has succeeded
// Replacing never leaves a target missing: the old file gets its backup name as a second name
// (a hard link) and the new one then takes the target's name in one rename. Where the file
// system has no hard links, the old file is renamed aside first.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

struct InstallTransaction {
  struct Entry {
    unsigned long number;  // names the written file and the backup
    DWORD attributes;      // the target's attributes before the pass; INVALID_FILE_ATTRIBUTES when none was there
    std::string name;      // the target's file name in the folder
  };
  std::string folder;          // the destination folder, without a trailing separator
  FILE* journal = nullptr;     // open from BeginTransaction until the transaction ends
  std::vector<Entry> entries;  // in the order they were written
  unsigned long nextNumber = 0;
  bool committed = false;  // every written file has taken its target's place
};

// Finishes or undoes what an interrupted pass left in folder: a pass that had succeeded loses its
// backups, any other is undone. 0, or the system's error code when the journal there cannot be read
// or is not one of ours.
DWORD RecoverInterruptedPass(const char* folder);

// Starts a transaction in folder, an existing folder with no journal in it. 0 or the error code.
DWORD BeginTransaction(InstallTransaction& transaction, const char* folder);

// Journals a file that is to take fileName's place, and gives the path at which it is to be
// written into path (capacity MAX_PATH). 0 or the error code (ERROR_FILENAME_EXCED_RANGE when that
// path does not fit, ERROR_DISK_FULL when the journal cannot grow).
DWORD StageFile(InstallTransaction& transaction, const char* fileName, char* path);

// Puts every written file in its target's place. On failure everything is undone and the error
// code is returned (ERROR_SHARING_VIOLATION for a target that a program holds); 0 on success.
DWORD CommitTransaction(InstallTransaction& transaction);

// Leaves the folder as it was before BeginTransaction, committed or not, and ends the transaction.
void UndoTransaction(InstallTransaction& transaction);

// Ends a committed transaction for good: the backups are removed, and so is the journal.
void FinishTransaction(InstallTransaction& transaction);
