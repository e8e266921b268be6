// Message boxes: the buttons of each box type, their captions in the system's language, and the
// box itself, which the front end shows.
#include "user/ui.h"

namespace winlayer {

const std::vector<int>& ButtonsOf(UINT style) {
  // The buttons of each box type, left to right; an unknown type shows OK.
  static const std::vector<int> kButtons[] = {
      {IDOK},        {IDOK, IDCANCEL},    {IDABORT, IDRETRY, IDIGNORE}, {IDYES, IDNO, IDCANCEL},
      {IDYES, IDNO}, {IDRETRY, IDCANCEL},
  };
  UINT type = style & MB_TYPEMASK;
  return kButtons[type < std::size(kButtons) ? type : 0];
}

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
  size_t which = (style & MB_DEFMASK) >> 8;
  return buttons[which < buttons.size() ? which : 0];
}

}  // namespace winlayer

using namespace winlayer;

WINLAYER_API int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
  if (NobodyToAsk()) {
    SetLastError(ERROR_REQUIRES_INTERACTIVE_WINDOWSTATION);
    return 0;
  }
  return CurrentFrontEnd().MessageBox(FindWindowRecord(owner), text != nullptr ? text : "",
                                      caption != nullptr ? caption : "Error", style);
}

WINLAYER_API BOOL WINAPI MessageBeep(UINT) { return TRUE; }
