// Icons decoded for the window front end: the installer's own icon as the build embeds it, and
// small hand-made icon files, whole and damaged.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/src/user/ui.h"

namespace {

using winlayer::DecodeIcon;
using winlayer::IconImage;

std::string Bytes16(uint16_t value) { return std::string{char(value & 0xFF), char(value >> 8)}; }
std::string Bytes32(uint32_t value) { return Bytes16(uint16_t(value & 0xFFFF)) + Bytes16(uint16_t(value >> 16)); }

// A 2 × 2 icon of 4 bits per pixel: black, red / white, transparent (top row first).
std::string TinyIcon() {
  std::string image = Bytes32(40) + Bytes32(2) + Bytes32(4) + Bytes16(1) + Bytes16(4) + Bytes32(0) + Bytes32(0) +
                      Bytes32(0) + Bytes32(0) + Bytes32(2) + Bytes32(0);
  image += std::string("\x00\x00\x00\x00", 4) + std::string("\x00\x00\xFF\x00", 4);  // black, red (BGRx)
  image += std::string("\x11\x00\x00\x00", 4);  // bottom row: red, red (the transparent one's colour is red too)
  image += std::string("\x01\x00\x00\x00", 4);  // top row: black, red
  image += std::string("\x40\x00\x00\x00", 4);  // mask, bottom row: the right pixel is transparent
  image += std::string("\x00\x00\x00\x00", 4);  // mask, top row
  return Bytes16(0) + Bytes16(1) + Bytes16(1) + std::string{2, 2, 2, 0} + Bytes16(1) + Bytes16(4) +
         Bytes32(uint32_t(image.size())) + Bytes32(22) + image;
}

TEST(IconDecoding, ReadsColoursAndTransparencyTopRowFirst) {
  std::vector<IconImage> images = DecodeIcon(TinyIcon());
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].width, 2);
  EXPECT_EQ(images[0].height, 2);
  EXPECT_EQ(images[0].pixels, (std::vector<uint32_t>{0xFF000000, 0xFFFF0000, 0xFFFF0000, 0x00FF0000}));
}

TEST(IconDecoding, RefusesDamagedFilesWithoutReadingPastThem) {
  const std::string whole = TinyIcon();
  struct Case {
    const char* what;
    std::string file;
  };
  std::string badType = whole, badOffset = whole, badSize = whole, badBits = whole, hugeWidth = whole, badIndex = whole;
  badType[2] = 2;
  std::memcpy(&badOffset[18], "\xF0\x00\x00\x00", 4);
  std::memcpy(&badSize[14], "\xFF\xFF\x00\x00", 4);
  badBits[22 + 14] = 3;
  std::memcpy(&hugeWidth[22 + 4], "\x00\x10\x00\x00", 4);
  badIndex[22 + 40 + 8] = 0x22;  // colour 2 of a palette of two
  const Case cases[] = {
      {"empty", ""},
      {"header only", whole.substr(0, 6)},
      {"directory cut short", whole.substr(0, 20)},
      {"image cut short", whole.substr(0, whole.size() - 3)},
      {"not an icon", badType},
      {"image beyond the file", badOffset},
      {"size beyond the file", badSize},
      {"3 bits per pixel", badBits},
      {"4096 pixels wide", hugeWidth},
      {"colour outside the palette", badIndex},
  };
  for (const Case& c : cases) EXPECT_TRUE(DecodeIcon(c.file).empty()) << c.what;
}

// The installer's icon, as LoadIconA finds it among the embedded resources: five images.
TEST(IconDecoding, TheProgramsIconHasItsFiveImages) {
  const HINSTANCE mainModule = reinterpret_cast<HINSTANCE>(0x400000);  // as WinMain gets it
  std::vector<IconImage> images = winlayer::IconImages(LoadIconA(mainModule, MAKEINTRESOURCEA(1)));
  ASSERT_EQ(images.size(), 5u);
  const int sides[] = {32, 16, 48, 32, 16};
  for (size_t i = 0; i < images.size(); ++i) {
    EXPECT_EQ(images[i].width, sides[i]);
    EXPECT_EQ(images[i].pixels.size(), size_t(sides[i] * sides[i]));
    EXPECT_EQ(images[i].pixels[0] >> 24, 0u) << "the corner is transparent";
  }
  EXPECT_TRUE(winlayer::IconImages(LoadIconA(nullptr, IDI_APPLICATION)).empty()) << "system icons have no images";
}

}  // namespace
