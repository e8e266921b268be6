// The RAR 2.0 decoder on hand-assembled streams, decoded entry by entry on a bare context.
#include <gtest/gtest.h>

#include <string>

#include "stream_writer.h"

namespace {

using namespace enginetest;

std::vector<uint8_t> Text(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

void PutText(BitWriter& w, const std::string& text) {
  for (unsigned char c : text) PutSymbol(w, c);
}

TEST(LzDecoder, OverlappingMatchRepeatsTheLastBytes) {
  Decoder d;
  BitWriter w;
  PutUniformTables(w);
  PutSymbol(w, 'a');
  PutShort(w, 1);
  PutText(w, "bc");
  PutMatch(w, 7, 2);
  EXPECT_EQ(d.Decode(w.Bytes(), 12, false), Text("aaabcbcbcbcb"));
}

// The match length reveals itself by where the following literal lands.
TEST(LzDecoder, LengthBonusesByDistance) {
  struct Case {
    uint32_t distance;
    bool repeat;  // sent again through symbol 257
    uint32_t length;
  };
  const Case cases[] = {{0x1FFF, false, 3}, {0x2000, false, 4},  {0x40000, false, 5},
                        {0x100, true, 2},   {0x101, true, 3},    {0x2000, true, 4},
                        {0x40000, true, 5}, {0x100000, true, 5}, {0x100000, false, 5}};
  for (const Case& c : cases) {
    Decoder d;
    BitWriter w;
    PutUniformTables(w);
    PutSymbol(w, 270);  // slot 0: 3 bytes before the bonus
    PutDistance(w, c.distance);
    uint32_t expected = 3 + (c.distance >= 0x2000) + (c.distance >= 0x40000);
    if (c.repeat) {
      PutSymbol(w, 257);
      PutRepeatLength(w, 2);
      expected += c.length;
    } else {
      expected = c.length;
    }
    PutSymbol(w, 'Z');
    const std::vector<uint8_t> out = d.Decode(w.Bytes(), expected + 1, false);
    ASSERT_EQ(out.size(), expected + 1) << c.distance;
    EXPECT_EQ(out.back(), 'Z') << c.distance << (c.repeat ? " repeat" : "");
    EXPECT_EQ(out[expected - 1], 0) << c.distance << (c.repeat ? " repeat" : "");
  }
}

// Symbol 257 takes the most recent distance, 260 the fourth; repeats of the last match (256)
// and short matches enter the ring like all others.
TEST(LzDecoder, RecentDistancesRing) {
  const std::string text = "abcdefghijklmnop";
  const uint32_t ringDistances[] = {6, 10, 10, 3};  // for 257..260
  for (uint32_t back = 1; back <= 4; ++back) {
    BitWriter w;
    PutUniformTables(w);
    PutText(w, text);
    PutShort(w, 3);      // ring: 3
    PutMatch(w, 3, 10);  // 3, 10
    PutSymbol(w, 256);   // 3, 10, 10
    PutShort(w, 6);      // 3, 10, 10, 6
    PutSymbol(w, 256 + back);
    PutRepeatLength(w, 2);
    std::string expected = text;
    auto copy = [&](uint32_t distance, uint32_t length) {
      for (uint32_t i = 0; i < length; ++i) expected += expected[expected.size() - distance];
    };
    copy(3, 2);
    copy(10, 3);
    copy(10, 3);
    copy(6, 2);
    copy(ringDistances[back - 1], 2);
    Decoder d;
    EXPECT_EQ(d.Decode(w.Bytes(), uint32_t(expected.size()), false), Text(expected)) << 256 + back;
  }
}

// After a reset, 256 repeats a match of length 0 at distance 0, which still enters the ring.
TEST(LzDecoder, RepeatRightAfterResetIsEmptyButCounts) {
  Decoder d;
  BitWriter w;
  PutUniformTables(w);
  PutSymbol(w, 256);
  PutSymbol(w, 'x');
  PutSymbol(w, 257);  // distance 0: each byte lands on itself
  PutRepeatLength(w, 2);
  EXPECT_EQ(d.Decode(w.Bytes(), 3, false), (std::vector<uint8_t>{'x', 0, 0}));
  EXPECT_EQ(d.context.Decoder.RecentCount, 2u);
  EXPECT_EQ(d.context.Decoder.RecentDistances[0], 0u);
}

// Distance 1,048,576 copies the bytes produced exactly one window earlier.
TEST(LzDecoder, LargestDistanceReachesOneWindowBack) {
  Decoder d;
  BitWriter first;
  PutUniformTables(first);
  PutText(first, "abcde");
  ASSERT_EQ(d.Decode(first.Bytes(), 5, false), Text("abcde"));
  d.window[5] = 'x';
  d.window[6] = 'y';
  d.window[7] = 'z';
  BitWriter second;
  PutMatch(second, 3, 0x100000);
  EXPECT_EQ(d.Decode(second.Bytes(), 3, true), Text("xyz"));
}

// A match copied in chunks writes past its end and puts back what it wrote over: those bytes lie
// a window back from what follows, and a match reaching that far reads them. Each case follows
// a match of its own with one of distance 1,048,575, which reads the byte after the one it writes.
// Near distances repeat their last bytes through chunks that overlap what they write; sources a
// little less than a window back lie ahead of the match, beyond the bytes past its end or among
// them.
TEST(LzDecoder, ChunkedCopiesKeepTheBytesPastTheirEnd) {
  const struct {
    uint32_t length;
    uint32_t distance;
  } cases[] = {{3, 20},
               {16, 16},
               {33, 20},
               {40, 100},
               {200, 17},
               {3, 1},
               {40, 1},
               {37, 3},
               {30, 7},
               {15, 15},
               {100, 9},
               {258, 2},
               {40, rar20::WindowSize - 100},
               {40, rar20::WindowSize - 72},
               {40, rar20::WindowSize - 50}};
  std::string text;
  for (int i = 0; i < 300; ++i) text += char('a' + i % 23);
  for (const auto& c : cases) {
    Decoder d;
    BitWriter first;
    PutUniformTables(first);
    PutText(first, text);
    ASSERT_EQ(d.Decode(first.Bytes(), 300, false), Text(text));
    for (uint32_t i = 300; i < 800; ++i) d.window[i] = uint8_t(i * 13);  // as a window earlier left them
    std::vector<uint8_t> window(d.window.begin(), d.window.begin() + 800);
    uint32_t pos = 300;
    for (uint32_t i = 0; i < c.length; ++i, ++pos) window[pos] = window[(pos - c.distance) & rar20::WindowMask];
    std::vector<uint8_t> expected(window.begin() + 300, window.begin() + pos);
    expected.insert(expected.end(), window.begin() + pos + 1, window.begin() + pos + 21);

    BitWriter second;
    PutMatch(second, c.length, c.distance);
    PutMatch(second, 20, rar20::WindowSize - 1);
    EXPECT_EQ(d.Decode(second.Bytes(), c.length + 20, true), expected) << c.length << " from " << c.distance;
  }
}

TEST(LzDecoder, KeepFlagAddsDeltasModulo16) {
  struct Case {
    bool keep;
    uint8_t previous;
    uint32_t delta;
    uint8_t expected;
  };
  for (const Case& c : {Case{true, 14, 5, 3}, Case{true, 3, 0, 3}, Case{false, 14, 5, 5}, Case{false, 9, 0, 0}}) {
    Decoder d;
    std::fill(std::begin(d.context.Decoder.PreviousLengths), std::end(d.context.Decoder.PreviousLengths), c.previous);
    BitWriter w;
    PutTableHeader(w, c.keep);
    for (uint32_t i = 0; i < LzLengthCount; ++i) PutLengthSymbol(w, c.delta);
    LoadInput(d.context, w.Bytes());
    engine::ReadCodeTables(d.context);
    EXPECT_EQ(d.context.Decoder.PreviousLengths[0], c.expected);
    EXPECT_EQ(d.context.Decoder.PreviousLengths[LzLengthCount - 1], c.expected);
    EXPECT_EQ(d.context.Decoder.InputPos * 8 + d.context.Decoder.InputBit, w.BitCount());
  }
}

// Runs that would pass the end of the length list stop there; their extra bits are still read.
TEST(LzDecoder, RunsStopAtTheEndOfTheLengthList) {
  Decoder d;
  BitWriter w;
  PutTableHeader(w, false);
  for (uint32_t i = 0; i < 297; ++i) PutLengthSymbol(w, MainBits);
  PutLengthSymbol(w, 16);  // 297 and on: repeat 9 three times
  w.Put(0, 2);
  for (uint32_t i = 0; i < 48 - 2; ++i) PutLengthSymbol(w, DistanceBits);
  PutLengthSymbol(w, 18);  // zero lengths from 344 on: 138 asked for, 30 fit
  w.Put(127, 7);
  PutSymbol(w, 'q');
  LoadInput(d.context, w.Bytes());
  engine::ReadCodeTables(d.context);
  EXPECT_EQ(d.context.Decoder.PreviousLengths[299], MainBits);
  EXPECT_EQ(d.context.Decoder.PreviousLengths[343], DistanceBits);
  EXPECT_EQ(d.context.Decoder.PreviousLengths[373], 0);
  EXPECT_EQ(d.context.Decoder.InputPos * 8 + d.context.Decoder.InputBit, w.BitCount() - MainBits);
  EXPECT_EQ(engine::DecodeSymbol(d.context, d.context.Decoder.MainTable), uint32_t('q'));
}

// An audio block with four channels reads 1028 lengths; a final zero run stops at the end.
TEST(LzDecoder, AudioBlockBuildsItsTablesAndLeavesTheLzTables) {
  Decoder d;
  BitWriter first;
  PutUniformTables(first);
  PutText(first, "ok");
  ASSERT_EQ(d.Decode(first.Bytes(), 2, false), Text("ok"));

  BitWriter w;
  w.Put(0b10, 2);  // audio, no keep
  w.Put(3, 2);     // four channels
  for (int i = 0; i < 19; ++i) w.Put(5, 4);
  for (uint32_t i = 0; i < 1000; ++i) PutLengthSymbol(w, 8);
  PutLengthSymbol(w, 18);
  w.Put(127, 7);
  PutText(w, "hi");  // still decoded with the LZ tables of the first entry
  EXPECT_EQ(d.Decode(w.Bytes(), 2, false), Text("hi"));
  EXPECT_NE(d.context.Decoder.AudioBlock, 0u);
  EXPECT_EQ(d.context.Decoder.AudioChannels, 4u);
  for (const engine::HuffmanTable& table : d.context.Decoder.AudioTables) EXPECT_EQ(table.SymbolCount, 257u);
  EXPECT_EQ(d.context.Decoder.PreviousLengths[999], 8);
  EXPECT_EQ(d.context.Decoder.PreviousLengths[1000], 0);
}

TEST(LzDecoder, EmptyEntries) {
  Decoder d;
  BitWriter w;
  PutUniformTables(w);
  EXPECT_TRUE(d.Decode(w.Bytes(), 0, false).empty());
  EXPECT_EQ(d.context.Decoder.MainTable.SymbolCount, 298u);  // the table block was read
  EXPECT_TRUE(d.Decode({}, 0, true).empty());
  BitWriter next;
  PutText(next, "go");
  EXPECT_EQ(d.Decode(next.Bytes(), 2, true), Text("go"));
}

// Over 1 MiB of output: flushes at the margin, the last of them in two pieces across the end of
// the window, and a solid successor that begins exactly at the window's end.
TEST(LzDecoder, OutputWrapsAroundTheWindow) {
  std::string period;
  for (int i = 0; i < 1000; ++i) period += char('A' + (i * 7 + i / 26) % 26);
  const uint32_t size = rar20::WindowSize + 300000;
  BitWriter w;
  PutUniformTables(w);
  PutText(w, period);
  uint32_t produced = 1000;
  while (produced < size) {
    const uint32_t length = std::min<uint32_t>(size - produced, 200);
    PutMatch(w, length, 1000);
    produced += length;
  }
  Decoder d;
  const std::vector<uint8_t> out = d.Decode(w.Bytes(), size, false);
  ASSERT_EQ(out.size(), size);
  for (uint32_t i = 0; i < size; ++i) ASSERT_EQ(out[i], uint8_t(period[i % 1000])) << i;

  // An entry whose last literal fills the window's last index, then a solid successor.
  Decoder e;
  BitWriter exact;
  PutUniformTables(exact);
  PutSymbol(exact, 'a');
  for (produced = 1; produced < rar20::WindowSize - 1; produced += 256) {
    PutMatch(exact, std::min<uint32_t>(rar20::WindowSize - 1 - produced, 256), 1);
  }
  PutSymbol(exact, 'a');  // the last literal lands at the window's last index
  const std::vector<uint8_t> whole = e.Decode(exact.Bytes(), rar20::WindowSize, false);
  ASSERT_EQ(whole.size(), rar20::WindowSize);
  EXPECT_EQ(e.context.Decoder.FlushedPos, rar20::WindowSize);
  BitWriter after;
  PutText(after, "end");
  EXPECT_EQ(e.Decode(after.Bytes(), 3, true), Text("end"));
}

// A non-solid entry starts from a zero window whatever the entry before it left: matches that
// reach behind its first byte, to the window's end or to where the previous entry wrote, read
// zeros. The previous entry either stayed below the window's end or wrapped around it.
TEST(LzDecoder, NonSolidEntryReadsZerosBehindItsStart) {
  for (const uint32_t previousSize : {5000u, rar20::WindowSize + 5000}) {
    Decoder d;
    BitWriter fill;
    PutUniformTables(fill);
    PutSymbol(fill, 'a');
    for (uint32_t produced = 1; produced < previousSize; produced += 256) PutMatch(fill, 256, 1);
    ASSERT_EQ(d.Decode(fill.Bytes(), previousSize, false).size(), previousSize);
    BitWriter fresh;
    PutUniformTables(fresh);
    PutSymbol(fresh, 'b');
    PutMatch(fresh, 10, rar20::WindowSize - 100);  // window positions 101..110
    PutMatch(fresh, 10, 1000);                     // the window's last 1000 bytes
    EXPECT_EQ(d.Decode(fresh.Bytes(), 21, false), Text("b" + std::string(20, '\0'))) << previousSize;
  }
}

// The table block for the next solid entry, placed behind an entry's last symbol: a code in
// which 'w', 'x', 'y' and 'z' have two bits each and nothing else has a code.
void PutSmallTables(BitWriter& w) {
  PutTableHeader(w, false);
  PutLengthSymbol(w, 18);  // 0..118 zero
  w.Put(119 - 11, 7);
  for (int i = 0; i < 4; ++i) PutLengthSymbol(w, 2);  // 'w' = 119 .. 'z' = 122
  PutLengthSymbol(w, 18);                             // 123..260
  w.Put(127, 7);
  PutLengthSymbol(w, 18);  // 261..373
  w.Put(127, 7);
}

TEST(LzDecoder, TrailingTablesServeTheNextSolidEntry) {
  for (const bool pastRefill : {false, true}) {
    BitWriter w;
    PutUniformTables(w);
    uint32_t count = 0;
    // Past the refill threshold the last literal's step refills from a file with nothing left.
    const size_t lastStart = pastRefill ? 8163 * 8 : 400 * 8;
    while (w.BitCount() < lastStart) {
      PutSymbol(w, 'a' + count % 3);
      ++count;
    }
    PutSymbol(w, 'e');
    ++count;
    PutSymbol(w, 269);
    PutSmallTables(w);
    ASSERT_LE(w.Bytes().size(), engine::InputBufferSize);
    Decoder d;
    const std::vector<uint8_t> out = d.Decode(w.Bytes(), count, false);
    ASSERT_EQ(out.size(), count);
    EXPECT_EQ(out.back(), 'e');

    BitWriter next;
    next.Put(0b11100001, 8);  // z y w x
    EXPECT_EQ(d.Decode(next.Bytes(), 4, true), Text("zywx")) << pastRefill;
  }
}

// A match that runs past the unpacked size is copied whole into the window, but only the
// unpacked size reaches the output; the next solid entry starts behind the whole match.
TEST(LzDecoder, OverrunningMatchIsNotOutput) {
  Decoder d;
  BitWriter w;
  PutUniformTables(w);
  PutSymbol(w, 'a');
  PutMatch(w, 10, 1);
  EXPECT_EQ(d.Decode(w.Bytes(), 5, false), Text("aaaaa"));
  EXPECT_EQ(d.context.Decoder.WindowPos, 11u);
  BitWriter next;
  PutText(next, "bc");
  PutMatch(next, 3, 4);
  EXPECT_EQ(d.Decode(next.Bytes(), 5, true), Text("bcaab"));
}

// A step that would start past the packed data ends the entry and spoils its check, whatever it
// would produce: stale zero bytes would otherwise decode as endless literals, matches, empty
// repeats or table switches up to the size the header claims.
TEST(LzDecoder, GuardStopsStreamsThatRunPastTheirData) {
  struct Case {
    uint32_t endlessSymbol;  // gets code 0, which stale zero bytes repeat forever
    uint32_t otherSymbol;    // a higher symbol, with code 1
  };
  constexpr uint32_t claimed = 64u << 20;
  for (const Case& c : {Case{256, 261}, Case{269, 270}, Case{'a', 'b'}, Case{261, 262}, Case{270, 271}}) {
    std::vector<uint8_t> lengths(LzLengthCount, 0);
    lengths[c.endlessSymbol] = 1;
    lengths[c.otherSymbol] = 1;
    BitWriter w;
    PutTableBlock(w, lengths);
    Decoder d;
    d.context.Block.EntryCrc = 0x12345678;
    const std::vector<uint8_t> out = d.Decode(w.Bytes(), claimed, false);
    EXPECT_TRUE(d.context.Entry.StreamStopped) << c.endlessSymbol;
    // Only the steps that start in the table block's last byte ran: one bit each at most eight.
    EXPECT_LE(out.size(), 8 * rar20::MaxMatchLength) << c.endlessSymbol;
  }
}

// Streams with table switches and empty repeats inside their data are not cut short.
TEST(LzDecoder, GuardLeavesValidStreamsAlone) {
  Decoder d;
  BitWriter w;
  PutUniformTables(w);
  PutSymbol(w, 256);
  PutSymbol(w, 'a');
  PutSymbol(w, 269);
  PutUniformTables(w);
  PutSymbol(w, 'b');
  d.context.Block.EntryCrc = 0x12345678;
  EXPECT_EQ(d.Decode(w.Bytes(), 2, false), Text("ab"));
  EXPECT_FALSE(d.context.Entry.StreamStopped);
}

}  // namespace
