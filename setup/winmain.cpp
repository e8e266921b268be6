// The installer's entry point: prepare, run the one modal dialog, clean up, exit with 0.
#include <windows.h>

namespace {

constexpr int kDialogTemplate = 1000;
constexpr int kCancel = 2;

// The dialog ends through WM_CLOSE alone: from the close box, and from Cancel.
INT_PTR CALLBACK SetupDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_CLOSE) EndDialog(dialog, 0);
  if (message == WM_COMMAND && LOWORD(wParam) == kCancel) PostMessageA(dialog, WM_CLOSE, 0, 0);
  return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  OleInitialize(nullptr);
  InitCommonControls();
  DialogBoxParamA(instance, MAKEINTRESOURCEA(kDialogTemplate), nullptr, SetupDialogProc, 0);
  OleUninitialize();
  return 0;
}
