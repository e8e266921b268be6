// A program with one dialog filled as the installer fills its own, for the front-end tests:
// OK shows a message box and a status text and ends with 1, Cancel ends with 2, the close box
// with 3; a right click on the list opens its popup menu; the browse button shows the folder
// browser and writes the folder into the edit.
#include <windows.h>

#include <cstdio>

namespace {

constexpr int kList = 1010;

// Appends the row by inserting it at the current item count, then sets the returned row's state
// image to 2, which with the list's check boxes shows it checked.
void AddLanguage(HWND list, const char* text, LPARAM code) {
  LVITEMA item{};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  // The current count is one past the last row, so each call adds after the rows already there.
  item.iItem = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
  item.pszText = const_cast<char*>(text);
  item.lParam = code;
  int at = static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
  LVITEMA state{};
  state.stateMask = LVIS_STATEIMAGEMASK;
  state.state = INDEXTOSTATEIMAGEMASK(2);
  SendMessageA(list, LVM_SETITEMSTATE, at, reinterpret_cast<LPARAM>(&state));
}

// An image of 2 checks every row and 1 clears it; the popup menu's two commands use these values.
void SetAllChecks(HWND list, int image) {
  LVITEMA state{};
  state.stateMask = LVIS_STATEIMAGEMASK;
  state.state = INDEXTOSTATEIMAGEMASK(image);
  // An item index of -1 applies the state to every row of the list at once.
  SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
}

// Runs once, from WM_INITDIALOG, before the dialog is shown, so the tests find these texts,
// entries and checks from the start.
void Fill(HWND dialog) {
  SetWindowTextA(dialog, "Setup Sample Tool 2.1");
  SetDlgItemTextA(dialog, 1001, "Sample Tool 2.1");
  HWND combo = GetDlgItem(dialog, 1002);
  int classic = static_cast<int>(
      SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Classic-Edition (Windows 9x/ME)")));
  // Each edition string carries a number as item data, set on the index that CB_ADDSTRING
  // returned.
  SendMessageA(combo, CB_SETITEMDATA, classic, 30777);
  int xp = static_cast<int>(SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("XP-Edition")));
  SendMessageA(combo, CB_SETITEMDATA, xp, 28792);
  SendMessageA(combo, CB_SETCURSEL, 1, 0);
  HWND list = GetDlgItem(dialog, kList);
  LVCOLUMNA column{};
  column.mask = LVCF_WIDTH | LVCF_TEXT;
  column.cx = 100;
  column.pszText = const_cast<char*>("Language");
  SendMessageA(list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
  // The check box style is set before the rows are added, so the state images that AddLanguage
  // sets are there to be shown.
  SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
  AddLanguage(list, "Italian ", 21577);
  AddLanguage(list, "German", 17732);
  AddLanguage(list, "English", 21333);
  SetDlgItemTextA(dialog, 1032, "C:\\Program Files\\Sample Tool");
  CheckDlgButton(dialog, 1041, BST_CHECKED);
  CheckDlgButton(dialog, 1043, BST_CHECKED);
  // Control 1042 is hidden rather than left out, so the dialog holds a control that the tests
  // cannot see.
  ShowWindow(GetDlgItem(dialog, 1042), SW_HIDE);
}

void Browse(HWND dialog) {
  BROWSEINFOA info{};
  info.hwndOwner = dialog;
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  PIDLIST_ABSOLUTE picked = SHBrowseForFolderA(&info);
  // A cancelled browser returns null and the edit keeps its text.
  if (picked == nullptr) return;
  char path[MAX_PATH];
  // A pick that has no file system path leaves the edit as it is; the item list is freed in either
  // case.
  if (SHGetPathFromIDListA(picked, path)) SetDlgItemTextA(dialog, 1032, path);
  CoTaskMemFree(picked);
}

void ShowMenu(HWND dialog) {
  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, 136, "Select &all");
  AppendMenuA(menu, MF_STRING, 137, "&Deselect all");
  POINT at;
  GetCursorPos(&at);
  // Without TPM_RETURNCMD the chosen item arrives as a WM_COMMAND carrying 136 or 137, which the
  // procedure below handles.
  TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, dialog, nullptr);
  DestroyMenu(menu);
}

INT_PTR CALLBACK TestDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      Fill(dialog);
      return 0;
    case WM_CLOSE:
      EndDialog(dialog, 3);
      return 0;
    case WM_CONTEXTMENU:
      // For WM_CONTEXTMENU, wParam is the window that was right-clicked; a click anywhere else in
      // the dialog opens no menu.
      if (reinterpret_cast<HWND>(wParam) == GetDlgItem(dialog, kList)) ShowMenu(dialog);
      return 0;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case 99: {
          // MB_DEFBUTTON2 makes Cancel the default; the answer goes to standard output for the
          // tests to read.
          int answer = MessageBoxA(dialog, "Line one\r\nline two\r\n", "Caption", MB_OKCANCEL | MB_DEFBUTTON2);
          std::printf("answer %d\n", answer);
          SetDlgItemTextA(dialog, 1047, "C:\\Program Files\\Sample Tool\\tool.exe");
          SetDlgItemTextA(dialog, 1047, "C:\\Program Files\\Sample Tool\\tool.exe");
          SetDlgItemTextA(dialog, 1047, "C:\\Program Files\\Sample Tool\\read\xE4me.txt");
          EndDialog(dialog, 1);
          return 0;
        }
        // Id 2 is IDCANCEL, which the dialog also sends for the Escape key.
        case 2:
          EndDialog(dialog, 2);
          return 0;
        case 136:
          SetAllChecks(GetDlgItem(dialog, kList), 2);
          return 0;
        case 137:
          SetAllChecks(GetDlgItem(dialog, kList), 1);
          return 0;
        case 1033:
          Browse(dialog);
          return 0;
      }
      (void)lParam;
      return 0;
  }
  return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  std::fflush(stdout);
  // The dialog's result is the value passed to EndDialog (1, 2 or 3); it becomes the exit code.
  INT_PTR result = DialogBoxParamA(instance, MAKEINTRESOURCEA(100), nullptr, TestDialogProc, 0);
  std::fflush(stdout);
  return static_cast<int>(result);
}
