// What an installation leaves on the machine beside its files, by name.
#include "product/installed_items.h"

#include <cstring>

#include "product/path_text.h"

// JoinPath adds the separator and UninstallProgram behind the copied folder; a folder that already
// fills the buffer makes it report no room, and anything cut gives false.
bool UninstallerPath(const char* folder, char* path, size_t capacity) {
  CopyBounded(path, folder, capacity);
  return JoinPath(path, UninstallProgram, capacity) == kAppendComplete;
}

bool UninstallKeyPath(const char* group, char* keyPath, size_t capacity) {
  CopyBounded(keyPath, UninstallKeyPrefix, capacity);
  return AppendBounded(keyPath, group, capacity) == kAppendComplete;
}

// Only the closing quote's append is checked: a path cut by the middle append leaves the buffer
// full, so that append reports no room.
bool UninstallCommand(const char* path, char* command, size_t capacity) {
  if (std::strchr(path, ' ') == nullptr) {
    CopyBounded(command, path, capacity);
    return std::strlen(path) < capacity;
  }
  CopyBounded(command, "\"", capacity);
  AppendBounded(command, path, capacity);
  return AppendBounded(command, "\"", capacity) == kAppendComplete;
}

bool UninstallCommandNames(const char* command, const char* path) {
  char program[LongPathCapacity];
  CopyBounded(program, command, sizeof program);
  const size_t length = std::strlen(program);
  // A lone quote is too short to count as quoted.
  if (length >= 2 && program[0] == '"' && program[length - 1] == '"') {
    program[length - 1] = '\0';
    return EqualNoCase(program + 1, path);
  }
  return EqualNoCase(program, path);
}
