// The installer's entry point: prepare the state and the texts, run the one modal dialog, clean
// up, and exit with 0 whatever happened.
#include <windows.h>

#include "engine/extract.h"
#include "setup/dialog.h"
#include "setup/resource.h"
#include "setup/setup.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  setupState = static_cast<SetupState*>(engine::AllocZeroed(sizeof(SetupState)));
  if (setupState == nullptr) return 0;
  OleInitialize(nullptr);
  InitSetup(instance);
  DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_SETUP), nullptr, SetupDialogProc, 0);
  OleUninitialize();
  engine::FreeAndClear(setupState);
  return 0;
}
