// Compressed entries end to end through ExtractArchive: solid chains, damaged streams and the
// inputs the fuzzer found, under the sanitizers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "engine/extract.h"
#include "stream_writer.h"

namespace {

using namespace enginetest;

struct Delivered {
  std::vector<std::string> names;
  std::vector<std::string> data;
  std::vector<int> skip;  // indexes of entries to discard
  int index = 0;
};

int ToMemory(char* name, const uint8_t* data, uint32_t size, void* user) {
  auto& d = *static_cast<Delivered*>(user);
  if (data != nullptr) {
    d.data.emplace_back(reinterpret_cast<const char*>(data), size);
    return 0;
  }
  d.names.emplace_back(name);
  const bool skip = std::find(d.skip.begin(), d.skip.end(), d.index++) != d.skip.end();
  name[0] = skip ? 0 : 1;
  return 0;
}

int Extract(const std::string& archive, Delivered& delivered) {
  fixture::TempDir dir;
  const std::string path = dir / "archive.rar";
  fixture::WriteFile(path, archive);
  return ExtractArchive(path.c_str(), ToMemory, &delivered);
}

std::string Head() { return fixture::Marker() + fixture::MainHeader(0x0008); }  // solid archive

void PutText(BitWriter& w, std::string_view text) {
  for (unsigned char c : text) PutSymbol(w, c);
}

// The first entry's stream ends past the refill threshold with the table block of the second
// behind its last symbol; the first entry may be discarded, the second still decodes.
TEST(ExtractCompressed, SolidChainWithTrailingTables) {
  std::string first;
  BitWriter w;
  PutUniformTables(w);
  while (w.BitCount() < 8163 * 8) {
    const char c = char('a' + first.size() % 5);
    PutSymbol(w, uint8_t(c));
    first += c;
  }
  PutSymbol(w, 269);
  std::vector<uint8_t> lengths(LzLengthCount, 0);
  lengths['x'] = 1;
  lengths['y'] = 1;
  PutTableBlock(w, lengths);
  BitWriter second;
  second.Put(0b0110, 4);
  const std::string archive = Head() + CompressedBlock("one.txt", w.Bytes(), first, false) +
                              CompressedBlock("two.txt", second.Bytes(), "xyyx", true);
  for (const bool skipFirst : {false, true}) {
    Delivered d;
    if (skipFirst) d.skip = {0};
    EXPECT_EQ(Extract(archive, d), ResultOk);
    const std::vector<std::string> expected =
        skipFirst ? std::vector<std::string>{"xyyx"} : std::vector<std::string>{first, "xyyx"};
    EXPECT_EQ(d.data, expected);
  }
}

std::vector<uint8_t> AudioStream() {
  BitWriter w;
  w.Put(0b10, 2);  // audio block, two channels
  w.Put(1, 2);
  for (int i = 0; i < 19; ++i) w.Put(5, 4);
  for (int i = 0; i < 514; ++i) PutLengthSymbol(w, 9);
  PutText(w, "sound");
  return w.Bytes();
}

std::vector<uint8_t> OverrunStream() {
  BitWriter w;
  PutUniformTables(w);
  PutSymbol(w, 'a');
  PutMatch(w, 10, 1);  // 11 bytes for an entry of 5
  return w.Bytes();
}

// Stale zero bytes after the table block decode as endless empty repeats.
std::vector<uint8_t> RunawayStream() {
  std::vector<uint8_t> lengths(LzLengthCount, 0);
  lengths[256] = 1;
  lengths[261] = 1;
  BitWriter w;
  PutTableBlock(w, lengths);
  return w.Bytes();
}

TEST(ExtractCompressed, DamagedStreamsFailTheirCheck) {
  struct Case {
    const char* what;
    std::vector<uint8_t> stream;
    std::string headerData;  // what the header's size describes
    std::string crcData;     // what the header's CRC was computed over
    int result;
  };
  const Case cases[] = {
      {"audio block", AudioStream(), "sound", "sound", ResultDamaged},
      {"match overrunning the size", OverrunStream(), "aaaaa", std::string(11, 'a'), ResultDamaged},
      {"runaway stream", RunawayStream(), std::string(100000, 'r'), std::string(100000, 'r'), ResultDamaged},
      // The stopped stream produced nothing, whose check value is the stored one: still damaged.
      {"runaway stream matching its check", RunawayStream(), std::string(1000, 'r'), "", ResultDamaged},
      // The overrun is not output, so a check over the declared size alone passes.
      {"overrun, check over the declared size", OverrunStream(), "aaaaa", "aaaaa", ResultOk},
  };
  for (const Case& c : cases) {
    fixture::FileHeader header = fixture::Stored("entry.bin", c.headerData);
    header.crc = fixture::Crc32(c.crcData);
    header.method = 0x33;
    header.packedSize = uint32_t(c.stream.size());
    const std::string archive = Head() + fixture::FileBlock(header, std::string(c.stream.begin(), c.stream.end()));
    Delivered d;
    EXPECT_EQ(Extract(archive, d), c.result) << c.what;
    EXPECT_EQ(d.data.size(), c.result == ResultOk ? 1u : 0u) << c.what;
    if (!d.data.empty()) {
      EXPECT_EQ(d.data[0], c.headerData) << c.what;
    }
  }
}

// A tiny damaged entry that claims the largest size ends as soon as its packed bytes are used
// up, with the entry failed: verified without output, to memory or to a file (then deleted).
TEST(ExtractCompressed, TinyEntryClaimingAHugeSizeFailsAtOnce) {
  BitWriter w;
  PutUniformTables(w);
  PutText(w, "abc");
  const std::vector<uint8_t> stream = w.Bytes();
  fixture::FileHeader header = fixture::Stored("huge.bin", "");
  header.method = 0x33;
  header.packedSize = uint32_t(stream.size());
  header.unpackedSize = 0x7FFFFFFF;
  const std::string archive = Head() + fixture::FileBlock(header, std::string(stream.begin(), stream.end()));
  fixture::TempDir dir;
  const std::string path = dir / "huge.rar";
  fixture::WriteFile(path, archive);

  struct Walk {
    const char* output;  // the name the callback gives the entry
    uint64_t produced = 0;
  };
  const auto rename = [](char* name, const uint8_t*, uint32_t, void* user) {
    std::snprintf(name, 260, "%s", static_cast<Walk*>(user)->output);
    return 0;
  };
  const auto count = [](uint32_t bytes, void* user) { static_cast<Walk*>(user)->produced += bytes; };
  const std::string file = dir / "huge.bin";
  for (const char* output : {"", "\x01", file.c_str()}) {
    Walk walk{output};
    ExtractOptions options;
    options.VerifyDiscarded = true;
    options.Progress = count;
    EXPECT_EQ(ExtractArchiveWith(path.c_str(), rename, &walk, options), ResultDamaged) << output;
    EXPECT_LT(walk.produced, 4096u) << output;
    EXPECT_FALSE(std::filesystem::exists(file));
  }
}

// The fuzzer's seed archives stay valid: every entry passes its check. Inputs that made the
// fuzzer fail would join them here as a table of files with their expected results.
TEST(ExtractCompressed, FuzzSeedsExtractCleanly) {
  const char* source = std::getenv("TEST_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const std::filesystem::path corpus = std::filesystem::path(source) / "../../fuzz/corpus/extract";
  int seeds = 0;
  for (const auto& file : std::filesystem::directory_iterator(corpus)) {
    Delivered d;
    EXPECT_EQ(Extract(fixture::ReadFile(file.path().string()), d), ResultOk) << file.path();
    EXPECT_FALSE(d.data.empty()) << file.path();
    ++seeds;
  }
  EXPECT_GT(seeds, 0);
}

}  // namespace
