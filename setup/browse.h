// The folder browser behind the destination's "..." button.
#pragma once

#include <windows.h>

// Opens the browser at the folder typed into the edit control editId, or at its parent when that
// folder does not exist yet, and writes the picked folder back into it.
void BrowseForDestination(HWND dialog, int editId);
