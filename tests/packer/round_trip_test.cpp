// Archives from the writer decode bit-exact in the engine: every level, solid and not, sizes at
// the edges of the format's steps, and data of every character.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "engine/extract.h"
#include "round_trip.h"

namespace packer_test {
namespace {

std::vector<uint8_t> Repetitive(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t("abcabcabd"[i % 9]);
  return bytes;
}

// Text with long repeats far apart, so that matches reach deep into the window.
std::vector<uint8_t> FarRepeats(size_t size) {
  std::vector<uint8_t> bytes = TextBytes(size, 7);
  const std::vector<uint8_t> noise = RandomBytes(size, 8);
  for (size_t i = 0; i < size; ++i)
    if (i % 4096 < 64) bytes[i] = noise[i % 300000];
  return bytes;
}

// Three-byte repeats exactly 8 KiB back, where a long match gains its first length bonus, of
// bytes rare enough that a match may look cheaper than their literals: at that distance three
// bytes are one short of the shortest long match the decoder reads.
std::vector<uint8_t> TriplesAtTheFirstBonus() {
  constexpr size_t Distance = 8192;
  std::vector<uint8_t> bytes = RandomBytes(200000, 9);
  for (uint8_t& b : bytes) b = uint8_t('a' + b % 10);
  for (size_t k = 40000; k + Distance + 4 <= bytes.size(); k += 997) {
    const uint8_t triple[] = {uint8_t(0xF0 + k % 7), uint8_t(0xE0 + k % 5), uint8_t(0xD0 + k % 3)};
    for (size_t at : {k, k + Distance}) std::copy(triple, triple + 3, bytes.begin() + std::ptrdiff_t(at));
    bytes[k + 3] = 'a';
    bytes[k + Distance + 3] = 'b';
  }
  return bytes;
}

void ExpectRoundTrip(const std::vector<TestEntry>& entries, const packer::PackOptions& options) {
  TempDir dir;
  const auto archive = dir.path() / "a.rar";
  ASSERT_EQ(WriteArchive(archive, entries, options), packer::PackOk);
  const Extracted extracted = ExtractAll(archive);
  ASSERT_EQ(extracted.result, 0);
  size_t k = 0;
  for (const TestEntry& entry : entries) {
    if (entry.directory) continue;
    ASSERT_LT(k, extracted.names.size());
    EXPECT_EQ(extracted.names[k], entry.name);
    ASSERT_EQ(extracted.data[k].size(), entry.data.size()) << entry.name;
    EXPECT_TRUE(extracted.data[k] == entry.data) << entry.name;
    ++k;
  }
  EXPECT_EQ(k, extracted.names.size());
}

struct Mode {
  int level;
  bool solid;
};

class RoundTrip : public testing::TestWithParam<Mode> {
 protected:
  packer::PackOptions Options() const {
    packer::PackOptions options;
    options.level = GetParam().level;
    options.solid = GetParam().solid;
    return options;
  }
};

TEST_P(RoundTrip, SizesAroundTheFormatsSteps) {
  const size_t sizes[] = {0, 1, 2, 3, 4, 255, 256, 257, 258, 259, 260, 261, 8191, 8192, 8193, 65536, 100000};
  std::vector<TestEntry> entries;
  for (size_t size : sizes) {
    entries.push_back({"text" + std::to_string(size), TextBytes(size, uint32_t(size))});
    entries.push_back({"rand" + std::to_string(size), RandomBytes(size, uint32_t(size))});
    entries.push_back({"rep" + std::to_string(size), Repetitive(size)});
  }
  ExpectRoundTrip(entries, Options());
}

TEST_P(RoundTrip, ShortRepeatsWhereTheFarDistanceBonusStarts) {
  ExpectRoundTrip({{"triples", TriplesAtTheFirstBonus()}}, Options());
}

TEST_P(RoundTrip, FoldersAndEmptyFilesAmongEntries) {
  std::vector<TestEntry> entries = {
      {"empty", {}},
      {"docs", {}, true},
      {"docs\\a.txt", TextBytes(5000, 1)},
      {"docs\\empty", {}},
      {"docs\\b.txt", TextBytes(5000, 1)},
      {"xp", {}, true},
      {"xp\\c.bin", RandomBytes(3000, 2)},
  };
  ExpectRoundTrip(entries, Options());
}

// An entry whose compressed form is not smaller is stored: tiny files and random data. Inside a
// solid stream the decoder copies it past its state, so the entries behind it go on from the last
// compressed one: the repeated text matches the text before the stored entries, and all decode.
TEST_P(RoundTrip, EntriesThatDoNotShrinkAreStoredAndTheStreamGoesOn) {
  const std::vector<uint8_t> text = TextBytes(30000, 11);
  std::vector<uint8_t> repeated = text;
  repeated.push_back('!');
  const std::vector<TestEntry> entries = {
      {"tiny", {'a', 'b', 'c'}}, {"text", text},       {"random", RandomBytes(20000, 12)}, {"one", {'x'}},
      {"repeated", repeated},    {"tail", {'y', 'z'}},
  };
  TempDir dir;
  const auto archive = dir.path() / "a.rar";
  ASSERT_EQ(WriteArchive(archive, entries, Options()), packer::PackOk);
  std::map<std::string, EntryInfo> headers;
  const auto keep = [](const EntryInfo& entry, void* user) {
    (*static_cast<std::map<std::string, EntryInfo>*>(user))[entry.Name] = entry;
    return 0;
  };
  ASSERT_EQ(ListArchive(archive.c_str(), keep, &headers), 0);
  for (const TestEntry& entry : entries) {
    const EntryInfo& header = headers[entry.name];
    EXPECT_LE(header.PackedSize, header.UnpackedSize) << entry.name;
    const bool stored = entry.name != "text" && entry.name != "repeated";
    EXPECT_EQ(header.PackMethod == 0x30, stored) << entry.name;
  }
  if (GetParam().solid) {
    EXPECT_LT(headers["repeated"].PackedSize, 100u) << "it matches the text before the stored";
  }
  ExpectRoundTrip(entries, Options());
}

// Small files in turn, each with byte values and match kinds the ones before it lacked: in a solid
// stream they are coded with the long codes of tables kept from earlier files, or with new ones.
TEST_P(RoundTrip, SmallFilesBringingNewSymbols) {
  const std::vector<uint8_t> common = TextBytes(900, 3);
  std::vector<TestEntry> entries;
  for (uint32_t k = 0; k < 300; ++k) {
    std::vector<uint8_t> data = common;
    for (uint32_t i = 0; i < k % 7; ++i) data.push_back(uint8_t(k + i * 37));
    const std::vector<uint8_t> far = RandomBytes(k % 5 == 0 ? 40 : 3, k);
    data.insert(data.end(), far.begin(), far.end());
    data.insert(data.end(), common.begin() + k, common.begin() + k + 2 + k % 200);
    entries.push_back({"f" + std::to_string(k), data});
  }
  ExpectRoundTrip(entries, Options());
}

INSTANTIATE_TEST_SUITE_P(Levels, RoundTrip,
                         testing::Values(Mode{1, true}, Mode{2, true}, Mode{3, true}, Mode{4, true}, Mode{5, true},
                                         Mode{1, false}, Mode{3, false}, Mode{5, false}),
                         [](const testing::TestParamInfo<Mode>& info) {
                           return "Level" + std::to_string(info.param.level) +
                                  (info.param.solid ? "Solid" : "NotSolid");
                         });

// Streams longer than the window, so that matches reach back the whole window and the decoder's
// window wraps: long entries, and in a solid archive entries that reach into their predecessors.
class PastTheWindow : public RoundTrip {};

TEST_P(PastTheWindow, EntriesPastTheWindowSize) {
  const size_t window = 1 << 20;
  std::vector<TestEntry> entries = {
      {"far", FarRepeats(window + 3)},
      {"window-1", Repetitive(window - 1)},
      {"random", RandomBytes(window + 1, 4)},
      {"big", FarRepeats(2 * window + 12345)},
  };
  ExpectRoundTrip(entries, Options());
}

INSTANTIATE_TEST_SUITE_P(Levels, PastTheWindow, testing::Values(Mode{1, true}, Mode{3, false}, Mode{4, true}),
                         [](const testing::TestParamInfo<Mode>& info) {
                           return "Level" + std::to_string(info.param.level) +
                                  (info.param.solid ? "Solid" : "NotSolid");
                         });

// Files every Debian machine has: the licence texts and an ELF binary.
TEST(SystemFiles, LicenceTextsAndAnElfBinary) {
  std::vector<TestEntry> entries;
  for (const auto& file : std::filesystem::directory_iterator("/usr/share/common-licenses"))
    if (file.is_regular_file()) entries.push_back({file.path().filename().string(), ReadHostFile(file.path())});
  std::sort(entries.begin(), entries.end(), [](const TestEntry& a, const TestEntry& b) { return a.name < b.name; });
  entries.push_back({"bash", ReadHostFile("/bin/bash")});
  ASSERT_GT(entries.back().data.size(), 100000u);
  packer::PackOptions options;
  options.level = 3;
  ExpectRoundTrip(entries, options);
}

}  // namespace
}  // namespace packer_test
