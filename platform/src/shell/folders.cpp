// The shell's special folders, the desktop folder's parsing of paths, and item id lists as paths.
// Every folder lives in the prefix; one that is missing there is not found.
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include "kernel/layer.h"
#include "shell/shell.h"

namespace {

// Where each special folder lies on drive C:; a user's folders lie under that user's profile.
struct SpecialFolder {
  int csidl;
  bool underProfile;
  const char* path;
};
constexpr SpecialFolder kSpecialFolders[] = {
    {CSIDL_DESKTOP, true, "Desktop"},
    {CSIDL_DESKTOPDIRECTORY, true, "Desktop"},
    {CSIDL_PROFILE, true, ""},
    {CSIDL_APPDATA, true, "AppData\\Roaming"},
    {CSIDL_STARTMENU, true, "AppData\\Roaming\\Microsoft\\Windows\\Start Menu"},
    {CSIDL_PROGRAMS, true, "AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"},
    {CSIDL_COMMON_APPDATA, false, "ProgramData"},
    {CSIDL_COMMON_STARTMENU, false, "ProgramData\\Microsoft\\Windows\\Start Menu"},
    {CSIDL_COMMON_PROGRAMS, false, "ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"},
    {CSIDL_WINDOWS, false, "Windows"},
    {CSIDL_PROGRAM_FILES, false, "Program Files"},
};

// The Windows path of a special folder, empty for an identifier without one.
std::string SpecialFolderPath(int csidl) {
  for (const SpecialFolder& folder : kSpecialFolders) {
    if (folder.csidl != csidl) continue;
    std::string path = "C:\\";
    if (folder.underProfile) {
      std::string user;
      winlayer::WindowsNameOf(winlayer::UserName(), user);
      path += "Users\\" + user;
      if (folder.path[0] != '\0') path += '\\';
    }
    return path + folder.path;
  }
  return "";
}

bool IsFolder(const std::string& windowsPath) {
  const winlayer::HostFile file = winlayer::ResolveHostFile(windowsPath.c_str());
  return file.error == 0 && S_ISDIR(file.status.st_mode);
}

// The canonical path spelled as the names on disk are, for a path whose every component exists
// as hostPath resolved it: the last components of the host path replace those of the Windows path.
std::string SpelledAsOnDisk(const std::string& canonical, const std::string& hostPath) {
  size_t cut = canonical.size();
  size_t hostCut = hostPath.size();
  if (hostCut > 1 && hostPath[hostCut - 1] == '/') --hostCut;
  std::string spelled;
  while (cut > 3) {  // "X:\" stays as it is
    const size_t slash = canonical.rfind('\\', cut - 1);
    const size_t hostSlash = hostPath.rfind('/', hostCut - 1);
    if (hostSlash == std::string::npos) return canonical;
    std::string name;
    winlayer::WindowsNameOf(hostPath.substr(hostSlash + 1, hostCut - hostSlash - 1), name);
    spelled = '\\' + name + spelled;
    cut = slash;
    hostCut = hostSlash;
  }
  return spelled.empty() ? canonical : canonical.substr(0, 2) + spelled;
}

// The desktop folder, root of the shell's namespace: it parses display names (paths) into item
// id lists. Nothing else of the namespace is offered.
class DesktopFolder final : public IShellFolder {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IShellFolder)) {
      *object = static_cast<IShellFolder*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  // A name is an absolute path of an existing file or folder.
  HRESULT STDMETHODCALLTYPE ParseDisplayName(HWND, IBindCtx*, LPWSTR pszDisplayName, ULONG* pchEaten,
                                             PIDLIST_RELATIVE* ppidl, ULONG* pdwAttributes) override {
    if (ppidl == nullptr) return E_INVALIDARG;
    *ppidl = nullptr;
    if (pszDisplayName == nullptr) return E_INVALIDARG;
    std::string name;
    if (!winlayer::AnsiFromWide(pszDisplayName, name)) return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
    const std::string canonical = winlayer::CanonicalWindowsPath(name);
    if (canonical.empty()) return E_INVALIDARG;
    if (canonical.size() >= MAX_PATH) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    const winlayer::HostFile file = winlayer::ResolveHostFile(canonical.c_str());
    if (file.error != 0) return HRESULT_FROM_WIN32(winlayer::ErrorFromErrno(file.error));
    *ppidl = winlayer::NewPathItemList(SpelledAsOnDisk(canonical, file.path));
    if (*ppidl == nullptr) return E_OUTOFMEMORY;
    if (pchEaten != nullptr) *pchEaten = ULONG(std::char_traits<char16_t>::length(pszDisplayName));
    if (pdwAttributes != nullptr) {
      SFGAOF attributes = SFGAO_FILESYSTEM;
      if (S_ISDIR(file.status.st_mode)) attributes |= SFGAO_FOLDER | SFGAO_FILESYSANCESTOR;
      *pdwAttributes &= attributes;
    }
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE EnumObjects(HWND, SHCONTF, IEnumIDList**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE BindToObject(PCUIDLIST_RELATIVE, IBindCtx*, REFIID, void**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE BindToStorage(PCUIDLIST_RELATIVE, IBindCtx*, REFIID, void**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CompareIDs(LPARAM, PCUIDLIST_RELATIVE, PCUIDLIST_RELATIVE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateViewObject(HWND, REFIID, void**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetAttributesOf(UINT, PCUITEMID_CHILD_ARRAY, SFGAOF*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetUIObjectOf(HWND, UINT, PCUITEMID_CHILD_ARRAY, REFIID, UINT*, void**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetDisplayNameOf(PCUITEMID_CHILD, SHGDNF, struct _STRRET*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetNameOf(HWND, PCUITEMID_CHILD, LPCWSTR, SHGDNF, PITEMID_CHILD*) override {
    return E_NOTIMPL;
  }

 private:
  std::atomic<ULONG> references_{1};
};

}  // namespace

WINLAYER_API HRESULT WINAPI SHGetMalloc(LPMALLOC* ppMalloc) {
  if (ppMalloc == nullptr) return E_INVALIDARG;
  *ppMalloc = &winlayer::TaskAllocator();
  return S_OK;
}

WINLAYER_API HRESULT WINAPI SHGetDesktopFolder(IShellFolder** ppshf) {
  if (ppshf == nullptr) return E_INVALIDARG;
  *ppshf = new (std::nothrow) DesktopFolder;
  return *ppshf != nullptr ? S_OK : E_OUTOFMEMORY;
}

WINLAYER_API HRESULT WINAPI SHGetSpecialFolderLocation(HWND, int csidl, PIDLIST_ABSOLUTE* ppidl) {
  if (ppidl == nullptr) return E_INVALIDARG;
  *ppidl = nullptr;
  const std::string path = SpecialFolderPath(csidl & ~CSIDL_FLAG_MASK);
  if (path.empty()) return E_INVALIDARG;
  if (!IsFolder(path)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  *ppidl = winlayer::NewPathItemList(path);
  return *ppidl != nullptr ? S_OK : E_OUTOFMEMORY;
}

WINLAYER_API BOOL WINAPI SHGetPathFromIDListA(PCIDLIST_ABSOLUTE pidl, LPSTR pszPath) {
  if (pszPath == nullptr) return FALSE;
  pszPath[0] = '\0';
  std::string path;
  if (!winlayer::PathOfItemList(pidl, path)) return FALSE;
  std::memcpy(pszPath, path.c_str(), path.size() + 1);  // a path record holds less than MAX_PATH
  return TRUE;
}
