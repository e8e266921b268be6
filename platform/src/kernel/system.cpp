// The running system as the program sees it: its version, its folders, its environment.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "kernel/layer.h"

namespace {

std::atomic<UINT> errorMode{0};

// A string result in the style of the kernel: its length when it fits with its terminator,
// otherwise the size needed, terminator included, and nothing written.
DWORD CopyResult(const char* value, LPSTR buffer, DWORD size) {
  const size_t length = std::strlen(value);
  if (buffer == nullptr || size < length + 1) return DWORD(length + 1);
  std::memcpy(buffer, value, length + 1);
  return DWORD(length);
}

}  // namespace

WINLAYER_API BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info) {
  if (info == nullptr || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  const char* setting = std::getenv("WINLAYER_WINVER");
  const bool windows9x = setting != nullptr && std::strcmp(setting, "9x") == 0;
  // Windows 98 SE 4.10.2222 (its build number carries the version in the high word) or XP SP3.
  info->dwMajorVersion = windows9x ? 4 : 5;
  info->dwMinorVersion = windows9x ? 10 : 1;
  info->dwBuildNumber = windows9x ? 0x040A08AE : 2600;
  info->dwPlatformId = windows9x ? VER_PLATFORM_WIN32_WINDOWS : VER_PLATFORM_WIN32_NT;
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  std::strcpy(info->szCSDVersion, windows9x ? " A " : "Service Pack 3");
  return TRUE;
}

WINLAYER_API UINT WINAPI GetWindowsDirectoryA(LPSTR buffer, UINT size) {
  winlayer::EnsurePrefix();
  return CopyResult("C:\\Windows", buffer, size);
}

WINLAYER_API DWORD WINAPI GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) {
  const char* value = name != nullptr ? std::getenv(name) : nullptr;
  if (value == nullptr) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  return CopyResult(value, buffer, size);
}

WINLAYER_API UINT WINAPI SetErrorMode(UINT mode) { return errorMode.exchange(mode); }

WINLAYER_API int WINAPI MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  const int64_t product = int64_t(number) * numerator;
  int64_t magnitude = (product < 0 ? -product : product) + (denominator < 0 ? -int64_t(denominator) : denominator) / 2;
  magnitude /= denominator < 0 ? -int64_t(denominator) : denominator;
  const int64_t result = (product < 0) != (denominator < 0) ? -magnitude : magnitude;
  return result < INT32_MIN || result > INT32_MAX ? -1 : int(result);
}
