// How a payload describes its product, and which of its entries an installation puts into the
// destination.
#include "setup/payload_rules.h"

#include <cstring>

#include "setup/path_text.h"

namespace {

constexpr char DescriptionName[] = "FILE_ID.DIZ";
constexpr char VersionSeparator[] = " Version ";
constexpr size_t LineCapacity = 260;
// Shorter names are skipped by the scan, and are never taken for .INF entries.
constexpr size_t ShortestDescribingName = 5;

// Only the key's first occurrence counts, wherever it stands; without "=" right behind it the
// key is absent.
void ReadInfValue(const char* text, const char* key, char* field, size_t capacity) {
  const char* found = std::strstr(text, key);
  if (found == nullptr) return;
  const char* value = found + std::strlen(key);
  if (*value != '=') return;
  CopyBounded(field, value + 1, capacity);
  // The value is bounded by capacity before the line-end cuts, so "ID=ABCDE\r\n" gives "ABC" in a
  // field of 4.
  field[std::strcspn(field, "\r")] = '\0';
  field[std::strcspn(field, "\n")] = '\0';
}

}  // namespace

bool IsEditionFolder(const char* folder) {
  for (const char* entry : EditionEntries) {
    char tag[8];
    CopyBounded(tag, entry, sizeof tag);
    // The tag buffer holds at most seven characters, and the cut at "/" turns "9x/Classic-Edition
    // (Windows 9x/ME)" into "9x".
    tag[std::strcspn(tag, "/")] = '\0';
    if (EqualNoCase(folder, tag)) return true;
  }
  return false;
}

DescribingEntry DescribingEntryOf(const char* entryName) {
  // The length test comes first, so a bare ".INF" or ".LNG" (four characters) is None.
  if (std::strlen(entryName) < ShortestDescribingName) return DescribingEntry::None;
  // The whole entry name is compared, so only a root entry matches and "xp/FILE_ID.DIZ" does not.
  if (EqualNoCase(entryName, DescriptionName)) return DescribingEntry::Description;
  if (EndsWithNoCase(entryName, ".INF")) return DescribingEntry::InstallKeys;
  if (EndsWithNoCase(entryName, ".LNG")) return DescribingEntry::Language;
  return DescribingEntry::None;
}

void ParseProductLine(const char* text, char (&productName)[ProductNameCapacity], char (&version)[VersionCapacity]) {
  char line[LineCapacity];
  CopyBounded(line, text, sizeof line);
  productName[0] = '\0';
  version[0] = '\0';
  // For "Foo Version 2.1 (beta)", end stops at "("; the space before it is dropped, and the split
  // gives name "Foo" and version "2.1".
  const size_t end = std::strcspn(line, "\n\r([");
  if (end == 0) return;
  // One space before the line's end belongs to no name.
  line[line[end - 1] == ' ' ? end - 1 : end] = '\0';
  if (char* separator = std::strstr(line, VersionSeparator)) {
    *separator = '\0';
    CopyBounded(version, separator + std::strlen(VersionSeparator), sizeof version);
  }
  CopyBounded(productName, line, sizeof productName);
}

void ParseInstallKeys(const char* text, char (&productId)[4], char (&group)[32], char (&windowClass)[32]) {
  ReadInfValue(text, "ID", productId, sizeof productId);
  ReadInfValue(text, "Group", group, sizeof group);
  ReadInfValue(text, "Class", windowClass, sizeof windowClass);
}

void TakeProductNameAsGroup(const char* productName, char (&group)[32]) {
  if (group[0] == '\0') CopyBounded(group, productName, sizeof group);
}

void TakeGroupAsClass(const char (&group)[32], char (&windowClass)[32]) {
  if (windowClass[0] == '\0') CopyBounded(windowClass, group, sizeof windowClass);
}

const char* InstalledFileNameOf(const char* entryName) {
  // A root entry has offset 0, so fileName equals entryName and the folder check is skipped.
  const char* fileName = entryName + FileNameOffset(entryName);
  if (fileName != entryName) {
    char folder[LineCapacity];
    CopyBounded(folder, entryName, sizeof folder);
    // Only the text before the last separator is kept, so "xp/a.exe" leaves "xp" while
    // "xp/sub/a.exe" leaves "xp/sub", which matches no tag and yields nullptr.
    CutToParent(folder);
    if (!IsEditionFolder(folder)) return nullptr;
  }
  return IsInstalledFileName(fileName) ? fileName : nullptr;
}

bool IsInstalledFileName(const char* fileName) {
  // The length guard keeps a four-character ".INF" installable, matching DescribingEntryOf, which
  // never reads such a name as install keys.
  return IsPlainName(fileName) && !(std::strlen(fileName) >= ShortestDescribingName && EndsWithNoCase(fileName, ".INF"));
}
