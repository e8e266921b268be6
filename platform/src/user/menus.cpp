// Popup menus: plain records of their items, which the front end shows and tracks.
#include <map>
#include <memory>

#include "user/ui.h"

namespace winlayer {

namespace {

// A heap record per menu, so the pointer FindMenu returns stays valid until DestroyMenu erases its
// entry.
struct Menu {
  std::vector<MenuItem> items;
};

std::map<uintptr_t, std::unique_ptr<Menu>> menus;
// Handles go up in steps of 4 and are never reused, so a destroyed menu's handle is no longer
// found.
uintptr_t nextMenu = 0x20010;

// Null for an unknown or destroyed handle; each call below checks it before using the menu.
Menu* FindMenu(HMENU handle) {
  auto found = menus.find(reinterpret_cast<uintptr_t>(handle));
  return found == menus.end() ? nullptr : found->second.get();
}

}  // namespace

}  // namespace winlayer

using namespace winlayer;

WINLAYER_API HMENU WINAPI CreatePopupMenu(void) {
  uintptr_t handle = nextMenu;
  nextMenu += 4;
  menus[handle] = std::make_unique<Menu>();
  return reinterpret_cast<HMENU>(handle);
}

WINLAYER_API BOOL WINAPI AppendMenuA(HMENU handle, UINT flags, UINT_PTR id, LPCSTR text) {
  Menu* menu = FindMenu(handle);
  if (menu == nullptr) return FALSE;
  // Separators, pop-up submenus and disabled items are not shown by the front ends.
  if ((flags & (MF_SEPARATOR | MF_POPUP | MF_GRAYED | MF_DISABLED)) != 0) return TRUE;
  // A null text becomes an empty caption.
  menu->items.push_back({static_cast<UINT>(id), text != nullptr ? text : ""});
  return TRUE;
}

WINLAYER_API int WINAPI GetMenuItemCount(HMENU handle) {
  Menu* menu = FindMenu(handle);
  // -1 marks an unknown handle.
  return menu != nullptr ? static_cast<int>(menu->items.size()) : -1;
}

WINLAYER_API BOOL WINAPI TrackPopupMenu(HMENU handle, UINT flags, int x, int y, int, HWND owner, LPCRECT) {
  Menu* menu = FindMenu(handle);
  Window* window = FindWindowRecord(owner);
  if (menu == nullptr || window == nullptr) return FALSE;
  UINT picked = CurrentFrontEnd().TrackMenu(window, menu->items, POINT{x, y});
  // With TPM_RETURNCMD the picked id itself is returned, 0 when nothing was picked, and no
  // WM_COMMAND is posted.
  if ((flags & TPM_RETURNCMD) != 0) return static_cast<BOOL>(picked);
  // Otherwise the choice reaches the owner through its queue as WM_COMMAND with the id as wParam,
  // unless TPM_NONOTIFY is set.
  if (picked != 0 && (flags & TPM_NONOTIFY) == 0) PostMessageA(owner, WM_COMMAND, picked, 0);
  return picked != 0;
}

WINLAYER_API BOOL WINAPI DestroyMenu(HMENU handle) { return menus.erase(reinterpret_cast<uintptr_t>(handle)) != 0; }
