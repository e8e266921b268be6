// The product description appended to the uninstaller, read back from its archive.
#include "uninstall/description.h"

#include <cstring>

#include "engine/extract.h"
#include "product/path_text.h"

namespace {

// The marker that has the engine extract the description into memory.
constexpr char IntoMemory = 1;

}  // namespace

int ReadDescriptionEntry(char* name, const uint8_t* data, uint32_t, void* userParam) {
  ProductDescription& description = *static_cast<ProductDescription*>(userParam);
  if (data == nullptr) {
    name[0] = !description.found && EqualNoCase(name, DescriptionEntryName) ? IntoMemory : '\0';
    return 0;
  }
  // Without memory for the names the walk ends, and the description stays unread.
  if (!ParseDescription(reinterpret_cast<const char*>(data), description)) return 1;
  description.found = true;
  return 0;
}

bool ParseDescription(const char* text, ProductDescription& description) {
  description.fileNames = static_cast<char*>(engine::AllocZeroed(NamesCapacity(std::strlen(text))));
  if (description.fileNames == nullptr) return false;
  ReadUninstallDescription(text, description, description.fileNames);
  return true;
}

void ReleaseDescription(ProductDescription& description) { engine::FreeAndClear(description.fileNames); }
