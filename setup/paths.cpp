// Bounded string and path operations: every text of the setup program lives in a fixed array
// and is filled only through these.
#include <cstring>

#include "setup/setup.h"

int AppendBounded(char* destination, const char* source, size_t capacity) {
  if (capacity == 0) return 0;
  const size_t length = std::strlen(destination);
  if (length + 1 >= capacity) return 123;
  const size_t room = capacity - 1 - length;
  const size_t wanted = std::strlen(source);
  if (wanted <= room) {
    std::memcpy(destination + length, source, wanted + 1);
    return 0;
  }
  std::memcpy(destination + length, source, room);
  destination[capacity - 1] = '\0';
  return 111;
}

void CopyBounded(char* destination, const char* source, size_t capacity) {
  destination[0] = '\0';
  AppendBounded(destination, source, capacity);
}

void CutToParent(char* path) {
  size_t cut = 0;
  for (size_t i = 0; path[i] != '\0'; ++i) {
    if (path[i] == '\\' || path[i] == '/') cut = i;
  }
  if (cut == 2 && path[1] == ':') cut = 3;
  path[cut] = '\0';
}

uint16_t FileNameOffset(const char* path) {
  uint16_t offset = 0;
  for (uint16_t i = 0; path[i] != '\0'; ++i) {
    if (path[i] == '\\' || path[i] == '/') offset = uint16_t(i + 1);
  }
  return offset;
}

void FullPath(char* path) {
  char full[MAX_PATH];
  const DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
  if (length >= 1 && length <= MAX_PATH - 1) std::memcpy(path, full, length + 1);
}

void ToWide(WCHAR* wide, const char* source, size_t capacity) {
  if (capacity == 0 || wide == nullptr || source == nullptr) {
    if (wide != nullptr && capacity != 0) wide[0] = 0;
    return;
  }
  wide[0] = 0;
  MultiByteToWideChar(CP_ACP, 0, source, -1, wide, int(capacity - 1));
  wide[capacity - 1] = 0;
}
