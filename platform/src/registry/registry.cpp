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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "kernel/layer.h"

namespace winlayer {

namespace {

struct Value {
  std::string name;  // empty: the key's default value, written as @
  DWORD type;
  std::string data;  // the bytes as stored, a REG_SZ with its terminating NUL
};

struct Key {
  std::string path;  // below the hive's root, components joined by "\"; empty for the root itself
  std::vector<Value> values;
};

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
  std::vector<Key> keys;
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

constexpr REGSAM kWriteAccess =
    KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
constexpr REGSAM kAllAccess = ~REGSAM(0);

// ---- Names ----

// Upper case in code page 1252, as Windows compares registry names.
unsigned char UpperCase(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;
  switch (c) {
    case 0x9A: return 0x8A;
    case 0x9C: return 0x8C;
    case 0x9E: return 0x8E;
    case 0xFF: return 0x9F;
    default: return c;
  }
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperCase(static_cast<unsigned char>(a[i])) != UpperCase(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Appends the components of subKey to path; empty components (doubled or outer "\") are skipped.
std::string JoinKeyPath(const std::string& path, const char* subKey) {
  std::string joined = path;
  std::string part;
  for (const char* c = subKey != nullptr ? subKey : "";; ++c) {
    if (*c == '\\' || *c == '\0') {
      if (!part.empty()) joined += (joined.empty() ? "" : "\\") + part;
      part.clear();
      if (*c == '\0') break;
    } else {
      part += *c;
    }
  }
  return joined;
}

Key* FindKey(Hive& hive, const std::string& path) {
  for (Key& key : hive.keys)
    if (SameName(key.path, path)) return &key;
  return nullptr;
}

// The key at path, added with its missing ancestors (parents before children) when absent. The
// root always exists; it has a section of its own only once it holds values.
Key& FindOrAddKey(Hive& hive, const std::string& path) {
  if (Key* key = FindKey(hive, path)) return *key;
  if (const size_t cut = path.rfind('\\'); cut != std::string::npos) FindOrAddKey(hive, path.substr(0, cut));
  hive.keys.push_back({path, {}});
  return hive.keys.back();
}

// True when the key at child lies directly below the key at parent.
bool IsChildOf(const std::string& child, const std::string& parent) {
  if (parent.empty()) return !child.empty() && child.find('\\') == std::string::npos;
  return child.size() > parent.size() + 1 && child[parent.size()] == '\\' &&
         SameName(child.substr(0, parent.size()), parent) && child.find('\\', parent.size() + 1) == std::string::npos;
}

Value* FindValue(Key& key, const char* name) {
  const std::string wanted = name != nullptr ? name : "";
  for (Value& value : key.values)
    if (SameName(value.name, wanted)) return &value;
  return nullptr;
}

// ---- REGEDIT4 text ----

std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

// A string goes out as "text" only when reading it back gives the same bytes: exactly one NUL,
// at its end, and no line break inside. Anything else is kept exactly as hex(1).
bool PlainString(const std::string& data) {
  return !data.empty() && data.back() == '\0' && data.find_first_of(std::string("\r\n\0", 3)) == data.size() - 1;
}

std::string FormattedData(const Value& value) {
  static const char kHexDigits[] = "0123456789abcdef";
  if (value.type == REG_SZ && PlainString(value.data)) return Quoted(value.data.substr(0, value.data.size() - 1));
  std::string text;
  if (value.type == REG_DWORD && value.data.size() == 4) {
    text = "dword:";
    for (int i = 3; i >= 0; --i) {
      const auto byte = static_cast<unsigned char>(value.data[i]);
      text += kHexDigits[byte >> 4];
      text += kHexDigits[byte & 15];
    }
    return text;
  }
  char prefix[16] = "hex:";
  if (value.type != REG_BINARY) std::snprintf(prefix, sizeof prefix, "hex(%x):", unsigned(value.type));
  text = prefix;
  for (size_t i = 0; i < value.data.size(); ++i) {
    const auto byte = static_cast<unsigned char>(value.data[i]);
    if (i > 0) text += ',';
    text += kHexDigits[byte >> 4];
    text += kHexDigits[byte & 15];
  }
  return text;
}

std::string FormattedHive(const Hive& hive) {
  std::string text = "REGEDIT4\n\n";
  for (const Key& key : hive.keys) {
    text += '[' + std::string(hive.rootName) + (key.path.empty() ? "" : "\\" + key.path) + "]\n";
    for (const Value& value : key.values)
      text += (value.name.empty() ? std::string("@") : Quoted(value.name)) + '=' + FormattedData(value) + '\n';
    text += '\n';
  }
  return text;
}

// Reads a quoted string starting at text[at] == '"'; at ends behind the closing quote.
bool ParseQuoted(const std::string& text, size_t& at, std::string& out) {
  if (at >= text.size() || text[at] != '"') return false;
  out.clear();
  for (++at; at < text.size(); ++at) {
    if (text[at] == '"') {
      ++at;
      return true;
    }
    if (text[at] == '\\' && ++at == text.size()) return false;
    out += text[at];
  }
  return false;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parses a hexadecimal number of 1 to maxDigits digits at text[at].
bool ParseHexNumber(const std::string& text, size_t& at, int maxDigits, DWORD& number) {
  number = 0;
  int digits = 0;
  for (; at < text.size() && HexDigit(text[at]) >= 0; ++at, ++digits) {
    if (digits == maxDigits) return false;
    number = number << 4 | DWORD(HexDigit(text[at]));
  }
  return digits > 0;
}

// The data behind "=": "text", dword:XXXXXXXX, hex:bytes or hex(T):bytes.
bool ParseData(const std::string& line, size_t at, Value& value) {
  if (line.compare(at, 1, "\"") == 0) {
    value.type = REG_SZ;
    if (!ParseQuoted(line, at, value.data)) return false;
    value.data += '\0';
  } else if (line.compare(at, 6, "dword:") == 0) {
    at += 6;
    DWORD number;
    if (!ParseHexNumber(line, at, 8, number)) return false;
    value.type = REG_DWORD;
    value.data.assign(reinterpret_cast<const char*>(&number), 4);  // little-endian host
  } else if (line.compare(at, 3, "hex") == 0) {
    at += 3;
    value.type = REG_BINARY;
    if (line.compare(at, 1, "(") == 0) {
      ++at;
      if (!ParseHexNumber(line, at, 8, value.type) || line.compare(at, 1, ")") != 0) return false;
      ++at;
    }
    if (line.compare(at, 1, ":") != 0) return false;
    ++at;
    value.data.clear();
    while (at < line.size() && line[at] == ' ') ++at;
    while (at < line.size()) {
      DWORD byte;
      if (!ParseHexNumber(line, at, 2, byte)) return false;
      value.data += char(byte);
      while (at < line.size() && line[at] == ' ') ++at;
      if (at < line.size() && line[at++] != ',') return false;
      while (at < line.size() && line[at] == ' ') ++at;
    }
  } else {
    return false;
  }
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  return at == line.size();
}

// The logical lines of the file: CR LF or LF ends, and a line ending in "\" (a long hex list)
// continues on the next, whose indent is dropped.
std::vector<std::string> LogicalLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;  // the logical line so far; not empty while one continues
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string piece = text.substr(start, end - start);
    start = end + 1;
    if (!piece.empty() && piece.back() == '\r') piece.pop_back();
    if (!line.empty()) piece.erase(0, std::min(piece.find_first_not_of(" \t"), piece.size()));
    line += piece;
    if (!line.empty() && line.back() == '\\') {
      line.pop_back();
      continue;
    }
    lines.push_back(line);
    line.clear();
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

bool ParseHive(const std::string& text, Hive& hive) {
  hive.keys.clear();
  const std::vector<std::string> lines = LogicalLines(text);
  if (lines.empty() || lines[0] != "REGEDIT4") return false;
  const std::string root = hive.rootName;
  Key* key = nullptr;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      if (line.back() != ']') return false;
      const std::string name = line.substr(1, line.size() - 2);
      if (!SameName(name.substr(0, root.size()), root)) return false;
      if (name.size() > root.size() && name[root.size()] != '\\') return false;
      const std::string path = name.size() > root.size() ? name.substr(root.size() + 1) : std::string();
      if (JoinKeyPath("", path.c_str()) != path) return false;  // an empty component
      key = &FindOrAddKey(hive, path);
      continue;
    }
    if (key == nullptr) return false;
    Value value;
    size_t at = 0;
    if (line[0] == '@') {
      at = 1;
    } else if (!ParseQuoted(line, at, value.name) || value.name.empty()) {
      return false;
    }
    if (line.compare(at, 1, "=") != 0 || !ParseData(line, at + 1, value)) return false;
    if (Value* existing = FindValue(*key, value.name.c_str()))
      *existing = value;
    else
      key->values.push_back(value);
  }
  return true;
}

// ---- Files ----

std::string HivePath(const Hive& hive) { return PrefixRoot() + "/" + hive.fileName; }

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

bool ReadWholeFile(const std::string& path, std::string& text) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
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
  hive.keys.clear();
  std::string text;
  if (!identity.exists)
    hive.parsed = true;
  else
    hive.parsed = ReadWholeFile(path, text) && ParseHive(text, hive);
}

// Writes the hive to a temporary file and renames it over the hive's file. On failure the file
// keeps its old contents and the hive is read again on its next use.
LSTATUS Store(Hive& hive) {
  const std::string path = HivePath(hive);
  const std::string temporary = path + ".tmp";
  const std::string text = FormattedHive(hive);
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int error = fd < 0 ? errno : 0;
  for (size_t done = 0; error == 0 && done < text.size();) {
    const ssize_t put = write(fd, text.data() + done, text.size() - done);
    if (put < 0) error = errno;
    else done += size_t(put);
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

// Serialises changes to the prefix's registry among all processes that share it.
class PrefixLock {
 public:
  explicit PrefixLock(const std::string& prefix)
      : fd_(open((prefix + "/.registry.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    if (fd_ >= 0) flock(fd_, LOCK_EX);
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

// Runs change on the target's key, up to date and under the prefix lock, and stores the hive.
template <typename Change>
LSTATUS ChangeKey(const OpenKey& target, Change change) {
  Hive& hive = hives[target.hive];
  PrefixLock lock(PrefixRoot());
  Refresh(hive);
  if (!hive.parsed) return ERROR_BADDB;
  Key* key = target.path.empty() ? &FindOrAddKey(hive, target.path) : FindKey(hive, target.path);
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
  Key& versionKey = FindOrAddKey(hive, "Software\\Microsoft\\Windows\\CurrentVersion");
  versionKey.values.push_back({"ProgramFilesDir", REG_SZ, std::string("C:\\Program Files", 17)});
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
  const Key* found = FindKey(hive, path);
  if (found == nullptr && !path.empty()) return ERROR_FILE_NOT_FOUND;
  if (base.hive == kMachine && MachineReadOnly() && (access & kWriteAccess) != 0) return ERROR_ACCESS_DENIED;
  *result = NewHandle(base.hive, found != nullptr ? found->path : path, access);
  return ERROR_SUCCESS;
}

WINLAYER_API LSTATUS WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM access,
                                            LPSECURITY_ATTRIBUTES, PHKEY result, LPDWORD disposition) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  EnsurePrefix();
  std::lock_guard<std::mutex> guard(registryMutex);
  OpenKey base;
  if (const LSTATUS status = Resolve(key, base); status != ERROR_SUCCESS) return status;
  Hive& hive = hives[base.hive];
  const std::string path = JoinKeyPath(base.path, subKey);
  PrefixLock lock(PrefixRoot());
  Refresh(hive);
  if (!hive.parsed) return ERROR_BADDB;
  if (!base.path.empty() && FindKey(hive, base.path) == nullptr) return ERROR_KEY_DELETED;
  const Key* found = FindKey(hive, path);
  const bool created = found == nullptr && !path.empty();
  // Without write rights an existing key may still be opened for reading.
  if (base.hive == kMachine && MachineReadOnly() && (created || (access & kWriteAccess) != 0))
    return ERROR_ACCESS_DENIED;
  if (created) {
    found = &FindOrAddKey(hive, path);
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

WINLAYER_API LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type,
                                             LPBYTE data, LPDWORD dataSize) {
  if (reserved != nullptr || (data != nullptr && dataSize == nullptr)) return ERROR_INVALID_PARAMETER;
  EnsurePrefix();
  std::lock_guard<std::mutex> guard(registryMutex);
  OpenKey target;
  if (const LSTATUS status = Resolve(key, target); status != ERROR_SUCCESS) return status;
  if ((target.access & (KEY_QUERY_VALUE | GENERIC_READ | GENERIC_ALL)) == 0) return ERROR_ACCESS_DENIED;
  Hive& hive = hives[target.hive];
  Refresh(hive);
  if (!hive.parsed) return ERROR_BADDB;
  Key* found = FindKey(hive, target.path);
  if (found == nullptr) return target.path.empty() ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
  const Value* value = FindValue(*found, valueName);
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
  if (data == nullptr && dataSize != 0) return ERROR_INVALID_PARAMETER;
  EnsurePrefix();
  std::lock_guard<std::mutex> guard(registryMutex);
  OpenKey target;
  if (const LSTATUS status = Resolve(key, target); status != ERROR_SUCCESS) return status;
  if (WriteRefused(target, KEY_SET_VALUE | GENERIC_WRITE | GENERIC_ALL)) return ERROR_ACCESS_DENIED;
  const Value value{valueName != nullptr ? valueName : "", type,
                    std::string(reinterpret_cast<const char*>(data), data != nullptr ? dataSize : 0)};
  return ChangeKey(target, [&](Key& changed) {
    if (Value* existing = FindValue(changed, valueName)) {
      existing->type = value.type;
      existing->data = value.data;
    } else {
      changed.values.push_back(value);
    }
    return LSTATUS(ERROR_SUCCESS);
  });
}

WINLAYER_API LSTATUS WINAPI RegDeleteValueA(HKEY key, LPCSTR valueName) {
  EnsurePrefix();
  std::lock_guard<std::mutex> guard(registryMutex);
  OpenKey target;
  if (const LSTATUS status = Resolve(key, target); status != ERROR_SUCCESS) return status;
  if (WriteRefused(target, KEY_SET_VALUE | GENERIC_WRITE | GENERIC_ALL)) return ERROR_ACCESS_DENIED;
  return ChangeKey(target, [&](Key& changed) {
    const Value* value = FindValue(changed, valueName);
    if (value == nullptr) return LSTATUS(ERROR_FILE_NOT_FOUND);
    changed.values.erase(changed.values.begin() + (value - changed.values.data()));
    return LSTATUS(ERROR_SUCCESS);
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
  const Key* found = FindKey(hive, path);
  if (found == nullptr || path.empty()) return ERROR_FILE_NOT_FOUND;
  for (const Key& other : hive.keys)
    if (IsChildOf(other.path, found->path)) return ERROR_ACCESS_DENIED;
  hive.keys.erase(hive.keys.begin() + (found - hive.keys.data()));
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
  if (const LSTATUS status = Resolve(key, target); status != ERROR_SUCCESS) return status;
  if ((target.access & (KEY_QUERY_VALUE | GENERIC_READ | GENERIC_ALL)) == 0) return ERROR_ACCESS_DENIED;
  Hive& hive = hives[target.hive];
  Refresh(hive);
  if (!hive.parsed) return ERROR_BADDB;
  Key* found = FindKey(hive, target.path);
  if (found == nullptr && !target.path.empty()) return ERROR_KEY_DELETED;
  DWORD children = 0, longestChild = 0, valueCount = 0, longestName = 0, longestData = 0;
  for (const Key& other : hive.keys) {
    if (!IsChildOf(other.path, target.path)) continue;
    ++children;
    longestChild = std::max(longestChild, DWORD(other.path.size() - other.path.rfind('\\') - 1));
  }
  if (found != nullptr) {
    for (const Value& value : found->values) {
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
