// Fuzz target: the installer over arbitrary payloads. The description scan fills the dialog from
// the payload's FILE_ID.DIZ, .INF entries and .LNG files (single-byte or UTF-16); the dialog is
// then accepted as proposed, so the installation run writes the chosen entries, the registry
// entries and the shortcuts. The input is a list of entries separated by "\n--8<--\n", each its
// name, a line end and its bytes; they go into an archive of stored entries, which the run takes
// as its setup file. Every run starts on a fresh copy of the same new machine.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/paths.h"
#include "kernel/layer.h"
#include "setup/dialog.h"
#include "setup/setup.h"
#include "tests/fixtures/archive_writer.h"
#include "tests/fixtures/temp_folder.h"
#include "user/ui.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view Separator = "\n--8<--\n";
constexpr int DialogTemplate = 1000;

fs::path folder;   // the temporary folder of this fuzzing process
fs::path machine;  // the prefix every run starts from
fs::path root;     // the prefix of the runs
long runs = 0;

std::vector<fixture::Entry> Entries(std::string_view input) {
  std::vector<fixture::Entry> entries;
  for (;;) {
    const size_t end = input.find(Separator);
    const std::string_view entry = input.substr(0, end);
    const size_t nameEnd = entry.find('\n');
    entries.push_back({std::string(entry.substr(0, nameEnd)),
                       nameEnd == std::string_view::npos ? std::string() : std::string(entry.substr(nameEnd + 1))});
    if (end == std::string_view::npos) return entries;
    input.remove_prefix(end + Separator.size());
  }
}

// The machine as new. The registry files get a time of their own, so that the layer, which
// reads a hive again only when its file changed, never takes one for the last run's.
void FreshMachine() {
  std::error_code ignored;
  fs::remove_all(root, ignored);
  fs::copy(machine, root, fs::copy_options::recursive, ignored);
  const timespec stamp[2] = {{runs, 0}, {runs, 0}};
  utimensat(AT_FDCWD, (root / "system.reg").c_str(), stamp, 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The layer syncs every file it writes.
  static const fixture::TempFolder temporary("payload_fuzz", fixture::MemoryFolder());
  folder = temporary.path();
  machine = folder / "machine";
  root = folder / "root";
  setenv("WINLAYER_ROOT", machine.c_str(), 1);
  winlayer::EnsurePrefix();
  setenv("WINLAYER_ROOT", root.c_str(), 1);
  setenv("WINLAYER_UI", "script", 1);
  unsetenv("WINLAYER_SCRIPT");  // the dialog is accepted as proposed
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const fs::path payload = folder / "payload.rar";
  if (!fixture::WriteFile(payload.string(), fixture::Archive(Entries({reinterpret_cast<const char*>(bytes), size}))))
    return 0;
  ++runs;
  FreshMachine();

  SetupState state{};
  setupState = &state;
  OleInitialize(nullptr);
  InitSetup(nullptr);
  CopyBounded(state.setupPath, payload.c_str(), sizeof state.setupPath);
  winlayer::RestartScript(winlayer::CurrentFrontEnd());
  DialogBoxParamA(nullptr, MAKEINTRESOURCEA(DialogTemplate), nullptr, SetupDialogProc, 0);
  OleUninitialize();
  setupState = nullptr;
  return 0;
}
