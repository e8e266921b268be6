// Assembling RAR 2.0 LZ streams for tests, and decoding them with a bare context.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/context.h"

namespace enginetest {

// Writes fields most significant bit first, as the decoder reads them.
class BitWriter {
 public:
  void Put(uint32_t value, uint32_t bits);
  size_t BitCount() const { return bitCount_; }
  std::vector<uint8_t> Bytes() const { return bytes_; }  // the last byte padded with zero bits

 private:
  std::vector<uint8_t> bytes_;
  size_t bitCount_ = 0;
};

// The "uniform" code used by most tests: every main symbol has a 9-bit code equal to its number,
// every distance slot a 6-bit one, every repeat slot a 5-bit one. Table blocks send their code
// lengths with a code in which each of the 19 length symbols has a 5-bit code equal to its number.
constexpr uint32_t MainBits = 9;
constexpr uint32_t DistanceBits = 6;
constexpr uint32_t RepeatBits = 5;
constexpr uint32_t LzLengthCount = 374;

void PutTableHeader(BitWriter& w, bool keep);  // LZ block header and the bit-length code
void PutLengthSymbol(BitWriter& w, uint32_t symbol);
void PutTableBlock(BitWriter& w, const std::vector<uint8_t>& lengths);  // header, one symbol each
void PutUniformTables(BitWriter& w);
std::vector<uint8_t> UniformLengths();

void PutSymbol(BitWriter& w, uint32_t symbol);                    // a main symbol, uniform code
void PutDistance(BitWriter& w, uint32_t distance);                // slot and extra bits
void PutMatch(BitWriter& w, uint32_t length, uint32_t distance);  // 270..297, bonus included
void PutShort(BitWriter& w, uint32_t distance);                   // 261..268, length 2
void PutRepeatLength(BitWriter& w, uint32_t lengthBeforeBonus);   // slot of a 257..260 match

// A zero-filled context with a window and a memory sink; entries are decoded from a temporary
// file as the driver would set them up.
class Decoder {
 public:
  Decoder();
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  using EntryDecoder = void (*)(engine::ExtractContext&, uint8_t*, bool);
  std::vector<uint8_t> Decode(const std::vector<uint8_t>& packed, uint32_t unpackedSize, bool solid,
                              EntryDecoder decode = engine::DecodeEntry);
  engine::ExtractContext& context;
  std::vector<uint8_t> window;
  engine::MemorySink sink;
};

// Puts bytes at the start of the input buffer as if a fill had read them.
void LoadInput(engine::ExtractContext& context, const std::vector<uint8_t>& bytes);

}  // namespace enginetest

namespace enginetest {

// A file block holding a RAR 2.0 stream, whose header names data as its content (size and CRC).
std::string CompressedBlock(const std::string& name, const std::vector<uint8_t>& stream, std::string_view data,
                            bool solid);

}  // namespace enginetest
