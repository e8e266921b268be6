// CRC-32, MS-DOS time stamps, and archive names in code page 1252.
#include <algorithm>
#include <array>
#include <cstring>

#include "packer/packer.h"

namespace packer {

namespace {

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr std::array<uint32_t, 256> CrcTable = MakeCrcTable();

// Code page 1252 bytes 0x80..0x9F; 0 where the code page has no character.
constexpr uint16_t Cp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Decodes one UTF-8 character at text[i]; false for a malformed sequence.
bool NextCodePoint(const std::string& text, size_t& i, uint32_t& codePoint) {
  const uint8_t lead = uint8_t(text[i]);
  uint32_t extra = 0;
  if (lead < 0x80) {
    codePoint = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    codePoint = lead & 0x1F;
    extra = 1;
  } else if ((lead & 0xF0) == 0xE0) {
    codePoint = lead & 0x0F;
    extra = 2;
  } else if ((lead & 0xF8) == 0xF0) {
    codePoint = lead & 0x07;
    extra = 3;
  } else {
    return false;
  }
  if (extra > text.size() - i - 1) return false;
  for (uint32_t k = 1; k <= extra; ++k) {
    const uint8_t next = uint8_t(text[i + k]);
    if ((next & 0xC0) != 0x80) return false;
    codePoint = codePoint << 6 | (next & 0x3F);
  }
  constexpr uint32_t smallest[4] = {0, 0x80, 0x800, 0x10000};
  if (codePoint < smallest[extra]) return false;  // overlong form
  i += 1 + extra;
  return true;
}

int ToCp1252(uint32_t codePoint) {
  if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) return int(codePoint);
  for (int k = 0; k < 32; ++k)
    if (Cp1252High[k] != 0 && Cp1252High[k] == codePoint) return 0x80 + k;
  return -1;
}

}  // namespace

uint32_t Crc32Update(uint32_t crc, const uint8_t* bytes, uint64_t count) {
  for (uint64_t i = 0; i < count; ++i) crc = CrcTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

uint32_t DosDateTime(std::time_t moment) {
  std::tm local{};
  if (localtime_r(&moment, &local) == nullptr) return 0x00210000;  // 1980-01-01 00:00
  if (local.tm_year < 80) return 0x00210000;
  if (local.tm_year > 207) return 0xFF9FBF7D;  // 2107-12-31 23:59:58
  const uint32_t date = uint32_t(local.tm_year - 80) << 9 | uint32_t(local.tm_mon + 1) << 5 |
                        uint32_t(local.tm_mday);
  const uint32_t time = uint32_t(local.tm_hour) << 11 | uint32_t(local.tm_min) << 5 |
                        uint32_t(std::min(local.tm_sec, 59) / 2);
  return date << 16 | time;
}

// Besides characters outside the code page, those that a Windows file name cannot hold are
// refused: a control character (the first byte of a name from 1 to 31 means "into memory" to the
// engine's callback), a backslash (a separator there), and : * ? " < > |.
bool ToArchiveName(const std::string& utf8Path, std::string& name) {
  name.clear();
  size_t i = 0;
  while (i < utf8Path.size()) {
    uint32_t codePoint = 0;
    if (!NextCodePoint(utf8Path, i, codePoint)) return false;
    const bool forbidden = codePoint < 0x20 || codePoint == 0x7F ||
                           (codePoint < 0x80 && std::strchr("\\:*?\"<>|", int(codePoint)));
    if (forbidden) return false;
    const int byte = codePoint == '/' ? '\\' : ToCp1252(codePoint);
    if (byte < 0) return false;
    name.push_back(char(byte));
  }
  return !name.empty() && name.size() <= 259;
}

}  // namespace packer
