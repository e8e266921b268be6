// Item id lists as path records, code page 1252, and the canonical form of the shell's paths.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <vector>

#include "layer.h"
#include "shell_internal.h"

namespace {

// A path record's item: cb, this signature, the path with its terminator; a zero cb follows.
constexpr BYTE kPathRecordSignature[4] = {'W', 'L', 'P', 'R'};
// The item header is the 2-byte count followed by the 4-byte signature, 6 bytes in all, and the
// path text begins right after it.
constexpr size_t kItemHeaderSize = sizeof(USHORT) + sizeof kPathRecordSignature;
// The largest record is header, MAX_PATH bytes of path and terminator, and the 2-byte closing
// count; cb must hold the item part of it.
static_assert(kItemHeaderSize + MAX_PATH + sizeof(USHORT) <= 0xFFFF, "a path record fits its 16-bit count");

// Code page 1252 differs from Latin-1 only in 0x80..0x9F; its five unassigned bytes map to the
// control characters of the same value, as Windows maps them.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

namespace winlayer {

LPITEMIDLIST NewPathItemList(const std::string& windowsPath) {
  // A path of MAX_PATH bytes or more is refused, so the path and its terminator never exceed what
  // PathOfItemList accepts.
  if (windowsPath.size() >= MAX_PATH) return nullptr;
  // For "C:\a" (4 bytes) the item is 6 + 4 + 1 = 11 bytes.
  const size_t itemSize = kItemHeaderSize + windowsPath.size() + 1;
  // Two extra bytes hold the closing zero count that ends the list.
  auto* bytes = static_cast<BYTE*>(TaskAllocator().Alloc(itemSize + sizeof(USHORT)));
  if (bytes == nullptr) return nullptr;
  const USHORT cb = USHORT(itemSize);
  std::memcpy(bytes, &cb, sizeof cb);
  std::memcpy(bytes + sizeof cb, kPathRecordSignature, sizeof kPathRecordSignature);
  std::memcpy(bytes + kItemHeaderSize, windowsPath.c_str(), windowsPath.size() + 1);
  return reinterpret_cast<LPITEMIDLIST>(bytes);  // the closing zero count came zero-filled
}

bool PathOfItemList(LPCITEMIDLIST list, std::string& windowsPath) {
  windowsPath.clear();
  if (list == nullptr) return false;
  const auto* bytes = reinterpret_cast<const BYTE*>(list);
  USHORT cb = 0;
  std::memcpy(&cb, bytes, sizeof cb);
  // The smallest accepted item is the header plus a terminator; the largest is the header plus
  // MAX_PATH.
  if (cb < kItemHeaderSize + 1 || cb > kItemHeaderSize + MAX_PATH) return false;
  if (std::memcmp(bytes + sizeof cb, kPathRecordSignature, sizeof kPathRecordSignature) != 0) return false;
  const char* path = reinterpret_cast<const char*>(bytes + kItemHeaderSize);
  const size_t length = cb - kItemHeaderSize - 1;
  // The terminator must sit exactly at the end and no earlier zero may shorten the string.
  if (path[length] != '\0' || std::strlen(path) != length) return false;
  windowsPath.assign(path, length);
  return true;
}

bool AnsiFromWide(const WCHAR* text, std::string& ansi) {
  ansi.clear();
  // The text is converted one code unit at a time up to its terminator; when a unit fails, ansi
  // keeps the bytes converted before it.
  for (; *text != 0; ++text) {
    const char16_t unit = *text;
    // ASCII and 0xA0..0xFF have the same value in code page 1252 as in UTF-16, so they pass
    // through as one byte each.
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
      ansi += char(unit);
      continue;
    }
    // Other units are looked up in the table, and their position gives the byte: the entry at
    // index 3 becomes 0x83. Surrogates and other units missing from the table fail.
    const char16_t* found = std::find(std::begin(kHighControls), std::end(kHighControls), unit);
    if (found == std::end(kHighControls)) return false;
    ansi += char(0x80 + (found - kHighControls));
  }
  return true;
}

std::u16string WideFromAnsi(const std::string& ansi) {
  std::u16string wide;
  // Bytes 0x80..0x9F are mapped through the table and every other byte widens unchanged, so each
  // byte yields exactly one unit and this never fails.
  for (unsigned char byte : ansi) wide += byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : char16_t(byte);
  return wide;
}

std::string CanonicalWindowsPath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return CanonicalWindowsPath(WindowsPath(path));
  const bool drive = path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
  // A drive letter and colon must be followed by nothing or by a separator, so "C:foo" gives "".
  if (!drive || (path.size() > 2 && !IsSeparator(path[2]))) return "";
  std::vector<std::string> parts;
  std::string part;
  // The loop runs one step past the end so that the last component is flushed like one ended by a
  // separator.
  for (size_t i = 2; i <= path.size(); ++i) {
    if (i < path.size() && !IsSeparator(path[i])) {
      part += path[i];
      continue;
    }
    // ".." drops the component before it and is ignored at the root: "C:\a\..\..\b" gives "C:\b".
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    part.clear();
  }
  std::string canonical{char(std::toupper(static_cast<unsigned char>(path[0]))), ':'};
  for (const std::string& name : parts) canonical += '\\' + name;
  // With no components left the root keeps its separator: "c:/." gives "C:\".
  if (parts.empty()) canonical += '\\';
  return canonical;
}

}  // namespace winlayer
