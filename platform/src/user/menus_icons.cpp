// Message boxes, popup menus, icons, cursors, and the little of GDI the program uses: all handed
// to the front end or kept as plain records.
#include <strings.h>

#include <map>
#include <memory>

#include "user/ui.h"

namespace winlayer {

// Indexes the table by the box's type bits: MB_YESNO (4) gives {IDYES, IDNO}, and a type past the
// six rows falls back to row 0.
const std::vector<int>& ButtonsOf(UINT style) {
  // The buttons of each box type, left to right; an unknown type shows OK.
  static const std::vector<int> kButtons[] = {
      {IDOK},        {IDOK, IDCANCEL},    {IDABORT, IDRETRY, IDIGNORE}, {IDYES, IDNO, IDCANCEL},
      {IDYES, IDNO}, {IDRETRY, IDCANCEL},
  };
  UINT type = style & MB_TYPEMASK;
  return kButtons[type < std::size(kButtons) ? type : 0];
}

// Finds the button's row and picks the column by the system's primary language; an id missing from
// the table gets "OK".
const char* ButtonText(int id) {
  struct Captions {
    int id;
    const char* english;
    const char* german;
    const char* italian;
  };
  // "\xEC" is i-grave in code page 1252.
  static constexpr Captions kCaptions[] = {
      {IDOK, "OK", "OK", "OK"},
      {IDCANCEL, "Cancel", "Abbrechen", "Annulla"},
      {IDABORT, "&Abort", "&Abbrechen", "&Interrompi"},
      {IDRETRY, "&Retry", "&Wiederholen", "&Riprova"},
      {IDIGNORE, "&Ignore", "&Ignorieren", "&Ignora"},
      {IDYES, "&Yes", "&Ja", "&S\xEC"},
      {IDNO, "&No", "&Nein", "&No"},
  };
  constexpr LANGID kGerman = 0x07, kItalian = 0x10;  // primary language ids
  // The 0x3FF mask keeps the primary language and drops the sublanguage, so every German or
  // Italian variant matches.
  const LANGID language = GetSystemDefaultLangID() & 0x3FF;
  for (const Captions& row : kCaptions) {
    if (row.id != id) continue;
    return language == kGerman ? row.german : language == kItalian ? row.italian : row.english;
  }
  return "OK";
}

// MB_DEFBUTTONn picks the n-th button; the first one when there are fewer.
int DefaultButtonOf(UINT style) {
  const std::vector<int>& buttons = ButtonsOf(style);
  // The default-button bits start at bit 8: MB_DEFBUTTON2 (0x100) gives index 1, the second
  // button, but with MB_OK's single button it falls back to index 0.
  size_t which = (style & MB_DEFMASK) >> 8;
  return buttons[which < buttons.size() ? which : 0];
}

namespace {

struct Menu {
  std::vector<MenuItem> items;
};

std::map<uintptr_t, std::unique_ptr<Menu>> menus;
// Handles go up in steps of 4 and are never reused.
uintptr_t nextMenu = 0x20010;

Menu* FindMenu(HMENU handle) {
  auto found = menus.find(reinterpret_cast<uintptr_t>(handle));
  return found == menus.end() ? nullptr : found->second.get();
}

// Icons, cursors and fonts are numbered handles; only the program's own icon resources exist.
constexpr uintptr_t kIconBase = 0x30000;
// A program icon's handle is this base plus the resource's index in ProgramResources().files;
// IconImages reverses that.
constexpr uintptr_t kProgramIconBase = 0x38000;
// A cursor's handle is this base plus its id, so SetCursor can recognise IDC_WAIT by arithmetic
// alone.
constexpr uintptr_t kCursorBase = 0x40000;
constexpr uintptr_t kScreenDc = 0x50001;
std::map<uintptr_t, LOGFONTA> fonts;
// Each created font gets a fresh handle, 4 above the last, mapped to its copied description until
// DeleteObject erases it.
uintptr_t nextFont = 0x60010;

// What GetCursor reports before any SetCursor call.
HCURSOR currentCursor = reinterpret_cast<HCURSOR>(kCursorBase + 32512);

}  // namespace

// Takes the first ICON entry whose name matches without regard to case; the handle encodes its
// position.
HICON ProgramIcon(const std::string& name) {
  const std::vector<ResourceEntry>& files = ProgramResources().files;
  for (size_t i = 0; i < files.size(); ++i) {
    if (files[i].type == "ICON" && strcasecmp(files[i].name.c_str(), name.c_str()) == 0) {
      return reinterpret_cast<HICON>(kProgramIconBase + i);
    }
  }
  return nullptr;
}

std::vector<IconImage> IconImages(HICON icon) {
  const std::vector<ResourceEntry>& files = ProgramResources().files;
  uintptr_t number = reinterpret_cast<uintptr_t>(icon);
  // Handles below the base, such as the system icons from LoadIconA, and those past the resource
  // list yield no images; after the first test the subtraction cannot wrap.
  if (number < kProgramIconBase || number - kProgramIconBase >= files.size()) return {};
  return DecodeIcon(files[number - kProgramIconBase].bytes);
}

bool FontDescription(HFONT font, LOGFONTA& description) {
  auto found = fonts.find(reinterpret_cast<uintptr_t>(font));
  if (found == fonts.end()) return false;
  description = found->second;
  return true;
}

}  // namespace winlayer

using namespace winlayer;

WINLAYER_API int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
  // When NobodyToAsk reports that no one can answer, no box is shown and 0 is returned with the
  // error set.
  if (NobodyToAsk()) {
    SetLastError(ERROR_REQUIRES_INTERACTIVE_WINDOWSTATION);
    return 0;
  }
  return CurrentFrontEnd().MessageBox(FindWindowRecord(owner), text != nullptr ? text : "",
                                      caption != nullptr ? caption : "Error", style);
}

WINLAYER_API BOOL WINAPI MessageBeep(UINT) { return TRUE; }

WINLAYER_API HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name) {
  // The system's icons (no instance) are numbered by their ids, the program's by their place in
  // its resources.
  if (instance == nullptr)
    return IS_INTRESOURCE(name) ? reinterpret_cast<HICON>(kIconBase + reinterpret_cast<uintptr_t>(name)) : nullptr;
  // ResourceName turns an integer id into its decimal text, so numbered and named icons are
  // matched the same way.
  HICON icon = ProgramIcon(ResourceName(name));
  if (icon == nullptr) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return icon;
}

WINLAYER_API BOOL WINAPI DestroyIcon(HICON) { return TRUE; }

WINLAYER_API HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name) {
  // Only system cursors given by integer id exist; a program's cursors and named ones give null.
  if (instance != nullptr || !IS_INTRESOURCE(name)) return nullptr;
  return reinterpret_cast<HCURSOR>(kCursorBase + reinterpret_cast<uintptr_t>(name));
}

WINLAYER_API HCURSOR WINAPI SetCursor(HCURSOR cursor) {
  HCURSOR previous = currentCursor;
  currentCursor = cursor;
  // The front end learns only whether the wait cursor is on, and every other cursor turns it off.
  CurrentFrontEnd().WaitCursor(cursor ==
                               reinterpret_cast<HCURSOR>(kCursorBase + reinterpret_cast<uintptr_t>(IDC_WAIT)));
  return previous;
}

WINLAYER_API HCURSOR WINAPI GetCursor(void) { return currentCursor; }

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
  menu->items.push_back({static_cast<UINT>(id), text != nullptr ? text : ""});
  return TRUE;
}

WINLAYER_API int WINAPI GetMenuItemCount(HMENU handle) {
  Menu* menu = FindMenu(handle);
  return menu != nullptr ? static_cast<int>(menu->items.size()) : -1;
}

WINLAYER_API BOOL WINAPI TrackPopupMenu(HMENU handle, UINT flags, int x, int y, int, HWND owner, LPCRECT) {
  Menu* menu = FindMenu(handle);
  Window* window = FindWindowRecord(owner);
  if (menu == nullptr || window == nullptr) return FALSE;
  UINT picked = CurrentFrontEnd().TrackMenu(window, menu->items, POINT{x, y});
  if ((flags & TPM_RETURNCMD) != 0) return static_cast<BOOL>(picked);
  if (picked != 0 && (flags & TPM_NONOTIFY) == 0) PostMessageA(owner, WM_COMMAND, picked, 0);
  return picked != 0;
}

// Erasing the entry frees the Menu record; an unknown handle gives FALSE.
WINLAYER_API BOOL WINAPI DestroyMenu(HMENU handle) { return menus.erase(reinterpret_cast<uintptr_t>(handle)) != 0; }

WINLAYER_API HDC WINAPI GetDC(HWND) { return reinterpret_cast<HDC>(kScreenDc); }
// Nonzero only for the screen's context.
WINLAYER_API int WINAPI ReleaseDC(HWND, HDC dc) { return dc == reinterpret_cast<HDC>(kScreenDc); }

// Reports a 96-dpi, 32-bit screen whose size comes from the front end; any other index gives 0.
WINLAYER_API int WINAPI GetDeviceCaps(HDC, int index) {
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY:
      return 96;
    case HORZRES:
      return CurrentFrontEnd().ScreenSize().x;
    case VERTRES:
      return CurrentFrontEnd().ScreenSize().y;
    case BITSPIXEL:
      return 32;
    default:
      return 0;
  }
}

WINLAYER_API HFONT WINAPI CreateFontIndirectA(const LOGFONTA* font) {
  if (font == nullptr) return nullptr;
  uintptr_t handle = nextFont;
  nextFont += 4;
  // FontDescription reads this copy back; later changes to the caller's struct do not affect it.
  fonts[handle] = *font;
  return reinterpret_cast<HFONT>(handle);
}

// Fonts are the only objects kept here, so deleting anything else returns FALSE.
WINLAYER_API BOOL WINAPI DeleteObject(HGDIOBJ object) { return fonts.erase(reinterpret_cast<uintptr_t>(object)) != 0; }
// Selection is not tracked: the given object comes back, not the previously selected one.
WINLAYER_API HGDIOBJ WINAPI SelectObject(HDC, HGDIOBJ object) { return object; }

// Nothing to set up, since the front ends draw every control.
WINLAYER_API void WINAPI InitCommonControls(void) {}
