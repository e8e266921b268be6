// Bounded strings and paths, name comparisons, and the file-system helpers of the setup program.
#include "setup/paths.h"

#include <cstring>

#include "engine/extract.h"

namespace {

// The path buffers the system calls are given.
constexpr size_t kPathCapacity = MAX_PATH;

// A parent shorter than this is a drive root or less: nothing is left to create there.
constexpr size_t kShortestCreatableParent = 4;

}  // namespace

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

void EnsureTrailingSeparator(char* path, size_t capacity) {
  const size_t length = strnlen(path, capacity);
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

int JoinPath(char* directory, const char* name, size_t capacity) {
  if (directory == nullptr || name == nullptr || name[0] == '\0') return kAppendComplete;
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

DWORD PathMissing(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  return attributes == INVALID_FILE_ATTRIBUTES ? attributes : 0;
}

void FullPath(char* path) {
  char full[kPathCapacity];
  const DWORD length = GetFullPathNameA(path, kPathCapacity, full, nullptr);
  if (length >= 1 && length < kPathCapacity) CopyBounded(path, full, kPathCapacity);
}

// The system's conversion writes nothing when its output is too small, so the whole text is
// converted first and then cut to the caller's buffer.
void ToWide(WCHAR* wide, const char* text, size_t capacity) {
  if (capacity == 0 || wide == nullptr || text == nullptr) {
    if (wide != nullptr && capacity != 0) wide[0] = 0;
    return;
  }
  wide[0] = 0;
  const int needed = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (needed <= 0) return;
  auto* whole = static_cast<WCHAR*>(engine::AllocZeroed(size_t(needed) * sizeof(WCHAR)));
  if (whole == nullptr) return;
  if (MultiByteToWideChar(CP_ACP, 0, text, -1, whole, needed) == needed) {
    const size_t units = size_t(needed) - 1 < capacity - 1 ? size_t(needed) - 1 : capacity - 1;
    std::memcpy(wide, whole, units * sizeof(WCHAR));
    wide[units] = 0;
  }
  engine::FreeAndClear(whole);
}

// Recurses once per missing ancestor, so the depth is bounded by the path's separators.
int CreateDirectoryTree(const char* path) {
  if (CreateDirectoryA(path, nullptr)) return kTreeCreated;
  if (GetLastError() != ERROR_PATH_NOT_FOUND) return kTreeFailed;
  char parent[kPathCapacity];
  CopyBounded(parent, path, sizeof parent);
  CutToParent(parent);
  if (std::strlen(parent) < kShortestCreatableParent) return kTreeFailed;
  if (const int result = CreateDirectoryTree(parent); result != kTreeCreated) return result;
  return CreateDirectoryA(path, nullptr) ? kTreeCreated : kTreeParentsOnly;
}
