// The installer's entry point: prepare the state and the texts, run the one modal dialog, clean
// up, and exit with a status that tells an unattended run what happened.
#include <windows.h>

#include "engine/extract.h"
#include "setup/dialog.h"
#include "setup/resource.h"
#include "setup/setup.h"

namespace {

// The exit statuses, as installer users expect them.
constexpr int ExitInstalled = 0;
constexpr int ExitNotInstalled = 1;   // closed or cancelled without installing
constexpr int ExitBrokenPayload = 2;  // the broken-file text was shown
constexpr int ExitInstallFailed = 3;  // an installation failed, or the installer could not run

int ExitStatus(SetupEnd end) {
  switch (end) {
    case SetupEnd::Installed:
      return ExitInstalled;
    case SetupEnd::NotInstalled:
      return ExitNotInstalled;
    case SetupEnd::BrokenPayload:
      return ExitBrokenPayload;
    case SetupEnd::InstallFailed:
      break;
  }
  return ExitInstallFailed;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  setupState = static_cast<SetupState*>(engine::AllocZeroed(sizeof(SetupState)));
  if (setupState == nullptr) return ExitInstallFailed;
  OleInitialize(nullptr);
  InitSetup(instance);
  const INT_PTR shown = DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_SETUP), nullptr, SetupDialogProc, 0);
  const int status = shown == -1 ? ExitInstallFailed : ExitStatus(setupState->end);
  OleUninitialize();
  engine::FreeAndClear(setupState);
  return status;
}
