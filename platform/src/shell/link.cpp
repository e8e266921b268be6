// The shell link object: a target, a working directory and a show command, saved as a shell link
// file (.lnk) in the published binary format's minimal form, which Windows and the common link
// readers understand: header, link info with the local base path, the working directory string.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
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

constexpr DWORD kHasLinkInfo = 0x02;
constexpr DWORD kHasWorkingDir = 0x10;

constexpr DWORD kLinkInfoHeaderSize = 0x1C;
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

// Writes a temporary file beside hostPath and renames it over hostPath, so that readers see the
// old link or the new one, never a part. Returns the Windows error code, 0 on success.
DWORD ReplaceFile(const std::string& hostPath, const std::vector<BYTE>& bytes) {
  static std::atomic<unsigned> sequence{0};
  const size_t slash = hostPath.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : hostPath.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
  if (name.empty()) return ERROR_INVALID_NAME;
  std::string temporary;
  int file = -1;
  while (file < 0) {
    temporary = (folder == "." ? "" : folder) + "." + name + "." + std::to_string(getpid()) + "-" +
                std::to_string(sequence++) + ".tmp";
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

  // IPersistFile. Links are only written; Load is not offered.
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* pClassID) override {
    if (pClassID == nullptr) return E_POINTER;
    *pClassID = CLSID_ShellLink;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE IsDirty() override { return dirty_ ? S_OK : S_FALSE; }
  HRESULT STDMETHODCALLTYPE Load(LPCOLESTR, DWORD) override { return E_NOTIMPL; }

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

HRESULT CreateShellLink(REFIID riid, void** object) {
  auto* link = new (std::nothrow) ShellLink;
  if (link == nullptr) return E_OUTOFMEMORY;
  const HRESULT result = link->QueryInterface(riid, object);
  static_cast<IShellLinkA*>(link)->Release();
  return result;
}

}  // namespace winlayer
