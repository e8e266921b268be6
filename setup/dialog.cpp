// The dialog procedure, the start-up that fills the dialog before it is shown, and the messages
// that tell how an installation run ended.
#include "setup/dialog.h"

#include <cstring>

#include "common/closer.h"
#include "common/paths.h"
#include "engine/extract.h"
#include "setup/browse.h"
#include "setup/description.h"
#include "setup/edition.h"
#include "setup/install.h"
#include "setup/language_list.h"
#include "setup/resource.h"
#include "setup/setup.h"

namespace {

HWND LanguageList(HWND dialog) { return GetDlgItem(dialog, IDC_LANGUAGES); }

void CenterOnDesktop(HWND window) {
  RECT desktop{}, own{};
  GetWindowRect(GetDesktopWindow(), &desktop);
  GetWindowRect(window, &own);
  // Arithmetic shifts: a dialog larger than the screen goes to a negative position, rounded down.
  const int x = (int(desktop.right - desktop.left) - int(own.right - own.left)) >> 1;
  const int y = (int(desktop.bottom - desktop.top) - int(own.bottom - own.top)) >> 1;
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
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
  FinishDescriptionScan();
  StartInstanceCloser(setupState->windowClass);
  InitDestination(dialog);

  if (ExhaustedMemory(scanResult)) {
    ShowSystemError(dialog, ERROR_NOT_ENOUGH_MEMORY, "");
    setupState->end = SetupEnd::InstallFailed;
  } else if (scanResult != ResultOk) {
    ShowTextMessage(dialog, IDS_BROKEN_FILE, setupState->setupPath, MB_ICONERROR);
    setupState->end = SetupEnd::BrokenPayload;
  }
}

// A failed run's end, unless the payload has already shown itself broken.
void NoteFailedRun(SetupEnd end) {
  if (setupState->end != SetupEnd::BrokenPayload) setupState->end = end;
}

// The success message: the group's name followed by the installed text, captioned by the
// dialog's title.
void ShowSuccess(HWND dialog) {
  char message[MAX_PATH];
  CopyBounded(message, setupState->group, sizeof message);
  const size_t n = std::strlen(message);
  if (n + 10 >= sizeof message) return;
  LookupText(setupState->textTable, IDS_INSTALLED, message + n, sizeof message - 1 - n);
  char title[MAX_PATH] = "";
  GetWindowTextA(dialog, title, sizeof title);
  ShowMessage(dialog, message, title, MB_ICONINFORMATION);
}

void TellOutcome(HWND dialog, const InstallResult& result) {
  switch (result.outcome) {
    case InstallOutcome::Installed:
      setupState->end = SetupEnd::Installed;
      ShowSuccess(dialog);
      break;
    case InstallOutcome::NotStarted:
      break;
    case InstallOutcome::Failed:
      NoteFailedRun(SetupEnd::InstallFailed);
      ShowSystemError(dialog, result.error, "");
      break;
    case InstallOutcome::PayloadFailed:
      NoteFailedRun(SetupEnd::BrokenPayload);
      ShowTextMessage(dialog, IDS_BROKEN_FILE, setupState->setupPath, MB_ICONERROR);
      break;
  }
}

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
        case IDC_OK: {
          const InstallResult result = RunInstallation(dialog);
          TellOutcome(dialog, result);
          if (result.outcome == InstallOutcome::Installed) PostMessageA(dialog, WM_CLOSE, 0, 0);
          break;
        }
        case IDCANCEL:
          PostMessageA(dialog, WM_CLOSE, 0, 0);
          break;
        case IDM_SELECT_ALL:
          CheckAllItems(LanguageList(dialog));
          break;
        case IDM_DESELECT_ALL:
          UncheckAllItems(LanguageList(dialog));
          break;
        case IDM_INVERT_SELECTION:
          InvertItemChecks(LanguageList(dialog));
          break;
        case IDC_BROWSE:
          BrowseForDestination(dialog, IDC_DESTINATION);
          break;
      }
      break;
  }
  return 0;
}
