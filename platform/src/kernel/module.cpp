// The program's own executable, named as Windows names it.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "kernel/layer.h"

WINLAYER_API DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
  if (module != nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  char host[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", host, sizeof host - 1);
  if (length <= 0) {
    SetLastError(winlayer::ErrorFromErrno(errno));
    return 0;
  }
  const std::string path = winlayer::WindowsPath(std::string(host, size_t(length)));
  if (size == 0 || fileName == nullptr) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // A cut path is terminated all the same, so that no caller reads past the buffer.
  const size_t copied = path.size() < size ? path.size() : size - 1;
  std::memcpy(fileName, path.data(), copied);
  fileName[copied] = '\0';
  if (copied < path.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  return DWORD(copied);
}
