// The product description appended to the uninstaller, read back from its archive.
#include "uninstall/description.h"

#include <cstring>

#include "engine/extract.h"
#include "product/path_text.h"

namespace {

// The marker that has the engine extract the description into memory.
constexpr char IntoMemory = 1;

// The value of a line that starts with key, cut to the capacity; false for another line.
bool TakeValue(const char* line, size_t length, const char* key, char* field, size_t capacity) {
  const size_t keyLength = std::strlen(key);
  if (length < keyLength || std::strncmp(line, key, keyLength) != 0) return false;
  const size_t valueLength = length - keyLength < capacity - 1 ? length - keyLength : capacity - 1;
  std::memcpy(field, line + keyLength, valueLength);
  field[valueLength] = '\0';
  return true;
}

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

// The names take no more room than the text they come from, with one more terminator.
bool ParseDescription(const char* text, ProductDescription& description) {
  description.fileNames = static_cast<char*>(engine::AllocZeroed(std::strlen(text) + 2));
  if (description.fileNames == nullptr) return false;
  char* nextName = description.fileNames;
  for (const char* line = text; *line != '\0';) {
    const size_t length = std::strcspn(line, "\r\n");
    if (!TakeValue(line, length, ProductIdLine, description.productId, sizeof description.productId) &&
        !TakeValue(line, length, GroupLine, description.group, sizeof description.group) &&
        !TakeValue(line, length, ClassLine, description.windowClass, sizeof description.windowClass)) {
      const size_t keyLength = std::strlen(FileLine);
      if (length > keyLength && std::strncmp(line, FileLine, keyLength) == 0) {
        std::memcpy(nextName, line + keyLength, length - keyLength);
        nextName += length - keyLength + 1;
      }
    }
    line += length;
    line += std::strspn(line, "\r\n");
  }
  return true;
}

void ReleaseDescription(ProductDescription& description) { engine::FreeAndClear(description.fileNames); }
