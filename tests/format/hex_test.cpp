// Hexadecimal digits: written in the case each text asks for, read in either case, and nothing
// next to them in the character table taken for one.
#include <gtest/gtest.h>

#include <string>

#include "format/hex.h"

namespace {

TEST(Hex, BytesAreWrittenInTheCaseAskedFor) {
  const struct {
    uint8_t byte;
    const char* lower;
    const char* upper;
  } cases[] = {{0x00, "00", "00"}, {0x09, "09", "09"}, {0x0A, "0a", "0A"}, {0x7F, "7f", "7F"}, {0xFF, "ff", "FF"}};
  for (const auto& c : cases) {
    std::string lower = "x", upper;
    format::AppendHexByte(lower, c.byte, format::HexLetters::Lower);
    format::AppendHexByte(upper, c.byte, format::HexLetters::Upper);
    EXPECT_EQ(lower, std::string("x") + c.lower);
    EXPECT_EQ(upper, c.upper);
  }
}

TEST(Hex, DigitsOfEitherCaseAndNothingBesideThem) {
  const struct {
    char c;
    int value;
  } cases[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},  {'/', -1},
               {':', -1}, {'@', -1}, {'G', -1}, {'`', -1}, {'g', -1}, {'\0', -1}, {'\xC1', -1}};
  for (const auto& c : cases) EXPECT_EQ(format::HexValue(c.c), c.value) << c.c;
}

}  // namespace
