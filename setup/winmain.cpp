// The installer's entry point: prepare, run the one modal dialog, clean up, exit with 0.
#include <windows.h>

#include <cstdlib>

#include "setup/dialog.h"
#include "setup/setup.h"

namespace {

constexpr int kDialogTemplate = 1000;

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  setupState = static_cast<SetupState*>(std::calloc(1, sizeof(SetupState)));
  if (setupState == nullptr) return 0;
  OleInitialize(nullptr);
  InitSetup(instance);
  DialogBoxParamA(instance, MAKEINTRESOURCEA(kDialogTemplate), nullptr, SetupDialogProc, 0);
  OleUninitialize();
  std::free(setupState);
  setupState = nullptr;
  return 0;
}
