// The archive's check values: CRC-32 over entry data and headers, and the 16-bit checksum of
// old-format archives.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/bytes.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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
// lookup per byte; the fallback where the processor cannot multiply without carries.
inline uint32_t Crc32Sliced(uint32_t value, const uint8_t* bytes, size_t count) {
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

// Folding by carry-less multiplication, four 128-bit lanes at a time: the CRC of a long message
// is a sum of products of its pieces with constants x^k mod P, so four running remainders can each
// be moved 512 bits along (multiplied by x^544 and x^480 mod P) and the next 64 bytes added, then
// the four are folded into one, reduced to 64 bits and to 32 by Barrett's method. The constants
// are those powers for the reflected polynomial, bit-reflected and shifted by one as the
// reflected multiply needs: moving by D bits takes x^(D+32) and x^(D-32).
constexpr size_t FoldedBlock = 16;    // the folded part of a call is a multiple of this
constexpr size_t FoldedMinimum = 64;  // and at least the four lanes
// Where the processor multiplies in 256-bit or 512-bit registers (VPCLMULQDQ), four of them move
// 1024 or 2048 bits along per step: two or four lanes per multiply.
constexpr size_t Folded256Minimum = 128;
constexpr size_t Folded512Minimum = 256;
#if defined(__x86_64__)
#define FOLDED_CRC_TARGET __attribute__((target("pclmul,sse4.1")))
#define WIDE_CRC_TARGET __attribute__((target("pclmul,sse4.1,avx2,vpclmulqdq")))
#define WIDEST_CRC_TARGET __attribute__((target("pclmul,sse4.1,avx2,vpclmulqdq,avx512f")))

FOLDED_CRC_TARGET inline __m128i LoadLane(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Lane a moved along by the distance whose two constants k holds, plus lane b.
FOLDED_CRC_TARGET inline __m128i Fold(__m128i a, __m128i k, __m128i b) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(a, k, 0x00), _mm_clmulepi64_si128(a, k, 0x11)), b);
}

// Folds the whole 16-byte blocks that remain into the running lane x0, then reduces it to the CRC.
FOLDED_CRC_TARGET inline uint32_t FinishFolded(__m128i x0, const uint8_t* bytes, size_t count) {
  const __m128i fold128 = _mm_set_epi64x(0x0CCAA009E, 0x1751997D0);
  const __m128i fold64 = _mm_set_epi64x(0, 0x163CD6124);
  const __m128i barrett = _mm_set_epi64x(0x1F7011641, 0x1DB710641);  // mu, then P
  const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
  for (; count >= 16; bytes += 16, count -= 16) x0 = Fold(x0, fold128, LoadLane(bytes));

  // 128 bits to 64 (adding 32 zero bits), then to 32 bits by Barrett reduction.
  x0 = _mm_xor_si128(_mm_srli_si128(x0, 8), _mm_clmulepi64_si128(x0, fold128, 0x10));
  x0 = _mm_xor_si128(_mm_srli_si128(x0, 4), _mm_clmulepi64_si128(_mm_and_si128(x0, low32), fold64, 0x00));
  __m128i t = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x0, low32), barrett, 0x10), low32);
  t = _mm_clmulepi64_si128(t, barrett, 0x00);
  return uint32_t(_mm_extract_epi32(_mm_xor_si128(x0, t), 1));
}

// Needs FoldedCrcSupported(), and count a multiple of FoldedBlock and at least FoldedMinimum.
FOLDED_CRC_TARGET inline uint32_t Crc32Folded(uint32_t value, const uint8_t* bytes, size_t count) {
  const __m128i fold512 = _mm_set_epi64x(0x1C6E41596, 0x154442BD4);
  const __m128i fold128 = _mm_set_epi64x(0x0CCAA009E, 0x1751997D0);

  __m128i x0 = _mm_xor_si128(LoadLane(bytes), _mm_cvtsi32_si128(int(value)));
  __m128i x1 = LoadLane(bytes + 16), x2 = LoadLane(bytes + 32), x3 = LoadLane(bytes + 48);
  bytes += 64;
  count -= 64;
  for (; count >= 64; bytes += 64, count -= 64) {
    x0 = Fold(x0, fold512, LoadLane(bytes));
    x1 = Fold(x1, fold512, LoadLane(bytes + 16));
    x2 = Fold(x2, fold512, LoadLane(bytes + 32));
    x3 = Fold(x3, fold512, LoadLane(bytes + 48));
  }
  x0 = Fold(Fold(Fold(x0, fold128, x1), fold128, x2), fold128, x3);
  return FinishFolded(x0, bytes, count);
}

WIDE_CRC_TARGET inline __m256i LoadLanes(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Fold on both lanes of a register at once.
WIDE_CRC_TARGET inline __m256i FoldWide(__m256i a, __m256i k, __m256i b) {
  return _mm256_xor_si256(_mm256_xor_si256(_mm256_clmulepi64_epi128(a, k, 0x00), _mm256_clmulepi64_epi128(a, k, 0x11)),
                          b);
}

// Needs Folded256CrcSupported(), and count a multiple of FoldedBlock and at least
// Folded256Minimum.
WIDE_CRC_TARGET inline uint32_t Crc32Folded256(uint32_t value, const uint8_t* bytes, size_t count) {
  const __m256i fold1024 = _mm256_set_epi64x(0x14A7FE880, 0x1E88EF372, 0x14A7FE880, 0x1E88EF372);
  const __m256i fold256 = _mm256_set_epi64x(0x15A546366, 0x0F1DA05AA, 0x15A546366, 0x0F1DA05AA);
  const __m128i fold128 = _mm_set_epi64x(0x0CCAA009E, 0x1751997D0);

  __m256i y0 = _mm256_xor_si256(LoadLanes(bytes), _mm256_set_epi32(0, 0, 0, 0, 0, 0, 0, int(value)));
  __m256i y1 = LoadLanes(bytes + 32), y2 = LoadLanes(bytes + 64), y3 = LoadLanes(bytes + 96);
  bytes += 128;
  count -= 128;
  for (; count >= 128; bytes += 128, count -= 128) {
    y0 = FoldWide(y0, fold1024, LoadLanes(bytes));
    y1 = FoldWide(y1, fold1024, LoadLanes(bytes + 32));
    y2 = FoldWide(y2, fold1024, LoadLanes(bytes + 64));
    y3 = FoldWide(y3, fold1024, LoadLanes(bytes + 96));
  }
  y0 = FoldWide(FoldWide(FoldWide(y0, fold256, y1), fold256, y2), fold256, y3);
  // The register's two lanes are consecutive 16-byte pieces of the message.
  const __m128i x0 = Fold(_mm256_castsi256_si128(y0), fold128, _mm256_extracti128_si256(y0, 1));
  return FinishFolded(x0, bytes, count);
}
WIDEST_CRC_TARGET inline __m512i Load4Lanes(const uint8_t* p) { return _mm512_loadu_si512(p); }

// Fold on the four lanes of a register at once.
WIDEST_CRC_TARGET inline __m512i Fold512(__m512i a, __m512i k, __m512i b) {
  return _mm512_xor_si512(_mm512_xor_si512(_mm512_clmulepi64_epi128(a, k, 0x00), _mm512_clmulepi64_epi128(a, k, 0x11)),
                          b);
}

// Needs Folded512CrcSupported(), and count a multiple of FoldedBlock and at least Folded512Minimum.
WIDEST_CRC_TARGET inline uint32_t Crc32Folded512(uint32_t value, const uint8_t* bytes, size_t count) {
  const __m512i fold2048 = _mm512_set_epi64(0x1322D1430, 0x11542778A, 0x1322D1430, 0x11542778A, 0x1322D1430,
                                            0x11542778A, 0x1322D1430, 0x11542778A);
  const __m512i fold512 = _mm512_set_epi64(0x1C6E41596, 0x154442BD4, 0x1C6E41596, 0x154442BD4, 0x1C6E41596, 0x154442BD4,
                                           0x1C6E41596, 0x154442BD4);
  const __m128i fold128 = _mm_set_epi64x(0x0CCAA009E, 0x1751997D0);

  __m512i z0 = _mm512_xor_si512(Load4Lanes(bytes), _mm512_set_epi64(0, 0, 0, 0, 0, 0, 0, value));
  __m512i z1 = Load4Lanes(bytes + 64), z2 = Load4Lanes(bytes + 128), z3 = Load4Lanes(bytes + 192);
  bytes += 256;
  count -= 256;
  for (; count >= 256; bytes += 256, count -= 256) {
    z0 = Fold512(z0, fold2048, Load4Lanes(bytes));
    z1 = Fold512(z1, fold2048, Load4Lanes(bytes + 64));
    z2 = Fold512(z2, fold2048, Load4Lanes(bytes + 128));
    z3 = Fold512(z3, fold2048, Load4Lanes(bytes + 192));
  }
  z0 = Fold512(Fold512(Fold512(z0, fold512, z1), fold512, z2), fold512, z3);
  // The register's four lanes are consecutive pieces of the message.
  alignas(64) uint8_t lanes[64];
  _mm512_store_si512(lanes, z0);
  __m128i x0 = LoadLane(lanes);
  for (int lane = 1; lane < 4; ++lane) x0 = Fold(x0, fold128, LoadLane(lanes + 16 * lane));
  return FinishFolded(x0, bytes, count);
}
#undef FOLDED_CRC_TARGET
#undef WIDE_CRC_TARGET
#undef WIDEST_CRC_TARGET

inline bool FoldedCrcSupported() {
  static const bool supported = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return supported;
}

inline bool Folded256CrcSupported() {
  static const bool supported =
      FoldedCrcSupported() && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("vpclmulqdq");
  return supported;
}

inline bool Folded512CrcSupported() {
  static const bool supported = Folded256CrcSupported() && __builtin_cpu_supports("avx512f");
  return supported;
}
#else
inline bool FoldedCrcSupported() { return false; }
inline bool Folded256CrcSupported() { return false; }
inline bool Folded512CrcSupported() { return false; }
inline uint32_t Crc32Folded(uint32_t value, const uint8_t*, size_t) { return value; }     // never called
inline uint32_t Crc32Folded256(uint32_t value, const uint8_t*, size_t) { return value; }  // never called
inline uint32_t Crc32Folded512(uint32_t value, const uint8_t*, size_t) { return value; }  // never called
#endif

// The CRC-32 the archive uses: folded where the processor allows, the rest sliced.
inline uint32_t Crc32Update(uint32_t value, const uint8_t* bytes, size_t count) {
  if (count >= Folded512Minimum && Folded512CrcSupported()) {
    const size_t folded = count & ~(FoldedBlock - 1);
    value = Crc32Folded512(value, bytes, folded);
    bytes += folded;
    count -= folded;
  } else if (count >= Folded256Minimum && Folded256CrcSupported()) {
    const size_t folded = count & ~(FoldedBlock - 1);
    value = Crc32Folded256(value, bytes, folded);
    bytes += folded;
    count -= folded;
  } else if (count >= FoldedMinimum && FoldedCrcSupported()) {
    const size_t folded = count & ~(FoldedBlock - 1);
    value = Crc32Folded(value, bytes, folded);
    bytes += folded;
    count -= folded;
  }
  return Crc32Sliced(value, bytes, count);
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
