// Bounded strings, path texts and names.
#include "product/path_text.h"

#include <cstring>

// strnlen never reads past capacity bytes. Example: capacity 8, destination "abc", source "defgh":
// room is 4, so "defg" is copied, the NUL is set at index 7 and kAppendCut comes back. A null
// source appends nothing.
AppendResult AppendBounded(char* destination, const char* source, size_t capacity) {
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

void EnsureTrailingSeparator(char* path, size_t capacity) {
  const size_t length = strnlen(path, capacity);
  // The length + 1 test keeps room for both the separator and its NUL.
  if (length == 0 || IsSeparator(path[length - 1]) || length + 1 >= capacity) return;
  path[length] = '\\';
  path[length + 1] = '\0';
}

void CutToParent(char* path) {
  size_t cut = 0;
  for (size_t i = 0; path[i] != '\0'; ++i)
    if (IsSeparator(path[i])) cut = i;
  if (cut == 2 && path[1] == ':') cut = 3;
  path[cut] = '\0';
}

AppendResult JoinPath(char* directory, const char* name, size_t capacity) {
  if (directory == nullptr || name == nullptr || name[0] == '\0') return kAppendComplete;
  // One separator is dropped because EnsureTrailingSeparator supplies one; an empty directory gets
  // none, so the name is appended bare.
  if (IsSeparator(name[0])) ++name;
  EnsureTrailingSeparator(directory, capacity);
  return AppendBounded(directory, name, capacity);
}

uint16_t FileNameOffset(const char* path) {
  uint16_t offset = 0;
  for (uint16_t i = 0; path[i] != '\0'; ++i)
    if (IsSeparator(path[i])) offset = uint16_t(i + 1);
  return offset;
}
