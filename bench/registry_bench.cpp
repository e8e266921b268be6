// The registry on large hives: the first call after the hive's file changed reads the whole
// file, as every start of the installer does, and then every key is found by its path. Both
// should take time in proportion to the number of keys: compare the 20,000 and 40,000 lines.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "temp_folder.h"

namespace {

// A prefix with a user.reg of about this many keys: products in groups of 100 under their
// vendors, each with two values.
class LargeHive {
 public:
  explicit LargeHive(int keys) {
    root_ = folder_.path();
    setenv("WINLAYER_ROOT", root_.c_str(), 1);
    text_ = "REGEDIT4\n\n";
    for (int i = 0; i < keys; ++i) {
      text_ += "[HKEY_CURRENT_USER\\Software\\Vendor" + std::to_string(i / 100) + "\\" + KeyName(i) + "]\n";
      text_ += "\"Path\"=\"C:\\\\Program Files\\\\Product " + std::to_string(i) + "\"\n\"Count\"=dword:0000002a\n\n";
    }
    Rewrite();
  }

  static std::string KeyName(int i) { return "Product" + std::to_string(i); }
  static std::string KeyPath(int i) { return "Software\\Vendor" + std::to_string(i / 100) + "\\" + KeyName(i); }

  // The file written anew, as another process writes it: the layer reads it again.
  void Rewrite() const {
    const std::string path = root_ + "/user.reg";
    std::ofstream(path + ".new", std::ios::binary) << text_;
    std::rename((path + ".new").c_str(), path.c_str());
  }

 private:
  fixture::TempFolder folder_{"registry-bench"};
  std::string root_;
  std::string text_;
};

bool Open(const std::string& path) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  char data[MAX_PATH];
  DWORD size = sizeof data;
  const bool found =
      RegQueryValueExA(key, "Path", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size) == ERROR_SUCCESS;
  RegCloseKey(key);
  return found;
}

void ReadChangedHive(benchmark::State& state) {
  const int keys = int(state.range(0));
  LargeHive hive(keys);
  for (auto _ : state) {
    state.PauseTiming();
    hive.Rewrite();
    state.ResumeTiming();
    if (!Open(LargeHive::KeyPath(keys - 1))) state.SkipWithError("the last key is missing");
  }
  state.counters["keys"] = keys;
}
BENCHMARK(ReadChangedHive)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

void OpenEveryKey(benchmark::State& state) {
  const int keys = int(state.range(0));
  LargeHive hive(keys);
  Open(LargeHive::KeyPath(0));  // read once; the file stays as it is
  for (auto _ : state) {
    for (int i = 0; i < keys; ++i)
      if (!Open(LargeHive::KeyPath(i))) state.SkipWithError("a key is missing");
  }
  state.counters["keys"] = keys;
}
BENCHMARK(OpenEveryKey)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
