// Closes copies of the product that are still running, so that an installation can replace their
// files and an uninstallation remove them.
#pragma once

// Sends WM_DESTROY to every top-level window of the class in another process, on the caller's
// thread, until none is left or a few seconds have passed: a copy whose window ignores the
// message, or does not answer, is then left running. True when none is left (also without a
// class).
bool CloseRunningCopies(const char* windowClass);

// The same on a thread of its own, which works on its own copy of the name; nobody waits for it.
void StartInstanceCloser(const char* windowClass);
