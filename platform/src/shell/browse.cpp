// SHBrowseForFolderA: the browser's protocol with its caller; the front end shows it.
#include <atomic>
#include <cstring>
#include <string>

#include "shell/folder_browser.h"
#include "shell/shell.h"

namespace {

BOOL CancelEveryBrowser(HWND, LPCSTR, LPCSTR, LPSTR chosenPath) {
  chosenPath[0] = '\0';
  return FALSE;
}

std::atomic<winlayer::FolderBrowser> installedBrowser{CancelEveryBrowser};

// A browser being shown; its address is the browser window's handle while it is open.
struct OpenBrowser {
  std::string selection;  // canonical Windows path of the initial selection, empty when none
};

// Browsers run modally on their caller's thread, and their callbacks message them from there.
thread_local OpenBrowser* openBrowser = nullptr;

HWND WindowOf(OpenBrowser* browser) { return reinterpret_cast<HWND>(browser); }

std::string FolderName(const std::string& canonicalPath) {
  const size_t slash = canonicalPath.rfind('\\');
  return slash + 1 == canonicalPath.size() ? canonicalPath : canonicalPath.substr(slash + 1);
}

}  // namespace

namespace winlayer {

FolderBrowser InstallFolderBrowser(FolderBrowser browser) {
  return installedBrowser.exchange(browser != nullptr ? browser : CancelEveryBrowser);
}

bool IsFolderBrowserWindow(HWND window) { return openBrowser != nullptr && window == WindowOf(openBrowser); }

LRESULT FolderBrowserMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!IsFolderBrowserWindow(window) || message != BFFM_SETSELECTIONA) return 0;
  std::string path;
  if (wParam != FALSE) {
    const auto* given = reinterpret_cast<LPCSTR>(lParam);
    if (given != nullptr) path = CanonicalWindowsPath(given);
  } else if (PathOfItemList(reinterpret_cast<LPCITEMIDLIST>(lParam), path)) {
    path = CanonicalWindowsPath(path);
  }
  if (path.empty()) return FALSE;
  openBrowser->selection = path;
  return TRUE;
}

}  // namespace winlayer

WINLAYER_API PIDLIST_ABSOLUTE WINAPI SHBrowseForFolderA(LPBROWSEINFOA lpbi) {
  if (lpbi == nullptr) return nullptr;
  OpenBrowser browser;
  OpenBrowser* const outer = openBrowser;
  openBrowser = &browser;
  if (lpbi->lpfn != nullptr) lpbi->lpfn(WindowOf(&browser), BFFM_INITIALIZED, 0, lpbi->lParam);
  char chosen[MAX_PATH] = {};
  const BOOL picked = installedBrowser.load()(lpbi->hwndOwner, lpbi->lpszTitle != nullptr ? lpbi->lpszTitle : "",
                                              browser.selection.c_str(), chosen);
  openBrowser = outer;
  chosen[MAX_PATH - 1] = '\0';

  // Every folder the front end can name is a file-system folder, so BIF_RETURNONLYFSDIRS holds.
  const std::string path = picked ? winlayer::CanonicalWindowsPath(chosen) : "";
  if (path.empty()) return nullptr;
  PIDLIST_ABSOLUTE list = winlayer::NewPathItemList(path);
  if (list == nullptr) return nullptr;
  if (lpbi->pszDisplayName != nullptr) {
    const std::string name = FolderName(path);
    std::memcpy(lpbi->pszDisplayName, name.c_str(), name.size() + 1);  // shorter than the path
  }
  lpbi->iImage = 0;
  return list;
}
