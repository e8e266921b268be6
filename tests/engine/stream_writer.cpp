/*
 * Hand-assembles RAR 2.0 LZ bit streams for engine tests and feeds them to an entry decoder.
 * BitWriter packs fields most significant bit first; the Put helpers send a table block, then
 * symbols, matches and distances under the uniform code, each length or distance split into a
 * rar20 slot plus extra bits. Decoder keeps one zeroed context and window across calls, so a solid
 * entry can continue from the previous Decode.
 */
#include "stream_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "archive_writer.h"
#include "format/rar20.h"

namespace enginetest {
namespace {

// The slot whose range holds value, and the extra bits above its base.
template <typename T, size_t N>
uint32_t SlotOf(const T (&base)[N], uint32_t value) {
  // Assumes ascending bases and stops at the last one not above value: a value below base[1] gives
  // slot 0.
  uint32_t slot = 0;
  while (slot + 1 < N && base[slot + 1] <= value) ++slot;
  return slot;
}

}  // namespace

void BitWriter::Put(uint32_t value, uint32_t bits) {
  // Bits run from bits - 1 down to 0, so Put(0b101, 3) on an empty writer gives the byte
  // 0b10100000.
  for (uint32_t i = bits; i-- > 0;) {
    if (bitCount_ % 8 == 0) bytes_.push_back(0);
    if ((value >> i) & 1) bytes_.back() |= uint8_t(0x80 >> (bitCount_ % 8));
    ++bitCount_;
  }
}

void PutTableHeader(BitWriter& w, bool keep) {
  w.Put(0, 1);
  w.Put(keep ? 1 : 0, 1);
  // All 19 bit-length symbols get length 5, so each one's canonical code is its own number in 5
  // bits, as PutLengthSymbol assumes.
  for (int i = 0; i < 19; ++i) w.Put(5, 4);
}

void PutLengthSymbol(BitWriter& w, uint32_t symbol) { w.Put(symbol, 5); }

void PutTableBlock(BitWriter& w, const std::vector<uint8_t>& lengths) {
  PutTableHeader(w, false);
  for (uint8_t length : lengths) PutLengthSymbol(w, length);
}

// Filled in place at its final size: appending with insert() makes g++ 12 at -O3 report an
// out-of-bounds move inside the vector's growth that cannot happen (-Warray-bounds).
std::vector<uint8_t> UniformLengths() {
  std::vector<uint8_t> lengths(rar20::TableLengths, RepeatBits);
  // Main symbols first, then distance slots; the rest keep RepeatBits for the repeat slots.
  std::fill_n(lengths.begin(), rar20::MainSymbols, MainBits);
  std::fill_n(lengths.begin() + rar20::MainSymbols, rar20::DistanceSymbols, DistanceBits);
  return lengths;
}

void PutUniformTables(BitWriter& w) { PutTableBlock(w, UniformLengths()); }

void PutSymbol(BitWriter& w, uint32_t symbol) { w.Put(symbol, MainBits); }

void PutDistance(BitWriter& w, uint32_t distance) {
  uint32_t slot = 0;
  while (slot + 1 < 48 && rar20::DistanceBase[slot + 1] <= distance - 1) ++slot;
  w.Put(slot, DistanceBits);
  w.Put(distance - 1 - rar20::DistanceBase[slot], rar20::DistanceExtra[slot]);
}

void PutMatch(BitWriter& w, uint32_t length, uint32_t distance) {
  // Length 4 at distance 0x2000 has bonus 1 and codes value 0; length must be at least 3 + bonus.
  const uint32_t bonus = (distance >= 0x2000) + (distance >= 0x40000);
  const uint32_t value = length - 3 - bonus;
  const uint32_t slot = SlotOf(rar20::LengthBase, value);
  PutSymbol(w, 270 + slot);
  w.Put(value - rar20::LengthBase[slot], rar20::LengthExtra[slot]);
  PutDistance(w, distance);
}

void PutShort(BitWriter& w, uint32_t distance) {
  const uint32_t slot = SlotOf(rar20::ShortDistanceBase, distance - 1);
  PutSymbol(w, 261 + slot);
  w.Put(distance - 1 - rar20::ShortDistanceBase[slot], rar20::ShortDistanceExtra[slot]);
}

void PutRepeatLength(BitWriter& w, uint32_t lengthBeforeBonus) {
  const uint32_t value = lengthBeforeBonus - 2;
  const uint32_t slot = SlotOf(rar20::LengthBase, value);
  // The slot goes out under the 5-bit repeat code rather than as a main symbol.
  w.Put(slot, RepeatBits);
  w.Put(value - rar20::LengthBase[slot], rar20::LengthExtra[slot]);
}

// context refers to a zeroed block freed in the destructor, hence no copying.
Decoder::Decoder()
    : context(*static_cast<engine::ExtractContext*>(engine::AllocZeroed(sizeof(engine::ExtractContext)))),
      window(rar20::WindowSize) {
  context.Archive.Format = engine::NewFormat;
}

Decoder::~Decoder() { engine::FreeBlock(&context); }

std::vector<uint8_t> Decoder::Decode(const std::vector<uint8_t>& packed, uint32_t unpackedSize, bool solid,
                                     EntryDecoder decode) {
  FILE* file = std::tmpfile();
  if (!packed.empty()) std::fwrite(packed.data(), 1, packed.size(), file);
  std::rewind(file);
  context.Archive.ArchiveFile = file;
  context.Entry.PackedLeft = int32_t(packed.size());
  context.Entry.RemainingOutput = int32_t(unpackedSize);
  // Starts the entry check at all ones, as a CRC-32 begins.
  context.Entry.EntryCheck = 0xFFFFFFFF;
  context.Entry.MemoryOutput = &sink;
  sink.Reset();
  decode(context, window.data(), solid);
  std::fclose(file);
  // Cleared after closing so the context keeps no pointer to the closed file.
  context.Archive.ArchiveFile = nullptr;
  if (sink.Data == nullptr) return {};
  return std::vector<uint8_t>(sink.Data, sink.Data + sink.Length);
}

void LoadInput(engine::ExtractContext& context, const std::vector<uint8_t>& bytes) {
  std::memcpy(context.Decoder.InputBuffer, bytes.data(), bytes.size());
  context.Decoder.InputPos = 0;
  context.Decoder.InputBit = 0;
  context.Decoder.InputEnd = uint32_t(bytes.size());
}

std::string CompressedBlock(const std::string& name, const std::vector<uint8_t>& stream, std::string_view data,
                            bool solid) {
  fixture::FileHeader header = fixture::Stored(name, data);
  header.method = 0x33;
  header.unpackVersion = 20;
  header.packedSize = uint32_t(stream.size());
  if (solid) header.flags |= container::SolidFlag;
  return fixture::FileBlock(header, std::string(stream.begin(), stream.end()));
}

}  // namespace enginetest
