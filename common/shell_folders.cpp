// The shell's folders that shortcuts go into.
#include "common/shell_folders.h"

#include <windows.h>

#include "product/installed_items.h"
#include "product/path_text.h"

void SpecialFolderPath(int csidl, char* out) {
  out[0] = '\0';
  PIDLIST_ABSOLUTE list = nullptr;
  // The shell gives an item list rather than a path; if it fails, out stays empty.
  if (SHGetSpecialFolderLocation(nullptr, csidl, &list) != S_OK || list == nullptr) return;
  SHGetPathFromIDListA(list, out);
  // The item list came from the shell's allocator, so it is freed through that allocator whether
  // or not a path was produced.
  LPMALLOC allocator = nullptr;
  if (SHGetMalloc(&allocator) == S_OK && allocator != nullptr) {
    allocator->Free(list);
    allocator->Release();
  }
}

void QuickLaunchFolder(char* out, size_t capacity) {
  out[0] = '\0';
  char appData[MAX_PATH];
  SpecialFolderPath(CSIDL_APPDATA, appData);
  // Returning here keeps out empty, so it never holds the subfolder alone.
  if (appData[0] == '\0') return;
  AppendBounded(out, appData, capacity);
  AppendBounded(out, QuickLaunchSubfolder, capacity);
}
