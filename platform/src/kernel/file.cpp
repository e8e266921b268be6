// Files through handles, their times and attributes, folders and full path names.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/folder_names.h"
#include "kernel/layer.h"

namespace {

// A file's handle owns its descriptor; one that _get_osfhandle lends stands for a descriptor of the
// C runtime and leaves it open.
struct FileObject : winlayer::KernelObject {
  explicit FileObject(int descriptor, bool owned = true) : fd(descriptor), owns(owned) {}
  ~FileObject() override {
    if (owns) close(fd);
  }
  int fd;
  bool owns;
};

// Hidden, system and archive have no place in the host's permissions.
constexpr DWORD KeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
constexpr const char* AttributeXattr = "user.winlayer.attributes";

constexpr int64_t TicksPerSecond = 10000000;
constexpr int64_t UnixEpochSeconds = 11644473600;  // from 1601-01-01 to 1970-01-01

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

int64_t Ticks(const FILETIME& time) { return int64_t((uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime); }

FILETIME FromTicks(int64_t ticks) {
  return FILETIME{DWORD(uint64_t(ticks) & 0xFFFFFFFFu), DWORD(uint64_t(ticks) >> 32)};
}

FILETIME FromTimespec(const timespec& time) {
  return FromTicks((int64_t(time.tv_sec) + UnixEpochSeconds) * TicksPerSecond + time.tv_nsec / 100);
}

timespec ToTimespec(const FILETIME& time) {
  const int64_t ticks = Ticks(time);
  return timespec{time_t(ticks / TicksPerSecond - UnixEpochSeconds), long(ticks % TicksPerSecond) * 100};
}

// The UTC second at which the local clock shows local (its seconds counted as if it were UTC): the
// offset of the zone at a first guess, then at the time that guess gives, so that the rules of the
// date itself (summer time) apply. Only localtime_r is asked, which reads the zone once per
// process, where mktime looks at the zone's file again on every call.
bool UtcOfLocal(time_t local, time_t& utc) {
  struct tm fields;
  utc = local;
  for (int round = 0; round < 2; ++round) {
    if (localtime_r(&utc, &fields) == nullptr) return false;
    utc = local - fields.tm_gmtoff;
  }
  return true;
}

// Moves a FILETIME between time zones.
BOOL ShiftTime(const FILETIME* from, LPFILETIME to, bool toUtc) {
  if (from == nullptr || to == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  const int64_t ticks = Ticks(*from);
  const time_t seconds = time_t(ticks / TicksPerSecond - UnixEpochSeconds);
  time_t shifted;
  if (toUtc) {
    if (!UtcOfLocal(seconds, shifted)) return Fail(ERROR_INVALID_PARAMETER);
  } else {
    struct tm fields;
    if (localtime_r(&seconds, &fields) == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    shifted = seconds + fields.tm_gmtoff;
  }
  *to = FromTicks((int64_t(shifted) + UnixEpochSeconds) * TicksPerSecond + ticks % TicksPerSecond);
  return TRUE;
}

// What a file has that no record changed: the archive bit, which Windows gives every file it
// creates, and nothing for a folder. So a new file needs no record, and setting its attributes to
// what it has costs nothing.
DWORD DefaultAttributes(const struct stat& status) { return S_ISDIR(status.st_mode) ? 0 : FILE_ATTRIBUTE_ARCHIVE; }

DWORD StoredAttributes(const std::string& host, const struct stat& status) {
  DWORD kept = 0;
  if (getxattr(host.c_str(), AttributeXattr, &kept, sizeof kept) != sizeof kept) return DefaultAttributes(status);
  return kept & KeptAttributes;
}

FileObject* AsFile(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return nullptr;
  return dynamic_cast<FileObject*>(static_cast<winlayer::KernelObject*>(handle));
}

bool ParentExists(const std::string& host) {
  const size_t slash = host.rfind('/');
  if (slash == std::string::npos || slash == 0) return true;
  struct stat info;
  return stat(host.substr(0, slash).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int OpenFlags(DWORD access, DWORD disposition) {
  int flags = O_CLOEXEC;
  const bool reads = (access & GENERIC_READ) != 0, writes = (access & GENERIC_WRITE) != 0;
  flags |= reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
  switch (disposition) {
    case CREATE_NEW:
      return flags | O_CREAT | O_EXCL;
    case CREATE_ALWAYS:
      return flags | O_CREAT | O_TRUNC;
    case OPEN_EXISTING:
      return flags;
    case OPEN_ALWAYS:
      return flags | O_CREAT;
    case TRUNCATE_EXISTING:
      return flags | O_TRUNC;
    default:
      return -1;
  }
}

}  // namespace

WINLAYER_API HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition,
                                       DWORD, HANDLE) {
  const int flags = OpenFlags(access, disposition);
  if (fileName == nullptr || flags < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  if (const HANDLE volume = winlayer::OpenVolume(fileName); volume != nullptr) return volume;
  const winlayer::HostFile file =
      winlayer::ResolveHostFile(fileName, winlayer::FinalLink::Follow,
                                disposition == CREATE_NEW ? winlayer::Expect::Missing : winlayer::Expect::Existing);
  const bool existed = file.error == 0;
  if (existed && (S_ISDIR(file.status.st_mode) || winlayer::IsSpecialFile(file.status))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  const bool writesExisting = (access & GENERIC_WRITE) != 0 && existed;
  if (writesExisting && winlayer::IsReadOnly(file.status)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  const int fd =
      writesExisting ? winlayer::OpenUnlessWriteDenied(file.path, flags) : open(file.path.c_str(), flags, 0666);
  if (fd < 0) {
    DWORD error = winlayer::ErrorFromErrno(errno);
    if (writesExisting && errno == EWOULDBLOCK) error = ERROR_SHARING_VIOLATION;
    if (errno == EEXIST) error = ERROR_FILE_EXISTS;
    if (errno == ENOENT && !ParentExists(file.path)) error = ERROR_PATH_NOT_FOUND;
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  if (!existed && (flags & O_CREAT) != 0) winlayer::NoteOwnChange("", file.path);
  if (disposition == CREATE_NEW) winlayer::NoteCreated(file.path);
  const bool reportsExisting = disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
  SetLastError(reportsExisting && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return new FileObject(fd);
}

// A lent handle belongs to its descriptor, which the C runtime closes: it is refused here.
WINLAYER_API BOOL WINAPI CloseHandle(HANDLE object) {
  if (object == nullptr || object == INVALID_HANDLE_VALUE) return Fail(ERROR_INVALID_HANDLE);
  if (const FileObject* file = AsFile(object); file != nullptr && !file->owns) return Fail(ERROR_INVALID_HANDLE);
  delete static_cast<winlayer::KernelObject*>(object);
  return TRUE;
}

// One lent handle per descriptor number, made on its first use and kept: the number stands for
// whatever descriptor has it, as the handle does. Never destroyed: other threads may still ask
// while the process exits.
WINLAYER_API intptr_t _get_osfhandle(int descriptor) {
  if (descriptor < 0) {
    errno = EBADF;
    return intptr_t(INVALID_HANDLE_VALUE);
  }
  static std::mutex lock;
  static auto* const lent = new std::unordered_map<int, FileObject*>;
  std::lock_guard<std::mutex> hold(lock);
  FileObject*& handle = (*lent)[descriptor];
  if (handle == nullptr) handle = new FileObject(descriptor, false);
  return reinterpret_cast<intptr_t>(static_cast<winlayer::KernelObject*>(handle));
}

WINLAYER_API BOOL WINAPI GetFileTime(HANDLE file, LPFILETIME creation, LPFILETIME lastAccess, LPFILETIME lastWrite) {
  FileObject* object = AsFile(file);
  if (object == nullptr) return Fail(ERROR_INVALID_HANDLE);
  struct statx info;
  if (statx(object->fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &info) != 0)
    return Fail(winlayer::ErrorFromErrno(errno));
  const auto convert = [](const statx_timestamp& t) {
    return FromTimespec(timespec{time_t(t.tv_sec), long(t.tv_nsec)});
  };
  if (creation != nullptr) *creation = convert((info.stx_mask & STATX_BTIME) != 0 ? info.stx_btime : info.stx_mtime);
  if (lastAccess != nullptr) *lastAccess = convert(info.stx_atime);
  if (lastWrite != nullptr) *lastWrite = convert(info.stx_mtime);
  return TRUE;
}

WINLAYER_API BOOL WINAPI SetFileTime(HANDLE file, const FILETIME*, const FILETIME* lastAccess,
                                     const FILETIME* lastWrite) {
  FileObject* object = AsFile(file);
  if (object == nullptr) return Fail(ERROR_INVALID_HANDLE);
  timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
  if (lastAccess != nullptr) times[0] = ToTimespec(*lastAccess);
  if (lastWrite != nullptr) times[1] = ToTimespec(*lastWrite);
  if (futimens(object->fd, times) != 0) return Fail(winlayer::ErrorFromErrno(errno));
  return TRUE;
}

WINLAYER_API BOOL WINAPI DosDateTimeToFileTime(WORD dosDate, WORD dosTime, LPFILETIME fileTime) {
  struct tm fields {};
  fields.tm_year = 80 + (dosDate >> 9);
  fields.tm_mon = ((dosDate >> 5) & 15) - 1;
  fields.tm_mday = dosDate & 31;
  fields.tm_hour = dosTime >> 11;
  fields.tm_min = (dosTime >> 5) & 63;
  fields.tm_sec = (dosTime & 31) * 2;
  if (fileTime == nullptr || fields.tm_mon < 0 || fields.tm_mon > 11 || fields.tm_mday == 0 || fields.tm_hour > 23 ||
      fields.tm_min > 59 || fields.tm_sec > 59)
    return Fail(ERROR_INVALID_PARAMETER);
  *fileTime = FromTicks((int64_t(timegm(&fields)) + UnixEpochSeconds) * TicksPerSecond);
  return TRUE;
}

WINLAYER_API BOOL WINAPI LocalFileTimeToFileTime(const FILETIME* localTime, LPFILETIME utcTime) {
  return ShiftTime(localTime, utcTime, true);
}

WINLAYER_API BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* utcTime, LPFILETIME localTime) {
  return ShiftTime(utcTime, localTime, false);
}

// A symbolic link holds no attributes of its own here, and what it names is not the file the
// call names: it is refused rather than followed.
WINLAYER_API BOOL WINAPI SetFileAttributesA(LPCSTR fileName, DWORD attributes) {
  if (fileName == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  const winlayer::HostFile file = winlayer::ResolveHostFile(fileName, winlayer::FinalLink::Keep);
  if (file.error != 0) return Fail(winlayer::ErrorFromErrno(file.error));
  if (S_ISLNK(file.status.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  mode_t mode = file.status.st_mode & 07777;
  if (!S_ISDIR(file.status.st_mode)) {
    mode = (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH) : mode | S_IWUSR;
  }
  if (mode != (file.status.st_mode & 07777) && chmod(file.path.c_str(), mode) != 0)
    return Fail(winlayer::ErrorFromErrno(errno));
  const DWORD kept = attributes & KeptAttributes;
  if (kept != DefaultAttributes(file.status))
    setxattr(file.path.c_str(), AttributeXattr, &kept, sizeof kept, 0);
  else
    removexattr(file.path.c_str(), AttributeXattr);
  return TRUE;
}

// As on Windows, a symbolic link is described itself: a reparse point, a folder when it names one,
// never read-only, so that nobody changes what it names on its account.
WINLAYER_API DWORD WINAPI GetFileAttributesA(LPCSTR fileName) {
  if (fileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  const winlayer::HostFile file = winlayer::ResolveHostFile(fileName, winlayer::FinalLink::Keep);
  if (file.error != 0) {
    SetLastError(file.error == ENOENT ? DWORD(ERROR_FILE_NOT_FOUND) : winlayer::ErrorFromErrno(file.error));
    return INVALID_FILE_ATTRIBUTES;
  }
  if (S_ISLNK(file.status.st_mode)) {
    struct stat named;
    const bool folder = stat(file.path.c_str(), &named) == 0 && S_ISDIR(named.st_mode);
    return FILE_ATTRIBUTE_REPARSE_POINT | (folder ? FILE_ATTRIBUTE_DIRECTORY : 0);
  }
  DWORD attributes = StoredAttributes(file.path, file.status);
  if (S_ISDIR(file.status.st_mode))
    attributes |= FILE_ATTRIBUTE_DIRECTORY;
  else if ((file.status.st_mode & S_IWUSR) == 0)
    attributes |= FILE_ATTRIBUTE_READONLY;
  return attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
}

// A symbolic link goes itself, whatever it names.
WINLAYER_API BOOL WINAPI DeleteFileA(LPCSTR fileName) {
  if (fileName == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  const winlayer::HostFile file = winlayer::ResolveHostFile(fileName, winlayer::FinalLink::Keep);
  if (file.error != 0) return Fail(winlayer::ErrorFromErrno(file.error));
  if (S_ISDIR(file.status.st_mode) || winlayer::IsReadOnly(file.status)) return Fail(ERROR_ACCESS_DENIED);
  if (winlayer::HeldAgainstWriting(file)) return Fail(ERROR_SHARING_VIOLATION);
  if (unlink(file.path.c_str()) != 0) return Fail(winlayer::ErrorFromErrno(errno));
  winlayer::NoteOwnChange(file.path, "");
  return TRUE;
}

namespace {

// The source of a move: its host path, whether it is a symbolic link, whether another opener holds
// it; error as a status call's.
struct MoveSource {
  std::string path;
  int error = 0;
  bool link = false;
  bool held = false;
};

MoveSource FindMoveSource(const char* name) {
  MoveSource source;
  source.path = winlayer::ProbeCreated(name, source.held);
  if (!source.path.empty()) return source;
  const winlayer::HostFile from = winlayer::ResolveHostFile(name, winlayer::FinalLink::Keep);
  source.path = from.path;
  source.error = from.error;
  source.link = from.error == 0 && S_ISLNK(from.status.st_mode);
  source.held = from.error == 0 && winlayer::HeldAgainstWriting(from);
  return source;
}

// Whether the next target is likely missing, as the last one of this thread was: a run of moves
// into an empty folder, or over the files of an earlier version, pays for no wrong guesses.
thread_local bool lastTargetMissing = false;

}  // namespace

// A symbolic link is moved, or replaced, itself, whatever it names.
WINLAYER_API BOOL WINAPI MoveFileExA(LPCSTR existingName, LPCSTR newName, DWORD flags) {
  if (existingName == nullptr || newName == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  const MoveSource from = FindMoveSource(existingName);
  if (from.error != 0)
    return Fail(from.error == ENOENT ? DWORD(ERROR_FILE_NOT_FOUND) : winlayer::ErrorFromErrno(from.error));
  if (from.held) return Fail(ERROR_SHARING_VIOLATION);
  const winlayer::HostFile to = winlayer::ResolveHostFile(
      newName, winlayer::FinalLink::Keep, lastTargetMissing ? winlayer::Expect::Missing : winlayer::Expect::Existing);
  lastTargetMissing = to.error == ENOENT;
  if (to.error == 0) {
    if ((flags & MOVEFILE_REPLACE_EXISTING) == 0) return Fail(ERROR_ALREADY_EXISTS);
    if (S_ISDIR(to.status.st_mode) || winlayer::IsSpecialFile(to.status) || winlayer::IsReadOnly(to.status))
      return Fail(ERROR_ACCESS_DENIED);
    if (winlayer::HeldAgainstWriting(to)) return Fail(ERROR_SHARING_VIOLATION);
  }
  if (rename(from.path.c_str(), to.path.c_str()) != 0)
    return Fail(errno == ENOENT ? DWORD(ERROR_PATH_NOT_FOUND) : winlayer::ErrorFromErrno(errno));
  winlayer::NoteOwnChange(from.path, to.path);
  if (!from.link) winlayer::MakeRunnableIfProgram(to.path);
  return TRUE;
}

WINLAYER_API BOOL WINAPI CreateHardLinkA(LPCSTR newName, LPCSTR existingName, LPSECURITY_ATTRIBUTES) {
  if (existingName == nullptr || newName == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  const winlayer::HostFile from = winlayer::ResolveHostFile(existingName, winlayer::FinalLink::Keep);
  const winlayer::HostFile to = winlayer::ResolveHostFile(newName, winlayer::FinalLink::Keep);
  if (from.error != 0)
    return Fail(from.error == ENOENT ? DWORD(ERROR_FILE_NOT_FOUND) : winlayer::ErrorFromErrno(from.error));
  if (S_ISDIR(from.status.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  if (to.error == 0) return Fail(ERROR_ALREADY_EXISTS);
  if (link(from.path.c_str(), to.path.c_str()) != 0) {
    const int error = errno;
    if (error == EPERM || error == EOPNOTSUPP) return Fail(ERROR_INVALID_FUNCTION);
    return Fail(error == EEXIST ? DWORD(ERROR_ALREADY_EXISTS) : winlayer::ErrorFromErrno(error));
  }
  return TRUE;
}

WINLAYER_API BOOL WINAPI GetDiskFreeSpaceExA(LPCSTR folder, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                                             PULARGE_INTEGER free) {
  if (folder == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  const winlayer::HostFile file = winlayer::ResolveHostFile(folder);
  if (file.error != 0)
    return Fail(file.error == ENOENT ? DWORD(ERROR_PATH_NOT_FOUND) : winlayer::ErrorFromErrno(file.error));
  struct statvfs space;
  if (statvfs(file.path.c_str(), &space) != 0) return Fail(winlayer::ErrorFromErrno(errno));
  if (freeToCaller != nullptr) freeToCaller->QuadPart = ULONGLONG(space.f_bavail) * space.f_frsize;
  if (total != nullptr) total->QuadPart = ULONGLONG(space.f_blocks) * space.f_frsize;
  if (free != nullptr) free->QuadPart = ULONGLONG(space.f_bfree) * space.f_frsize;
  return TRUE;
}

WINLAYER_API BOOL WINAPI CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES) {
  if (pathName == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  const std::string path = winlayer::HostPath(pathName);
  if (mkdir(path.c_str(), 0777) != 0)
    return Fail(errno == ENOENT ? DWORD(ERROR_PATH_NOT_FOUND) : winlayer::ErrorFromErrno(errno));
  winlayer::NoteOwnChange("", path);
  return TRUE;
}

WINLAYER_API BOOL WINAPI RemoveDirectoryA(LPCSTR pathName) {
  if (pathName == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  const winlayer::HostFile folder = winlayer::ResolveHostFile(pathName, winlayer::FinalLink::Keep);
  if (folder.error != 0) return Fail(winlayer::ErrorFromErrno(folder.error));
  if (!S_ISDIR(folder.status.st_mode)) return Fail(ERROR_DIRECTORY);
  if (rmdir(folder.path.c_str()) != 0) {
    const int error = errno;
    // What the layer's killed writers left is not the folder's: a folder that holds nothing else
    // is empty, as it is on Windows.
    if (error != ENOTEMPTY || winlayer::RemoveLeftLinkTemporaries(folder.path) == 0 || rmdir(folder.path.c_str()) != 0)
      return Fail(winlayer::ErrorFromErrno(error));
  }
  winlayer::NoteOwnChange(folder.path, "");
  return TRUE;
}

// Joins a relative name to the current folder and resolves "." and ".." textually, as Windows
// does; only the current folder comes from the host.
WINLAYER_API DWORD WINAPI GetFullPathNameA(LPCSTR fileName, DWORD bufferLength, LPSTR buffer, LPSTR* filePart) {
  if (fileName == nullptr || fileName[0] == '\0') {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  std::string name = fileName;
  for (char& c : name)
    if (c == '/') c = '\\';
  std::string current;
  if (char host[PATH_MAX]; getcwd(host, sizeof host) != nullptr) current = winlayer::WindowsPath(host);
  const bool drive = name.size() >= 2 && name[1] == ':';
  std::string root, rest;  // root is "C:" or "\\server\share"; rest the components after it
  if (name.rfind("\\\\", 0) == 0) {
    const size_t share = name.find('\\', name.find('\\', 2) + 1);
    root = name.substr(0, share);
    rest = share == std::string::npos ? "" : name.substr(share);
  } else if (drive) {
    root = name.substr(0, 2);
    rest = name.substr(2);
  } else if (name[0] == '\\') {
    root = current.substr(0, 2);
    rest = name;
  } else {
    root = current.substr(0, 2);
    rest = current.substr(2) + "\\" + name;
  }
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find('\\', start);
    if (end == std::string::npos) end = rest.size();
    const std::string part = rest.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string full = root;
  for (const std::string& part : parts) full += "\\" + part;
  if (parts.empty() || name.back() == '\\') full += "\\";
  if (full.size() >= bufferLength || buffer == nullptr) return DWORD(full.size() + 1);
  std::memcpy(buffer, full.c_str(), full.size() + 1);
  if (filePart != nullptr) {
    const size_t slash = full.rfind('\\');
    *filePart = slash + 1 < full.size() ? buffer + slash + 1 : nullptr;
  }
  return DWORD(full.size());
}

// ---- Volumes and flushing

namespace {

// A drive's volume, held by its root folder; drive Z: is the host's root, and so every file
// system of the host.
struct VolumeObject : winlayer::KernelObject {
  VolumeObject(int descriptor, bool host) : root(descriptor), wholeHost(host) {}
  ~VolumeObject() override { close(root); }
  int root;
  bool wholeHost;
};

}  // namespace

HANDLE winlayer::OpenVolume(const char* name) {
  constexpr char kDevicePrefix[] = "\\\\.\\";
  constexpr size_t kPrefixLength = sizeof kDevicePrefix - 1;
  if (std::strncmp(name, kDevicePrefix, kPrefixLength) != 0 ||
      !std::isalpha(static_cast<unsigned char>(name[kPrefixLength])) || std::strcmp(name + kPrefixLength + 1, ":") != 0)
    return nullptr;
  const char letter = char(std::toupper(static_cast<unsigned char>(name[kPrefixLength])));
  const std::string root = {letter, ':', '\\'};
  const int fd = open(HostPath(root.c_str()).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return new VolumeObject(fd, letter == 'Z');
}

WINLAYER_API BOOL WINAPI FlushFileBuffers(HANDLE file) {
  if (file == nullptr || file == INVALID_HANDLE_VALUE) return Fail(ERROR_INVALID_HANDLE);
  auto* object = static_cast<winlayer::KernelObject*>(file);
  if (const auto* volume = dynamic_cast<VolumeObject*>(object); volume != nullptr) {
    if (volume->wholeHost) {
      sync();
      return TRUE;
    }
    return syncfs(volume->root) == 0 ? TRUE : Fail(winlayer::ErrorFromErrno(errno));
  }
  const FileObject* open = AsFile(file);
  if (open == nullptr) return Fail(ERROR_INVALID_HANDLE);
  return fsync(open->fd) == 0 ? TRUE : Fail(winlayer::ErrorFromErrno(errno));
}
