// Named mutexes shared by the processes of one simulated machine: a lock file in the prefix per
// name, held with flock, so that a process that ends, however it ends, lets go of it.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "format/hex.h"
#include "kernel/layer.h"

namespace {

struct MutexObject : winlayer::KernelObject {
  explicit MutexObject(int descriptor) : fd(descriptor) {}
  ~MutexObject() override { close(fd); }
  int fd;
};

MutexObject* AsMutex(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return nullptr;
  return dynamic_cast<MutexObject*>(static_cast<winlayer::KernelObject*>(handle));
}

// Any name becomes a file name: its bytes in hexadecimal.
std::string LockFileOf(const char* name) {
  std::string file = winlayer::PrefixRoot() + "/mutexes/";
  for (const char* c = name; *c != '\0'; ++c) format::AppendHexByte(file, uint8_t(*c), format::HexLetters::Lower);
  return file;
}

constexpr long PollNanoseconds = 20 * 1000 * 1000;

}  // namespace

WINLAYER_API HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
  if (name == nullptr || name[0] == '\0' || initialOwner) {
    SetLastError(ERROR_INVALID_PARAMETER);  // only named mutexes, taken by a wait
    return nullptr;
  }
  winlayer::EnsurePrefix();
  mkdir((winlayer::PrefixRoot() + "/mutexes").c_str(), 0755);
  const std::string path = LockFileOf(name);
  const bool existed = access(path.c_str(), F_OK) == 0;
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
  if (fd < 0) {
    SetLastError(winlayer::ErrorFromErrno(errno));
    return nullptr;
  }
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return new MutexObject(fd);
}

WINLAYER_API DWORD WINAPI WaitForSingleObject(HANDLE object, DWORD milliseconds) {
  MutexObject* mutex = AsMutex(object);
  if (mutex == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  if (milliseconds == INFINITE) return flock(mutex->fd, LOCK_EX) == 0 ? WAIT_OBJECT_0 : WAIT_FAILED;
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    if (flock(mutex->fd, LOCK_EX | LOCK_NB) == 0) return WAIT_OBJECT_0;
    if (errno != EWOULDBLOCK) return WAIT_FAILED;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long waited = (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (waited >= milliseconds) return WAIT_TIMEOUT;
    const timespec pause{0, PollNanoseconds};
    nanosleep(&pause, nullptr);
  }
}

WINLAYER_API BOOL WINAPI ReleaseMutex(HANDLE object) {
  MutexObject* mutex = AsMutex(object);
  if (mutex == nullptr || flock(mutex->fd, LOCK_UN) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
