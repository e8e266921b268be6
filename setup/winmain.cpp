// The setup program's entry: prepares the SetupState and the texts, runs the dialog.
#include <cstdlib>

#include "setup/dialog.h"
#include "setup/setup.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  g_setup = static_cast<SetupState*>(std::calloc(1, sizeof(SetupState)));
  if (g_setup == nullptr) return 0;
  OleInitialize(nullptr);
  InitCommonControls();
  g_setup->icon = LoadIconA(instance, MAKEINTRESOURCEA(1));
  SelectTextTable();
  GetModuleFileNameA(nullptr, g_setup->setupPath, sizeof g_setup->setupPath);
  DialogBoxParamA(instance, MAKEINTRESOURCEA(1000), nullptr, SetupDialogProc, 0);
  OleUninitialize();
  std::free(g_setup);
  g_setup = nullptr;
  return 0;
}
