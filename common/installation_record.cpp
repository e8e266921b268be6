// The installation record in the product's folder, read and written through the layer.
#include "common/installation_record.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "common/paths.h"
#include "engine/extract.h"
#include "product/path_text.h"

namespace {

constexpr size_t FirstListCapacity = 4096;

// Names order as Windows compares them, without regard to the case of ASCII letters.
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
bool NameBefore(const char* a, const char* b) {
  for (; *a != '\0' && AsciiUpper(*a) == AsciiUpper(*b); ++a, ++b) {
  }
  return uint8_t(AsciiUpper(*a)) < uint8_t(AsciiUpper(*b));
}

size_t CountNames(const NameList& list) {
  size_t count = 0;
  for (const char* name = FirstName(list); name[0] != '\0'; name = NextName(name)) ++count;
  return count;
}

// The list's names in order, each once, at the start of names; their number.
size_t SortedDistinct(const NameList& list, const char** names) {
  size_t count = 0;
  for (const char* name = FirstName(list); name[0] != '\0'; name = NextName(name)) names[count++] = name;
  std::sort(names, names + count, NameBefore);
  return size_t(std::unique(names, names + count, [](const char* a, const char* b) { return EqualNoCase(a, b); }) -
                names);
}

// An earlier name is kept while its file is still in the folder: one that is gone needs no removal.
bool StillInFolder(const char* folder, const char* name) {
  if (!IsPlainName(name)) return false;
  char path[MAX_PATH];
  CopyBounded(path, folder, sizeof path);
  return JoinPath(path, name, sizeof path) == kAppendComplete && !PathMissing(path);
}

// The record's text into file: the installed names, then the earlier ones that are still there
// and not installed now, as long as they fit.
bool WriteRecordText(std::FILE* file, const char* folder, const char* group, const char** installed,
                     size_t installedCount, const char** earlier, size_t earlierCount) {
  bool written = std::fprintf(file, "%s%s\r\n%s%s\r\n", GroupLine, group, FolderLine, folder) > 0;
  for (size_t i = 0; i < installedCount && written; ++i)
    written = std::fprintf(file, "%s%s\r\n", FileLine, installed[i]) > 0;
  size_t earlierBytes = 0;
  for (size_t i = 0; i < earlierCount && written; ++i) {
    const char* name = earlier[i];
    if (std::binary_search(installed, installed + installedCount, name, NameBefore) || !StillInFolder(folder, name))
      continue;
    earlierBytes += std::strlen(FileLine) + std::strlen(name) + 2;
    if (earlierBytes > EarlierNamesCapacity) break;
    written = std::fprintf(file, "%s%s\r\n", FileLine, name) > 0;
  }
  return written;
}

// The whole file, zero-terminated, from AllocZeroed; null when it cannot be read or is too large.
char* ReadRecordFile(const char* path) {
  std::FILE* file = _fsopen(path, "rb", _SH_DENYNO);
  if (file == nullptr) return nullptr;
  char* text = nullptr;
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  if (size >= 0 && size_t(size) <= RecordReadCapacity && std::fseek(file, 0, SEEK_SET) == 0) {
    text = static_cast<char*>(engine::AllocZeroed(size_t(size) + 1));
    // A record that changed its size meanwhile is not trusted.
    if (text != nullptr && (std::fread(text, 1, size_t(size) + 1, file) != size_t(size) || std::ferror(file)))
      engine::FreeAndClear(text);
  }
  std::fclose(file);
  return text;
}

}  // namespace

bool InstallationRecordPath(const char* folder, char* path) {
  CopyBounded(path, folder, MAX_PATH);
  return JoinPath(path, InstallationRecordName, MAX_PATH) == kAppendComplete;
}

void AddName(NameList& list, const char* name) {
  const size_t length = std::strlen(name) + 1;
  // One byte beyond the names stays zero: the empty name that ends them.
  if (list.used + length + 1 > list.capacity) {
    size_t capacity = list.capacity != 0 ? list.capacity : FirstListCapacity;
    while (list.used + length + 1 > capacity) capacity *= 2;
    auto* text = static_cast<char*>(engine::AllocZeroed(capacity));
    if (text == nullptr) {
      list.incomplete = true;
      return;
    }
    if (list.text != nullptr) std::memcpy(text, list.text, list.used);
    engine::FreeAndClear(list.text);
    list.text = text;
    list.capacity = capacity;
  }
  std::memcpy(list.text + list.used, name, length);
  list.used += length;
}

void ReleaseNames(NameList& list) {
  engine::FreeAndClear(list.text);
  list = NameList{};
}

const char* FirstName(const NameList& list) { return list.text != nullptr ? list.text : ""; }
const char* NextName(const char* name) { return name + std::strlen(name) + 1; }

bool ReadInstallationRecord(const char* folder, const char* group, NameList& names) {
  char path[MAX_PATH];
  if (!InstallationRecordPath(folder, path)) return false;
  char* text = ReadRecordFile(path);
  if (text == nullptr) return false;
  char recordGroup[32] = "", recordFolder[MAX_PATH] = "";
  const KeyField fields[] = {{GroupLine, recordGroup, sizeof recordGroup},
                             {FolderLine, recordFolder, sizeof recordFolder}};
  char* block = static_cast<char*>(engine::AllocZeroed(NamesCapacity(std::strlen(text))));
  bool taken = false;
  if (block != nullptr) {
    ReadKeyLines(text, fields, std::size(fields), block);
    taken = recordGroup[0] != '\0' && EqualNoCase(recordGroup, group) && recordFolder[0] != '\0' &&
            SameFolder(recordFolder, folder);
  }
  engine::FreeAndClear(text);
  if (taken) {
    for (const char* name = block; name[0] != '\0' && !names.incomplete; name = NextName(name)) AddName(names, name);
    taken = !names.incomplete;
  }
  engine::FreeAndClear(block);
  return taken;
}

DWORD WriteInstallationRecord(const char* folder, const char* group, const NameList& installed, const char* path) {
  if (installed.incomplete) return ERROR_NOT_ENOUGH_MEMORY;
  NameList earlier{};
  ReadInstallationRecord(folder, group, earlier);  // none, or another's: nothing earlier is kept
  const size_t installedTotal = CountNames(installed), earlierTotal = CountNames(earlier);
  auto** names = static_cast<const char**>(engine::AllocZeroed((installedTotal + earlierTotal + 1) * sizeof(char*)));
  DWORD error = ERROR_NOT_ENOUGH_MEMORY;
  if (names != nullptr) {
    const size_t installedCount = SortedDistinct(installed, names);
    const char** earlierNames = names + installedCount;
    const size_t earlierCount = SortedDistinct(earlier, earlierNames);
    errno = 0;
    std::FILE* file = _fsopen(path, "wbx", _SH_DENYWR);
    if (file == nullptr) {
      error = errno == ENOSPC ? DWORD(ERROR_DISK_FULL) : ERROR_CANNOT_MAKE;
    } else {
      bool written = WriteRecordText(file, folder, group, names, installedCount, earlierNames, earlierCount);
      written = std::fclose(file) == 0 && written;
      error = written ? 0 : errno == ENOSPC || errno == EDQUOT ? DWORD(ERROR_DISK_FULL) : ERROR_WRITE_FAULT;
    }
  }
  engine::FreeAndClear(names);
  ReleaseNames(earlier);
  return error;
}
