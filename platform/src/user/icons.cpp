// Icon files (.ico) decoded to pixels, for the front ends that show icons, and the icon handles
// the program loads.
//
// The file is a directory of images: a 6-byte header (0, type 1, count), then 16 bytes per image
// (width, height, colour count, 0, planes, bits per pixel, byte size, offset). Each image is a
// BITMAPINFOHEADER whose height counts the colour bitmap and the transparency mask together,
// the palette for 1, 4 and 8 bits, the colour rows bottom-up, then the 1-bit mask rows; every
// row is padded to 4 bytes. A 32-bit image carries alpha when any of its alpha bytes is set.
#include <strings.h>

#include <cstring>

#include "user/ui.h"

namespace winlayer {

namespace {

constexpr size_t kDirectoryHeaderSize = 6;
constexpr size_t kDirectoryEntrySize = 16;
constexpr size_t kInfoHeaderSize = 40;
constexpr int kLargestSide = 256;

uint32_t Read16(const std::string& bytes, size_t at) {
  return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8;
}

uint32_t Read32(const std::string& bytes, size_t at) { return Read16(bytes, at) | Read16(bytes, at + 2) << 16; }

size_t RowBytes(int width, int bits) { return (size_t(width) * size_t(bits) + 31) / 32 * 4; }

// One image of the directory, from its bitmap; false when the bitmap is malformed or of a kind
// this decoder does not read (compressed, PNG).
bool DecodeImage(const std::string& image, IconImage& out) {
  if (image.size() < kInfoHeaderSize || Read32(image, 0) < kInfoHeaderSize) return false;
  const int32_t width = int32_t(Read32(image, 4));
  const int32_t doubleHeight = int32_t(Read32(image, 8));
  const uint32_t bits = Read16(image, 14);
  const uint32_t compression = Read32(image, 16);
  uint32_t paletteSize = Read32(image, 32);
  if (width <= 0 || width > kLargestSide || doubleHeight <= 0 || doubleHeight % 2 != 0 ||
      doubleHeight / 2 > kLargestSide || compression != 0) {
    return false;
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
  const int height = doubleHeight / 2;
  if (bits <= 8 && paletteSize == 0) paletteSize = 1u << bits;
  if (bits > 8) paletteSize = 0;
  if (paletteSize > 256) return false;

  const size_t paletteAt = Read32(image, 0);
  const size_t colourAt = paletteAt + size_t(paletteSize) * 4;
  const size_t colourRow = RowBytes(width, int(bits)), maskRow = RowBytes(width, 1);
  const size_t maskAt = colourAt + colourRow * size_t(height);
  if (paletteAt > image.size() || maskAt + maskRow * size_t(height) > image.size()) return false;

  bool hasAlpha = false;
  if (bits == 32) {
    for (int y = 0; y < height && !hasAlpha; ++y) {
      for (int x = 0; x < width && !hasAlpha; ++x)
        hasAlpha = image[colourAt + size_t(y) * colourRow + size_t(x) * 4 + 3] != 0;
    }
  }
  out.width = width;
  out.height = height;
  out.pixels.assign(size_t(width) * size_t(height), 0);
  for (int row = 0; row < height; ++row) {
    const size_t colours = colourAt + size_t(row) * colourRow, mask = maskAt + size_t(row) * maskRow;
    uint32_t* target = &out.pixels[size_t(height - 1 - row) * size_t(width)];  // rows are stored bottom-up
    for (int x = 0; x < width; ++x) {
      uint32_t blue, green, red, alpha = 0xFF;
      if (bits <= 8) {
        const size_t bit = size_t(x) * bits;
        const uint32_t byte = uint8_t(image[colours + bit / 8]);
        const uint32_t index = (byte >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        if (index >= paletteSize) return false;
        const size_t entry = paletteAt + size_t(index) * 4;
        blue = uint8_t(image[entry]), green = uint8_t(image[entry + 1]), red = uint8_t(image[entry + 2]);
      } else {
        const size_t at = colours + size_t(x) * (bits / 8);
        blue = uint8_t(image[at]), green = uint8_t(image[at + 1]), red = uint8_t(image[at + 2]);
        if (hasAlpha) alpha = uint8_t(image[at + 3]);
      }
      const bool transparent = (uint8_t(image[mask + size_t(x) / 8]) >> (7 - x % 8)) & 1;
      if (!hasAlpha && transparent) alpha = 0;
      target[x] = alpha << 24 | red << 16 | green << 8 | blue;
    }
  }
  return true;
}

}  // namespace

std::vector<IconImage> DecodeIcon(const std::string& file) {
  std::vector<IconImage> images;
  if (file.size() < kDirectoryHeaderSize || Read16(file, 0) != 0 || Read16(file, 2) != 1) return images;
  const size_t count = Read16(file, 4);
  if (file.size() < kDirectoryHeaderSize + count * kDirectoryEntrySize) return {};
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = kDirectoryHeaderSize + i * kDirectoryEntrySize;
    const size_t size = Read32(file, entry + 8), offset = Read32(file, entry + 12);
    if (offset > file.size() || size > file.size() - offset) return {};
    IconImage image;
    if (DecodeImage(file.substr(offset, size), image)) images.push_back(std::move(image));
  }
  return images;
}

namespace {

// Icons are numbered handles: the system's by their ids, the program's by their place among its
// resources; only the program's own icon resources exist.
constexpr uintptr_t kIconBase = 0x30000;
constexpr uintptr_t kProgramIconBase = 0x38000;

}  // namespace

HICON ProgramIcon(const std::string& name) {
  const std::vector<ResourceEntry>& files = ProgramResources().files;
  for (size_t i = 0; i < files.size(); ++i) {
    if (files[i].type == "ICON" && strcasecmp(files[i].name.c_str(), name.c_str()) == 0) {
      return reinterpret_cast<HICON>(kProgramIconBase + i);
    }
  }
  return nullptr;
}

std::vector<IconImage> IconImages(HICON icon) {
  const std::vector<ResourceEntry>& files = ProgramResources().files;
  uintptr_t number = reinterpret_cast<uintptr_t>(icon);
  if (number < kProgramIconBase || number - kProgramIconBase >= files.size()) return {};
  return DecodeIcon(files[number - kProgramIconBase].bytes);
}

}  // namespace winlayer

using namespace winlayer;

WINLAYER_API HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name) {
  // The system's icons (no instance) are numbered by their ids, the program's by their place in
  // its resources.
  if (instance == nullptr)
    return IS_INTRESOURCE(name) ? reinterpret_cast<HICON>(kIconBase + reinterpret_cast<uintptr_t>(name)) : nullptr;
  HICON icon = ProgramIcon(ResourceName(name));
  if (icon == nullptr) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return icon;
}

WINLAYER_API BOOL WINAPI DestroyIcon(HICON) { return TRUE; }
