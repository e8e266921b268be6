// The compressor's format pieces: slots against the format tables, length-limited codes, the
// canonical code order and the bit order the decoder reads.
#include <gtest/gtest.h>

#include <numeric>

#include "packer/compressor.h"

namespace packer {
namespace {

using namespace rar20;

// Distances and short distances are coded as distance - 1, hence the + 1 on their bases; each
// value must lie at or above its slot's base and within the slot's extra bits.
TEST(Slots, EveryValueFallsInItsSlotsRange) {
  for (uint32_t distance = 1; distance <= WindowSize; ++distance) {
    const uint32_t slot = DistanceSlot(distance);
    ASSERT_LE(DistanceBase[slot] + 1, distance);
    ASSERT_LT(distance - 1 - DistanceBase[slot], 1u << DistanceExtra[slot]) << distance;
  }
  for (uint32_t code = 0; code <= MaxLengthCode; ++code) {
    const uint32_t slot = LengthSlot(code);
    ASSERT_LE(LengthBase[slot], code);
    ASSERT_LT(code - LengthBase[slot], 1u << LengthExtra[slot]) << code;
  }
  for (uint32_t distance = 1; distance <= 256; ++distance) {
    const uint32_t slot = ShortDistanceSlot(distance);
    ASSERT_LE(ShortDistanceBase[slot] + 1u, distance);
    ASSERT_LT(distance - 1 - ShortDistanceBase[slot], 1u << ShortDistanceExtra[slot]) << distance;
  }
}

// A complete prefix code sums to exactly 2^MaxCodeLength: lengths 1 and 1 give 2 ·
// 2^(MaxCodeLength - 1); unused symbols of length 0 add nothing.
uint64_t KraftSum(const uint8_t* lengths, uint32_t count) {
  uint64_t sum = 0;
  for (uint32_t i = 0; i < count; ++i)
    if (lengths[i]) sum += uint64_t(1) << (MaxCodeLength - lengths[i]);
  return sum;
}

struct CodeCase {
  const char* name;
  std::vector<uint32_t> frequencies;
  uint32_t longest;  // expected longest code
};

TEST(CodeLengths, CompleteAndWithinTheLimit) {
  std::vector<uint32_t> fibonacci(30);
  fibonacci[0] = fibonacci[1] = 1;
  for (size_t i = 2; i < fibonacci.size(); ++i) fibonacci[i] = fibonacci[i - 1] + fibonacci[i - 2];
  // 298 equal weights need more than 256 codes, so the longest is 9; in the skewed case the heavy
  // symbol takes 1 bit and the seven others share the other half.
  std::vector<uint32_t> flat(298, 1);
  const CodeCase cases[] = {
      {"two symbols", {0, 5, 0, 9}, 1},
      {"flat 298", flat, 9},
      {"fibonacci, unlimited it needs 29 bits", fibonacci, 15},
      {"skewed", {1000000, 1, 1, 1, 1, 1, 1, 1}, 4},
  };
  for (const CodeCase& c : cases) {
    std::vector<uint8_t> lengths(c.frequencies.size());
    BuildCodeLengths(c.frequencies.data(), uint32_t(c.frequencies.size()), MaxCodeLength, lengths.data());
    // Checks completeness, the expected longest length, and that exactly the symbols with zero
    // frequency get no code.
    EXPECT_EQ(KraftSum(lengths.data(), uint32_t(lengths.size())), 1u << MaxCodeLength) << c.name;
    EXPECT_EQ(*std::max_element(lengths.begin(), lengths.end()), c.longest) << c.name;
    for (size_t i = 0; i < lengths.size(); ++i) EXPECT_EQ(lengths[i] == 0, c.frequencies[i] == 0) << c.name;
  }
}

// A lone used symbol still gets a 1-bit code, and no used symbol leaves every length 0.
TEST(CodeLengths, LoneSymbolAndNone) {
  const uint32_t lone[5] = {0, 0, 7, 0, 0};
  uint8_t lengths[5];
  BuildCodeLengths(lone, 5, MaxCodeLength, lengths);
  EXPECT_EQ(std::vector<uint8_t>(lengths, lengths + 5), (std::vector<uint8_t>{0, 0, 1, 0, 0}));
  const uint32_t none[3] = {};
  BuildCodeLengths(none, 3, MaxCodeLength, lengths);
  EXPECT_EQ(std::vector<uint8_t>(lengths, lengths + 3), (std::vector<uint8_t>{0, 0, 0}));
}

// Shorter codes first, and within one length by symbol number: lengths 2,1,3,3 give 10,0,110,111.
TEST(CanonicalCodes, OrderOfTheDecoder) {
  // Symbol 2 has length 0 and gets no code, so codes[2] is left unchecked.
  const uint8_t lengths[5] = {2, 1, 0, 3, 3};
  uint16_t codes[5];
  BuildCanonicalCodes(lengths, 5, codes);
  EXPECT_EQ(codes[0], 0b10);
  EXPECT_EQ(codes[1], 0b0);
  EXPECT_EQ(codes[3], 0b110);
  EXPECT_EQ(codes[4], 0b111);
}

TEST(BitWriter, MostSignificantBitFirstAndPaddedWithZeros) {
  BitWriter out;
  out.Put(0b1, 1);
  out.Put(0b0110, 4);
  out.Put(0x1FFFF, 17);
  out.Put(0b10, 2);
  // 1 + 4 + 17 + 2 bits: the first byte takes 1, 0110 and three of the seventeen ones, the next
  // fourteen ones and 10 give 0xFF and 0xFE.
  EXPECT_EQ(out.BitCount(), 24u);
  out.Put(0b101, 3);
  out.FlushToByte();
  // The last 101 is padded with zeros by FlushToByte to 0b10100000.
  EXPECT_EQ(out.Bytes(), (std::vector<uint8_t>{0b10110111, 0xFF, 0xFE, 0b10100000}));
}

}  // namespace
}  // namespace packer
