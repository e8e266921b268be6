// The file-system helpers the setup program and its uninstaller share.
#include "common/paths.h"

#include <cstring>

#include "engine/extract.h"

namespace {

// The path buffers the system calls are given.
constexpr size_t kPathCapacity = MAX_PATH;

// A parent shorter than this is a drive root or less: nothing is left to create there.
constexpr size_t kShortestCreatableParent = 4;

// A folder path as it compares: full, without a trailing separator (unless it is a drive root).
void ComparableFolder(const char* folder, char* out) {
  CopyBounded(out, folder, kPathCapacity);
  FullPath(out);
  for (size_t length = std::strlen(out); length > 3 && IsSeparator(out[length - 1]); --length) out[length - 1] = '\0';
}

}  // namespace

DWORD PathMissing(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  return attributes == INVALID_FILE_ATTRIBUTES ? attributes : 0;
}

void FullPath(char* path) {
  char full[kPathCapacity];
  const DWORD length = GetFullPathNameA(path, kPathCapacity, full, nullptr);
  if (length >= 1 && length < kPathCapacity) CopyBounded(path, full, kPathCapacity);
}

bool SameFolder(const char* a, const char* b) {
  char left[kPathCapacity], right[kPathCapacity];
  ComparableFolder(a, left);
  ComparableFolder(b, right);
  return EqualNoCase(left, right);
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
TreeResult CreateDirectoryTree(const char* path) {
  if (CreateDirectoryA(path, nullptr)) return kTreeCreated;
  if (GetLastError() != ERROR_PATH_NOT_FOUND) return kTreeFailed;
  char parent[kPathCapacity];
  CopyBounded(parent, path, sizeof parent);
  CutToParent(parent);
  if (std::strlen(parent) < kShortestCreatableParent) return kTreeFailed;
  if (const TreeResult result = CreateDirectoryTree(parent); result != kTreeCreated) return result;
  return CreateDirectoryA(path, nullptr) ? kTreeCreated : kTreeParentsOnly;
}
