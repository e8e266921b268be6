// Bounded strings and paths, name comparisons, and the few file-system helpers the setup program
// shares.
//
// Every string lives in a fixed array whose capacity counts the terminating NUL, and is filled
// only through these operations. A separator is "\" or "/" wherever a path is read; only "\" is
// ever written. A drive prefix ("C:") keeps the root's separator behind it. Names compare as
// Windows compares them, without regard to the case of ASCII letters.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

// IsSeparator and the name comparisons are the payload conventions' own.
#include "product/product.h"

// Results of AppendBounded.
constexpr int kAppendComplete = 0;
constexpr int kAppendCut = 111;
constexpr int kAppendNoRoom = 123;

// Appends source behind the text in destination. Capacity 0 does nothing and gives 0; a
// destination already holding capacity - 1 characters is left alone and gives 123; otherwise
// as much as fits is appended, 111 telling that the source was cut.
int AppendBounded(char* destination, const char* source, size_t capacity);

// Replaces destination with as much of source as fits (capacity at least 1).
void CopyBounded(char* destination, const char* source, size_t capacity);

// Appends "\" to a non-empty path that does not end in a separator, when the buffer of the
// given capacity has room for it; a full buffer is left as it is.
void EnsureTrailingSeparator(char* path, size_t capacity);

// Cuts the path at its last separator: C:\A\B becomes C:\A, C:\A and C:\ become C:\, and a path
// without a separator (or with only a leading one) becomes empty.
void CutToParent(char* path);

// Appends name (one leading separator skipped) to directory behind a separator. Does nothing and
// gives 0 for an empty name; otherwise the result of the final AppendBounded.
int JoinPath(char* directory, const char* name, size_t capacity);

// The index just past the path's last separator: 0 without one, the length when it ends in one.
uint16_t FileNameOffset(const char* path);

// Nonzero (INVALID_FILE_ATTRIBUTES) when nothing exists at path, 0 for a file or a folder.
DWORD PathMissing(const char* path);

// Replaces path (a buffer of 260) by its full form when the system gives one that fits.
void FullPath(char* path);

// The ANSI text as UTF-16, cut to capacity - 1 units and always terminated.
void ToWide(WCHAR* wide, const char* text, size_t capacity);

// Results of CreateDirectoryTree.
constexpr int kTreeCreated = 0;
constexpr int kTreeFailed = 2;
constexpr int kTreeParentsOnly = 3;

// Creates the folder and its missing parents: 0 created, 2 it cannot be created (also when it
// exists already), 3 its parents were created but the folder itself was not.
int CreateDirectoryTree(const char* path);
