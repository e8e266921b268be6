// Closes copies of the product that are still running, so that an installation can replace their
// files and an uninstallation remove them.
#pragma once

// Sends WM_DESTROY to every top-level window of the class in another process, on the caller's
// thread, until none is left or a window has survived it for a few seconds. Nothing without a
// class.
void CloseRunningCopies(const char* windowClass);

// The same on a thread of its own, which works on its own copy of the name; nobody waits for it.
void StartInstanceCloser(const char* windowClass);
