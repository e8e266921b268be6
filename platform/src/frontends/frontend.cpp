// The choice of front end. WINLAYER_UI names one; without it the script runs when there is a
// script, else the window when there is a display, else the terminal when standard input and
// output are terminals. A window that cannot open gives way to the terminal. With neither, nobody
// can be asked, and a program must not decide for the person: its dialogs and message boxes fail
// as on a machine without an interactive desktop, so that it ends with its own could-not-run
// status, and standard error says why and how to run it unattended. The window front end is a
// library of its own, loaded only here, so that a machine without X11 or FLTK runs the others.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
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

bool OnTerminal() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

// Stands in when nobody can be asked: it shows nothing, and no input will ever come.
class NoFrontEnd final : public FrontEnd {
 public:
  explicit NoFrontEnd(std::string reason) : reason_(std::move(reason)) {}

  void DialogShown(Window*) override {}
  bool NextInput(Window*) override { return false; }
  void DialogEnded(Window*) override {}
  int MessageBox(Window*, const std::string&, const std::string&, UINT) override { return 0; }
  void TextChanged(Window*) override {}
  UINT TrackMenu(Window*, const std::vector<MenuItem>&, POINT) override { return 0; }
  bool BrowseForFolder(Window*, const std::string&, std::string&) override { return false; }
  void WaitCursor(bool) override {}

  // One line, however many dialogs and boxes the program tries.
  void Explain() {
    std::call_once(explained_, [this] {
      std::fprintf(stderr,
                   "winlayer: nothing can be shown: %s; WINLAYER_UI=script runs the program unattended, accepting "
                   "what it proposes\n",
                   reason_.c_str());
    });
  }

 private:
  std::string reason_;
  std::once_flag explained_;
};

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
  if (wanted == "script") return MakeScriptFrontEnd();
  if (wanted == "terminal") return MakeTerminalFrontEnd();
  std::string noWindow = "no display (DISPLAY is not set)";
  if (wanted == "window") {
    std::string error;
    if (FrontEnd* window = LoadWindowFrontEnd(error)) return window;
    noWindow = "no window (" + error + ")";
    if (OnTerminal()) std::fprintf(stderr, "winlayer: %s; using the terminal front end\n", noWindow.c_str());
  } else if (!wanted.empty()) {
    noWindow = "WINLAYER_UI=" + wanted + " names no front end (window, terminal or script)";
  }
  if (OnTerminal()) return MakeTerminalFrontEnd();
  return new NoFrontEnd(noWindow + " and no terminal (standard input or output is not one)");
}

}  // namespace

FrontEnd& CurrentFrontEnd() {
  static std::unique_ptr<FrontEnd> frontEnd(ChosenFrontEnd());
  return *frontEnd;
}

bool NobodyToAsk() {
  auto* nobody = dynamic_cast<NoFrontEnd*>(&CurrentFrontEnd());
  if (nobody != nullptr) nobody->Explain();
  return nobody != nullptr;
}

}  // namespace winlayer
