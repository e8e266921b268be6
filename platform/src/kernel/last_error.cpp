// The last error is per thread, as on Windows.
#include "kernel/layer.h"

namespace {
thread_local DWORD lastError = ERROR_SUCCESS;
}

WINLAYER_API DWORD WINAPI GetLastError(void) { return lastError; }
WINLAYER_API void WINAPI SetLastError(DWORD error) { lastError = error; }
