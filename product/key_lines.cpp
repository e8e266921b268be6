// "KEY=VALUE" lines, read into fixed fields and a block of names.
#include "product/key_lines.h"

#include <cstring>

namespace {

// The value of a line that starts with the field's key, cut to its capacity; false for another line.
bool TakeValue(const char* line, size_t length, const KeyField& field) {
  const size_t keyLength = std::strlen(field.key);
  if (length < keyLength || std::strncmp(line, field.key, keyLength) != 0) return false;
  const size_t valueLength = length - keyLength < field.capacity - 1 ? length - keyLength : field.capacity - 1;
  std::memcpy(field.value, line + keyLength, valueLength);
  field.value[valueLength] = '\0';
  return true;
}

bool TakeAnyValue(const char* line, size_t length, const KeyField* fields, size_t fieldCount) {
  for (size_t i = 0; i < fieldCount; ++i)
    if (TakeValue(line, length, fields[i])) return true;
  return false;
}

}  // namespace

void ReadKeyLines(const char* text, const KeyField* fields, size_t fieldCount, char* names) {
  char* nextName = names;
  const size_t fileKeyLength = std::strlen(FileLine);
  for (const char* line = text; *line != '\0';) {
    const size_t length = std::strcspn(line, "\r\n");
    if (!TakeAnyValue(line, length, fields, fieldCount) && length > fileKeyLength &&
        std::strncmp(line, FileLine, fileKeyLength) == 0) {
      std::memcpy(nextName, line + fileKeyLength, length - fileKeyLength);
      nextName[length - fileKeyLength] = '\0';
      nextName += length - fileKeyLength + 1;
    }
    line += length;
    line += std::strspn(line, "\r\n");
  }
  *nextName = '\0';
}
