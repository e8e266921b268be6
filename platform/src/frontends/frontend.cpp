// The choice of front end: WINLAYER_UI, else the terminal when standard input and output are
// terminals and the script otherwise.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "shell/folder_browser.h"
#include "user/ui.h"

namespace winlayer {

namespace {

// The shell's folder browser shows through the front end.
BOOL BrowseThroughFrontEnd(HWND owner, LPCSTR, LPCSTR initialPath, LPSTR chosenPath) {
  std::string picked;
  chosenPath[0] = '\0';
  if (!CurrentFrontEnd().BrowseForFolder(FindWindowRecord(owner), initialPath, picked) || picked.size() >= MAX_PATH) {
    return FALSE;
  }
  std::memcpy(chosenPath, picked.c_str(), picked.size() + 1);
  return TRUE;
}

FrontEnd* ChosenFrontEnd() {
  const char* choice = std::getenv("WINLAYER_UI");
  bool terminal = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
  if (choice != nullptr && std::strcmp(choice, "script") == 0) terminal = false;
  if (choice != nullptr && std::strcmp(choice, "terminal") == 0) terminal = true;
  InstallFolderBrowser(BrowseThroughFrontEnd);
  return terminal ? MakeTerminalFrontEnd() : MakeScriptFrontEnd();
}

}  // namespace

FrontEnd& CurrentFrontEnd() {
  static std::unique_ptr<FrontEnd> frontEnd(ChosenFrontEnd());
  return *frontEnd;
}

}  // namespace winlayer
