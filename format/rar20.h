// The RAR 2.0 method: window, alphabets, symbol numbers, slot tables, the length rules of each
// kind of match, and the table block's length code. The decoder and the compressor both take them
// from here, so the two cannot disagree on the format.
#pragma once

#include <cstdint>

namespace rar20 {

constexpr uint32_t WindowSize = 1u << 20;
constexpr uint32_t WindowMask = WindowSize - 1;
static_assert((WindowMask & WindowSize) == 0, "the window is a power of two");

// Slots: a value is its slot's base plus a field of the slot's extra bits.
constexpr uint32_t LengthSlots = 28;
constexpr uint32_t DistanceSlots = 48;
constexpr uint32_t ShortDistanceSlots = 8;
constexpr uint8_t LengthBase[LengthSlots] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                             24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
constexpr uint8_t LengthExtra[LengthSlots] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                              2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
constexpr uint32_t DistanceBase[DistanceSlots] = {
    0,      1,      2,      3,      4,      6,      8,      12,     16,     24,     32,     48,
    64,     96,     128,    192,    256,    384,    512,    768,    1024,   1536,   2048,   3072,
    4096,   6144,   8192,   12288,  16384,  24576,  32768,  49152,  65536,  98304,  131072, 196608,
    262144, 327680, 393216, 458752, 524288, 589824, 655360, 720896, 786432, 851968, 917504, 983040};
constexpr uint8_t DistanceExtra[DistanceSlots] = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                                  7,  7,  8,  8,  9,  9,  10, 10, 11, 11, 12, 12, 13, 13, 14, 14,
                                                  15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
constexpr uint8_t ShortDistanceBase[ShortDistanceSlots] = {0, 4, 8, 16, 32, 64, 128, 192};
constexpr uint8_t ShortDistanceExtra[ShortDistanceSlots] = {2, 2, 3, 4, 5, 6, 6, 6};
constexpr uint32_t MaxShortDistance = 256;

// Each base plus 2 to the power of its extra-bit count is the next base.
constexpr bool BasesFollowOn(const auto& base, const auto& extra, uint32_t count, uint32_t end) {
  for (uint32_t i = 0; i + 1 < count; ++i) {
    if (base[i] + (1u << extra[i]) != base[i + 1]) return false;
  }
  return base[count - 1] + (1u << extra[count - 1]) == end;
}
static_assert(BasesFollowOn(LengthBase, LengthExtra, LengthSlots, 256));
static_assert(BasesFollowOn(DistanceBase, DistanceExtra, DistanceSlots, WindowSize),
              "the largest distance is the window");
static_assert(BasesFollowOn(ShortDistanceBase, ShortDistanceExtra, ShortDistanceSlots, MaxShortDistance));

// The largest value a length slot with its extra bits can carry.
constexpr uint32_t MaxLengthCode = LengthBase[LengthSlots - 1] + (1u << LengthExtra[LengthSlots - 1]) - 1;
static_assert(MaxLengthCode == 255);

// Main symbols.
constexpr uint32_t LiteralSymbols = 256;     // 0..255: the byte itself
constexpr uint32_t RepeatLastSymbol = 256;   // the last match again
constexpr uint32_t OldDistanceSymbol = 257;  // 257..260: the four most recent distances, newest first
constexpr uint32_t ShortMatchSymbol = 261;   // 261..268: length 2, a short distance slot
constexpr uint32_t TableSwitchSymbol = 269;  // a table block follows
constexpr uint32_t MatchSymbol = 270;        // 270..297: length slot, then a distance slot
constexpr uint32_t RecentDistanceCount = 4;  // the ring the old-distance symbols index
static_assert(OldDistanceSymbol + RecentDistanceCount == ShortMatchSymbol);
static_assert(ShortMatchSymbol + ShortDistanceSlots == TableSwitchSymbol);

// Alphabets: the three tables of an LZ block, and the tables of an audio block's channels.
constexpr uint32_t MainSymbols = MatchSymbol + LengthSlots;  // 298
constexpr uint32_t DistanceSymbols = DistanceSlots;
constexpr uint32_t RepeatSymbols = LengthSlots;  // the length slot of an old-distance match
constexpr uint32_t AudioSymbols = 257;
constexpr uint32_t AudioTableSwitchSymbol = 256;
constexpr uint32_t MaxAudioChannels = 4;
constexpr uint32_t MaxCodeLength = 15;

// Lengths. Matches of symbols 270..297 are a length slot's value plus 3, old-distance matches one
// plus 2, and the decoder adds bonuses of its own for far distances, which the compressor must
// take off before it picks the slot.
constexpr uint32_t MatchMinLength = 3;
constexpr uint32_t OldDistanceMinLength = 2;
constexpr uint32_t ShortMatchLength = 2;
constexpr uint32_t MatchBonus(uint32_t distance) { return (distance >= 0x2000) + (distance >= 0x40000); }
constexpr uint32_t OldDistanceBonus(uint32_t distance) { return (distance >= 0x101) + MatchBonus(distance); }
constexpr uint32_t MatchLength(uint32_t lengthCode, uint32_t distance) {
  return lengthCode + MatchMinLength + MatchBonus(distance);
}
constexpr uint32_t OldDistanceLength(uint32_t lengthCode, uint32_t distance) {
  return lengthCode + OldDistanceMinLength + OldDistanceBonus(distance);
}
// The longest step of the decoder: slot 27 with all extra bits, plus the largest bonus.
constexpr uint32_t MaxMatchLength = MatchLength(MaxLengthCode, WindowSize);
static_assert(MaxMatchLength == 260 && OldDistanceLength(MaxLengthCode, WindowSize) == MaxMatchLength);

// Table block: two flag bits (and the channel count less one in two bits for an audio block),
// 4-bit code lengths of the 19 length-code symbols, then the code lengths of the block's symbols.
constexpr uint32_t AudioBlockFlag = 0x8000;   // in the block's first 16 bits
constexpr uint32_t KeepLengthsFlag = 0x4000;  // new lengths are deltas to the previous ones
constexpr uint32_t LengthCodeSymbols = 19;
constexpr uint32_t BitLengthBits = 4;
constexpr uint32_t TableLengths = MainSymbols + DistanceSymbols + RepeatSymbols;  // 374
constexpr uint32_t AudioTableLengths = MaxAudioChannels * AudioSymbols;           // 1028

// Length-code symbols 0..15 add to the previous length at the position, modulo 16; the others
// are runs of the length before (16) or of zeros (17, 18) that stop at the end of the list.
constexpr uint32_t RepeatPreviousSymbol = 16;
constexpr uint32_t ShortZeroRunSymbol = 17;
constexpr uint32_t LongZeroRunSymbol = 18;
struct Run {
  uint8_t extraBits;
  uint8_t shortest;
};
constexpr Run Runs[3] = {{2, 3}, {3, 3}, {7, 11}};  // 3..6, 3..10, 11..138
constexpr const Run& RunOf(uint32_t symbol) { return Runs[symbol - RepeatPreviousSymbol]; }
constexpr uint32_t LongestRun(uint32_t symbol) { return RunOf(symbol).shortest + (1u << RunOf(symbol).extraBits) - 1; }
static_assert(LongZeroRunSymbol + 1 == LengthCodeSymbols);

}  // namespace rar20
