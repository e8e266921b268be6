// Canonical code tables, malformed ones included, and the lookup in front of the length search.
#include <gtest/gtest.h>

#include <random>

#include "engine/bit_cursor.h"
#include "reference_decoder.h"
#include "stream_writer.h"

namespace {

using enginetest::Decoder;
using enginetest::LoadInput;

// Loads the bytes as the context's input and decodes one symbol; the cursor left in InputPos and
// InputBit shows how many bits the code took.
uint32_t DecodeFrom(Decoder& d, const engine::HuffmanTable& table, std::vector<uint8_t> input) {
  LoadInput(d.context, input);
  return engine::DecodeSymbol(d.context, table);
}

TEST(HuffmanTable, CanonicalCodesShortestFirst) {
  Decoder d;
  engine::HuffmanTable table = {};
  const uint8_t lengths[] = {2, 1, 3, 3};  // 1 -> 0, 0 -> 10, 2 -> 110, 3 -> 111
  engine::BuildHuffmanTable(lengths, table, 4);
  // A leading 0 bit is the one-bit code of symbol 1, so the cursor stops after one bit.
  EXPECT_EQ(DecodeFrom(d, table, {0x00, 0, 0}), 1u);
  EXPECT_EQ(d.context.Decoder.InputBit, 1u);
  EXPECT_EQ(DecodeFrom(d, table, {0x80, 0, 0}), 0u);
  EXPECT_EQ(d.context.Decoder.InputBit, 2u);
  EXPECT_EQ(DecodeFrom(d, table, {0xC0, 0, 0}), 2u);
  EXPECT_EQ(DecodeFrom(d, table, {0xE0, 0, 0}), 3u);
  EXPECT_EQ(d.context.Decoder.InputBit, 3u);
}

// A peek of 0xFFFF is searched as 0xFFFE: the last symbol of the longest length.
TEST(HuffmanTable, AllOnesPeekGivesTheLastLongestSymbol) {
  // Lengths 1..14 for symbols 2..15 plus two 15-bit codes sum to exactly the whole code space.
  Decoder d;
  engine::HuffmanTable table = {};
  std::vector<uint8_t> lengths = {15, 15};  // with 1..14 below: a complete code
  for (uint8_t length = 1; length <= 14; ++length) lengths.push_back(length);
  engine::BuildHuffmanTable(lengths.data(), table, uint32_t(lengths.size()));
  EXPECT_EQ(table.Limits[14], 0xFFFCu);
  // Fifteen bits are taken, eight from byte 0 and seven from byte 1, and within length 15 symbol 1
  // follows symbol 0.
  EXPECT_EQ(DecodeFrom(d, table, {0xFF, 0xFF, 0xFF}), 1u);
  EXPECT_EQ(d.context.Decoder.InputPos, 1u);
  EXPECT_EQ(d.context.Decoder.InputBit, 7u);
}

TEST(HuffmanTable, AllZeroLengthsTakeFifteenBits) {
  Decoder d;
  engine::HuffmanTable table = {};
  std::vector<uint8_t> lengths(19, 5);
  // The first build fills the symbol list so the all-zero build that follows has stale entries to
  // leave behind.
  engine::BuildHuffmanTable(lengths.data(), table, 19);  // Symbols holds 0..18
  std::vector<uint8_t> zeros(19, 0);
  engine::BuildHuffmanTable(zeros.data(), table, 19);
  for (uint32_t limit : table.Limits) EXPECT_EQ(limit, 0u);
  for (uint32_t start : table.Starts) EXPECT_EQ(start, 0u);
  // v = 0x0010 -> position 8, kept from the earlier build; v = 0x8000 -> 0x4000, beyond the count.
  EXPECT_EQ(DecodeFrom(d, table, {0x00, 0x10, 0}), 8u);
  // With every limit zero no length matches, so the search ends at fifteen bits: byte 1, bit 7.
  EXPECT_EQ(d.context.Decoder.InputPos, 1u);
  EXPECT_EQ(d.context.Decoder.InputBit, 7u);
  EXPECT_EQ(DecodeFrom(d, table, {0x80, 0x00, 0}), 0u);
}

// Three one-bit codes overflow the code space; the limit saturates at 0xFFFF and any peek, all
// ones included, ends after one bit.
TEST(HuffmanTable, OverSubscribedCodeTakesOneBit) {
  Decoder d;
  engine::HuffmanTable table = {};
  const uint8_t lengths[] = {1, 1, 1};
  engine::BuildHuffmanTable(lengths, table, 3);
  EXPECT_EQ(table.Limits[1], 0xFFFFu);
  EXPECT_EQ(DecodeFrom(d, table, {0x00, 0, 0}), 0u);
  EXPECT_EQ(d.context.Decoder.InputBit, 1u);
  EXPECT_EQ(DecodeFrom(d, table, {0xFF, 0xFF, 0xFF}), 1u);
  EXPECT_EQ(d.context.Decoder.InputBit, 1u);
}

// Random, damaged and degenerate length lists: the lookup must agree with the plain length search
// on every symbol and every bit position.
TEST(HuffmanTable, LookupAgreesWithTheLengthSearch) {
  // A fixed seed makes a failing round reproducible.
  std::mt19937 random(12345);
  Decoder fast;
  Decoder plain;
  engine::HuffmanTable table = {};
  for (int round = 0; round < 3000; ++round) {
    const uint32_t count = std::vector<uint32_t>{19, 28, 48, 257, 298}[round % 5];
    std::vector<uint8_t> lengths(count);
    const int shape = round % 4;
    for (uint8_t& length : lengths) {
      switch (shape) {
        case 0:
          length = uint8_t(random() % 16);
          break;  // anything
        case 1:
          length = random() % 3 ? 0 : uint8_t(1 + random() % 15);
          break;  // sparse
        case 2:
          length = uint8_t(random() % 4 ? 8 + random() % 2 : 0);
          break;  // near complete
        default:
          length = uint8_t(random() % 2 ? 1 + random() % 3 : 0);
          break;  // over-subscribed
      }
    }
    // Every 97th round tests the empty table, whatever shape it was given.
    if (round % 97 == 0) std::fill(lengths.begin(), lengths.end(), 0);
    engine::BuildHuffmanTable(lengths.data(), table, count);
    const uint32_t bits = table.FastBits;
    ASSERT_EQ(bits, engine::LookupBits(count));
    for (uint32_t prefix = 0; prefix < (1u << bits); ++prefix) {
      // The prefix fills the top of the 16-bit peek with zeros below, as a lookup index would see
      // it.
      const uint32_t v = prefix << (16 - bits);
      const uint32_t length = engine::CodeLength(table, v);
      // A code no longer than the lookup width is stored as symbol << 4 | length, for example
      // symbol 3 of length 2 as 0x32; longer codes leave 0, sending the decoder to the length
      // search.
      const uint32_t expected = length <= bits ? engine::SymbolAt(table, v, length) << 4 | length : 0;
      ASSERT_EQ(table.Fast[prefix], expected) << "round " << round << " prefix " << prefix;
    }
    std::vector<uint8_t> input(64);
    // One byte in five is 0xFF so long runs of ones reach the longest codes.
    for (uint8_t& byte : input) byte = uint8_t(random() % 5 == 0 ? 0xFF : random());
    LoadInput(fast.context, input);
    LoadInput(plain.context, input);
    // Stopping at byte 40 of 64 keeps every symbol's bits inside the input.
    while (fast.context.Decoder.InputPos < 40) {
      ASSERT_EQ(engine::DecodeSymbol(fast.context, table), enginetest::DecodeSymbolPlain(plain.context, table));
      ASSERT_EQ(fast.context.Decoder.InputPos, plain.context.Decoder.InputPos);
      ASSERT_EQ(fast.context.Decoder.InputBit, plain.context.Decoder.InputBit);
    }
  }
}

}  // namespace
