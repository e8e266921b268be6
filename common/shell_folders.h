// The shell's folders that shortcuts go into, as file-system paths: where the setup program
// makes its shortcuts and its uninstaller looks for them.
#pragma once

#include <cstddef>

// The special folder of the CSIDL value, in a buffer of 260; empty when the shell has none.
void SpecialFolderPath(int csidl, char* out);

// The user's Quick Launch folder; empty when there is no application-data folder.
void QuickLaunchFolder(char* out, size_t capacity);
