// The uninstaller's entry point: prepare its record, start OLE for the shell's link objects, run,
// clean up, and exit with the run's status.
#include <windows.h>

#include "engine/extract.h"
#include "uninstall/uninstall.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  auto* state = static_cast<UninstallState*>(engine::AllocZeroed(sizeof(UninstallState)));
  if (state == nullptr) return ExitStayed;
  OleInitialize(nullptr);
  const int status = RunUninstall(*state);
  OleUninitialize();
  ReleaseDescription(state->description);
  ReleaseNames(state->recordNames);
  engine::FreeAndClear(state);
  return status;
}
