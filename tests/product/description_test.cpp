// The description fold: what the describing entries, in archive order, say of the product.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "product/description.h"

namespace {

// The name is the entry's archive path, with backslash or slash separators; the data is its raw
// bytes.
struct Entry {
  const char* name;
  std::string data;
};

// Folds the entries as the engine hands them to memory: each followed by a zero byte.
ProductFacts Fold(const std::vector<Entry>& entries) {
  ProductFacts facts{};
  for (const Entry& entry : entries) {
    // A zero byte is appended after the data but is not counted in the size passed, so a reader
    // that stops at a NUL stays inside the buffer.
    std::vector<uint8_t> data(entry.data.begin(), entry.data.end());
    data.push_back(0);
    // Each entry gets a fresh LanguageOfFile, which is thrown away; only the facts build up across
    // entries.
    LanguageOfFile language;
    FoldDescribingEntry(facts, entry.name, data.data(), entry.data.size(), Cp1252FromUnits, language);
  }
  // FinishDescription fills what the entries left out; in the cases below, a missing group becomes
  // the product name and a missing class becomes the group.
  FinishDescription(facts);
  return facts;
}

TEST(DescriptionFold, EntriesInArchiveOrderGiveTheKeysAndTheFallbacks) {
  const Entry diz{"FILE_ID.DIZ", "Sample Tool Version 2.1 (freeware)\r\n"};
  const struct {
    const char* what;
    std::vector<Entry> entries;
    const char *productId, *group, *windowClass;
    // classFromGroup tells that the window class came from the group; groupGiven tells that a
    // Group= key was read, even an empty one.
    bool classFromGroup, groupGiven;
  } cases[] = {
      {"the .INF before FILE_ID.DIZ: its group stays",
       {{"INSTALL.INF", "ID=SMP\r\nGroup=Tools\r\nClass=Wnd\r\n"}, diz},
       "SMP",
       "Tools",
       "Wnd",
       false,
       true},
      {"the .INF after FILE_ID.DIZ: its group replaces the name",
       {diz, {"INSTALL.INF", "ID=SMP\r\nGroup=Tools\r\n"}},
       "SMP",
       "Tools",
       "Tools",
       true,
       true},
      {"no Group=: the group is the product name, the class the group",
       {{"SETUP.INF", "ID=SMP\r\n"}, diz},
       "SMP",
       "Sample Tool",
       "Sample Tool",
       true,
       false},
      {"an empty Group= after FILE_ID.DIZ leaves no group", {diz, {"SETUP.INF", "Group=\r\n"}}, "", "", "", true, true},
      {"a later .INF replaces only the keys it gives",
       {{"A.INF", "ID=ONE\r\nGroup=First\r\nClass=C1\r\n"}, {"B.INF", "ID=TWO\r\n"}},
       "TWO",
       "First",
       "C1",
       false,
       true},
      {"FILE_ID.DIZ only in the root; .INF anywhere",
       {{"xp\\FILE_ID.DIZ", "Other Version 9\r\n"}, {"9x\\X.INF", "Class=Deep\r\n"}},
       "",
       "",
       "Deep",
       false,
       false},
      {"nothing describes", {{"README.TXT", "Group=Not a key file\r\n"}}, "", "", "", true, false},
  };
  // Example from the second case: FILE_ID.DIZ first names "Sample Tool", then the .INF's
  // Group=Tools replaces that name as the group, and with no Class= key the class becomes "Tools".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ProductFacts facts = Fold(c.entries);
    EXPECT_STREQ(facts.productId, c.productId);
    EXPECT_STREQ(facts.group, c.group);
    EXPECT_STREQ(facts.windowClass, c.windowClass);
    EXPECT_EQ(facts.classFromGroup, c.classFromGroup);
    EXPECT_EQ(facts.keyGiven[GroupKeyIndex], c.groupGiven);
  }
}

TEST(DescriptionFold, WhatIsMissingAndWhatIsCut) {
  const std::string longName(200, 'n');
  const struct {
    const char* what;
    std::vector<Entry> entries;
    bool described, descriptionCut;
    int installKeyEntries;
    // The index order follows the cases: ID, then Group, then Class.
    bool keyGiven[InstallKeyCount], keyCut[InstallKeyCount];
    std::string productName, version, productId, group;
  } cases[] = {
      {"nothing", {}, false, false, 0, {}, {}, "", "", "", ""},
      {"values that fit",
       {{"FILE_ID.DIZ", "Tool Version 1.0\r\n"}, {"I.INF", "ID=ABC\r\nGroup=" + std::string(31, 'g') + "\r\n"}},
       true,
       false,
       1,
       {true, true, false},
       {false, false, false},
       "Tool",
       "1.0",
       "ABC",
       std::string(GroupCapacity - 1, 'g')},
      {"values cut to their fields",
       {{"I.INF", "ID=ABCDEF\r\nGroup=" + std::string(40, 'g') + "\r\nClass=" + std::string(32, 'c')}},
       false,
       false,
       1,
       {true, true, true},
       {true, true, true},
       "",
       "",
       "ABC",
       std::string(GroupCapacity - 1, 'g')},
      {"a later value that fits is not cut",
       {{"A.INF", "ID=ABCDEF\r\n"}, {"B.INF", "ID=XYZ\r\n"}},
       false,
       false,
       2,
       {true, false, false},
       {false, false, false},
       "",
       "",
       "XYZ",
       ""},
      {"a product name longer than its field",
       {{"FILE_ID.DIZ", longName + " Version 2\r\n"}},
       true,
       true,
       0,
       {},
       {},
       std::string(ProductNameCapacity - 1, 'n'),
       "2",
       "",
       std::string(GroupCapacity - 1, 'n')},
      {"a first line longer than the header",
       {{"FILE_ID.DIZ", "Tool Version 1 " + std::string(300, 'x')}},
       true,
       true,
       0,
       {},
       {},
       "Tool",
       "1 " + std::string(VersionCapacity - 3, 'x'),
       "",
       "Tool"},
      {"a first line that names nothing", {{"FILE_ID.DIZ", "(c) nobody\r\n"}}, true, false, 0, {}, {}, "", "", "", ""},
  };
  // Each case folds from empty facts, so no case sees what an earlier one produced.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ProductFacts facts = Fold(c.entries);
    EXPECT_EQ(facts.described, c.described);
    EXPECT_EQ(facts.descriptionCut, c.descriptionCut);
    EXPECT_EQ(facts.installKeyEntries, c.installKeyEntries);
    for (size_t key = 0; key < InstallKeyCount; ++key) {
      EXPECT_EQ(facts.keyGiven[key], c.keyGiven[key]) << InstallKeys[key];
      EXPECT_EQ(facts.keyCut[key], c.keyCut[key]) << InstallKeys[key];
    }
    EXPECT_EQ(facts.productName, c.productName);
    EXPECT_EQ(facts.version, c.version);
    EXPECT_EQ(facts.productId, c.productId);
    EXPECT_EQ(facts.group, c.group);
  }
}

// Builds little-endian UTF-16 bytes: the FF FE byte order mark, then each unit's low byte before
// its high byte, so u"A" becomes FF FE 41 00.
std::string Utf16(const std::u16string& text) {
  std::string out = "\xFF\xFE";
  for (char16_t unit : text) out += std::string{char(unit & 0xFF), char(unit >> 8)};
  return out;
}

TEST(DescriptionFold, LanguageFilesGiveTheirLanguageAndTheFirstOneTheBaseName) {
  const struct {
    const char* what;
    const char* name;
    std::string data;
    const char* language;  // the name the list shows; empty for none
    bool coded;
    const char* code;
  } cases[] = {
      {"single-byte", "ORBA_IT.LNG", "[Text]\r\nLanguage=Italiano\r\n", "Italiano", true, "IT"},
      {"the name ends at \"(\"", "ORBA_IT.LNG", "[Text]\r\nLanguage=Italiano (Italian)\r\n", "Italiano ", true, "IT"},
      {"code page 1252 bytes as they are", "a_fr.lng",
       "[T]\nLanguage=Fran\xE7"
       "ais\n",
       "Fran\xE7"
       "ais",
       true, "FR"},
      {"UTF-16 into code page 1252", "9x\\orba_fr.lng", Utf16(u"[T]\r\nLanguage=Fran\u00E7ais \u20AC"),
       "Fran\xE7"
       "ais \x80",
       true, "FR"},
      {"UTF-16 beyond code page 1252", "X_RU.LNG", Utf16(u"[T]\nLanguage=\u0420\u0443\u0441\n"), "???", true, "RU"},
      {"UTF-16 up to its first NUL", "X_DE.LNG", Utf16(u"[T]\nLanguage=Deutsch") + std::string(2, '\0') + "zz",
       "Deutsch", true, "DE"},
      {"UTF-16 without the odd last byte", "X_NL.LNG", Utf16(u"[T]\nLanguage=Nederlands") + "!", "Nederlands", true,
       "NL"},
      {"no \"[\" line", "X_ES.LNG", "Language=Espa\xF1ol\r\n", "", true, "ES"},
      {"no Language key", "X_ES.LNG", "[Text]\r\nName=Espa\xF1ol\r\n", "", true, "ES"},
      {"seven bytes are no header", "X_PT.LNG", "[T]Lang", "", true, "PT"},
      {"no code in the file name", "X.LNG", "[T]\r\nLanguage=Unknown\r\n", "Unknown", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Like Fold, this appends a zero byte after the data, which the size passed leaves out.
    std::vector<uint8_t> data(c.data.begin(), c.data.end());
    data.push_back(0);
    LanguageOfFile language;
    ProductFacts facts{};
    FoldDescribingEntry(facts, c.name, data.data(), c.data.size(), Cp1252FromUnits, language);
    EXPECT_STREQ(language.name, c.language);
    EXPECT_EQ(language.coded, c.coded);
    if (c.coded) {
      // The expected code is built from the two letters behind the underscore in the file name.
      EXPECT_EQ(language.code, MakeLanguageCode(c.code[0], c.code[1]));
    }
    // A language is added only when the header named one and the file name carries a code.
    EXPECT_EQ(AddsLanguage(language), c.language[0] != '\0' && c.coded);
  }

  // The base name is the first language file's, whatever it says.
  const ProductFacts facts =
      Fold({{"9x\\ORBA_DE.LNG", "no header"}, {"OTHER_IT.LNG", "[T]\nLanguage=Italiano\n"}, {"README.TXT", ""}});
  EXPECT_STREQ(facts.baseName, "ORBA");
}

// The installer converts a UTF-16 header with the system's own call: the fold hands it the units
// behind the mark, no more than the header holds.
TEST(DescriptionFold, AUtf16HeaderGoesToTheCallersConversion) {
  // Static, so the lambda needs no capture to reach it.
  static std::u16string seen;
  const UnitsToText recording = [](const char16_t* units, size_t count, char* text, size_t capacity) {
    seen.assign(units, count);
    Cp1252FromUnits(units, count, text, capacity);
  };
  // 400 x's make the header far longer than HeaderCapacity.
  const std::string data = Utf16(u"[T]\nLanguage=" + std::u16string(400, u'x'));
  char header[HeaderCapacity];
  LanguageHeaderText(reinterpret_cast<const uint8_t*>(data.data()), data.size(), recording, header);
  // The units passed stop at HeaderCapacity - 1, which leaves room for the terminator.
  EXPECT_EQ(seen.size(), HeaderCapacity - 1);
  // The units begin at "[T]", so the byte order mark is not passed to the conversion.
  EXPECT_EQ(seen.substr(0, 13), u"[T]\nLanguage=");
  // The converted header fills the buffer up to its terminator.
  EXPECT_EQ(std::string(header).size(), HeaderCapacity - 1);
}

}  // namespace
