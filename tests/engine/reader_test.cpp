// Finding the archive in a file, walking its blocks, and the check kinds of the entries.
#include <gtest/gtest.h>

#include <string>

#include "archive_writer.h"
#include "engine_fixture.h"

namespace {

using namespace container;
using namespace engine;
using fixture::FileHeader;

// Results of one LocateArchive run: the kind it returned, the context's format and archive offset,
// and the stream position it left behind.
struct Located {
  int kind;
  int format;
  int offset;
  long position;
};

// Writes the bytes to a temporary file, opens it and runs LocateArchive once, reading the fields
// before the opened archive goes out of scope.
Located Locate(const std::string& bytes) {
  fixture::TempDir dir;
  const std::string path = dir / "archive";
  fixture::WriteFile(path, bytes);
  fixture::OpenedArchive archive(path);
  const int kind = LocateArchive(archive.context());
  return {kind, archive.context().Archive.Format, archive.context().Archive.ArchiveOffset, archive.Position()};
}

// Sizes below 2 give only 'M' bytes. Larger sizes give a pattern whose first two bytes are "MZ",
// so Prefix(7) is "MZ" followed by five pattern bytes.
std::string Prefix(size_t size) {
  return size < 2 ? std::string(size, 'M') : fixture::Pattern(size, 9).replace(0, 2, "MZ");
}

// Marker, main header with the given flags, and one stored entry A.TXT holding "abc".
std::string MinimalArchive(uint16_t mainFlags = 0) {
  return fixture::Marker() + fixture::MainHeader(mainFlags) +
         fixture::FileBlock(fixture::Stored("A.TXT", "abc"), "abc");
}

TEST(LocateArchive, FindsTheArchiveAtTheStartOrBehindAPrefix) {
  const struct {
    const char* what;
    size_t prefix;
    uint16_t mainFlags;
    int kind;
  } cases[] = {
      {"plain at offset 0", 0, 0, Plain},
      {"volume at offset 0", 0, VolumeFlag, Volume},
      {"behind an image", 102400, 0, SelfExtracting},
      {"volume behind an image", 102400, VolumeFlag, Volume},
      {"first scanned offset", 7, 0, SelfExtracting},
      {"last offset whose type byte is seen", 249996, 0, SelfExtracting},
  };
  // The expected position is the prefix plus the 7-byte marker plus the 13-byte main header. For a
  // 102400-byte prefix that is 102420.
  for (const auto& c : cases) {
    const Located found = Locate(Prefix(c.prefix) + MinimalArchive(c.mainFlags));
    EXPECT_EQ(found.kind, c.kind) << c.what;
    EXPECT_EQ(found.format, NewFormat) << c.what;
    EXPECT_EQ(found.offset, int(c.prefix)) << c.what;
    EXPECT_EQ(found.position, long(c.prefix) + 7 + 13) << c.what;  // just after the main header
  }
}

TEST(LocateArchive, MissesMarkersOutsideTheScanWindow) {
  // The offsets are taken from both sides of the window edges. 7 and 249996 are found in the
  // previous test, while 1 to 6 and anything past 249996 are not.
  for (size_t offset : {1, 2, 3, 4, 5, 6, 249997, 250005, 250006, 300000}) {
    // The prefix holds no 0x52 of its own, so only the marker placed could be found.
    std::string prefix(offset, 'x');
    EXPECT_EQ(Locate(prefix + MinimalArchive()).kind, NotFound) << "offset " << offset;
  }
}

// A marker followed by a block that is not the main header does not end the search. The scan goes
// on, and the reported offset is that of the real archive: 1000 + bogus.size() + 500.
TEST(LocateArchive, PassesOverAMarkerWithoutAMainHeaderBehindIt) {
  std::string bogus = fixture::Marker() + fixture::Block(0x74, 0, "");  // type 0x74, not 0x73
  const std::string bytes = Prefix(1000) + bogus + Prefix(500) + MinimalArchive();
  const Located found = Locate(bytes);
  EXPECT_EQ(found.kind, SelfExtracting);
  EXPECT_EQ(found.offset, int(1000 + bogus.size() + 500));
}

// Each input lacks a complete marker-plus-main-header pair. The last one cuts the main header at
// 12 of its 13 bytes.
TEST(LocateArchive, RejectsShortOrForeignFiles) {
  EXPECT_EQ(Locate("").kind, NotFound);
  EXPECT_EQ(Locate("Rar!").kind, NotFound);
  EXPECT_EQ(Locate(fixture::Marker() + std::string(8, '\0')).kind, NotFound);  // 15 bytes
  EXPECT_EQ(Locate(Prefix(5000)).kind, NotFound);
  // Behind a prefix as at the start: a main header cut off by the end of the file is no archive.
  EXPECT_EQ(Locate(Prefix(5000) + fixture::Marker() + fixture::MainHeader().substr(0, 12)).kind, NotFound);
  // The old-format signature plus 8 zero bytes is 12 bytes, one short of the 13 that the
  // old-format test accepts. So even with the image tag it is not found.
  std::string image = std::string(2000, 'x').replace(28, 4, "RSFX");
  EXPECT_EQ(Locate(image + std::string("\x52\x45\x7E\x5E", 4) + std::string(8, '\0')).kind, NotFound);
}

// An old-format archive after a 2000-byte image counts only when "RSFX" sits at offset 28 of the
// image. The position then lies 13 bytes past the archive start.
TEST(LocateArchive, RecognisesTheOldFormatOnlyWithItsImageTag) {
  std::string image = std::string(2000, 'x');
  const std::string oldArchive = std::string("\x52\x45\x7E\x5E", 4) + std::string(9, '\0');
  Located found = Locate(image.replace(28, 4, "RSFX") + oldArchive);
  EXPECT_EQ(found.kind, SelfExtracting);
  EXPECT_EQ(found.format, OldFormat);
  EXPECT_EQ(found.offset, 2000);
  EXPECT_EQ(found.position, 2000 + 13);

  EXPECT_EQ(Locate(std::string(2000, 'x') + oldArchive).kind, NotFound);
}

// Walks with the driver's request and returns, per step, what FindBlock reported.
struct Step {
  // What FindBlock returned for this step. Zero ends the walk and is never stored.
  uint32_t consumed;
  uint8_t lastType;
  // Filled only for file headers. Sub-blocks keep it empty.
  std::string name;
};

// cutShort tells whether the walk ended because the file ends inside a block.
std::vector<Step> Walk(const std::string& bytes, bool* cutShort = nullptr) {
  fixture::TempDir dir;
  fixture::WriteFile(dir / "archive", bytes);
  fixture::OpenedArchive archive(dir / "archive");
  ExtractContext& c = archive.context();
  std::vector<Step> steps;
  if (LocateArchive(c) == NotFound) return steps;
  // LocateArchive leaves the stream 13 bytes into the main header. This skips the rest of a larger
  // one, so a MainSize of 20 skips 7 bytes.
  SeekStream(c.Archive, long(c.Archive.MainSize) - 13, SEEK_CUR);
  // The guard caps a walk at 20 steps, so a walk that never advances still ends.
  for (int guard = 0; guard < 20; guard++) {
    const uint32_t n = FindBlock(c, FileHeaderType | IncludeSubBlocks);
    // Overwritten after every call, so the caller sees the flag from the call that ended the walk.
    if (cutShort != nullptr) *cutShort = c.Archive.CutShort;
    if (n == 0) break;
    steps.push_back({n, c.Archive.LastBlockType, c.Archive.LastBlockType == FileHeaderType ? c.Entry.EntryName : ""});
    // NextBlock is an absolute offset, hence SEEK_SET.
    SeekStream(c.Archive, c.Archive.NextBlock, SEEK_SET);
  }
  return steps;
}

// Joins each step's name followed by ";", writing sub-blocks as "<sub>". Example: "A;<sub>;B;".
std::string Names(const std::vector<Step>& steps) {
  std::string names;
  for (const Step& s : steps) names += (s.lastType == SubBlockType ? std::string("<sub>") : s.name) + ";";
  return names;
}

TEST(FindBlock, StopRules) {
  const std::string head = fixture::Marker() + fixture::MainHeader();
  const std::string a = fixture::FileBlock(fixture::Stored("A", "aa"), "aa");
  const std::string b = fixture::FileBlock(fixture::Stored("B", "b"), "b");
  FileHeader tiny = fixture::Stored("T", "");
  // A header size of 5 is below the 7-byte minimum. The walk stops there without reporting a
  // cut-off file.
  tiny.headerSize = 5;
  FileHeader wrapping = fixture::Stored("W", "");
  wrapping.type = 0x7A;
  wrapping.packedSize = 0xFFFFFFF0;  // reaches beyond every signed 32-bit position
  const std::string named = fixture::FileBlock(fixture::Stored("BRAVO.TXT", "b"), "b");
  const std::string signature = fixture::Block(0x79, 0, "sig", 3, true) + "xyz";
  const struct {
    const char* what;
    std::string bytes;
    std::string names;
    bool cutShort;  // the end of the file lies inside a block
  } cases[] = {
      {"every file header", head + a + b, "A;B;", false},
      {"end of file inside a header", head + a + b.substr(0, 10), "A;", true},
      {"end of file inside a header's common part", head + a + b.substr(0, 4), "A;", true},
      {"end of file inside a name", head + a + named.substr(0, 32 + 4), "A;", true},
      {"end of file inside an entry's data", head + a + b.substr(0, b.size() - 1), "A;B;", true},
      {"end of file inside a block stepped over", head + a + signature.substr(0, 9), "A;", true},
      {"end of file inside the data of a block stepped over", head + a + signature.substr(0, signature.size() - 1),
       "A;", true},
      {"end of file inside the main header's rest", fixture::Marker() + fixture::MainHeader(0, 20) + "123", "", true},
      {"header size below 7", head + a + fixture::FileBlock(tiny, "") + b, "A;", false},
      {"next block beyond the range", head + a + fixture::FileBlock(wrapping, "") + b, "A;", false},
      {"other block types stepped over", head + fixture::Block(0x7A, 0, "comment") + a + signature + b, "A;B;", false},
      {"a short block last", head + a + fixture::Block(0x7B, 0, ""), "A;", false},
      {"sub-blocks reported", head + a + fixture::Block(0x77, 0, "", 4, true) + "data" + b, "A;<sub>;B;", false},
      {"main header larger than 13 bytes", fixture::Marker() + fixture::MainHeader(0, 20) + "1234567" + a, "A;", false},
  };
  // Every case is judged by the names reported and by whether the end of the file fell inside a
  // block.
  for (const auto& c : cases) {
    bool cutShort = false;
    EXPECT_EQ(Names(Walk(c.bytes, &cutShort)), c.names) << c.what;
    EXPECT_EQ(cutShort, c.cutShort) << c.what;
  }
}

// After entry A, the next call stops at the sub-block and leaves the stream at its start.
// NextBlock lies 11 header bytes plus the 4 data bytes further on. The Block fields still hold A's
// time and type.
TEST(FindBlock, LeavesASubBlockUnreadAndTheEntryFieldsAsTheyWere) {
  fixture::TempDir dir;
  FileHeader a = fixture::Stored("A", "aa");
  a.time = 0x12345678;
  fixture::WriteFile(dir / "archive", fixture::Marker() + fixture::MainHeader() + fixture::FileBlock(a, "aa") +
                                          fixture::Block(0x77, 0, "", 4, true) + "data");
  fixture::OpenedArchive archive(dir / "archive");
  ExtractContext& c = archive.context();
  ASSERT_EQ(LocateArchive(c), Plain);
  ASSERT_GT(FindBlock(c, FileHeaderType | IncludeSubBlocks), 0u);
  SeekStream(c.Archive, c.Archive.NextBlock, SEEK_SET);
  const long subBlockStart = archive.Position();
  EXPECT_GT(FindBlock(c, FileHeaderType | IncludeSubBlocks), 0u);
  EXPECT_EQ(c.Archive.LastBlockType, SubBlockType);
  EXPECT_EQ(archive.Position(), subBlockStart);
  EXPECT_EQ(c.Archive.BlockStart, int(subBlockStart));
  EXPECT_EQ(c.Archive.NextBlock, int(subBlockStart + 11 + 4));
  EXPECT_EQ(c.Block.EntryTime, 0x12345678u);
  EXPECT_EQ(c.Block.BlockType, FileHeaderType);
}

// A 300-byte name is kept to its first 259 bytes. The count returned is 32 + 259 = 291, yet
// NextBlock minus PackedSize still lands on the data, so the skipped name bytes do not shift it.
TEST(FindBlock, CutsLongNamesAndStillFindsTheData) {
  fixture::TempDir dir;
  const std::string longName(300, 'n');
  fixture::WriteFile(dir / "archive", fixture::Archive({{longName, "payload"}}));
  fixture::OpenedArchive archive(dir / "archive");
  ExtractContext& c = archive.context();
  ASSERT_EQ(LocateArchive(c), Plain);
  EXPECT_EQ(FindBlock(c, FileHeaderType | IncludeSubBlocks), 32u + 259u);
  EXPECT_EQ(c.Block.NameLength, 259);
  EXPECT_EQ(std::string(c.Entry.EntryName), longName.substr(0, 259));
  SeekStream(c.Archive, c.Archive.NextBlock - long(c.Block.PackedSize), SEEK_SET);
  char data[8] = {};
  EXPECT_EQ(ReadBytes(c.Archive, data, 7), 7u);
  EXPECT_STREQ(data, "payload");
}

// Forward slashes become backslashes for every host. Hosts 0 and 2 keep their stored attributes
// even with all three dictionary bits set. Host 3 yields 0x10 only when all of bits 0xE0 are set,
// and 0x20 otherwise. Host 5 becomes host 0 and gets 0x10 or 0x20 by the same flag rule.
TEST(NormalizeEntry, WritesBackslashesAndDerivesAttributesOfForeignHosts) {
  const struct {
    uint8_t host;
    uint16_t flags;
    uint32_t stored;
    uint8_t host1;        // after NormalizeEntry
    uint32_t attributes;  // after NormalizeEntry and NormalizeAttributes
  } cases[] = {
      {0, 0x8000, 0x21, 0, 0x21},
      {2, 0x8000, 0x27, 2, 0x27},
      {2, 0x80E0, 0x01, 2, 0x01},
      {3, 0x80E0, 0x41ED, 3, 0x10},
      {3, 0x8000, 0x81A4, 3, 0x20},
      {3, 0x8060, 0x41ED, 3, 0x20},  // two of the three dictionary bits are not a directory
      {5, 0x8000, 0x12345, 0, 0x20},
      {5, 0x80E0, 0x12345, 0, 0x10},
  };
  for (const auto& t : cases) {
    fixture::TempDir dir;
    FileHeader h = fixture::Stored("dir/sub\\file.txt", "");
    h.hostSystem = t.host;
    h.flags = t.flags;
    h.attributes = t.stored;
    fixture::WriteFile(dir / "archive", fixture::Marker() + fixture::MainHeader() + fixture::FileBlock(h, ""));
    fixture::OpenedArchive archive(dir / "archive");
    ExtractContext& c = archive.context();
    ASSERT_EQ(LocateArchive(c), Plain);
    ASSERT_GT(FindBlock(c, FileHeaderType | IncludeSubBlocks), 0u);
    EXPECT_STREQ(c.Entry.EntryName, "dir\\sub\\file.txt");
    EXPECT_EQ(c.Block.HostSystem, t.host1) << "host " << int(t.host);
    NormalizeAttributes(c);
    EXPECT_EQ(c.Block.Attributes, t.attributes) << "host " << int(t.host) << " flags " << t.flags;
  }
}

// Kind 1 touches only the low 16 bits of the running value. Kind 2 started from all ones and
// inverted at the end gives 0x352441C2, the standard CRC-32 of "abc".
TEST(UpdateCheck, KindOneIsTheOldChecksumOnTheLowBits) {
  const auto* abc = reinterpret_cast<const uint8_t*>("abc");
  EXPECT_EQ(UpdateCheck(0xABCD0000, abc, 3, 1), 0x0556u);
  EXPECT_EQ(~UpdateCheck(0xFFFFFFFF, abc, 3, 2), 0x352441C2u);
}

}  // namespace
