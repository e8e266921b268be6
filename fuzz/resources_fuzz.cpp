// Fuzz target: the dialog-resource script parser over arbitrary text. A script it refuses gets
// a message saying why.
#include <cstdint>
#include <cstdlib>

#include "user/ui.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  winlayer::ResourceScript script;
  std::string error;
  if (!winlayer::ParseResourceScript(std::string(reinterpret_cast<const char*>(bytes), size), {}, script, error) &&
      error.empty())
    std::abort();
  return 0;
}
