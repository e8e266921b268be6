// The edition box: the product's two editions, one per Windows family, and the combo box
// operations the dialog and the installation run use.
#include "setup/edition.h"

#include <cstring>

#include "setup/paths.h"
#include "setup/resource.h"

namespace {

static_assert(MaxEditionTagLength < sizeof(EditionTag), "a tag and its zero fill fit the item data");

// True on the NT platform; FillEditionCombo then selects index 1, the second entry of
// EditionEntries, and otherwise index 0.
bool IsNtFamily() {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExA(&version);
  return version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

// Without the window nothing is sent and the result is 0, so every combo helper tolerates a dialog
// lacking the edition box.
LRESULT SendIfWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window == nullptr) return 0;
  return SendMessageA(window, message, wParam, lParam);
}

LRESULT ComboSetData(HWND combo, int index, uint32_t data) {
  return SendIfWindow(combo, CB_SETITEMDATA, WPARAM(index), LPARAM(data));
}

}  // namespace

void FillEditionCombo(HWND dialog) {
  HWND combo = GetDlgItem(dialog, IDC_EDITION);
  for (const char* entry : EditionEntries) AddEditionItem(combo, entry);
  ComboSelect(combo, IsNtFamily() ? 1 : 0);
}

// Entries without "/" or with a tag longer than MaxEditionTagLength add no item; the text is cut
// to 128 characters first.
void AddEditionItem(HWND combo, const char* entry) {
  char text[128];
  CopyBounded(text, entry, sizeof text);
  const char* slash = std::strchr(text, '/');
  if (slash == nullptr) return;
  const size_t tagLength = size_t(slash - text);
  if (tagLength > MaxEditionTagLength) return;
  EditionTag tag = 0;
  // The tag's first character lands in the low byte, so "xp" packs as 'x' | 'p' << 8 = 0x7078.
  for (size_t i = 0; i < tagLength; ++i) tag |= EditionTag(uint8_t(text[i])) << (8 * i);
  ComboAdd(combo, slash + 1, tag);
}

LRESULT ComboSelect(HWND combo, int index) { return SendIfWindow(combo, CB_SETCURSEL, WPARAM(index), 0); }

int ComboAdd(HWND combo, const char* text, uint32_t data) {
  // The data goes to whatever index the box reports for the new string.
  const int index = int(SendIfWindow(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
  ComboSetData(combo, index, data);
  return index;
}

int ComboSelection(HWND combo) { return int(SendIfWindow(combo, CB_GETCURSEL, 0, 0)); }

// With no window the data reads as 0.
uint32_t ComboData(HWND combo, int index) { return uint32_t(SendIfWindow(combo, CB_GETITEMDATA, WPARAM(index), 0)); }
