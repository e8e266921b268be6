// The language list: one checked item per product language, its column, and its popup menu.
#include "setup/language_list.h"

#include "setup/resource.h"
#include "setup/setup.h"

// The single column's heading is looked up under the list's own control id. Its width of -1 makes
// it fill the client width. The zeroed entry ends the walk in InsertColumns and SetColumnTexts.
const ColumnSpec LanguageColumns[] = {
    {IDC_LANGUAGES, -1, LVCFMT_LEFT},
    {0, 0, 0},
};

const UINT ListMenuIds[] = {IDM_SELECT_ALL, IDM_DESELECT_ALL, IDM_INVERT_SELECTION, 0};

namespace {

// Floor for a filling column, so that a list narrower than the fixed columns plus the scroll
// allowance still gets a usable width rather than a zero or negative one.
constexpr int MinimumFillWidth = 100;

}  // namespace

// With LVIS_STATEIMAGEMASK only the state-image bits come back, and STATEIMAGEMASKTOINDEX shifts
// them down so the result compares with Unchecked (1) and Checked (2); an item without an image
// gives 0.
UINT StateImage(HWND list, int index) {
  return STATEIMAGEMASKTOINDEX(SendMessageA(list, LVM_GETITEMSTATE, WPARAM(index), LVIS_STATEIMAGEMASK));
}

// Only the bits in stateMask change, so selection and focus stay as they are; index -1 makes the
// list view set every item, which CheckAllItems and UncheckAllItems rely on.
void SetStateImage(HWND list, int index, UINT image) {
  LVITEMA item{};
  item.stateMask = LVIS_STATEIMAGEMASK;
  item.state = INDEXTOSTATEIMAGEMASK(image);
  SendMessageA(list, LVM_SETITEMSTATE, WPARAM(index), reinterpret_cast<LPARAM>(&item));
}

// The code rides in lParam, so FindLanguageItem and GetItemCode find an item by its code whatever
// position the sorting gives it.
void InsertLanguageItem(HWND list, const char* text, LanguageCode code) {
  LVITEMA item{};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  item.iItem = int(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
  item.pszText = const_cast<char*>(text);
  item.lParam = code;
  // The list sorts by text, so the item lands where the insertion says, not at the end.
  const int index = int(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
  SetStateImage(list, index, Checked);
}

// LVFI_PARAM matches lParam exactly, and a start of -1 searches from the first item.
int FindLanguageItem(HWND list, LanguageCode code) {
  LVFINDINFOA find{};
  find.flags = LVFI_PARAM;
  find.lParam = code;
  return int(SendMessageA(list, LVM_FINDITEMA, WPARAM(-1), reinterpret_cast<LPARAM>(&find)));
}

LPARAM GetItemCode(HWND list, int index) {
  LVITEMA item{};
  item.mask = LVIF_PARAM;
  item.iItem = index;
  if (!SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return 0;
  return item.lParam;
}

// Both are inserted checked; the list sorts them by their looked-up names, so their order follows
// the text table's language.
void InsertDefaultLanguages(HWND list) {
  char text[31];
  LookupText(setupState->textTable, IDS_ENGLISH, text, sizeof text);
  InsertLanguageItem(list, text, MakeLanguageCode('U', 'S'));
  LookupText(setupState->textTable, IDS_GERMAN, text, sizeof text);
  InsertLanguageItem(list, text, MakeLanguageCode('D', 'E'));
}

// Two passes: the first sums the positive widths, the second gives a negative-width column the
// client width minus that sum and the scroll allowance. For example, client 300 with a 17-pixel
// scroll bar gives 300 - 0 - 21 = 279, and client 110 gives 89, which is raised to 100.
void InsertColumns(HWND list, const ColumnSpec* columnSpecs) {
  const int scrollAllowance = GetSystemMetrics(SM_CXVSCROLL) + 4;
  int fixedWidths = 0;
  for (const ColumnSpec* entry = columnSpecs; entry->textId != 0; ++entry) {
    if (entry->width > 0) fixedWidths += entry->width;
  }
  RECT client{};
  GetClientRect(list, &client);
  int index = 0;
  for (const ColumnSpec* entry = columnSpecs; entry->textId != 0; ++entry, ++index) {
    int width = entry->width;
    if (width < 0) {
      width = int(client.right - client.left) - fixedWidths - scrollAllowance;
      if (width < MinimumFillWidth) width = MinimumFillWidth;
    }
    // The heading starts empty; SetColumnTexts fills it in from the current text table.
    char heading[1] = "";
    LVCOLUMNA column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    // Only the low two bits of alignment (LVCFMT_JUSTIFYMASK) reach the list view.
    column.fmt = int(entry->alignment & LVCFMT_JUSTIFYMASK);
    column.cx = width;
    column.pszText = heading;
    column.iSubItem = 0;
    SendMessageA(list, LVM_INSERTCOLUMNA, WPARAM(index), reinterpret_cast<LPARAM>(&column));
  }
}

// Columns are addressed by their position in columnSpecs, so this needs the same list that
// InsertColumns got.
void SetColumnTexts(HWND list, const ColumnSpec* columnSpecs) {
  int index = 0;
  for (const ColumnSpec* entry = columnSpecs; entry->textId != 0; ++entry, ++index) {
    char heading[63];
    LookupText(setupState->textTable, entry->textId, heading, sizeof heading);
    LVCOLUMNA column{};
    column.mask = LVCF_TEXT;
    column.pszText = heading;
    SendMessageA(list, LVM_SETCOLUMNA, WPARAM(index), reinterpret_cast<LPARAM>(&column));
  }
}

void CheckAllItems(HWND list) {
  if (list != nullptr) SetStateImage(list, -1, Checked);
}

void UncheckAllItems(HWND list) {
  if (list != nullptr) SetStateImage(list, -1, Unchecked);
}

void InvertItemChecks(HWND list) {
  if (list == nullptr) return;
  HCURSOR previous = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  const int count = int(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
  for (int index = 0; index < count; ++index) {
    // Only Unchecked becomes Checked; a checked item or one without an image becomes Unchecked.
    SetStateImage(list, index, StateImage(list, index) == Unchecked ? Checked : Unchecked);
  }
  SetCursor(previous);
}

// The position is read before the menu is built. Commands whose text is empty are left out.
// Without TPM_RETURNCMD the choice reaches the dialog as WM_COMMAND, and the menu is destroyed
// once it closes.
void ShowListMenu(HWND dialog) {
  POINT at{};
  GetCursorPos(&at);
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return;
  for (const UINT* id = ListMenuIds; *id != 0; ++id) {
    char text[63];
    LookupText(setupState->textTable, int16_t(*id), text, sizeof text);
    if (text[0] != '\0') AppendMenuA(menu, MF_STRING, *id, text);
  }
  TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, dialog, nullptr);
  DestroyMenu(menu);
}
