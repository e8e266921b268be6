// The shortcuts an installation makes: shell link files on the desktop, in the Quick Launch bar
// and in a Start-menu group. Nothing here reports to the user; a shortcut that cannot be made is
// left out and the installation goes on.
#pragma once

#include "setup/install.h"

// True when the user has a Quick Launch folder.
bool QuickLaunchAvailable();

// A shortcut named name to target, each in its folder.
void CreateDesktopShortcut(const char* target, const char* name);
void CreateQuickLaunchShortcut(const char* target, const char* name);

// The group's folder with shortcuts to the main program, the uninstaller and the documents.
void CreateStartMenuGroup(const InstallJob& job);
