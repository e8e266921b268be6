// The registry as two REGEDIT4 text files in the prefix. Other processes share the prefix, so a
// hive is read again whenever its file changed, and every change is made under a lock on the
// prefix: read the current file, change it, write a temporary file, rename it over the old one.
// A reader therefore always sees a whole file, and a write cut short leaves the old one intact.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "kernel/layer.h"
#include "registry/hive_text.h"

namespace winlayer {

namespace {

// What a hive's file looked like when it was read; any difference means another process wrote it.
struct FileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified = {};

  bool operator==(const FileIdentity& other) const {
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
  }
};

struct Hive {
  Hive(const char* root, const char* file) : rootName(root), fileName(file) {}

  const char* rootName;  // as written in the file's key lines
  const char* fileName;  // in the prefix
  std::string readFrom;  // host path the keys were read from; empty: read again
  FileIdentity identity;
  bool parsed = false;  // false: the file is not REGEDIT4 as we know it; it is neither used nor rewritten
  HiveContents contents;
};

constexpr size_t kMachine = 0;
constexpr size_t kUser = 1;
Hive hives[] = {{"HKEY_LOCAL_MACHINE", "system.reg"}, {"HKEY_CURRENT_USER", "user.reg"}};

// An open key: a hive and a key path in it.
struct OpenKey {
  size_t hive;
  std::string path;
  REGSAM access;
};

std::mutex registryMutex;  // guards hives and openKeys
std::set<OpenKey*> openKeys;

constexpr REGSAM kWriteAccess = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC |
                                WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
constexpr REGSAM kAllAccess = ~REGSAM(0);

// ---- Files ----

std::string HivePath(const Hive& hive) { return PrefixRoot() + "/" + hive.fileName; }

// The hive's next contents are written here before they take the hive's name; only ever under
// the prefix lock.
std::string TemporaryPath(const std::string& prefix, const char* fileName) { return prefix + "/" + fileName + ".tmp"; }

FileIdentity IdentityOf(const std::string& path) {
  FileIdentity identity;
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return identity;
  identity.exists = true;
  identity.device = status.st_dev;
  identity.inode = status.st_ino;
  identity.size = status.st_size;
  identity.modified = status.st_mtim;
  return identity;
}

// A hive is a regular file: anything else (a FIFO, a device) fails at once instead of waiting.
bool OpenRegularFile(int fd) {
  struct stat status;
  if (fd < 0) return false;
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) return true;
  close(fd);
  errno = EACCES;
  return false;
}

bool ReadWholeFile(const std::string& path, std::string& text) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (!OpenRegularFile(fd)) return false;
  text.clear();
  char chunk[65536];
  ssize_t got;
  while ((got = read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, size_t(got));
  close(fd);
  return got == 0;
}

// Brings the hive up to date with its file; a missing file is an empty hive.
void Refresh(Hive& hive) {
  const std::string path = HivePath(hive);
  const FileIdentity identity = IdentityOf(path);
  if (path == hive.readFrom && identity == hive.identity) return;
  hive.readFrom = path;
  hive.identity = identity;
  hive.contents = {};
  std::string text;
  if (!identity.exists)
    hive.parsed = true;
  else
    hive.parsed = ReadWholeFile(path, text) && ParseHive(text, hive.rootName, hive.contents);
}

// Writes the hive to a temporary file and renames it over the hive's file. On failure the file
// keeps its old contents and the hive is read again on its next use.
LSTATUS Store(Hive& hive) {
  const std::string path = HivePath(hive);
  const std::string temporary = TemporaryPath(PrefixRoot(), hive.fileName);
  const std::string text = FormattedHive(hive.contents, hive.rootName);
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0644);
  if (!OpenRegularFile(fd)) fd = -1;
  int error = fd < 0 ? errno : 0;
  for (size_t done = 0; error == 0 && done < text.size();) {
    const ssize_t put = write(fd, text.data() + done, text.size() - done);
    if (put < 0)
      error = errno;
    else
      done += size_t(put);
  }
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (fd >= 0 && close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    unlink(temporary.c_str());
    hive.readFrom.clear();
    return LSTATUS(ErrorFromErrno(error));
  }
  hive.readFrom = path;
  hive.identity = IdentityOf(path);
  return ERROR_SUCCESS;
}

// Serialises changes to the prefix's registry among all processes that share it. A temporary hive
// found by the holder of the lock belongs to no living writer: a writer killed before its rename
// left it, and it goes.
class PrefixLock {
 public:
  explicit PrefixLock(const std::string& prefix)
      : fd_(open((prefix + "/.registry.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    if (fd_ < 0 || flock(fd_, LOCK_EX) != 0) return;
    for (const Hive& hive : hives) unlink(TemporaryPath(prefix, hive.fileName).c_str());
  }
  ~PrefixLock() {
    if (fd_ >= 0) close(fd_);  // releases the lock
  }
  PrefixLock(const PrefixLock&) = delete;
  PrefixLock& operator=(const PrefixLock&) = delete;

 private:
  int fd_;
};

// ---- Keys ----

bool MachineReadOnly() {
  const char* setting = std::getenv("WINLAYER_READONLY");
  return setting != nullptr && strcasecmp(setting, "hklm") == 0;
}

// The hive, key path and access rights behind a key handle (a predefined root or an open key).
LSTATUS Resolve(HKEY key, OpenKey& target) {
  if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER) {
    target = {key == HKEY_LOCAL_MACHINE ? kMachine : kUser, "", kAllAccess};
    return ERROR_SUCCESS;
  }
  auto* open = reinterpret_cast<OpenKey*>(key);
  if (openKeys.count(open) == 0) return ERROR_INVALID_HANDLE;
  target = *open;
  return ERROR_SUCCESS;
}

bool WriteRefused(const OpenKey& target, REGSAM needed) {
  return (target.hive == kMachine && MachineReadOnly()) || (target.access & needed) == 0;
}

HKEY NewHandle(size_t hive, const std::string& path, REGSAM access) {
  auto* open = new OpenKey{hive, path, access};
  openKeys.insert(open);
  return reinterpret_cast<HKEY>(open);
}

// The key behind a handle opened for querying, and its hive, up to date with its file.
LSTATUS QueryTarget(HKEY key, OpenKey& target, Hive*& hive) {
  if (const LSTATUS status = Resolve(key, target); status != ERROR_SUCCESS) return status;
  if ((target.access & (KEY_QUERY_VALUE | GENERIC_READ | GENERIC_ALL)) == 0) return ERROR_ACCESS_DENIED;
  hive = &hives[target.hive];
  Refresh(*hive);
  return hive->parsed ? LSTATUS(ERROR_SUCCESS) : LSTATUS(ERROR_BADDB);
}

// Runs change on the target's key, up to date and under the prefix lock, and stores the hive.
template <typename Change>
LSTATUS ChangeKey(const OpenKey& target, Change change) {
  Hive& hive = hives[target.hive];
  PrefixLock lock(PrefixRoot());
  Refresh(hive);
  if (!hive.parsed) return ERROR_BADDB;
  HiveKey* key = target.path.empty() ? &FindOrAddKey(hive.contents, target.path) : FindKey(hive.contents, target.path);
  if (key == nullptr) return ERROR_KEY_DELETED;
  const LSTATUS status = change(*key);
  return status == ERROR_SUCCESS ? Store(hive) : status;
}

}  // namespace

// Works on a hive of its own: the shared ones are locked before the prefix, this runs the other
// way round.
void SeedMachineRegistry(const std::string& prefix) {
  Hive hive(hives[kMachine].rootName, hives[kMachine].fileName);
  PrefixLock lock(prefix);
  if (access((prefix + "/" + hive.fileName).c_str(), F_OK) == 0) return;
  HiveKey& versionKey = FindOrAddKey(hive.contents, "Software\\Microsoft\\Windows\\CurrentVersion");
  SetValue(versionKey, {"ProgramFilesDir", REG_SZ, std::string("C:\\Program Files", 17)});
  hive.parsed = true;
  Store(hive);
}

}  // namespace winlayer

using namespace winlayer;

WINLAYER_API LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM access, PHKEY result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  EnsurePrefix();
  std::lock_guard<std::mutex> guard(registryMutex);
  OpenKey base;
  if (const LSTATUS status = Resolve(key, base); status != ERROR_SUCCESS) return status;
  Hive& hive = hives[base.hive];
  Refresh(hive);
  if (!hive.parsed) return ERROR_BADDB;
  const std::string path = JoinKeyPath(base.path, subKey);
  const HiveKey* found = FindKey(hive.contents, path);
  if (found == nullptr && !path.empty()) return ERROR_FILE_NOT_FOUND;
  if (base.hive == kMachine && MachineReadOnly() && (access & kWriteAccess) != 0) return ERROR_ACCESS_DENIED;
  *result = NewHandle(base.hive, found != nullptr ? found->path : path, access);
  return ERROR_SUCCESS;
}

WINLAYER_API LSTATUS WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM access,
                                            LPSECURITY_ATTRIBUTES, PHKEY result, LPDWORD disposition) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  if (!FitsHiveText(subKey)) return ERROR_INVALID_PARAMETER;
  EnsurePrefix();
  std::lock_guard<std::mutex> guard(registryMutex);
  OpenKey base;
  if (const LSTATUS status = Resolve(key, base); status != ERROR_SUCCESS) return status;
  Hive& hive = hives[base.hive];
  const std::string path = JoinKeyPath(base.path, subKey);
  PrefixLock lock(PrefixRoot());
  Refresh(hive);
  if (!hive.parsed) return ERROR_BADDB;
  if (!base.path.empty() && FindKey(hive.contents, base.path) == nullptr) return ERROR_KEY_DELETED;
  const HiveKey* found = FindKey(hive.contents, path);
  const bool created = found == nullptr && !path.empty();
  // Without write rights an existing key may still be opened for reading.
  if (base.hive == kMachine && MachineReadOnly() && (created || (access & kWriteAccess) != 0))
    return ERROR_ACCESS_DENIED;
  if (created) {
    found = &FindOrAddKey(hive.contents, path);
    const std::string stored = found->path;
    if (const LSTATUS status = Store(hive); status != ERROR_SUCCESS) return status;
    *result = NewHandle(base.hive, stored, access);
  } else {
    *result = NewHandle(base.hive, found != nullptr ? found->path : path, access);
  }
  if (disposition != nullptr) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

WINLAYER_API LSTATUS WINAPI RegCloseKey(HKEY key) {
  if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER) return ERROR_SUCCESS;
  std::lock_guard<std::mutex> guard(registryMutex);
  auto* open = reinterpret_cast<OpenKey*>(key);
  if (openKeys.erase(open) == 0) return ERROR_INVALID_HANDLE;
  delete open;
  return ERROR_SUCCESS;
}

WINLAYER_API LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                             LPDWORD dataSize) {
  if (reserved != nullptr || (data != nullptr && dataSize == nullptr)) return ERROR_INVALID_PARAMETER;
  EnsurePrefix();
  std::lock_guard<std::mutex> guard(registryMutex);
  OpenKey target;
  Hive* hive = nullptr;
  if (const LSTATUS status = QueryTarget(key, target, hive); status != ERROR_SUCCESS) return status;
  const HiveKey* found = FindKey(hive->contents, target.path);
  if (found == nullptr) return target.path.empty() ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
  const HiveValue* value = FindValue(*found, valueName != nullptr ? valueName : "");
  if (value == nullptr) return ERROR_FILE_NOT_FOUND;
  if (type != nullptr) *type = value->type;
  if (dataSize == nullptr) return ERROR_SUCCESS;
  const DWORD room = *dataSize;
  *dataSize = DWORD(value->data.size());
  if (data == nullptr) return ERROR_SUCCESS;
  if (room < value->data.size()) return ERROR_MORE_DATA;
  std::memcpy(data, value->data.data(), value->data.size());
  return ERROR_SUCCESS;
}

WINLAYER_API LSTATUS WINAPI RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data,
                                           DWORD dataSize) {
  if ((data == nullptr && dataSize != 0) || !FitsHiveText(valueName)) return ERROR_INVALID_PARAMETER;
  EnsurePrefix();
  std::lock_guard<std::mutex> guard(registryMutex);
  OpenKey target;
  if (const LSTATUS status = Resolve(key, target); status != ERROR_SUCCESS) return status;
  if (WriteRefused(target, KEY_SET_VALUE | GENERIC_WRITE | GENERIC_ALL)) return ERROR_ACCESS_DENIED;
  const HiveValue value{valueName != nullptr ? valueName : "", type,
                        std::string(reinterpret_cast<const char*>(data), data != nullptr ? dataSize : 0)};
  return ChangeKey(target, [&](HiveKey& changed) {
    SetValue(changed, value);
    return LSTATUS(ERROR_SUCCESS);
  });
}

WINLAYER_API LSTATUS WINAPI RegDeleteValueA(HKEY key, LPCSTR valueName) {
  EnsurePrefix();
  std::lock_guard<std::mutex> guard(registryMutex);
  OpenKey target;
  if (const LSTATUS status = Resolve(key, target); status != ERROR_SUCCESS) return status;
  if (WriteRefused(target, KEY_SET_VALUE | GENERIC_WRITE | GENERIC_ALL)) return ERROR_ACCESS_DENIED;
  return ChangeKey(target, [&](HiveKey& changed) {
    return LSTATUS(DeleteValue(changed, valueName != nullptr ? valueName : "") ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
  });
}

WINLAYER_API LSTATUS WINAPI RegDeleteKeyA(HKEY key, LPCSTR subKey) {
  if (subKey == nullptr || subKey[0] == '\0') return ERROR_INVALID_PARAMETER;
  EnsurePrefix();
  std::lock_guard<std::mutex> guard(registryMutex);
  OpenKey base;
  if (const LSTATUS status = Resolve(key, base); status != ERROR_SUCCESS) return status;
  if (base.hive == kMachine && MachineReadOnly()) return ERROR_ACCESS_DENIED;
  Hive& hive = hives[base.hive];
  const std::string path = JoinKeyPath(base.path, subKey);
  PrefixLock lock(PrefixRoot());
  Refresh(hive);
  if (!hive.parsed) return ERROR_BADDB;
  if (path.empty() || FindKey(hive.contents, path) == nullptr) return ERROR_FILE_NOT_FOUND;
  // As on Windows NT, a key that still has subkeys stays.
  if (!SubKeyNames(hive.contents, path).empty()) return ERROR_ACCESS_DENIED;
  DeleteKey(hive.contents, path);
  return Store(hive);
}

WINLAYER_API LSTATUS WINAPI RegQueryInfoKeyA(HKEY key, LPSTR keyClass, LPDWORD classLength, LPDWORD reserved,
                                             LPDWORD subKeys, LPDWORD maxSubKeyLength, LPDWORD maxClassLength,
                                             LPDWORD values, LPDWORD maxValueNameLength, LPDWORD maxValueLength,
                                             LPDWORD securityDescriptorSize, LPFILETIME lastWriteTime) {
  if (reserved != nullptr || (keyClass != nullptr && classLength == nullptr)) return ERROR_INVALID_PARAMETER;
  EnsurePrefix();
  std::lock_guard<std::mutex> guard(registryMutex);
  OpenKey target;
  Hive* hive = nullptr;
  if (const LSTATUS status = QueryTarget(key, target, hive); status != ERROR_SUCCESS) return status;
  const HiveKey* found = FindKey(hive->contents, target.path);
  if (found == nullptr && !target.path.empty()) return ERROR_KEY_DELETED;
  DWORD children = 0, longestChild = 0, valueCount = 0, longestName = 0, longestData = 0;
  for (const std::string& name : SubKeyNames(hive->contents, target.path)) {
    ++children;
    longestChild = std::max(longestChild, DWORD(name.size()));
  }
  if (found != nullptr) {
    for (const HiveValue& value : found->values) {
      ++valueCount;
      longestName = std::max(longestName, DWORD(value.name.size()));
      longestData = std::max(longestData, DWORD(value.data.size()));
    }
  }
  if (keyClass != nullptr) {
    if (*classLength == 0) return ERROR_MORE_DATA;
    keyClass[0] = '\0';
  }
  if (classLength != nullptr) *classLength = 0;
  const auto put = [](LPDWORD out, DWORD number) {
    if (out != nullptr) *out = number;
  };
  put(subKeys, children);
  put(maxSubKeyLength, longestChild);
  put(maxClassLength, 0);
  put(values, valueCount);
  put(maxValueNameLength, longestName);
  put(maxValueLength, longestData);
  put(securityDescriptorSize, 0);
  if (lastWriteTime != nullptr) *lastWriteTime = FILETIME{};
  return ERROR_SUCCESS;
}
