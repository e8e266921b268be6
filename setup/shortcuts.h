// The shortcuts an installation makes: shell link files on the desktop, in the Quick Launch bar
// and in a Start-menu group. Each file and the group's folder are journaled in the installation's
// transaction before they are written, so that a failed or interrupted installation takes them
// back. A shortcut that has no place on this system (no such folder) is left out; one that cannot
// be written is an error.
#pragma once

#include "setup/install.h"

// True when the user has a Quick Launch folder.
bool QuickLaunchAvailable();

// A shortcut named name to target, each in its folder; 0 or the system's error code.
DWORD CreateDesktopShortcut(InstallTransaction& transaction, const char* target, const char* name);
DWORD CreateQuickLaunchShortcut(InstallTransaction& transaction, const char* target, const char* name);

// The group's folder with shortcuts to the main program, the uninstaller and the documents; 0 or
// the system's error code.
DWORD CreateStartMenuGroup(InstallTransaction& transaction, const InstallJob& job);
