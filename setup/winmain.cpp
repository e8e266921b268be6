// The installer's entry point: prepare the state and the texts, run the one modal dialog, clean
// up, and exit with 0 whatever happened.
#include <windows.h>

#include "engine/context.h"
#include "setup/setup.h"

namespace {

constexpr int kDialogTemplate = 1000;
constexpr int kCancel = 2;

// Labels the dialog and ends it through WM_CLOSE alone: from the close box, and from Cancel.
INT_PTR CALLBACK SetupDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      ApplyTexts(dialog, setupState->textTable, kDialogTextIds);
      break;
    case WM_CLOSE:
      EndDialog(dialog, 0);
      break;
    case WM_COMMAND:
      if (LOWORD(wParam) == kCancel) PostMessageA(dialog, WM_CLOSE, 0, 0);
      break;
  }
  return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  setupState = static_cast<SetupState*>(engine::AllocZeroed(sizeof(SetupState)));
  if (setupState == nullptr) return 0;
  OleInitialize(nullptr);
  InitSetup(instance);
  DialogBoxParamA(instance, MAKEINTRESOURCEA(kDialogTemplate), nullptr, SetupDialogProc, 0);
  OleUninitialize();
  engine::FreeAndClear(setupState);
  return 0;
}
