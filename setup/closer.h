// Closes copies of the product that are still running, so that the installation can replace
// their files.
#pragma once

// Starts a thread that sends WM_DESTROY to every top-level window of the class in another
// process, when there is a class; the thread works on its own copy of the name.
void StartInstanceCloser(const char* windowClass);
