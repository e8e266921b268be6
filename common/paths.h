// The few file-system helpers the setup program and its uninstaller share, over the bounded
// strings and path texts of product/path_text.h.
#pragma once

#include <windows.h>

#include <cstddef>

#include "product/path_text.h"

// Nonzero (INVALID_FILE_ATTRIBUTES) when nothing exists at path, 0 for a file or a folder.
DWORD PathMissing(const char* path);

// Replaces path (a buffer of 260) by its full form when the system gives one that fits.
void FullPath(char* path);

// True when the two folders are the same, without regard to letter case or a trailing separator.
bool SameFolder(const char* a, const char* b);

// The ANSI text as UTF-16, cut to capacity - 1 units and always terminated.
void ToWide(WCHAR* wide, const char* text, size_t capacity);

// Results of CreateDirectoryTree, with the values the installer has always given them.
enum TreeResult {
  kTreeCreated = 0,
  kTreeFailed = 2,       // the folder cannot be created, also when it exists already
  kTreeParentsOnly = 3,  // its missing parents were created, but the folder itself was not
};

// Creates the folder and its missing parents.
TreeResult CreateDirectoryTree(const char* path);
