// The installation run. Until it is written, the destination starts empty and OK installs
// nothing and leaves the dialog open.
#include "setup/dialog.h"

void InitDestination(HWND) {}

int RunInstallation(HWND) { return 1; }
