// The choice of front end. WINLAYER_UI names one; without it the script runs when there is a
// script, else the window when there is a display, else the terminal when standard input and
// output are terminals, else the script. The window front end is a library of its own, loaded
// only here, so that a machine without X11 or FLTK still runs the other two.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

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

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

// The window front end from libwinlayer_window.so in the layer's own folder; null with the
// reason when it cannot be loaded or finds no display.
FrontEnd* LoadWindowFrontEnd(std::string& error) {
  Dl_info self{};
  if (dladdr(reinterpret_cast<void*>(&LoadWindowFrontEnd), &self) == 0 || self.dli_fname == nullptr) {
    error = "the layer's library cannot be located";
    return nullptr;
  }
  std::string path = self.dli_fname;
  path = path.substr(0, path.rfind('/') + 1) + "libwinlayer_window.so";
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* reason = dlerror();
    error = reason != nullptr ? reason : path + " cannot be loaded";
    return nullptr;
  }
  auto factory = reinterpret_cast<WindowFrontEndFactory>(dlsym(library, kWindowFrontEndFactory));
  if (factory == nullptr) {
    error = path + " has no " + kWindowFrontEndFactory;
    return nullptr;
  }
  return factory(error);  // the library stays loaded for the rest of the process
}

FrontEnd* ChosenFrontEnd() {
  InstallFolderBrowser(BrowseThroughFrontEnd);
  const char* choice = std::getenv("WINLAYER_UI");
  std::string wanted = choice != nullptr ? choice : "";
  if (wanted.empty()) {
    if (Set("WINLAYER_SCRIPT"))
      wanted = "script";
    else if (Set("DISPLAY"))
      wanted = "window";
  }
  if (wanted == "window") {
    std::string error;
    if (FrontEnd* window = LoadWindowFrontEnd(error)) return window;
    // Without a window the person still gets the dialog, in the terminal or unattended.
    std::fprintf(stderr, "winlayer: no window front end (%s); using the %s front end\n", error.c_str(),
                 isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) ? "terminal" : "script");
    wanted.clear();
  }
  if (wanted == "script") return MakeScriptFrontEnd();
  if (wanted == "terminal") return MakeTerminalFrontEnd();
  return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) ? MakeTerminalFrontEnd() : MakeScriptFrontEnd();
}

}  // namespace

FrontEnd& CurrentFrontEnd() {
  static std::unique_ptr<FrontEnd> frontEnd(ChosenFrontEnd());
  return *frontEnd;
}

}  // namespace winlayer
