// Fuzz target: ExtractArchive over arbitrary bytes. Entries go in turn to memory, to a file in a
// temporary folder and nowhere; memory entries are read whole, so the sanitizers see every byte
// handed over. Large entries end the walk, to keep each run short.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/extract.h"
#include "tests/fixtures/temp_folder.h"

namespace {

std::string folder;  // the temporary folder of this fuzzing process

struct Walk {
  uint32_t entries;
  uint32_t checksum;
};

constexpr uint32_t LargestEntry = 4u << 20;

int OnEntry(char* name, const uint8_t* data, uint32_t size, void* userParam) {
  Walk& walk = *static_cast<Walk*>(userParam);
  if (data != nullptr) {
    for (uint32_t i = 0; i <= size; ++i) walk.checksum += data[i];  // the bytes and their zero
    return data[size] == 0 ? 0 : 1;
  }
  if (size > LargestEntry) return 1;
  switch (walk.entries++ % 3) {
    case 0:
      name[0] = 1;
      break;
    case 1:
      std::snprintf(name, 260, "%s/out%u", folder.c_str(), walk.entries % 4);
      break;
    default:
      name[0] = 0;
      break;
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static const fixture::TempFolder temporary("extract_fuzz");
  folder = temporary.path().string();
  setenv("WINLAYER_ROOT", (folder + "/root").c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string archive = folder + "/archive.rar";
  FILE* file = std::fopen(archive.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(bytes, 1, size, file);
  std::fclose(file);
  Walk walk = {};
  ExtractArchive(archive.c_str(), OnEntry, &walk);
  for (int i = 0; i < 4; ++i) {
    const std::string output = folder + "/out" + std::to_string(i);
    std::remove(output.c_str());
  }
  return 0;
}
