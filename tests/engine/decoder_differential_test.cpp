// The decoder's fast symbol loop (locals, table lookup, word-wise copies) against the plain
// step-by-step loop built from reference_decoder.h and the engine's table and flush steps, on
// random, damaged and solid streams: every output byte and every piece of carried state must agree.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "format/rar20.h"
#include "reference_decoder.h"
#include "stream_writer.h"

namespace {

using namespace enginetest;
using engine::ExtractContext;

// Takes n bits from the top of the 16-bit peek and consumes them. For n of 0 it returns 0 and
// consumes nothing.
uint32_t ReadBitsPlain(ExtractContext& c, uint32_t n) {
  if (n == 0) return 0;
  const uint32_t value = engine::PeekBits(c) >> (16 - n);
  engine::SkipBits(c, n);
  return value;
}

// The plain algorithm, one step at a time through the context, with the same guard.
void PlainDecodeEntry(ExtractContext& c, uint8_t* window, bool solid) {
  // These are references into the context, so every step updates the carried state that
  // ExpectSameState compares afterwards.
  engine::DecoderState& dec = c.Decoder;
  int32_t& remaining = c.Entry.RemainingOutput;
  dec.Window = window;
  engine::ResetDecoder(c, solid);
  engine::FillInput(c, true);
  // Only a non-solid entry reads a table block first. A solid one decodes with the tables already
  // in the context.
  if (!solid) engine::ReadCodeTables(c);
  // This turns the remaining output into a countdown that runs while it is 0 or more. 100 becomes
  // 99, and the loop goes on until it falls below zero. A count of 0 or less becomes -1, so no
  // symbol is decoded.
  remaining = remaining > 0 ? remaining - 1 : -1;
  bool stopped = false;
  while (remaining >= 0) {
    // WindowPos is wrapped at the top of each step, since a literal or a copy may have moved it
    // past the window end.
    dec.WindowPos &= rar20::WindowMask;
    // The decoder refills two bytes into the carried ones before a symbol.
    if (dec.InputPos > engine::FirstCarriedByte + 2) engine::FillInput(c, false);
    // Running out of input marks the stream as stopped. That skips the trailing table check and
    // ends up in StreamStopped.
    if (dec.InputPos >= dec.InputEnd) {
      stopped = true;
      break;
    }
    // The masked gap from WindowPos forward to FlushedPos is under 270, for example 200 bytes, so
    // the window is flushed before this symbol can write over unflushed bytes. Equal positions are
    // excluded.
    if (((dec.FlushedPos - dec.WindowPos) & rar20::WindowMask) < 270 && dec.FlushedPos != dec.WindowPos) {
      engine::FlushWindow(c);
    }
    const uint32_t s = DecodeSymbolPlain(c, dec.MainTable);
    // Symbols below 256 are literal bytes, each taking one from the countdown.
    if (s < 256) {
      dec.Window[dec.WindowPos++] = uint8_t(s);
      remaining -= 1;
      continue;
    }
    // Symbol 269 starts a fresh table block in the middle of the stream.
    if (s == 269) {
      engine::ReadCodeTables(c);
      continue;
    }
    int32_t length;
    uint32_t distance;
    // In a long match, the length is base + 3 + extra bits and the distance is base + 1 + extra
    // bits. The length gains one at a distance of 0x2000 or more and another at 0x40000 or more,
    // so a distance of 0x50000 adds 2.
    if (s >= 270) {
      const uint32_t k = s - 270;
      length = int32_t(rar20::LengthBase[k] + 3 + ReadBitsPlain(c, rar20::LengthExtra[k]));
      const uint32_t d = DecodeSymbolPlain(c, dec.DistanceTable);
      distance = rar20::DistanceBase[d] + 1 + ReadBitsPlain(c, rar20::DistanceExtra[d]);
      if (distance >= 0x40000) length += 1;
      if (distance >= 0x2000) length += 1;
    } else if (s == 256) {
      length = dec.PreviousLength;
      distance = dec.PreviousDistance;
    } else if (s <= 260) {
      distance = dec.RecentDistances[(dec.RecentCount - (s - 256)) % 4];
      const uint32_t r = DecodeSymbolPlain(c, dec.RepeatTable);
      length = int32_t(rar20::LengthBase[r] + 2 + ReadBitsPlain(c, rar20::LengthExtra[r]));
      if (distance >= 0x40000) length += 1;
      if (distance >= 0x2000) length += 1;
      if (distance >= 0x101) length += 1;
    } else {
      const uint32_t k = s - 261;
      distance = rar20::ShortDistanceBase[k] + 1 + ReadBitsPlain(c, rar20::ShortDistanceExtra[k]);
      length = 2;
    }
    CopyMatch(c, length, distance);
  }
  // The trailing tables are checked only when all the output was produced. The last flush happens
  // either way.
  if (!stopped) engine::CheckTrailingTables(c);
  engine::FlushWindow(c);
  c.Entry.StreamStopped = stopped;
}

// A stream that is mostly well formed: table blocks with random lengths, or the uniform code,
// and random symbols of every kind written with the uniform code.
std::vector<uint8_t> RandomStream(std::mt19937& random, bool withTables, uint32_t symbols) {
  // A third of the time, random tables are written with lengths mostly 9 and otherwise 0 to 15.
  // Half of those also give each symbol from OldDistanceSymbol up to ShortMatchSymbol a length of
  // 15 or 0.
  BitWriter w;
  auto tables = [&] {
    if (random() % 3 == 0) {
      std::vector<uint8_t> lengths(LzLengthCount);
      for (uint8_t& length : lengths) length = uint8_t(random() % 4 ? 9 : random() % 16);
      // Old distances rare beside long matches, as in text, or absent: the decoder then takes
      // another path for long matches.
      if (random() % 2) {
        for (uint32_t symbol = rar20::OldDistanceSymbol; symbol < rar20::ShortMatchSymbol; ++symbol)
          lengths[symbol] = uint8_t(random() % 2 ? 15 : 0);
      }
      PutTableBlock(w, lengths);
    } else {
      PutUniformTables(w);
    }
  };
  if (withTables) tables();
  for (uint32_t i = 0; i < symbols; ++i) {
    // Out of 16 outcomes: 7 literals, mostly 'a' to 'f'; 3 long matches, mostly at distances up to
    // 300; 2 repeats; 2 short matches; and 1 previous match. The last splits into a new table
    // block one time in 8, otherwise 16 bits of noise.
    const uint32_t kind = random() % 16;
    if (kind < 7) {
      PutSymbol(w, random() % 4 ? 'a' + random() % 6 : random() % 256);
    } else if (kind < 10) {
      const uint32_t distance = random() % 4 ? 1 + random() % 300 : 1 + random() % rar20::WindowSize;
      PutMatch(w, 3 + random() % 255, distance);
    } else if (kind < 12) {
      PutSymbol(w, 257 + random() % 4);
      PutRepeatLength(w, 2 + random() % 200);
    } else if (kind < 14) {
      PutShort(w, 1 + random() % 256);
    } else if (kind < 15) {
      PutSymbol(w, 256);
    } else if (random() % 8 == 0) {
      PutSymbol(w, 269);
      tables();
    } else {
      w.Put(random() & 0xFFFF, 16);  // raw noise
    }
  }
  std::vector<uint8_t> bytes = w.Bytes();
  return bytes;
}

// Four equally likely outcomes: left as it is, 1 to 8 single-bit flips, cut to a random shorter
// length (possibly empty), or random bytes from a random point to the end.
void Damage(std::mt19937& random, std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return;
  switch (random() % 4) {
    case 0:
      break;
    case 1:
      for (int i = 0; i < 1 + int(random() % 8); ++i) bytes[random() % bytes.size()] ^= uint8_t(1 << (random() % 8));
      break;
    case 2:
      bytes.resize(random() % bytes.size());
      break;
    default:
      for (size_t i = random() % bytes.size(); i < bytes.size(); ++i) bytes[i] = uint8_t(random());
      break;
  }
}

// Compares every carried field listed here and the whole window, after each entry, so that a later
// solid entry in the same archive decodes from matching state.
void ExpectSameState(Decoder& fast, Decoder& plain, const char* where) {
  const ExtractContext& a = fast.context;
  const ExtractContext& b = plain.context;
  EXPECT_EQ(a.Decoder.WindowPos, b.Decoder.WindowPos) << where;
  EXPECT_EQ(a.Decoder.FlushedPos, b.Decoder.FlushedPos) << where;
  EXPECT_EQ(a.Entry.RemainingOutput, b.Entry.RemainingOutput) << where;
  EXPECT_EQ(a.Decoder.InputPos, b.Decoder.InputPos) << where;
  EXPECT_EQ(a.Decoder.InputBit, b.Decoder.InputBit) << where;
  EXPECT_EQ(a.Decoder.RecentCount, b.Decoder.RecentCount) << where;
  EXPECT_EQ(0, std::memcmp(a.Decoder.RecentDistances, b.Decoder.RecentDistances, sizeof a.Decoder.RecentDistances))
      << where;
  EXPECT_EQ(a.Decoder.PreviousLength, b.Decoder.PreviousLength) << where;
  EXPECT_EQ(a.Decoder.PreviousDistance, b.Decoder.PreviousDistance) << where;
  EXPECT_EQ(a.Entry.EntryCheck, b.Entry.EntryCheck) << where;
  EXPECT_EQ(a.Entry.StreamStopped, b.Entry.StreamStopped) << where;
  EXPECT_EQ(a.Decoder.WindowDirty, b.Decoder.WindowDirty) << where;
  EXPECT_EQ(0, std::memcmp(a.Decoder.PreviousLengths, b.Decoder.PreviousLengths, sizeof a.Decoder.PreviousLengths))
      << where;
  EXPECT_TRUE(fast.window == plain.window) << where;
}

// The fixed seed repeats the same streams each run. Later entries are solid two times in three, so
// state carries over, and a solid entry gets a table block one time in four. Every 13th archive
// adds WindowSize to the output size so the window wraps. Both decoders get the same EntryCrc.
TEST(DecoderDifferential, FastLoopAgreesWithThePlainSteps) {
  std::mt19937 random(2024);
  for (int archive = 0; archive < 40; ++archive) {
    Decoder fast;
    Decoder plain;
    const int entries = 1 + int(random() % 4);
    for (int entry = 0; entry < entries; ++entry) {
      const bool solid = entry > 0 && random() % 3 != 0;
      std::vector<uint8_t> packed = RandomStream(random, !solid || random() % 4 == 0, random() % 3000);
      Damage(random, packed);
      uint32_t size = random() % 40000;
      if (archive % 13 == 0) size += rar20::WindowSize;  // wraps the window
      fast.context.Block.EntryCrc = plain.context.Block.EntryCrc = uint32_t(random());
      const std::vector<uint8_t> fastOut = fast.Decode(packed, size, solid);
      const std::vector<uint8_t> plainOut = plain.Decode(packed, size, solid, PlainDecodeEntry);
      const std::string where = "archive " + std::to_string(archive) + " entry " + std::to_string(entry);
      ASSERT_EQ(fastOut, plainOut) << where;
      ExpectSameState(fast, plain, where.c_str());
      // Stops at the first failure, since later entries would start from state that has already
      // drifted apart.
      if (HasFailure()) return;
    }
  }
}

// Arbitrary bytes, with and without a valid table block in front.
TEST(DecoderDifferential, AgreesOnNoise) {
  // Half the rounds put the uniform tables in front of the noise. Each round decodes the same
  // bytes non-solid and then solid on the same pair, so the solid pass starts from whatever state
  // the first pass left.
  std::mt19937 random(77);
  for (int round = 0; round < 60; ++round) {
    Decoder fast;
    Decoder plain;
    BitWriter w;
    if (round % 2) PutUniformTables(w);
    const uint32_t noise = random() % 20000;
    for (uint32_t i = 0; i < noise; ++i) w.Put(random() & 0xFF, 8);
    const uint32_t size = random() % 100000;
    for (const bool solid : {false, true}) {
      const std::vector<uint8_t> fastOut = fast.Decode(w.Bytes(), size, solid);
      const std::vector<uint8_t> plainOut = plain.Decode(w.Bytes(), size, solid, PlainDecodeEntry);
      ASSERT_EQ(fastOut, plainOut) << round;
      ExpectSameState(fast, plain, "noise");
      if (HasFailure()) return;
    }
  }
}

}  // namespace
