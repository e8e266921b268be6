// Bounded strings, path texts and names: what the setup program and its uninstaller do with text
// before it reaches the file system, and what the payload tool shares with them. Nothing here
// calls the system.
//
// Every string lives in a fixed array whose capacity counts the terminating NUL, and is filled
// only through these operations. A separator is "\" or "/" wherever a path is read; only "\" is
// ever written. A drive prefix ("C:") keeps the root's separator behind it. Names compare as
// Windows compares them, without regard to the case of ASCII letters.
#pragma once

#include <cstddef>
#include <cstdint>

// IsSeparator, the name comparisons and IsPlainName are the payload conventions' own.
#include "product/product.h"

// Results of AppendBounded, with the values the installer has always given them.
enum AppendResult {
  kAppendComplete = 0,  // all of the source was appended
  kAppendCut = 111,     // as much of the source as fits was appended
  kAppendNoRoom = 123,  // the destination was full already and is left alone
};

// Appends source behind the text in destination. Capacity 0 does nothing and gives
// kAppendComplete; a destination already holding capacity - 1 characters is left alone and
// gives kAppendNoRoom; otherwise as much as fits is appended, kAppendCut telling that the source
// was cut.
AppendResult AppendBounded(char* destination, const char* source, size_t capacity);

// Replaces destination with as much of source as fits (capacity at least 1).
void CopyBounded(char* destination, const char* source, size_t capacity);

// Appends "\" to a non-empty path that does not end in a separator, when the buffer of the
// given capacity has room for it; a full buffer is left as it is.
void EnsureTrailingSeparator(char* path, size_t capacity);

// Cuts the path at its last separator: C:\A\B becomes C:\A, C:\A and C:\ become C:\, and a path
// without a separator (or with only a leading one) becomes empty.
void CutToParent(char* path);

// Appends name (one leading separator skipped) to directory behind a separator. Does nothing and
// gives kAppendComplete for an empty name; otherwise the result of the final AppendBounded.
AppendResult JoinPath(char* directory, const char* name, size_t capacity);

// The index just past the path's last separator: 0 without one, the length when it ends in one.
uint16_t FileNameOffset(const char* path);
