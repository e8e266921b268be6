// The little of GDI the program uses: the screen's device context and its capabilities, and fonts
// kept as the descriptions they were created from.
#include <map>

#include "user/ui.h"

namespace winlayer {

namespace {

// The screen's device context and fonts are numbered handles.
constexpr uintptr_t kScreenDc = 0x50001;
std::map<uintptr_t, LOGFONTA> fonts;
uintptr_t nextFont = 0x60010;

}  // namespace

bool FontDescription(HFONT font, LOGFONTA& description) {
  auto found = fonts.find(reinterpret_cast<uintptr_t>(font));
  if (found == fonts.end()) return false;
  description = found->second;
  return true;
}

}  // namespace winlayer

using namespace winlayer;

WINLAYER_API HDC WINAPI GetDC(HWND) { return reinterpret_cast<HDC>(kScreenDc); }
WINLAYER_API int WINAPI ReleaseDC(HWND, HDC dc) { return dc == reinterpret_cast<HDC>(kScreenDc); }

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
  fonts[handle] = *font;
  return reinterpret_cast<HFONT>(handle);
}

WINLAYER_API BOOL WINAPI DeleteObject(HGDIOBJ object) { return fonts.erase(reinterpret_cast<uintptr_t>(object)) != 0; }
WINLAYER_API HGDIOBJ WINAPI SelectObject(HDC, HGDIOBJ object) { return object; }
