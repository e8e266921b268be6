// The folder browser's seam between the shell and the front ends. SHBrowseForFolderA keeps the
// protocol (callback notifications, the initial selection, the item id list it returns); showing
// the browser and taking the user's choice is the installed front end's part.
#pragma once

#include "windows.h"

namespace winlayer {

// Shows a folder browser whose initial selection is initialPath (empty when none). Returns TRUE
// with the chosen Windows path in chosenPath (MAX_PATH characters), FALSE when the user cancels.
using FolderBrowser = BOOL (*)(HWND owner, LPCSTR title, LPCSTR initialPath, LPSTR chosenPath);

// Installs the front end's browser and returns the one it replaces; null restores the default,
// which cancels every browser. Exported so that tests can stand in for a front end.
__attribute__((visibility("default"))) FolderBrowser InstallFolderBrowser(FolderBrowser browser);

// The browser window exists from the BFFM_INITIALIZED notification until the browser returns.
// SendMessageA delivers messages for it here: BFFM_SETSELECTIONA sets the initial selection
// (wParam TRUE: lParam is a path; FALSE: an item id list); other messages are answered with 0.
__attribute__((visibility("default"))) bool IsFolderBrowserWindow(HWND window);
__attribute__((visibility("default"))) LRESULT FolderBrowserMessage(HWND window, UINT message, WPARAM wParam,
                                                                    LPARAM lParam);

}  // namespace winlayer
