// What a payload says of its product: the fold over its describing entries.
#include "product/description.h"

#include <cstring>

#include "format/codepage.h"
#include "product/path_text.h"

namespace {

constexpr uint8_t Utf16Mark[] = {0xFF, 0xFE};

}  // namespace

void Cp1252FromUnits(const char16_t* units, size_t count, char* text, size_t capacity) {
  if (capacity == 0) return;
  size_t length = 0;
  for (; length < count && length < capacity - 1; ++length) {
    const int byte = format::Cp1252Byte(units[length]);
    text[length] = byte < 0 ? '?' : char(byte);
  }
  text[length] = '\0';
}

void LanguageHeaderText(const uint8_t* data, size_t size, UnitsToText convert, char* text) {
  if (size < sizeof Utf16Mark || std::memcmp(data, Utf16Mark, sizeof Utf16Mark) != 0) {
    CopyBounded(text, reinterpret_cast<const char*>(data), HeaderCapacity);
    return;
  }
  // The units behind the mark, up to the first NUL or the entry's end; a single-byte code page
  // gives one byte per unit, so no more units than the text can hold are read.
  char16_t units[HeaderCapacity];
  const size_t available = (size - sizeof Utf16Mark) / 2;
  size_t count = 0;
  while (count < available && count < HeaderCapacity - 1) {
    const uint8_t* unit = data + sizeof Utf16Mark + 2 * count;
    if (unit[0] == 0 && unit[1] == 0) break;
    units[count++] = char16_t(unit[0] | unit[1] << 8);
  }
  text[0] = '\0';
  if (count > 0) convert(units, count, text, HeaderCapacity);
}

bool AddsLanguage(const LanguageOfFile& language) { return language.name[0] != '\0' && language.coded; }

void FoldDescription(ProductFacts& facts, const char* text) {
  facts.described = true;
  ReadDescriptionLine(text, facts.productName, sizeof facts.productName, facts.version, sizeof facts.version);
  char wholeName[HeaderCapacity], wholeVersion[HeaderCapacity];
  ReadDescriptionLine(text, wholeName, sizeof wholeName, wholeVersion, sizeof wholeVersion);
  facts.descriptionCut = std::strcmp(wholeName, facts.productName) != 0 ||
                         std::strcmp(wholeVersion, facts.version) != 0 || std::strcspn(text, "\r\n") >= HeaderCapacity;
  // The group rule: without a Group= of its own the product's folder and group take its name.
  if (facts.group[0] == '\0') CopyBounded(facts.group, facts.productName, sizeof facts.group);
}

void FoldInstallKeys(ProductFacts& facts, const char* text) {
  char* const fields[InstallKeyCount] = {facts.productId, facts.group, facts.windowClass};
  ++facts.installKeyEntries;
  for (size_t key = 0; key < InstallKeyCount; ++key) {
    size_t length = 0;
    if (FindInfValue(text, InstallKeys[key], length) == nullptr) continue;
    ReadInfValue(text, InstallKeys[key], fields[key], InstallKeyCapacities[key]);
    facts.keyGiven[key] = true;
    facts.keyCut[key] = length >= InstallKeyCapacities[key];
  }
}

void FoldLanguageFileName(ProductFacts& facts, const char* name) {
  if (facts.baseName[0] == '\0') BaseNameOfLanguageFile(name, facts.baseName, sizeof facts.baseName);
}

void ReadLanguageOfFile(const char* name, const uint8_t* data, size_t size, UnitsToText convert,
                        LanguageOfFile& language) {
  language = LanguageOfFile{};
  if (size > LanguageSuffixLength) {
    char header[HeaderCapacity];
    LanguageHeaderText(data, size, convert, header);
    ReadLanguageName(header, language.name, sizeof language.name);
  }
  language.coded = LanguageFileCode(name, language.code);
}

void FoldDescribingEntry(ProductFacts& facts, const char* name, const uint8_t* data, size_t size, UnitsToText convert,
                         LanguageOfFile& language) {
  language = LanguageOfFile{};
  const char* text = reinterpret_cast<const char*>(data);
  switch (DescribingEntryOf(name)) {
    case DescribingEntry::Description:
      FoldDescription(facts, text);
      break;
    case DescribingEntry::InstallKeys:
      FoldInstallKeys(facts, text);
      break;
    case DescribingEntry::Language:
      FoldLanguageFileName(facts, name);
      ReadLanguageOfFile(name, data, size, convert, language);
      break;
    case DescribingEntry::None:
      break;
  }
}

void FinishDescription(ProductFacts& facts) {
  // The class rule: without a class of its own the product is found by its group's name.
  if (facts.windowClass[0] != '\0') return;
  CopyBounded(facts.windowClass, facts.group, sizeof facts.windowClass);
  facts.classFromGroup = true;
}
