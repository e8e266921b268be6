// Bounded strings, path texts and names.
#include "setup/path_text.h"

#include <cstring>

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// Only ASCII letters fold. The loop stops at the first NUL in either text, and the final
// comparison settles the lengths: "ab" against "abc" compares '\0' with 'c' and fails.
bool EqualNoCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b)
    if (AsciiUpper(*a) != AsciiUpper(*b)) return false;
  return *a == *b;
}

bool EndsWithNoCase(const char* text, const char* ending) {
  const size_t length = std::strlen(text), endingLength = std::strlen(ending);
  return length >= endingLength && EqualNoCase(text + length - endingLength, ending);
}

// Gives kAppendComplete, kAppendCut or kAppendNoRoom. With capacity 8 and "abcd", 3 bytes remain:
// "xy" fits, while "xyzw" leaves "abcdxyz" and gives kAppendCut. A destination of 7 characters, or
// one without a NUL inside capacity, gives kAppendNoRoom and is left unchanged. A null source
// appends nothing.
int AppendBounded(char* destination, const char* source, size_t capacity) {
  if (capacity == 0) return kAppendComplete;
  const size_t length = strnlen(destination, capacity);
  if (length + 1 >= capacity) return kAppendNoRoom;
  const size_t room = capacity - 1 - length;
  const size_t sourceLength = source != nullptr ? std::strlen(source) : 0;
  if (sourceLength <= room) {
    std::memcpy(destination + length, source != nullptr ? source : "", sourceLength + 1);
    return kAppendComplete;
  }
  std::memcpy(destination + length, source, room);
  destination[capacity - 1] = '\0';
  return kAppendCut;
}

void CopyBounded(char* destination, const char* source, size_t capacity) {
  destination[0] = '\0';
  AppendBounded(destination, source, capacity);
}

// A backslash is added only when it and its NUL fit; an empty path stays empty rather than
// becoming a root.
void EnsureTrailingSeparator(char* path, size_t capacity) {
  const size_t length = strnlen(path, capacity);
  if (length == 0 || IsSeparator(path[length - 1]) || length + 1 >= capacity) return;
  path[length] = '\\';
  path[length + 1] = '\0';
}

// Cuts at the last separator: "C:\a\b" becomes "C:\a", "C:\dir" keeps its root as "C:\", and a
// path without a separator becomes empty.
void CutToParent(char* path) {
  size_t cut = 0;
  for (size_t i = 0; path[i] != '\0'; ++i)
    if (IsSeparator(path[i])) cut = i;
  if (cut == 2 && path[1] == ':') cut = 3;
  path[cut] = '\0';
}

// One leading separator of name is dropped, so that the join does not double it.
int JoinPath(char* directory, const char* name, size_t capacity) {
  if (directory == nullptr || name == nullptr || name[0] == '\0') return kAppendComplete;
  if (IsSeparator(name[0])) ++name;
  EnsureTrailingSeparator(directory, capacity);
  return AppendBounded(directory, name, capacity);
}

// "a\b.txt" gives 2; a path without a separator gives 0, the whole text.
uint16_t FileNameOffset(const char* path) {
  uint16_t offset = 0;
  for (uint16_t i = 0; path[i] != '\0'; ++i)
    if (IsSeparator(path[i])) offset = uint16_t(i + 1);
  return offset;
}

bool IsPlainName(const char* name) {
  static const char* const reservedDevices[] = {"CON", "PRN", "AUX", "NUL"};
  if (name == nullptr || name[0] == '\0') return false;
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  for (const char* c = name; *c != '\0'; ++c) {
    if (uint8_t(*c) < 0x20 || std::strchr("\\/:*?\"<>|", *c) != nullptr) return false;
  }
  const char last = name[std::strlen(name) - 1];
  if (last == '.' || last == ' ') return false;

  // A device name stays reserved with any extension behind it.
  char stem[8] = "";
  size_t stemLength = 0;
  // The stem is the uppercased text before the first dot, up to 7 characters: "con.txt" gives
  // "CON" and is refused, as are "COM1.log" and "lpt9", while "COM0" passes.
  while (name[stemLength] != '\0' && name[stemLength] != '.' && stemLength < sizeof stem - 1) {
    stem[stemLength] = AsciiUpper(name[stemLength]);
    ++stemLength;
  }
  stem[stemLength] = '\0';
  // A stem that runs past 7 characters cannot be a device name.
  if (name[stemLength] != '\0' && name[stemLength] != '.') return true;  // a longer stem
  for (const char* device : reservedDevices)
    if (std::strcmp(stem, device) == 0) return false;
  if (stemLength == 4 && (std::strncmp(stem, "COM", 3) == 0 || std::strncmp(stem, "LPT", 3) == 0) && stem[3] >= '1' &&
      stem[3] <= '9')
    return false;
  return true;
}
