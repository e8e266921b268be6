// Fuzz target: the registry's REGEDIT4 reader over arbitrary text. Whatever it reads, the text
// written for it must read back to the same keys and values, so that no write of the layer
// loses or changes what a hive held, nor leaves a file that no longer reads.
#include <cstdint>
#include <cstdlib>

#include "registry/hive_text.h"

namespace {

using namespace winlayer;

constexpr char Root[] = "HKEY_CURRENT_USER";

bool SameContents(const HiveContents& a, const HiveContents& b) {
  if (a.keys.size() != b.keys.size()) return false;
  for (size_t k = 0; k < a.keys.size(); ++k) {
    const HiveKey& x = a.keys[k];
    const HiveKey& y = b.keys[k];
    if (x.path != y.path || x.values.size() != y.values.size()) return false;
    for (size_t v = 0; v < x.values.size(); ++v) {
      const HiveValue& p = x.values[v];
      const HiveValue& q = y.values[v];
      if (p.name != q.name || p.type != q.type || p.data != q.data) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  HiveContents read;
  if (!ParseHive(std::string_view(reinterpret_cast<const char*>(bytes), size), Root, read)) return 0;
  const std::string written = FormattedHive(read, Root);
  HiveContents again;
  if (!ParseHive(written, Root, again) || !SameContents(read, again)) std::abort();
  return 0;
}
