// The C runtime's stream opening with sharing modes, and deletion by name, on Windows paths.
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kernel/layer.h"

namespace winlayer {

bool WriteDenied(const std::string& hostPath) {
  const int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool denied = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);  // also drops the probe's lock when it was granted
  return denied;
}

bool IsReadOnly(const std::string& hostPath) {
  struct stat info;
  return stat(hostPath.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) && (info.st_mode & S_IWUSR) == 0;
}

}  // namespace winlayer

WINLAYER_API FILE* _fsopen(const char* path, const char* mode, int sharing) {
  const std::string host = winlayer::HostPath(path);
  const bool writes = std::strpbrk(mode, "wa+") != nullptr;
  if (writes && (winlayer::IsReadOnly(host) || winlayer::WriteDenied(host))) {
    errno = EACCES;
    return nullptr;
  }
  FILE* stream = std::fopen(host.c_str(), mode);
  if (stream == nullptr) return nullptr;
  // _SH_DENYRW is held like _SH_DENYWR: nothing here reads through the layer's locks.
  if ((sharing == _SH_DENYWR || sharing == _SH_DENYRW) && flock(fileno(stream), LOCK_SH | LOCK_NB) != 0) {
    std::fclose(stream);
    errno = EACCES;
    return nullptr;
  }
  return stream;
}

WINLAYER_API int _unlink(const char* path) {
  const std::string host = winlayer::HostPath(path);
  if (winlayer::IsReadOnly(host) || winlayer::WriteDenied(host)) {
    errno = EACCES;
    return -1;
  }
  return unlink(host.c_str());
}
