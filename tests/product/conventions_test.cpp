// The payload conventions entry by entry: the .INF values, the names the installer refuses, the
// main program rule, the edition folders and the language codes of file names.
#include <gtest/gtest.h>

#include "product/product.h"

namespace {

TEST(InfValue, TheFirstOccurrenceOfTheKeyFollowedByAnEqualsSign) {
  const struct {
    const char* text;
    const char* key;
    bool found;
    const char* field;  // as it is afterwards; "kept" is what it held before
  } cases[] = {
      {"[Setup]\r\nID=SMP\r\n", "ID", true, "SMP"},
      {"Group=Bare LF\nNext=x", "Group", true, "Bare LF"},
      {"Group=\r\n", "Group", true, ""},
      {"Group=Last\r", "Group", true, "Last"},
      {"GroupID=x\r\nID=y\r\n", "ID", true, "x"},    // the first occurrence, inside another word
      {"IDENT=1\r\nID=y\r\n", "ID", false, "kept"},  // the first occurrence has no "=" behind it
      {"x ID=Q\r\n", "ID", true, "Q"},               // anywhere on a line
      {"id=lower\r\n", "ID", false, "kept"},         // in its own letter case only
      {"Class=A\r\nClass=B\r\n", "Class", true, "A"},
      {"nothing here", "Group", false, "kept"},
      {"Group=ggggggggggggggggggggggggggggggggggggggggg", "Group", true, "ggggggg"},  // cut to the field
  };
  for (const auto& c : cases) {
    char field[8] = "kept";
    EXPECT_EQ(ReadInfValue(c.text, c.key, field, sizeof field), c.found) << c.text;
    EXPECT_STREQ(field, c.field) << c.text;
    size_t length = 0;
    EXPECT_EQ(FindInfValue(c.text, c.key, length) != nullptr, c.found) << c.text;
  }
}

TEST(PlainName, NamesTheFaultOfANameTheInstallerRefuses) {
  const struct {
    const char* name;
    NameFault fault;
  } cases[] = {
      {"SAMPLE.EXE", NameFault::None},
      {"Sample Tool", NameFault::None},
      {"CONSOLE.TXT", NameFault::None},  // a longer stem is no device
      {"COM0", NameFault::None},
      {"LPT10", NameFault::None},
      {".hidden", NameFault::None},
      {"\xC9t\xE9.txt", NameFault::None},  // code page 1252 letters
      {"", NameFault::Empty},
      {".", NameFault::DotName},
      {"..", NameFault::DotName},
      {"a\\b", NameFault::ForbiddenCharacter},
      {"a/b", NameFault::ForbiddenCharacter},
      {"a:b", NameFault::ForbiddenCharacter},
      {"what?", NameFault::ForbiddenCharacter},
      {"a*", NameFault::ForbiddenCharacter},
      {"\"q\"", NameFault::ForbiddenCharacter},
      {"<a>", NameFault::ForbiddenCharacter},
      {"a|b", NameFault::ForbiddenCharacter},
      {"tab\there", NameFault::ForbiddenCharacter},
      {"name.", NameFault::TrailingDot},
      {"name ", NameFault::TrailingSpace},
      {"CON", NameFault::DeviceName},
      {"aux.txt", NameFault::DeviceName},
      {"Nul.tar.gz", NameFault::DeviceName},
      {"prn", NameFault::DeviceName},
      {"COM1", NameFault::DeviceName},
      {"lpt9.log", NameFault::DeviceName},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PlainNameFault(c.name), c.fault) << c.name;
    EXPECT_EQ(IsPlainName(c.name), c.fault == NameFault::None) << c.name;
  }
  EXPECT_EQ(PlainNameFault(nullptr), NameFault::Empty);
}

TEST(MainProgram, AProgramReplacesTheChoiceUnlessItsNameBeginsInLowerCase) {
  const struct {
    const char* fileName;
    bool chosenAlready;
    bool takes;
  } cases[] = {
      {"SAMPLE.EXE", false, true},  {"SAMPLE.EXE", true, true},    {"Sample.exe", true, true},
      {"uninst.exe", false, true},  {"uninst.exe", true, false},   {"1TOOL.EXE", true, true},
      {"README.TXT", false, false}, {".EXE", false, false},        {"EXE", false, false},
      {"A.EXE.TXT", false, false},  {"\xE9t\xE9.EXE", true, true},  // only ASCII lower case gives way
  };
  for (const auto& c : cases)
    EXPECT_EQ(TakesMainProgram(c.fileName, c.chosenAlready), c.takes) << c.fileName << " " << c.chosenAlready;
}

TEST(EditionPart, RootEntriesAndThoseOfTheEditionsOwnFolder) {
  const struct {
    const char* name;
    const char* tag;
    const char* part;  // null: the edition does not install it
  } cases[] = {
      {"SAMPLE.EXE", "xp", "SAMPLE.EXE"},
      {"xp\\SAMPLE.EXE", "xp", "SAMPLE.EXE"},
      {"XP/readme.txt", "xp", "readme.txt"},
      {"9x\\SAMPLE.EXE", "xp", nullptr},
      {"xp\\sub\\A.TXT", "xp", nullptr},
      {"xpx\\A.TXT", "xp", nullptr},
      {"x\\A.TXT", "xp", nullptr},
      {"9x\\A.TXT", "9x", "A.TXT"},
      {"\\A.TXT", "xp", nullptr},
      {"xp\\", "xp", ""},
  };
  for (const auto& c : cases) {
    const char* part = EditionPart(c.name, c.tag);
    if (c.part == nullptr)
      EXPECT_EQ(part, nullptr) << c.name;
    else
      EXPECT_STREQ(part, c.part) << c.name;
  }
}

TEST(LanguageCodeOfName, TheCodeBehindTheBaseNameUpToFourCharacters) {
  constexpr auto Packed = [](const char* code) {
    uint32_t packed = 0;
    for (int i = 0; code[i] != '\0'; ++i) packed |= uint32_t(uint8_t(code[i])) << (8 * i);
    return packed;
  };
  const struct {
    const char* name;
    const char* baseName;
    uint32_t code;
  } cases[] = {
      {"SAMPLE_FR.HLP", "SAMPLE", Packed("FR")},
      {"sample_fr.hlp", "SAMPLE", Packed("FR")},  // the code in upper case; the base as it is
      {"SAMPLE_DE.TXT", "SAMPLE", German},
      {"SAMPLE_US", "SAMPLE", English},  // no extension
      {"SAMPLE_ABCD.X", "SAMPLE", Packed("ABCD")},
      {"SAMPLE_ABCDE.X", "SAMPLE", 0},  // too long for a code
      {"SAMPLE_.X", "SAMPLE", 0},
      {"SAMPLE.EXE", "SAMPLE", 0},
      {"SAMPLE", "SAMPLE", 0},
      {"OTHER_FR.HLP", "SAMPLE", 0},
      {"_FR.HLP", "", Packed("FR")},  // without a base name, a leading underscore
      {"FR.HLP", "", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(LanguageCodeOfName(c.name, c.baseName), c.code) << c.name;
}

}  // namespace
