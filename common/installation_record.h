// The installation record: the names every installation of the product wrote into its folder,
// kept there in a file of its own (InstallationRecordName) so that the uninstaller removes the
// files of earlier versions as well as those its own description lists, and so that it knows the
// folder as the product's installation when the registry does not.
//
//   Group=Sample Tool                      the product whose installations these are
//   Folder=C:\Program Files\Sample Tool    the folder the record was written for
//   File=SAMPLE.EXE                        one line for each name, each name once
//
// Text in code page 1252, lines ended by CR LF. A record is taken only when it names the product
// and its own folder, so that a copy of it elsewhere, or another product's, counts for nothing.
// It holds the names of the last installation, and the earlier ones' names whose files are still
// in the folder as long as they fit in EarlierNamesCapacity: reinstalling never makes it grow.
#pragma once

#include <windows.h>

#include <cstddef>

#include "product/key_lines.h"

inline constexpr char FolderLine[] = "Folder=";

// Bytes of earlier installations' names a record keeps, and the largest record that is read.
constexpr size_t EarlierNamesCapacity = size_t(1) << 20;
constexpr size_t RecordReadCapacity = size_t(8) << 20;

// Names gathered one by one: each zero-terminated, one after the other, then an empty one.
struct NameList {
  char* text;       // from AllocZeroed; null until the first name
  size_t used;      // bytes of names in text, their terminators counted
  size_t capacity;  // bytes of text
  bool incomplete;  // a name could not be kept: no memory
};

// The record's path in folder, into a buffer of MAX_PATH; false when it does not fit.
bool InstallationRecordPath(const char* folder, char* path);

// Appends a name; a list without memory for it is marked incomplete.
void AddName(NameList& list, const char* name);
void ReleaseNames(NameList& list);
// The first name, and the one after name; empty at the end.
const char* FirstName(const NameList& list);
const char* NextName(const char* name);

// The record in folder when it is the product's record of that folder: its names into an empty
// list. False when there is none, it cannot be read, is too large or is another's.
bool ReadInstallationRecord(const char* folder, const char* group, NameList& names);

// Writes the record of folder into a new file at path, a name of the installation's own that takes
// the record's place with the installed files: the names installed now, then those of earlier
// installations that are still in the folder. 0, or the system's error code when it cannot be
// written (ERROR_DISK_FULL, ERROR_NOT_ENOUGH_MEMORY, ...); a file left at path is the caller's.
DWORD WriteInstallationRecord(const char* folder, const char* group, const NameList& installed, const char* path);
