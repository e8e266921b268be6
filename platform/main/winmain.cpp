// The process entry of a Windows GUI program built on the layer: the program's WinMain gets
// the instance handle of its main module, an empty command line and the normal show state.
#include "windows.h"

namespace {
// The image base at which Windows loads a 32-bit executable; it is the main module's handle.
HINSTANCE const kMainModule = reinterpret_cast<HINSTANCE>(0x400000);
char emptyCommandLine[] = "";
}  // namespace

int main() { return WinMain(kMainModule, nullptr, emptyCommandLine, SW_SHOWNORMAL); }
