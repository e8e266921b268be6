// The dialog procedure and the start-up that fills the dialog before it is shown.
#include "setup/dialog.h"

#include "engine/extract.h"
#include "setup/paths.h"
#include "setup/setup.h"

namespace {

constexpr int OkId = 99;
constexpr int CancelId = 2;
constexpr int LanguageListId = 1010;
constexpr int DestinationEditId = 1032;
constexpr int BrowseButtonId = 1033;
constexpr int16_t BrokenFileText = 3001;

HWND LanguageList(HWND dialog) { return GetDlgItem(dialog, LanguageListId); }

}  // namespace

// Answers 0 to everything, WM_INITDIALOG included, so that the system sets no focus and does its
// default dialog handling.
INT_PTR CALLBACK SetupDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      InitSetupDialog(dialog);
      break;
    case WM_CLOSE:
      EndDialog(dialog, 0);
      break;
    case WM_CONTEXTMENU:
      if (reinterpret_cast<HWND>(wParam) == LanguageList(dialog) && LanguageList(dialog) != nullptr) {
        ShowListMenu(dialog);
      }
      break;
    case WM_COMMAND:
      // The notification code in the high word is not looked at.
      switch (LOWORD(wParam)) {
        case OkId:
          if (RunInstallation(dialog) == 0) PostMessageA(dialog, WM_CLOSE, 0, 0);
          break;
        case CancelId:
          PostMessageA(dialog, WM_CLOSE, 0, 0);
          break;
        case 136:
          CheckAllItems(LanguageList(dialog));
          break;
        case 137:
          UncheckAllItems(LanguageList(dialog));
          break;
        case 138:
          InvertItemChecks(LanguageList(dialog));
          break;
        case BrowseButtonId:
          BrowseForDestination(dialog, DestinationEditId);
          break;
      }
      break;
  }
  return 0;
}

void InitSetupDialog(HWND dialog) {
  HWND list = LanguageList(dialog);
  CenterOnDesktop(dialog);
  SetClassLongA(dialog, GCL_HICON, static_cast<LONG>(reinterpret_cast<LONG_PTR>(setupState->icon)));
  ApplyTexts(dialog, setupState->textTable, kDialogTextIds);
  if (list == nullptr) return;

  InsertColumns(list, LanguageColumns);
  SetColumnTexts(list, LanguageColumns);
  SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP);
  FillEditionCombo(dialog);
  InsertDefaultLanguages(list);

  const int scanResult = ExtractArchive(setupState->setupPath, DescriptionScan, dialog);
  // The class rule: without a class of its own the product is found by its group's name.
  if (setupState->windowClass[0] == '\0') AppendBounded(setupState->windowClass, setupState->group, sizeof setupState->windowClass);
  StartInstanceCloser(setupState->windowClass);
  InitDestination(dialog);

  if (scanResult != ResultOk) ShowTextMessage(dialog, BrokenFileText, setupState->setupPath, MB_ICONERROR);
}

void CenterOnDesktop(HWND window) {
  RECT desktop{}, own{};
  GetWindowRect(GetDesktopWindow(), &desktop);
  GetWindowRect(window, &own);
  // Arithmetic shifts: a dialog larger than the screen goes to a negative position, rounded down.
  const int x = (int(desktop.right - desktop.left) - int(own.right - own.left)) >> 1;
  const int y = (int(desktop.bottom - desktop.top) - int(own.bottom - own.top)) >> 1;
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
