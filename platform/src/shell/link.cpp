// The shell link object: a target, a working directory and a show command, saved as a shell link
// file (.lnk) in the published binary format's minimal form, which Windows and the common link
// readers understand: header, link info with the local base path, the working directory string.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "kernel/layer.h"
#include "shell/shell.h"

namespace {

// ---- The file format

constexpr DWORD kHeaderSize = 0x4C;
constexpr BYTE kLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// The class id as the file stores it is the shell link class in GUID byte order.
constexpr bool StoredAs(const BYTE (&bytes)[16], const GUID& id) {
  for (int i = 0; i < 4; ++i)
    if (bytes[i] != BYTE(id.Data1 >> (8 * i))) return false;
  for (int i = 0; i < 2; ++i)
    if (bytes[4 + i] != BYTE(id.Data2 >> (8 * i)) || bytes[6 + i] != BYTE(id.Data3 >> (8 * i))) return false;
  for (int i = 0; i < 8; ++i)
    if (bytes[8 + i] != id.Data4[i]) return false;
  return true;
}
static_assert(StoredAs(kLinkClsid, CLSID_ShellLink), "the link file names the shell link class");

constexpr size_t kReservedBytes = 10;
static_assert(4 + sizeof kLinkClsid + 4 + 4 + 3 * sizeof(FILETIME) + 4 + 4 + 4 + 2 + kReservedBytes == kHeaderSize,
              "the header's fields fill its declared size");

constexpr DWORD kHasTargetIdList = 0x01;
constexpr DWORD kHasLinkInfo = 0x02;
constexpr DWORD kHasName = 0x04;
constexpr DWORD kHasRelativePath = 0x08;
constexpr DWORD kHasWorkingDir = 0x10;
constexpr DWORD kIsUnicode = 0x80;

// Offsets in the header.
constexpr size_t kFlagsOffset = 0x14;
constexpr size_t kShowCommandOffset = 0x3C;

constexpr DWORD kLinkInfoHeaderSize = 0x1C;
constexpr DWORD kLinkInfoUnicodeHeaderSize = 0x24;  // with the offsets of the Unicode paths
constexpr DWORD kVolumeIdAndLocalBasePath = 0x01;
constexpr DWORD kVolumeIdHeaderSize = 0x10;
constexpr DWORD kDriveFixed = 3;
constexpr DWORD kSerialBase = 0x574C0000;  // the layer's drives all report 'WL' and their letter

constexpr DWORD kAttributeReadOnly = 0x01;
constexpr DWORD kAttributeDirectory = 0x10;
constexpr DWORD kAttributeArchive = 0x20;

constexpr int kShowNormal = 1;  // SW_SHOWNORMAL, a new link's show command

// FILETIME counts 100 ns steps from 1601-01-01; the host counts seconds from 1970-01-01.
constexpr uint64_t kSecondsFrom1601To1970 = 11644473600ULL;
constexpr uint64_t kFileTimeStepsPerSecond = 10000000ULL;

// What the header records of the target: all zero when it does not exist.
struct TargetFacts {
  DWORD attributes = 0;
  FILETIME creation{}, access{}, write{};
  DWORD size = 0;
};

FILETIME FileTimeOf(const statx_timestamp& time) {
  if (time.tv_sec < 0) return FILETIME{};
  const uint64_t steps =
      (uint64_t(time.tv_sec) + kSecondsFrom1601To1970) * kFileTimeStepsPerSecond + time.tv_nsec / 100;
  return FILETIME{DWORD(steps), DWORD(steps >> 32)};
}

TargetFacts FactsOf(const std::string& target) {
  TargetFacts facts;
  struct statx status;
  if (target.empty() ||
      statx(AT_FDCWD, winlayer::HostPath(target.c_str()).c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &status) != 0)
    return facts;
  const bool folder = S_ISDIR(status.stx_mode);
  facts.attributes = folder ? kAttributeDirectory : kAttributeArchive;
  if ((status.stx_mode & S_IWUSR) == 0) facts.attributes |= kAttributeReadOnly;
  facts.creation = FileTimeOf((status.stx_mask & STATX_BTIME) != 0 ? status.stx_btime : status.stx_mtime);
  facts.access = FileTimeOf(status.stx_atime);
  facts.write = FileTimeOf(status.stx_mtime);
  facts.size = folder ? 0 : DWORD(status.stx_size);  // the format keeps the low 32 bits
  return facts;
}

class LinkWriter {
 public:
  void U16(WORD value) { Bytes(&value, sizeof value); }
  void U32(DWORD value) { Bytes(&value, sizeof value); }
  void Time(const FILETIME& time) {
    U32(time.dwLowDateTime);
    U32(time.dwHighDateTime);
  }
  void Zeros(size_t count) { bytes_.insert(bytes_.end(), count, 0); }
  void Text(const std::string& text) { Bytes(text.c_str(), text.size() + 1); }  // with its terminator
  void Bytes(const void* data, size_t size) {
    const auto* first = static_cast<const BYTE*>(data);
    bytes_.insert(bytes_.end(), first, first + size);
  }
  const std::vector<BYTE>& bytes() const { return bytes_; }

 private:
  std::vector<BYTE> bytes_;  // little-endian, as the host and the format are
};
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "LinkWriter stores integers in host order");

DWORD SerialOf(const std::string& path) {
  const char letter =
      path.size() >= 2 && path[1] == ':' ? char(std::toupper(static_cast<unsigned char>(path[0]))) : 'C';
  return kSerialBase | DWORD(BYTE(letter));
}

// The link info: a volume id for a fixed drive with an empty label, then the target as local base
// path and an empty common path suffix. Offsets count from the start of the link info.
void WriteLinkInfo(LinkWriter& out, const std::string& target) {
  constexpr DWORD volumeIdSize = kVolumeIdHeaderSize + 1;
  const DWORD localBasePathOffset = kLinkInfoHeaderSize + volumeIdSize;
  const DWORD suffixOffset = localBasePathOffset + DWORD(target.size() + 1);
  out.U32(suffixOffset + 1);
  out.U32(kLinkInfoHeaderSize);
  out.U32(kVolumeIdAndLocalBasePath);
  out.U32(kLinkInfoHeaderSize);
  out.U32(localBasePathOffset);
  out.U32(0);  // no network location
  out.U32(suffixOffset);
  out.U32(volumeIdSize);
  out.U32(kDriveFixed);
  out.U32(SerialOf(target));
  out.U32(kVolumeIdHeaderSize);
  out.Text("");
  out.Text(target);
  out.Text("");
}

std::vector<BYTE> EncodeLink(const std::string& target, const std::string& workingDirectory, int showCommand) {
  const TargetFacts facts = FactsOf(target);
  DWORD flags = 0;
  if (!target.empty()) flags |= kHasLinkInfo;
  if (!workingDirectory.empty()) flags |= kHasWorkingDir;
  LinkWriter out;
  out.U32(kHeaderSize);
  out.Bytes(kLinkClsid, sizeof kLinkClsid);
  out.U32(flags);
  out.U32(facts.attributes);
  out.Time(facts.creation);
  out.Time(facts.access);
  out.Time(facts.write);
  out.U32(facts.size);
  out.U32(0);  // icon index
  out.U32(DWORD(showCommand));
  out.U16(0);  // hot key
  out.Zeros(kReservedBytes);
  if ((flags & kHasLinkInfo) != 0) WriteLinkInfo(out, target);
  if ((flags & kHasWorkingDir) != 0) {
    out.U16(WORD(workingDirectory.size()));  // characters; ANSI strings carry no terminator here
    out.Bytes(workingDirectory.data(), workingDirectory.size());
  }
  out.U32(0);  // terminal block
  return out.bytes();
}

// ---- Loading

// Reads the little-endian fields of a link file; a read that does not fit fails.
class LinkReader {
 public:
  explicit LinkReader(const std::vector<BYTE>& bytes) : bytes_(bytes) {}
  bool U16(size_t at, WORD& value) const { return Bytes(at, &value, sizeof value); }
  bool U32(size_t at, DWORD& value) const { return Bytes(at, &value, sizeof value); }
  // A zero-terminated string starting at at that ends before end.
  bool Ansi(size_t at, size_t end, std::string& text) const {
    text.clear();
    for (; at < end && at < bytes_.size(); ++at) {
      if (bytes_[at] == 0) return true;
      text += char(bytes_[at]);
    }
    return false;
  }
  bool Unicode(size_t at, size_t end, std::string& text) const {
    std::u16string wide;
    for (WORD unit = 0; at + 1 < end && U16(at, unit); at += 2) {
      if (unit == 0) return winlayer::AnsiFromWide(wide.c_str(), text);
      wide += char16_t(unit);
    }
    return false;
  }
  // A counted string of the string data: count characters, Unicode or ANSI, without a terminator
  // (an early zero ends it all the same); at moves past it.
  bool Counted(size_t& at, bool unicode, std::string& text) const {
    WORD count = 0;
    if (!U16(at, count)) return false;
    at += 2;
    const size_t size = size_t(count) * (unicode ? 2 : 1);
    if (at > bytes_.size() || size > bytes_.size() - at) return false;
    const BYTE* first = bytes_.data() + at;
    at += size;
    if (!unicode) {
      text.assign(reinterpret_cast<const char*>(first), strnlen(reinterpret_cast<const char*>(first), size));
      return true;
    }
    std::u16string wide(count, u'\0');
    std::memcpy(wide.data(), first, size);
    return winlayer::AnsiFromWide(wide.c_str(), text);
  }

 private:
  bool Bytes(size_t at, void* value, size_t size) const {
    if (at > bytes_.size() || size > bytes_.size() - at) return false;
    std::memcpy(value, bytes_.data() + at, size);
    return true;
  }
  const std::vector<BYTE>& bytes_;
};

// The target of a link info at offset at: its local base path followed by its common path
// suffix, in their Unicode forms when the link info has them. Empty for a link info without a
// local path (a network target).
bool DecodeLinkInfo(const LinkReader& in, size_t at, std::string& target) {
  DWORD size = 0, headerSize = 0, flags = 0, baseOffset = 0, suffixOffset = 0;
  if (!in.U32(at, size) || !in.U32(at + 4, headerSize) || !in.U32(at + 8, flags) || !in.U32(at + 16, baseOffset) ||
      !in.U32(at + 24, suffixOffset) || headerSize < kLinkInfoHeaderSize || headerSize > size)
    return false;
  const size_t end = at + size;
  target.clear();
  if ((flags & kVolumeIdAndLocalBasePath) == 0) return true;
  DWORD wideBaseOffset = 0, wideSuffixOffset = 0;
  if (headerSize >= kLinkInfoUnicodeHeaderSize &&
      (!in.U32(at + 28, wideBaseOffset) || !in.U32(at + 32, wideSuffixOffset)))
    return false;
  std::string base, suffix;
  const bool read = wideBaseOffset != 0
                        ? in.Unicode(at + wideBaseOffset, end, base) && in.Unicode(at + wideSuffixOffset, end, suffix)
                        : in.Ansi(at + baseOffset, end, base) && in.Ansi(at + suffixOffset, end, suffix);
  if (!read) return false;
  target = base + suffix;
  return true;
}

struct LinkFacts {
  std::string target;
  std::string workingDirectory;
  int showCommand = kShowNormal;
};

// What the object keeps of a link file: the target from the link info, the working directory
// string and the show command. An item id list, the other strings and the extra data blocks are
// passed over. False for bytes that are not a whole link.
bool DecodeLink(const std::vector<BYTE>& bytes, LinkFacts& facts) {
  const LinkReader in(bytes);
  DWORD headerSize = 0, flags = 0, show = 0;
  if (!in.U32(0, headerSize) || headerSize != kHeaderSize || bytes.size() < kHeaderSize ||
      std::memcmp(bytes.data() + 4, kLinkClsid, sizeof kLinkClsid) != 0 || !in.U32(kFlagsOffset, flags) ||
      !in.U32(kShowCommandOffset, show))
    return false;
  facts.showCommand = int(show);
  size_t at = kHeaderSize;
  if ((flags & kHasTargetIdList) != 0) {
    WORD size = 0;
    if (!in.U16(at, size)) return false;
    at += 2 + size_t(size);
  }
  if ((flags & kHasLinkInfo) != 0) {
    DWORD size = 0;
    if (!in.U32(at, size) || !DecodeLinkInfo(in, at, facts.target)) return false;
    at += size;
  }
  const bool unicode = (flags & kIsUnicode) != 0;
  std::string passedOver;
  for (DWORD string : {kHasName, kHasRelativePath}) {
    if ((flags & string) != 0 && !in.Counted(at, unicode, passedOver)) return false;
  }
  return (flags & kHasWorkingDir) == 0 || in.Counted(at, unicode, facts.workingDirectory);
}

bool ReadAll(const std::string& hostPath, std::vector<BYTE>& bytes, DWORD& error) {
  const int file = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) {
    error = winlayer::ErrorFromErrno(errno);
    return false;
  }
  bytes.clear();
  BYTE chunk[4096];
  ssize_t got = 0;
  while ((got = read(file, chunk, sizeof chunk)) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = winlayer::ErrorFromErrno(errno);
      close(file);
      return false;
    }
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  close(file);
  return true;
}

// ---- Saving

bool WriteAll(int file, const std::vector<BYTE>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = write(file, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += size_t(written);
  }
  return true;
}

// A link's temporary file is ".NAME.PID-N.tmp" beside it: the process that writes it, and its N-th
// link. Where NAME ends in ".lnk", as a shortcut's does, the name is known again once its writer
// has ended; no program's file is named so.
std::string TemporaryName(const std::string& name, pid_t writer, unsigned number) {
  return "." + name + "." + std::to_string(writer) + "-" + std::to_string(number) + ".tmp";
}

// The writer of a link's temporary file by its name; 0 for a name that is not one.
pid_t WriterOf(const char* name) {
  constexpr char kEnding[] = ".tmp", kLink[] = ".lnk.";
  const size_t length = std::strlen(name);
  if (name[0] != '.' || length < sizeof kEnding || std::strcmp(name + length - 4, kEnding) != 0) return 0;
  const char* number = name + length - 4;
  while (number > name && std::isdigit(static_cast<unsigned char>(number[-1]))) --number;
  if (number == name + length - 4 || number[-1] != '-') return 0;
  const char* writer = number - 1;
  while (writer > name && std::isdigit(static_cast<unsigned char>(writer[-1]))) --writer;
  const size_t linkLength = sizeof kLink - 1;
  if (writer == number - 1 || size_t(writer - name) < 1 + linkLength + 1 ||
      strncasecmp(writer - linkLength, kLink, linkLength) != 0)
    return 0;
  const long pid = std::strtol(writer, nullptr, 10);
  return pid > 0 && pid <= INT32_MAX ? pid_t(pid) : 0;
}

bool Running(pid_t process) { return kill(process, 0) == 0 || errno == EPERM; }

// Writes a temporary file beside hostPath and renames it over hostPath, so that readers see the
// old link or the new one, never a part, also after a power cut: the temporary reaches the disk
// before the rename. Returns the Windows error code, 0 on success.
DWORD ReplaceFile(const std::string& hostPath, const std::vector<BYTE>& bytes) {
  static std::atomic<unsigned> sequence{0};
  const size_t slash = hostPath.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : hostPath.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
  if (name.empty()) return ERROR_INVALID_NAME;
  winlayer::RemoveLeftLinkTemporaries(folder);
  std::string temporary;
  int file = -1;
  while (file < 0) {
    temporary = (folder == "." ? "" : folder) + TemporaryName(name, getpid(), sequence++);
    file = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file < 0 && errno != EEXIST) {
      // The temporary file's name is fresh, so a missing name is a missing folder.
      return errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : winlayer::ErrorFromErrno(errno);
    }
  }
  bool written = WriteAll(file, bytes) && fsync(file) == 0;
  int error = written ? 0 : errno;
  if (close(file) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written && rename(temporary.c_str(), hostPath.c_str()) != 0) {
    written = false;
    error = errno;
  }
  if (!written) {
    unlink(temporary.c_str());
    return error == 0 ? ERROR_WRITE_FAULT : winlayer::ErrorFromErrno(error);
  }
  return ERROR_SUCCESS;
}

// ---- The object

// Copies text into buffer of capacity characters, cut to fit and always terminated.
HRESULT CopyOut(const std::string& text, LPSTR buffer, int capacity) {
  if (buffer == nullptr || capacity <= 0) return E_INVALIDARG;
  const size_t length = text.size() < size_t(capacity) ? text.size() : size_t(capacity) - 1;
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  return S_OK;
}

// The path as a link stores it: a Windows path as given, a host path in its Windows form.
HRESULT LinkPath(LPCSTR given, std::string& path) {
  if (given == nullptr) return E_INVALIDARG;
  std::string converted = given[0] == '/' ? winlayer::WindowsPath(given) : std::string(given);
  if (converted.size() >= MAX_PATH) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
  path = std::move(converted);
  return S_OK;
}

class ShellLink final : public IShellLinkA, public IPersistFile {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IShellLinkA)) {
      *object = static_cast<IShellLinkA*>(this);
    } else if (IsEqualIID(riid, IID_IPersistFile) || IsEqualIID(riid, IID_IPersist)) {
      *object = static_cast<IPersistFile*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  // IShellLinkA. The find data of GetPath is not filled: the layer keeps no such record here.
  HRESULT STDMETHODCALLTYPE GetPath(LPSTR pszFile, int cch, struct _WIN32_FIND_DATAA*, DWORD) override {
    const HRESULT result = CopyOut(target_, pszFile, cch);
    return FAILED(result) ? result : target_.empty() ? S_FALSE : S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIDList(PIDLIST_ABSOLUTE* ppidl) override {
    if (ppidl == nullptr) return E_INVALIDARG;
    *ppidl = nullptr;
    if (target_.empty()) return S_FALSE;
    *ppidl = winlayer::NewPathItemList(target_);
    return *ppidl != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE SetIDList(PCIDLIST_ABSOLUTE pidl) override {
    std::string path;
    if (!winlayer::PathOfItemList(pidl, path)) return E_INVALIDARG;
    return SetPath(path.c_str());
  }
  HRESULT STDMETHODCALLTYPE GetDescription(LPSTR pszName, int cch) override { return CopyOut("", pszName, cch); }
  HRESULT STDMETHODCALLTYPE SetDescription(LPCSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetWorkingDirectory(LPSTR pszDir, int cch) override {
    return CopyOut(workingDirectory_, pszDir, cch);
  }
  HRESULT STDMETHODCALLTYPE SetWorkingDirectory(LPCSTR pszDir) override { return Change(pszDir, workingDirectory_); }
  HRESULT STDMETHODCALLTYPE GetArguments(LPSTR pszArgs, int cch) override { return CopyOut("", pszArgs, cch); }
  HRESULT STDMETHODCALLTYPE SetArguments(LPCSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetHotkey(WORD* pwHotkey) override {
    if (pwHotkey == nullptr) return E_INVALIDARG;
    *pwHotkey = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetHotkey(WORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetShowCmd(int* piShowCmd) override {
    if (piShowCmd == nullptr) return E_INVALIDARG;
    *piShowCmd = showCommand_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetShowCmd(int iShowCmd) override {
    showCommand_ = iShowCmd;
    dirty_ = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIconLocation(LPSTR pszIconPath, int cch, int* piIcon) override {
    if (piIcon == nullptr) return E_INVALIDARG;
    *piIcon = 0;
    return CopyOut("", pszIconPath, cch);
  }
  HRESULT STDMETHODCALLTYPE SetIconLocation(LPCSTR, int) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetRelativePath(LPCSTR, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Resolve(HWND, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetPath(LPCSTR pszFile) override { return Change(pszFile, target_); }

  // IPersistFile.
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* pClassID) override {
    if (pClassID == nullptr) return E_POINTER;
    *pClassID = CLSID_ShellLink;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE IsDirty() override { return dirty_ ? S_OK : S_FALSE; }
  // The file becomes the object's current one; the mode is not looked at, since nothing writes
  // through the object but Save.
  HRESULT STDMETHODCALLTYPE Load(LPCOLESTR pszFileName, DWORD) override {
    if (pszFileName == nullptr) return E_INVALIDARG;
    std::string path;
    if (!winlayer::AnsiFromWide(pszFileName, path)) return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
    std::vector<BYTE> bytes;
    DWORD error = ERROR_SUCCESS;
    if (!ReadAll(winlayer::HostPath(path.c_str()), bytes, error)) return HRESULT_FROM_WIN32(error);
    LinkFacts facts;
    if (!DecodeLink(bytes, facts) || facts.target.size() >= MAX_PATH || facts.workingDirectory.size() >= MAX_PATH)
      return E_FAIL;
    target_ = facts.target;
    workingDirectory_ = facts.workingDirectory;
    showCommand_ = facts.showCommand;
    currentFile_ = pszFileName;
    dirty_ = false;
    return S_OK;
  }

  // Without a name the link goes to its current file; with fRemember the name becomes it.
  HRESULT STDMETHODCALLTYPE Save(LPCOLESTR pszFileName, BOOL fRemember) override {
    const std::u16string file = pszFileName != nullptr ? std::u16string(pszFileName) : currentFile_;
    if (file.empty()) return E_INVALIDARG;
    std::string path;
    if (!winlayer::AnsiFromWide(file.c_str(), path)) return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
    const std::vector<BYTE> bytes = EncodeLink(target_, workingDirectory_, showCommand_);
    const DWORD error = ReplaceFile(winlayer::HostPath(path.c_str()), bytes);
    if (error != ERROR_SUCCESS) return HRESULT_FROM_WIN32(error);
    if (fRemember) {
      currentFile_ = file;
      dirty_ = false;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SaveCompleted(LPCOLESTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* ppszFileName) override {
    if (ppszFileName == nullptr) return E_POINTER;
    *ppszFileName = nullptr;
    if (currentFile_.empty()) return S_FALSE;
    const size_t bytes = (currentFile_.size() + 1) * sizeof(OLECHAR);
    *ppszFileName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (*ppszFileName == nullptr) return E_OUTOFMEMORY;
    std::memcpy(*ppszFileName, currentFile_.c_str(), bytes);
    return S_OK;
  }

 private:
  HRESULT Change(LPCSTR given, std::string& field) {
    const HRESULT result = LinkPath(given, field);
    if (SUCCEEDED(result)) dirty_ = true;
    return result;
  }

  std::atomic<ULONG> references_{1};
  std::string target_;
  std::string workingDirectory_;
  int showCommand_ = kShowNormal;
  std::u16string currentFile_;
  bool dirty_ = false;
};

}  // namespace

namespace winlayer {

// Killed between the temporary's creation and its rename, a writer left it behind; one that a
// running process writes stays.
size_t RemoveLeftLinkTemporaries(const std::string& hostFolder) {
  DIR* listing = opendir(hostFolder.c_str());
  if (listing == nullptr) return 0;
  size_t removed = 0;
  while (const dirent* entry = readdir(listing)) {
    const pid_t writer = WriterOf(entry->d_name);
    if (writer != 0 && !Running(writer) && unlinkat(dirfd(listing), entry->d_name, 0) == 0) ++removed;
  }
  closedir(listing);
  return removed;
}

HRESULT CreateShellLink(REFIID riid, void** object) {
  auto* link = new (std::nothrow) ShellLink;
  if (link == nullptr) return E_OUTOFMEMORY;
  const HRESULT result = link->QueryInterface(riid, object);
  static_cast<IShellLinkA*>(link)->Release();
  return result;
}

}  // namespace winlayer
