// The folder browser behind the "..." button: opens at the destination typed so far, or at its
// parent when that folder does not exist yet, and writes the picked folder back.
#include "setup/browse.h"

#include "setup/paths.h"

namespace {

// Selects the initial folder, an item id list in lpData, once the browser window exists.
int CALLBACK SelectInitialFolder(HWND browser, UINT notification, LPARAM, LPARAM lpData) {
  if (notification == BFFM_INITIALIZED) SendMessageA(browser, BFFM_SETSELECTIONA, FALSE, lpData);
  return 0;
}

// The item id list of a path as the desktop folder parses it; null when it cannot.
PIDLIST_RELATIVE ParsePath(IShellFolder* desktop, const char* path) {
  WCHAR wide[MAX_PATH];
  ToWide(wide, path, MAX_PATH);
  PIDLIST_RELATIVE items = nullptr;
  if (FAILED(desktop->ParseDisplayName(nullptr, nullptr, wide, nullptr, &items, nullptr))) return nullptr;
  return items;
}

}  // namespace

void BrowseForDestination(HWND dialog, int editId) {
  char path[MAX_PATH];
  GetDlgItemTextA(dialog, editId, path, sizeof path);

  BROWSEINFOA browse{};
  browse.hwndOwner = dialog;
  browse.ulFlags = BIF_RETURNONLYFSDIRS;

  IMalloc* allocator = nullptr;
  IShellFolder* desktop = nullptr;
  PIDLIST_RELATIVE initial = nullptr;
  if (path[0] != '\0' && SUCCEEDED(SHGetMalloc(&allocator)) && SUCCEEDED(SHGetDesktopFolder(&desktop))) {
    FullPath(path);
    initial = ParsePath(desktop, path);
    if (initial == nullptr) {
      CutToParent(path);
      initial = ParsePath(desktop, path);
    }
    if (initial != nullptr) {
      browse.lpfn = SelectInitialFolder;
      browse.lParam = reinterpret_cast<LPARAM>(initial);
    }
  }

  PIDLIST_ABSOLUTE picked = SHBrowseForFolderA(&browse);
  if (picked != nullptr) {
    char chosen[MAX_PATH];
    if (SHGetPathFromIDListA(picked, chosen)) SetDlgItemTextA(dialog, editId, chosen);
    // The browser's list is the task allocator's whether or not the early lookup succeeded.
    if (allocator == nullptr) SHGetMalloc(&allocator);
    if (allocator != nullptr) allocator->Free(picked);
  }

  if (initial != nullptr) allocator->Free(initial);
  if (desktop != nullptr) desktop->Release();
  if (allocator != nullptr) allocator->Release();
}
