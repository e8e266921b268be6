// The choice of front end: WINLAYER_UI, else the terminal when standard input and output are
// terminals and the script otherwise.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "ui.h"

namespace winlayer {

FrontEnd& CurrentFrontEnd() {
  static std::unique_ptr<FrontEnd> frontEnd([] {
    const char* choice = std::getenv("WINLAYER_UI");
    bool terminal = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
    if (choice != nullptr && std::strcmp(choice, "script") == 0) terminal = false;
    if (choice != nullptr && std::strcmp(choice, "terminal") == 0) terminal = true;
    return terminal ? MakeTerminalFrontEnd() : MakeScriptFrontEnd();
  }());
  return *frontEnd;
}

}  // namespace winlayer
