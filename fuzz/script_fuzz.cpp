// Fuzz target: the script front end's action lines over arbitrary text, applied to the small
// dialog program of the layer's front-end tests (its WinMain), run afresh for every input.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/fixtures/temp_folder.h"
#include "user/ui.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);

namespace {

std::string folder;  // the temporary folder of this fuzzing process

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The layer syncs every file it writes.
  static const fixture::TempFolder temporary("script_fuzz", fixture::MemoryFolder());
  folder = temporary.path().string();
  setenv("WINLAYER_ROOT", (folder + "/root").c_str(), 1);
  setenv("WINLAYER_UI", "script", 1);
  setenv("WINLAYER_SCRIPT", (folder + "/actions.txt").c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FILE* file = std::fopen((folder + "/actions.txt").c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(bytes, 1, size, file);
  std::fclose(file);
  winlayer::RestartScript(winlayer::CurrentFrontEnd());
  WinMain(nullptr, nullptr, nullptr, 0);
  return 0;
}
