// The conventions by which the installer reads a product's payload.
#include "product/product.h"

#include <cstring>

namespace {

constexpr char VersionSeparator[] = " Version ";
constexpr char LanguageKey[] = "Language";

// Replaces destination with the first length characters of source, as far as they fit.
void CopyPrefix(char* destination, size_t capacity, const char* source, size_t length) {
  // Capacity 0 writes nothing, not even the NUL.
  if (capacity == 0) return;
  if (length > capacity - 1) length = capacity - 1;
  std::memcpy(destination, source, length);
  destination[length] = '\0';
}

size_t FileNameStart(const char* path) {
  size_t start = 0;
  for (size_t i = 0; path[i] != '\0'; ++i)
    if (IsSeparator(path[i])) start = i + 1;
  return start;
}

}  // namespace

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool EqualNoCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b)
    if (AsciiUpper(*a) != AsciiUpper(*b)) return false;
  // Equal only when both strings end together, so a prefix never matches.
  return *a == *b;
}

bool EndsWithNoCase(const char* text, const char* ending) {
  const size_t length = std::strlen(text), endingLength = std::strlen(ending);
  return length >= endingLength && EqualNoCase(text + length - endingLength, ending);
}

DescribingEntry DescribingEntryOf(const char* name) {
  // Four characters or fewer cannot hold a stem and a four-character ending, so a bare ".INF"
  // describes nothing.
  if (std::strlen(name) <= 4) return DescribingEntry::None;
  if (EqualNoCase(name, DescriptionName)) return DescribingEntry::Description;
  if (EndsWithNoCase(name, ".INF")) return DescribingEntry::InstallKeys;
  if (EndsWithNoCase(name, ".LNG")) return DescribingEntry::Language;
  return DescribingEntry::None;
}

void ReadDescriptionLine(const char* text, char* productName, size_t nameCapacity, char* version,
                         size_t versionCapacity) {
  char line[HeaderCapacity];
  CopyPrefix(line, sizeof line, text, std::strlen(text));
  CopyPrefix(productName, nameCapacity, "", 0);
  CopyPrefix(version, versionCapacity, "", 0);
  const size_t end = std::strcspn(line, "\n\r([");
  if (end == 0) return;
  // One space before the line's end belongs to no name.
  line[line[end - 1] == ' ' ? end - 1 : end] = '\0';
  if (char* separator = std::strstr(line, VersionSeparator)) {
    *separator = '\0';
    const char* versionText = separator + std::strlen(VersionSeparator);
    CopyPrefix(version, versionCapacity, versionText, std::strlen(versionText));
  }
  CopyPrefix(productName, nameCapacity, line, std::strlen(line));
}

const char* FindInfValue(const char* text, const char* key, size_t& length) {
  // Only the first occurrence of key anywhere in the text counts: when it is not followed by "=",
  // nullptr comes back and length stays as the caller set it.
  const char* found = std::strstr(text, key);
  if (found == nullptr) return nullptr;
  const char* value = found + std::strlen(key);
  if (*value != '=') return nullptr;
  ++value;
  length = std::strcspn(value, "\r\n");
  return value;
}

bool ReadInfValue(const char* text, const char* key, char* field, size_t capacity) {
  size_t length = 0;
  const char* value = FindInfValue(text, key, length);
  if (value == nullptr) return false;
  CopyPrefix(field, capacity, value, length);
  return true;
}

// The file name is cut to capacity - 1 before LanguageSuffixLength characters come off its end; a
// name no longer than the suffix stays whole.
void BaseNameOfLanguageFile(const char* name, char* baseName, size_t capacity) {
  const char* fileName = name + FileNameStart(name);
  size_t length = std::strlen(fileName);
  if (length > capacity - 1) length = capacity - 1;
  if (length > LanguageSuffixLength) length -= LanguageSuffixLength;
  CopyPrefix(baseName, capacity, fileName, length);
}

// For GAME_EN.LNG, length 11, positions 5 and 6 give E and N; a file name under six characters
// gives false and leaves code untouched.
bool LanguageFileCode(const char* name, LanguageCode& code) {
  const char* fileName = name + FileNameStart(name);
  const size_t length = std::strlen(fileName);
  if (length < 6) return false;
  code = MakeLanguageCode(AsciiUpper(fileName[length - 6]), AsciiUpper(fileName[length - 5]));
  return true;
}

void ReadLanguageName(const char* header, char* displayName, size_t capacity) {
  CopyPrefix(displayName, capacity, "", 0);
  // A header not opening with "[" names no language; for [Strings], a line break and
  // Language=Deutsch the name is Deutsch.
  if (header[0] != '[') return;
  const char* key = std::strstr(header, LanguageKey);
  if (key == nullptr) return;
  // The name starts behind the word and the one character after it, normally "=".
  const char* name = key + std::strlen(LanguageKey);
  if (*name != '\0') ++name;
  CopyPrefix(displayName, capacity, name, std::strcspn(name, "(=\r\n"));
}

// With tag PRO, PRO\GAME.EXE gives GAME.EXE, while PRO\SUB\X, whose folder is longer than the tag,
// gives nullptr; a name without a separator passes whole.
const char* EditionPart(const char* name, const char* editionTag) {
  const size_t fileName = FileNameStart(name);
  if (fileName == 0) return name;
  // The folder is the name up to its last separator; only the edition's own folder passes.
  const size_t folderLength = fileName - 1;
  if (std::strlen(editionTag) != folderLength) return nullptr;
  for (size_t i = 0; i < folderLength; ++i)
    if (AsciiUpper(name[i]) != AsciiUpper(editionTag[i])) return nullptr;
  return name + fileName;
}

// Example: GAME_EN.LNG with base GAME packs EN low byte first, E | N << 8; zero when no "_" stands
// at the base's length or the code before the first "." has five characters or more.
uint32_t LanguageCodeOfName(const char* name, const char* baseName) {
  const size_t base = std::strlen(baseName);
  if (std::strlen(name) <= base || name[base] != '_') return 0;
  const char* code = name + base + 1;
  const size_t length = std::strcspn(code, ".");
  if (length >= 5) return 0;
  uint32_t packed = 0;
  for (size_t i = 0; i < length; ++i) packed |= uint32_t(uint8_t(AsciiUpper(code[i]))) << (8 * i);
  return packed;
}

Document DocumentOf(const char* fileName) {
  // The search starts at 1, so the first of DocumentNames never matches.
  for (size_t i = 1; i < sizeof DocumentNames / sizeof DocumentNames[0]; ++i)
    if (EqualNoCase(fileName, DocumentNames[i])) return Document(i);
  return Document::None;
}

bool NeverInstalled(const char* fileName) {
  return (std::strlen(fileName) > 4 && EndsWithNoCase(fileName, ".INF")) ||
         EqualNoCase(fileName, InstallationRecordName);
}

const char* InstalledFileNameOf(const char* entryName) {
  const char* fileName = nullptr;
  // Each tag is its entry's text before the first "/"; the first tag that accepts the entry's
  // folder wins, and the name left must be plain and installable.
  for (const char* entry : EditionEntries) {
    char tag[MaxEditionTagLength + 1];
    CopyPrefix(tag, sizeof tag, entry, std::strcspn(entry, "/"));
    if ((fileName = EditionPart(entryName, tag)) != nullptr) break;
  }
  return fileName != nullptr && IsPlainName(fileName) && !NeverInstalled(fileName) ? fileName : nullptr;
}

bool TakesMainProgram(const char* fileName, bool chosenAlready) {
  if (std::strlen(fileName) <= 4 || !EndsWithNoCase(fileName, ".EXE")) return false;
  // A name starting with a lowercase ASCII letter is taken only while none is chosen: with one
  // chosen, setup.exe gives false and GAME.EXE true.
  const bool lowerCase = fileName[0] >= 'a' && fileName[0] <= 'z';
  return !lowerCase || !chosenAlready;
}

// Control bytes and the nine characters Windows forbids in names.
bool IsForbiddenInName(char c) { return uint8_t(c) < 0x20 || std::strchr("\\/:*?\"<>|", c) != nullptr; }

NameFault PlainNameFault(const char* name) {
  static const char* const reservedDevices[] = {"CON", "PRN", "AUX", "NUL"};
  // Faults are checked in this order, devices last.
  if (name == nullptr || name[0] == '\0') return NameFault::Empty;
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return NameFault::DotName;
  for (const char* c = name; *c != '\0'; ++c)
    if (IsForbiddenInName(*c)) return NameFault::ForbiddenCharacter;
  const char last = name[std::strlen(name) - 1];
  if (last == '.') return NameFault::TrailingDot;
  if (last == ' ') return NameFault::TrailingSpace;

  // A device name stays reserved with any extension behind it.
  char stem[8] = "";
  // The stem is the name up to its first ".", uppercased, at most seven characters; a longer one
  // is no device. Example: con.txt and COM1.log are device names, COM0 and CONSOLES are not.
  size_t stemLength = 0;
  while (name[stemLength] != '\0' && name[stemLength] != '.' && stemLength < sizeof stem - 1) {
    stem[stemLength] = AsciiUpper(name[stemLength]);
    ++stemLength;
  }
  stem[stemLength] = '\0';
  if (name[stemLength] != '\0' && name[stemLength] != '.') return NameFault::None;  // a longer stem
  for (const char* device : reservedDevices)
    if (std::strcmp(stem, device) == 0) return NameFault::DeviceName;
  if (stemLength == 4 && (std::strncmp(stem, "COM", 3) == 0 || std::strncmp(stem, "LPT", 3) == 0) && stem[3] >= '1' &&
      stem[3] <= '9')
    return NameFault::DeviceName;
  return NameFault::None;
}

bool IsPlainName(const char* name) { return PlainNameFault(name) == NameFault::None; }
