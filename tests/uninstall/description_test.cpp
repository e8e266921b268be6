// The product description's text as the uninstaller reads it, and the entry it reads it from.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "uninstall/description.h"

namespace {

// Copies of the parsed fields, kept as strings so they outlive ReleaseDescription.
struct Read {
  std::string productId, group, windowClass;
  std::vector<std::string> names;
};

Read Parse(const std::string& text) {
  ProductDescription description{};
  // Each case must parse, empty text included.
  EXPECT_TRUE(ParseDescription(text.c_str(), description));
  Read read{description.productId, description.group, description.windowClass, {}};
  // fileNames holds the names one after another, each ended by a NUL, with an empty name ending
  // the run; each step skips a name and its NUL.
  for (const char* name = description.fileNames; name[0] != '\0'; name += std::strlen(name) + 1)
    read.names.push_back(name);
  ReleaseDescription(description);
  // ReleaseDescription takes the description by reference and resets fileNames to null.
  EXPECT_EQ(description.fileNames, nullptr);
  return read;
}

// The values-cut case shows the limits: ID keeps 3 characters, Group and Class 31 each; a key
// counts only at a line's very start, in exact case, and File= with nothing after adds no name.
TEST(Description, LinesGiveTheKeysAndTheNames) {
  const struct {
    const char* what;
    std::string text;
    Read read;
  } cases[] = {
      {"as the tool writes it",
       "ID=SMP\r\nGroup=Sample Tool\r\nClass=SampleToolWnd\r\nFile=A.EXE\r\nFile=b.txt\r\n",
       {"SMP", "Sample Tool", "SampleToolWnd", {"A.EXE", "b.txt"}}},
      {"line feeds alone, no end at the last line", "File=A.EXE\nGroup=G\nFile=B", {"", "G", "", {"A.EXE", "B"}}},
      {"values cut to their fields",
       "ID=LONGER\r\nGroup=" + std::string(40, 'g') + "\r\nClass=" + std::string(40, 'c'),
       {"LON", std::string(31, 'g'), std::string(31, 'c'), {}}},
      {"keys only at a line's start and in their case; other lines passed over",
       "[Uninstall]\r\n Group=Space\r\ngroup=lower\r\nFile=\r\nFiles=x\r\nGroup=Taken\r\n",
       {"", "Taken", "", {}}},
      {"a later key replaces an earlier one", "Group=One\r\nGroup=Two\r\n", {"", "Two", "", {}}},
      {"names are taken as they are; the uninstaller checks them",
       "File=..\\x\r\nFile=a\tb\r\nFile= lead\r\n",
       {"", "", "", {"..\\x", "a\tb", " lead"}}},
      {"empty text", "", {"", "", "", {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Read read = Parse(c.text);
    EXPECT_EQ(read.productId, c.read.productId);
    EXPECT_EQ(read.group, c.read.group);
    EXPECT_EQ(read.windowClass, c.read.windowClass);
    EXPECT_EQ(read.names, c.read.names);
  }
}

// The first entry of the description's name, in any letter case, goes into memory; every other
// entry, and a second description, is skipped.
TEST(Description, OnlyTheFirstDescriptionEntryIsRead) {
  ProductDescription description{};
  const struct {
    const char* name;
    bool intoMemory;
  } before[] = {{"README.TXT", false}, {"uninst.txt", true}, {"9x\\UNINST.TXT", false}};
  for (const auto& c : before) {
    char name[260];
    std::strcpy(name, c.name);
    EXPECT_EQ(ReadDescriptionEntry(name, nullptr, 0, &description), 0);
    // A name chosen for memory comes back with its first byte replaced by a value from 1 to 31; a
    // skipped name is cleared to empty.
    EXPECT_EQ(name[0] >= 1 && name[0] <= 31, c.intoMemory) << c.name;
    EXPECT_EQ(name[0] == '\0', !c.intoMemory) << c.name;
  }
  // A name starting with byte 1, as left for uninst.txt above, passes the entry's data in to be
  // parsed.
  char name[260] = "\x01";
  const char text[] = "Group=G\r\nFile=A\r\n";
  EXPECT_EQ(ReadDescriptionEntry(name, reinterpret_cast<const uint8_t*>(text), sizeof text - 1, &description), 0);
  EXPECT_TRUE(description.found);
  EXPECT_STREQ(description.group, "G");
  std::strcpy(name, "UNINST.TXT");
  // With a description already found, even an exact UNINST.TXT is skipped.
  EXPECT_EQ(ReadDescriptionEntry(name, nullptr, 0, &description), 0);
  EXPECT_EQ(name[0], '\0');
  ReleaseDescription(description);
}

}  // namespace
