// Reading packed bytes into the input buffer, refills, and the bit position.
#include <gtest/gtest.h>

#include <cstdio>
#include <numeric>

#include "stream_writer.h"

namespace {

using enginetest::Decoder;

// A temporary archive file holding bytes 0, 1, 2, ... (mod 256).
FILE* CountingFile(size_t size) {
  // Each byte equals its file offset modulo 256, so a buffer index shows which offset it was read
  // from. The rewind makes reads start at offset 0.
  FILE* file = std::tmpfile();
  for (size_t i = 0; i < size; ++i) std::fputc(int(i & 0xFF), file);
  std::rewind(file);
  return file;
}

// The request is capped at PackedLeft. Asking for 1000 with 300 left copies 300 bytes, leaves
// buffer[300] zero and brings PackedLeft to 0. A second call then returns 0, and so does a call
// with no file open even though PackedLeft is 10.
TEST(ReadPacked, ReadsNoMoreThanThePackedBytesLeft) {
  Decoder d;
  d.context.Archive.ArchiveFile = CountingFile(1000);
  d.context.Entry.PackedLeft = 300;
  uint8_t buffer[1000] = {};
  EXPECT_EQ(engine::ReadPacked(d.context, buffer, 1000), 300u);
  EXPECT_EQ(d.context.Entry.PackedLeft, 0);
  EXPECT_EQ(buffer[299], 299 & 0xFF);
  EXPECT_EQ(buffer[300], 0);
  EXPECT_EQ(engine::ReadPacked(d.context, buffer, 1000), 0u);  // nothing left
  std::fclose(d.context.Archive.ArchiveFile);
  d.context.Archive.ArchiveFile = nullptr;
  d.context.Entry.PackedLeft = 10;
  EXPECT_EQ(engine::ReadPacked(d.context, buffer, 10), 0u);  // no archive open
}

// A first fill starts at position 0 and reads up to PackedLeft, so 700 packed bytes give InputEnd
// 700.
TEST(FillInput, FirstFillReadsAWholeSmallEntry) {
  Decoder d;
  d.context.Archive.ArchiveFile = CountingFile(5000);
  d.context.Entry.PackedLeft = 700;
  engine::FillInput(d.context, true);
  EXPECT_EQ(d.context.Decoder.InputEnd, 700u);
  EXPECT_EQ(d.context.Decoder.InputPos, 0u);
  EXPECT_EQ(d.context.Decoder.InputBuffer[699], 699 & 0xFF);
  std::fclose(d.context.Archive.ArchiveFile);
}

// The file ends 100 bytes into the entry's data: the bytes arrive, but the fill counts none.
TEST(FillInput, ArchiveEndingInsideTheDataCountsNothing) {
  Decoder d;
  d.context.Archive.ArchiveFile = CountingFile(100);
  d.context.Entry.PackedLeft = 5000;
  engine::FillInput(d.context, true);
  EXPECT_EQ(d.context.Decoder.InputEnd, 0u);
  EXPECT_EQ(d.context.Decoder.InputBuffer[99], 99);
  std::fclose(d.context.Archive.ArchiveFile);
}

// A refill moves the bytes from FirstCarriedByte onward to the front. InputPos drops by
// FirstCarriedByte, from FirstCarriedByte + 5 to 5, while InputBit is kept, so PeekBits sees the
// same 16 bits. New file bytes then fill the buffer up to InputBufferSize.
TEST(FillInput, RefillContinuesAtTheSameByte) {
  Decoder d;
  d.context.Archive.ArchiveFile = CountingFile(20000);
  d.context.Entry.PackedLeft = 20000;
  engine::FillInput(d.context, true);
  d.context.Decoder.InputPos = engine::FirstCarriedByte + 5;
  d.context.Decoder.InputBit = 3;
  const uint32_t before = engine::PeekBits(d.context);
  engine::FillInput(d.context, false);
  EXPECT_EQ(d.context.Decoder.InputPos, 5u);
  EXPECT_EQ(d.context.Decoder.InputBit, 3u);
  EXPECT_EQ(engine::PeekBits(d.context), before);
  EXPECT_EQ(d.context.Decoder.InputEnd, engine::InputBufferSize);
  EXPECT_EQ(d.context.Decoder.InputBuffer[0], engine::FirstCarriedByte & 0xFF);
  // the new bytes follow the carried ones
  EXPECT_EQ(d.context.Decoder.InputBuffer[engine::CarriedBytes], engine::InputBufferSize & 0xFF);
  std::fclose(d.context.Archive.ArchiveFile);
}

// A refill that reads nothing keeps counting the carried bytes that hold packed data.
TEST(FillInput, EmptyRefillCountsTheCarriedDataBytes) {
  struct Case {
    uint32_t packed;
    uint32_t expectedEnd;
  };
  constexpr uint32_t kBuffer = engine::InputBufferSize, kCarried = engine::CarriedBytes;
  // Each case sets how many carried bytes hold data. With InputBufferSize - 2 packed bytes,
  // CarriedBytes - 2 of them do. With exactly InputBufferSize, all CarriedBytes do. With
  // InputBufferSize - CarriedBytes + 5, only 5 do. The empty refill's InputEnd must equal that
  // count.
  for (const Case& c : {Case{kBuffer - 2, kCarried - 2}, Case{kBuffer, kCarried}, Case{kBuffer - kCarried + 5, 5}}) {
    Decoder d;
    d.context.Archive.ArchiveFile = CountingFile(c.packed);
    d.context.Entry.PackedLeft = int32_t(c.packed);
    engine::FillInput(d.context, true);
    d.context.Decoder.InputPos = engine::FirstCarriedByte + 3;
    engine::FillInput(d.context, false);
    EXPECT_EQ(d.context.Decoder.InputPos, 3u);
    EXPECT_EQ(d.context.Decoder.InputEnd, c.expectedEnd) << c.packed;
    std::fclose(d.context.Archive.ArchiveFile);
  }
}

// LoadInput puts the bytes at the buffer start, and PeekBits returns the next 16 bits, highest
// first. 0xA5 and 0x3C give 0xA53C. After 3 bits are skipped, the window is bits 3 to 18 of the 24
// bits 0xA53CF0, which is a shift right by 5. A further 13 bits makes 16 in all, landing on byte 2
// at bit 0, and skipping 0 bits changes nothing.
TEST(BitPosition, PeekAndSkipTakeBitsFromTheTop) {
  Decoder d;
  enginetest::LoadInput(d.context, {0xA5, 0x3C, 0xF0, 0x0F});
  EXPECT_EQ(engine::PeekBits(d.context), 0xA53Cu);
  engine::SkipBits(d.context, 3);
  EXPECT_EQ(engine::PeekBits(d.context), (0xA53CF0u >> 5) & 0xFFFF);
  engine::SkipBits(d.context, 13);
  EXPECT_EQ(d.context.Decoder.InputPos, 2u);
  EXPECT_EQ(d.context.Decoder.InputBit, 0u);
  EXPECT_EQ(engine::PeekBits(d.context), 0xF00Fu);
  engine::SkipBits(d.context, 0);
  EXPECT_EQ(engine::PeekBits(d.context), 0xF00Fu);
}

}  // namespace
