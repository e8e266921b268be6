// The setup program's one record and its start-up.
#include "setup/setup.h"

#include "setup/resource.h"

SetupState* setupState = nullptr;

void InitSetup(HINSTANCE instance) {
  InitCommonControls();
  setupState->icon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_SETUP));
  SelectTextTable();
  // The platform may fill the whole buffer without a terminator when the path is longer.
  GetModuleFileNameA(nullptr, setupState->setupPath, sizeof setupState->setupPath);
  setupState->setupPath[sizeof setupState->setupPath - 1] = '\0';
}
