// The RAR 2.0 method's constants: alphabet sizes, symbol numbers, slot tables and the length
// bonuses the decoder adds by distance. The decoder and the compressor both take them from here,
// so the two cannot disagree on the format.
#pragma once

#include <cstdint>

namespace rar20 {

constexpr uint32_t WindowSize = 1u << 20;
constexpr uint32_t WindowMask = WindowSize - 1;

constexpr uint32_t MainSymbols = 298;
constexpr uint32_t DistanceSymbols = 48;
constexpr uint32_t RepeatSymbols = 28;
constexpr uint32_t AudioSymbols = 257;
constexpr uint32_t LengthCodeSymbols = 19;
constexpr uint32_t TableLengths = MainSymbols + DistanceSymbols + RepeatSymbols;  // 374
constexpr uint32_t MaxCodeLength = 15;

constexpr uint32_t RepeatLastSymbol = 256;
constexpr uint32_t OldDistanceSymbol = 257;  // 257..260: the four most recent distances
constexpr uint32_t ShortMatchSymbol = 261;   // 261..268: length 2, distances 1..256
constexpr uint32_t TableSwitchSymbol = 269;
constexpr uint32_t MatchSymbol = 270;        // 270..297: length slot, then a distance slot
constexpr uint32_t AudioTableSwitchSymbol = 256;

constexpr uint8_t LengthBase[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,   10,  12,  14,  16,  20,
                                    24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
constexpr uint8_t LengthExtra[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                     2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
constexpr uint32_t DistanceBase[48] = {
    0,      1,      2,      3,      4,      6,      8,      12,     16,     24,     32,     48,
    64,     96,     128,    192,    256,    384,    512,    768,    1024,   1536,   2048,   3072,
    4096,   6144,   8192,   12288,  16384,  24576,  32768,  49152,  65536,  98304,  131072, 196608,
    262144, 327680, 393216, 458752, 524288, 589824, 655360, 720896, 786432, 851968, 917504, 983040};
constexpr uint8_t DistanceExtra[48] = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                       7,  7,  8,  8,  9,  9,  10, 10, 11, 11, 12, 12, 13, 13, 14, 14,
                                       15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
constexpr uint8_t ShortDistanceBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
constexpr uint8_t ShortDistanceExtra[8] = {2, 2, 3, 4, 5, 6, 6, 6};

// Each base plus 2 to the power of its extra-bit count is the next base.
constexpr bool BasesFollowOn(const auto& base, const auto& extra, uint32_t count, uint32_t end) {
  for (uint32_t i = 0; i + 1 < count; ++i) {
    if (base[i] + (1u << extra[i]) != base[i + 1]) return false;
  }
  return base[count - 1] + (1u << extra[count - 1]) == end;
}
static_assert(BasesFollowOn(LengthBase, LengthExtra, 28, 256));
static_assert(BasesFollowOn(DistanceBase, DistanceExtra, 48, WindowSize), "the largest distance is the window");
static_assert(BasesFollowOn(ShortDistanceBase, ShortDistanceExtra, 8, 256));

// Length bonuses the decoder adds on its own, by distance.
constexpr uint32_t MatchBonus(uint32_t distance) { return (distance >= 0x2000) + (distance >= 0x40000); }
constexpr uint32_t OldDistanceBonus(uint32_t distance) { return (distance >= 0x101) + MatchBonus(distance); }

}  // namespace rar20
