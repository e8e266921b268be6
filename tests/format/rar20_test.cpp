// The RAR 2.0 slot tables' extra-bit counts against the rule they follow, computed here rather
// than read from the tables (that each base follows from them the header asserts), and the length
// rules of each kind of match.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "format/rar20.h"

namespace {

template <typename T, size_t N>
std::vector<uint32_t> Values(const T (&table)[N]) {
  return std::vector<uint32_t>(std::begin(table), std::end(table));
}

TEST(SlotTables, FollowTheirRule) {
  // Lengths: eight slots without extra bits, then four slots per bit count from 1 to 5.
  std::vector<uint32_t> lengthExtra;
  for (uint32_t slot = 0; slot < 28; ++slot) lengthExtra.push_back(slot < 8 ? 0 : slot / 4 - 1);
  // Distances: four slots without extra bits, then two per bit count up to 15, the rest 16.
  std::vector<uint32_t> distanceExtra;
  for (uint32_t slot = 0; slot < 48; ++slot) distanceExtra.push_back(slot < 4 ? 0 : std::min(slot / 2 - 1, 16u));
  EXPECT_EQ(Values(rar20::LengthExtra), lengthExtra);
  EXPECT_EQ(Values(rar20::DistanceExtra), distanceExtra);
}

// Matches of 270..297 gain one byte from distance 0x2000 on and another from 0x40000 on;
// old-distance matches one more from 0x101 on.
TEST(LengthRules, BonusesByDistance) {
  const struct {
    uint32_t distance;
    uint32_t match;        // length of a match whose slot carries 0
    uint32_t oldDistance;  // the same for an old-distance match
  } cases[] = {{1, 3, 2},      {0x100, 3, 2},   {0x101, 3, 3},   {0x1FFF, 3, 3},
               {0x2000, 4, 4}, {0x3FFFF, 4, 4}, {0x40000, 5, 5}, {0x100000, 5, 5}};
  for (const auto& c : cases) {
    EXPECT_EQ(rar20::MatchLength(0, c.distance), c.match) << c.distance;
    EXPECT_EQ(rar20::OldDistanceLength(0, c.distance), c.oldDistance) << c.distance;
  }
}

}  // namespace
