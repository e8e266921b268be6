// The C runtime's stream opening with sharing modes, and deletion by name, on Windows paths.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_set>

#include "kernel/folder_names.h"
#include "kernel/layer.h"

namespace {

// The open flags of a stream mode that writes, as fopen takes them.
int WritingFlags(const char* mode) {
  const int access = std::strchr(mode, '+') != nullptr ? O_RDWR : O_WRONLY;
  switch (mode[0]) {
    case 'w':
      return access | O_CREAT | O_TRUNC;
    case 'a':
      return access | O_CREAT | O_APPEND;
    default:
      return O_RDWR;  // "r+"
  }
}

}  // namespace

namespace winlayer {

// Only a regular file is opened: a FIFO, a socket or a device where a file should be fails at once
// with EACCES, and is never waited for.
int OpenUnlessWriteDenied(const std::string& hostPath, int flags) {
  const int file = open(hostPath.c_str(), (flags & ~O_TRUNC) | O_CLOEXEC | O_NONBLOCK, 0666);
  if (file < 0) return errno == ENXIO ? (errno = EACCES, -1) : -1;
  struct stat status;
  if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(file);
    errno = EACCES;
    return -1;
  }
  if (flock(file, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      close(file);
      errno = EWOULDBLOCK;
      return -1;
    }
  } else {
    flock(file, LOCK_UN);
  }
  if ((flags & O_TRUNC) != 0 && ftruncate(file, 0) != 0) {
    const int error = errno;
    close(file);
    errno = error;
    return -1;
  }
  return file;
}

// Only a regular file is held so (the layer opens nothing else): a probe needs no status of its own,
// and the lock the probe gets goes with its descriptor.
bool HeldAgainstWriting(const HostFile& file) {
  if (!S_ISREG(file.status.st_mode)) return false;
  const int probe = open(file.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (probe < 0) return false;
  const bool held = flock(probe, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(probe);
  return held;
}

namespace {

// Kept per thread: a file is written and then moved into place by one thread, and no lock is taken.
// A run that writes all its files before it moves any (an installation's commit) finds each of
// them here. Should a thread create many files that it never moves, the set starts afresh rather
// than grow without bound: a file it forgot is resolved as any other.
thread_local std::unordered_set<std::string> created;
constexpr size_t kMostCreated = size_t(1) << 16;

}  // namespace

void NoteCreated(const std::string& hostPath) {
  if (created.size() >= kMostCreated) created.clear();
  created.insert(hostPath);
}

// The probe opens the file without following a link and without waiting, as any probe here.
std::string ProbeCreated(const char* windowsPath, bool& held) {
  if (created.empty()) return "";
  const auto known = created.find(ExactHostPath(windowsPath));
  if (known == created.end()) return "";
  std::string path = std::move(created.extract(known).value());
  const int probe = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (probe < 0) return "";
  held = flock(probe, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(probe);
  return path;
}

void MakeRunnableIfProgram(const std::string& hostPath) {
  struct stat info;
  if (hostPath.size() < 4 || strcasecmp(hostPath.c_str() + hostPath.size() - 4, ".exe") != 0) return;
  if (stat(hostPath.c_str(), &info) == 0 && S_ISREG(info.st_mode))
    chmod(hostPath.c_str(), (info.st_mode & 07777) | ((info.st_mode & 0444) >> 2));
}

}  // namespace winlayer

// A stream that creates a new file only ("x") expects no file by its name.
WINLAYER_API FILE* _fsopen(const char* path, const char* mode, int sharing) {
  const bool createsNew = std::strchr(mode, 'x') != nullptr;
  const winlayer::HostFile file = winlayer::ResolveHostFile(
      path, winlayer::FinalLink::Follow, createsNew ? winlayer::Expect::Missing : winlayer::Expect::Existing);
  const bool writes = std::strpbrk(mode, "wa+") != nullptr;
  if (file.error == 0 && winlayer::IsSpecialFile(file.status) && !createsNew) {
    errno = EACCES;
    return nullptr;
  }
  FILE* stream = nullptr;
  if (writes && file.error == 0) {
    if (createsNew) {  // a new file only, whatever the one there is
      errno = EEXIST;
      return nullptr;
    }
    if (winlayer::IsReadOnly(file.status)) {
      errno = EACCES;
      return nullptr;
    }
    const int descriptor = winlayer::OpenUnlessWriteDenied(file.path, WritingFlags(mode));
    if (descriptor < 0) {
      if (errno == EWOULDBLOCK) errno = EACCES;
      return nullptr;
    }
    stream = fdopen(descriptor, mode);
    if (stream == nullptr) close(descriptor);
  } else {
    stream = std::fopen(file.path.c_str(), mode);  // a file that is not there has no holder to ask
    if (stream != nullptr && writes && file.error != 0) winlayer::NoteOwnChange("", file.path);
    if (stream != nullptr && createsNew) winlayer::NoteCreated(file.path);
  }
  if (stream == nullptr) return nullptr;
  // _SH_DENYRW is held like _SH_DENYWR: nothing here reads through the layer's locks.
  if ((sharing == _SH_DENYWR || sharing == _SH_DENYRW) && flock(fileno(stream), LOCK_SH | LOCK_NB) != 0) {
    std::fclose(stream);
    errno = EACCES;
    return nullptr;
  }
  if (writes) winlayer::MakeRunnableIfProgram(file.path);
  return stream;
}

WINLAYER_API int _unlink(const char* path) {
  const winlayer::HostFile file = winlayer::ResolveHostFile(path, winlayer::FinalLink::Keep);
  if (file.error != 0) {
    errno = file.error;
    return -1;
  }
  if (winlayer::IsReadOnly(file.status) || winlayer::HeldAgainstWriting(file)) {
    errno = EACCES;
    return -1;
  }
  if (unlink(file.path.c_str()) != 0) return -1;
  winlayer::NoteOwnChange(file.path, "");
  return 0;
}

WINLAYER_API int _fileno(FILE* stream) { return fileno(stream); }
