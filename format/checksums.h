// The archive's check values: CRC-32 over entry data and headers, and the 16-bit checksum of
// old-format archives.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/bytes.h"

namespace format {

constexpr uint32_t CrcPolynomial = 0xEDB88320;  // IEEE 802.3, reflected: the CRC-32 of zlib and PNG
constexpr uint32_t CrcSlices = 16;              // bytes folded in per step of the sliced loop

// Rows[0] is the byte table; Rows[k][n] is the CRC of byte n followed by k zero bytes, so that
// sixteen bytes can be folded in at once.
struct CrcTable {
  uint32_t Rows[CrcSlices][256];
};

constexpr CrcTable MakeCrcTable() {
  CrcTable table{};
  for (uint32_t n = 0; n < 256; n++) {
    uint32_t c = n;
    for (int bit = 0; bit < 8; bit++) c = (c & 1) != 0 ? (c >> 1) ^ CrcPolynomial : c >> 1;
    table.Rows[0][n] = c;
  }
  for (uint32_t k = 1; k < CrcSlices; k++)
    for (uint32_t n = 0; n < 256; n++)
      table.Rows[k][n] = (table.Rows[k - 1][n] >> 8) ^ table.Rows[0][table.Rows[k - 1][n] & 0xFF];
  return table;
}

inline constexpr CrcTable Crc = MakeCrcTable();

// Continues a CRC-32 over the bytes without complementing on entry or exit: callers start from
// 0xFFFFFFFF and take the complement of the result. Slice-by-16, the same value as one table
// lookup per byte.
inline uint32_t Crc32Update(uint32_t value, const uint8_t* bytes, size_t count) {
  static_assert(CrcSlices == 16, "the main loop folds in sixteen bytes");
  const auto& t = Crc.Rows;
  while (count >= 16) {
    const uint32_t a = value ^ Load32(bytes), b = Load32(bytes + 4), c = Load32(bytes + 8), d = Load32(bytes + 12);
    value = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^ t[11][b & 0xFF] ^
            t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^ t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^
            t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^ t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^
            t[0][d >> 24];
    bytes += 16;
    count -= 16;
  }
  while (count-- > 0) value = t[0][(value ^ *bytes++) & 0xFF] ^ (value >> 8);
  return value;
}

// Each byte is added, then the sum is rotated left by one bit within 16 bits.
inline uint16_t OldChecksumUpdate(uint16_t value, const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; i++) {
    value = uint16_t(value + bytes[i]);
    value = uint16_t(value << 1 | value >> 15);
  }
  return value;
}

}  // namespace format
