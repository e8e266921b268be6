// Item id lists as path records, names from UTF-16, and the canonical form of the shell's paths.
#include <cctype>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kernel/layer.h"
#include "shell/shell.h"

namespace {

// A path record's item: cb, this signature, the path with its terminator; a zero cb follows.
constexpr BYTE kPathRecordSignature[4] = {'W', 'L', 'P', 'R'};
// The item header is the 2-byte count followed by the 4-byte signature, 6 bytes in all, and the
// path text begins right after it.
constexpr size_t kItemHeaderSize = sizeof(USHORT) + sizeof kPathRecordSignature;
// The largest record is header, MAX_PATH bytes of path and terminator, and the 2-byte closing
// count; cb must hold the item part of it.
static_assert(kItemHeaderSize + MAX_PATH + sizeof(USHORT) <= 0xFFFF, "a path record fits its 16-bit count");

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

namespace winlayer {

LPITEMIDLIST NewPathItemList(const std::string& windowsPath) {
  // A path of MAX_PATH bytes or more is refused, so the path and its terminator never exceed the
  // MAX_PATH bytes that PathOfItemList accepts.
  if (windowsPath.size() >= MAX_PATH) return nullptr;
  // The item counts cb, signature, path and terminator: for "C:\a" (4 bytes) that is 6 + 4 + 1 =
  // 11.
  const size_t itemSize = kItemHeaderSize + windowsPath.size() + 1;
  // Two extra bytes hold the closing zero count that ends the list.
  auto* bytes = static_cast<BYTE*>(TaskAllocator().Alloc(itemSize + sizeof(USHORT)));
  if (bytes == nullptr) return nullptr;
  const USHORT cb = USHORT(itemSize);
  // cb is written in the machine's byte order, and PathOfItemList reads it back the same way.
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
  // The smallest accepted item is the header plus a terminator (an empty path); the largest is the
  // header plus MAX_PATH, as NewPathItemList writes them.
  if (cb < kItemHeaderSize + 1 || cb > kItemHeaderSize + MAX_PATH) return false;
  if (std::memcmp(bytes + sizeof cb, kPathRecordSignature, sizeof kPathRecordSignature) != 0) return false;
  const char* path = reinterpret_cast<const char*>(bytes + kItemHeaderSize);
  // For cb 11 the path length is 11 - 6 - 1 = 4.
  const size_t length = cb - kItemHeaderSize - 1;
  // The terminator must sit exactly at the end and no earlier zero may cut the string short, so a
  // list with an embedded zero is rejected.
  if (path[length] != '\0' || std::strlen(path) != length) return false;
  windowsPath.assign(path, length);
  return true;
}

bool AnsiFromWide(const WCHAR* text, std::string& ansi) {
  ansi.clear();
  // The first call only measures; a length of -1 makes the count include the terminator.
  const int count = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (count <= 0) return false;
  std::string converted(size_t(count), '\0');
  BOOL substituted = FALSE;
  // A written count other than the measured one, or any substituted character, fails the whole
  // conversion and leaves ansi empty.
  if (WideCharToMultiByte(CP_ACP, 0, text, -1, converted.data(), count, nullptr, &substituted) != count || substituted)
    return false;
  converted.pop_back();  // the terminator
  ansi = std::move(converted);
  return true;
}

std::string CanonicalWindowsPath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return CanonicalWindowsPath(WindowsPath(path));
  const bool drive = path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
  // A drive letter and colon must be followed by nothing or by a separator, so a drive-relative
  // "C:foo" gives "".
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
    // ".." drops the component before it; at the root there is none, so "C:\..\x" gives "C:\x".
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
