// Check values: CRC-32 against its published check values and against the one-byte-per-step
// table algorithm, and the old 16-bit checksum.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "archive_writer.h"
#include "format/checksums.h"

namespace {

using format::Crc32Update;
using format::OldChecksumUpdate;

const auto& ByteTable = format::Crc.Rows[0];

uint32_t StandardCrc(std::string_view text) {
  return ~Crc32Update(0xFFFFFFFF, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TEST(Crc32, ReproducesPublishedCheckValues) {
  const struct {
    const char* text;
    uint32_t crc;
  } cases[] = {
      {"", 0x00000000},
      {"a", 0xE8B7BE43},
      {"abc", 0x352441C2},
      {"123456789", 0xCBF43926},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339},
  };
  for (const auto& c : cases) EXPECT_EQ(StandardCrc(c.text), c.crc) << c.text;
}

TEST(Crc32, ByteTableIsTheReflectedIeeePolynomial) {
  EXPECT_EQ(ByteTable[0], 0u);
  EXPECT_EQ(ByteTable[1], 0x77073096u);
  EXPECT_EQ(ByteTable[128], 0xEDB88320u);
  EXPECT_EQ(ByteTable[255], 0x2D02EF8Du);
}

// Every way of computing the CRC must equal one table lookup per byte for every length and
// alignment, and for any running value (callers continue a CRC across chunks): the sliced loop,
// the folded one where the processor has it, and the choice between them that callers use.
TEST(Crc32, EveryLoopEqualsByteLoop) {
  struct Loop {
    const char* name;
    uint32_t (*update)(uint32_t, const uint8_t*, size_t);
    bool (*supported)();
    size_t minimum;  // a folded loop takes only whole blocks, at least this many bytes
  };
  const auto always = [] { return true; };
  const Loop loops[] = {
      {"sliced", format::Crc32Sliced, always, 0},
      {"folded", format::Crc32Folded, format::FoldedCrcSupported, format::FoldedMinimum},
      {"folded 256", format::Crc32Folded256, format::Folded256CrcSupported, format::Folded256Minimum},
      {"folded 512", format::Crc32Folded512, format::Folded512CrcSupported, format::Folded512Minimum},
      {"chosen", format::Crc32Update, always, 0},
  };
  const std::string data = fixture::Pattern(4096 + 64, 3);
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  for (const Loop& loop : loops) {
    if (!loop.supported()) continue;
    for (uint32_t offset = 0; offset < 8; offset++) {
      for (uint32_t length : {0u,  1u,   7u,   8u,   9u,   15u,  16u,  17u,  63u,   64u,  65u,
                              80u, 127u, 128u, 144u, 240u, 256u, 272u, 496u, 1000u, 4096u}) {
        if (loop.minimum != 0 && (length % format::FoldedBlock != 0 || length < loop.minimum)) continue;
        for (uint32_t start : {0xFFFFFFFFu, 0u, 0x12345678u}) {
          uint32_t expected = start;
          for (uint32_t i = 0; i < length; i++)
            expected = ByteTable[(expected ^ bytes[offset + i]) & 0xFF] ^ (expected >> 8);
          EXPECT_EQ(loop.update(start, bytes + offset, length), expected)
              << loop.name << " offset " << offset << " length " << length << " start " << start;
        }
      }
    }
  }
}

TEST(Crc32, ContinuesAcrossChunksLikeZlib) {
  const std::string data = fixture::Pattern(100000, 5);
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  uint32_t value = 0xFFFFFFFF;
  for (uint32_t at = 0; at < data.size(); at += 32768)
    value = Crc32Update(value, bytes + at, std::min<uint32_t>(32768, uint32_t(data.size()) - at));
  EXPECT_EQ(~value, uint32_t(crc32(0, bytes, uInt(data.size()))));
}

TEST(OldChecksum, AddsThenRotatesLeft) {
  const auto* abc = reinterpret_cast<const uint8_t*>("abc");
  EXPECT_EQ(OldChecksumUpdate(0, abc, 3), 0x0556);
  EXPECT_EQ(OldChecksumUpdate(0, abc, 0), 0);
  const uint8_t high[] = {0xFF};
  EXPECT_EQ(OldChecksumUpdate(0x8000, high, 1), 0x01FF);  // the top bit wraps to the bottom
  EXPECT_EQ(OldChecksumUpdate(0xFFFF, high, 1), 0x01FC);  // the carry out of 16 bits is dropped
}

}  // namespace
