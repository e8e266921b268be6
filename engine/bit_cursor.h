// The bit position of the input buffer held in locals, so that the decoder's inner loop keeps it
// in registers; and the symbol decode over it. Used by the bit input, the Huffman decode and the
// LZ decoder only.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/context.h"

namespace engine {

// The position as one bit count, InputPos * 8 + InputBit, so that a skip is one addition.
struct BitCursor {
  const uint8_t* Buffer;
  uint32_t Offset;
  uint32_t Pos() const { return Offset >> 3; }
};

inline BitCursor LoadCursor(const ExtractContext& context) {
  const DecoderState& decoder = context.Decoder;
  return {decoder.InputBuffer, decoder.InputPos * 8 + decoder.InputBit};
}

inline void StoreCursor(ExtractContext& context, const BitCursor& cursor) {
  context.Decoder.InputPos = cursor.Offset >> 3;
  context.Decoder.InputBit = cursor.Offset & 7;
}

// The next 16 bits, most significant first: the three bytes from InputPos shifted by InputBit.
// One big-endian word load gives them; its fourth byte falls inside the buffer or its slack.
inline uint32_t Peek(const BitCursor& cursor) {
  static_assert(InputSlack >= 1, "a word load at the last index needs one slack byte");
  uint32_t word;
  std::memcpy(&word, cursor.Buffer + (cursor.Offset >> 3), sizeof word);
  word = __builtin_bswap32(word);
  return (word << (cursor.Offset & 7)) >> 16;
}

inline void Skip(BitCursor& cursor, uint32_t n) { cursor.Offset += n; }

// The bits from a cursor's position on, loaded once for a whole step of the symbol loop: one
// big-endian 64-bit load shifted by the bit offset holds at least StepBits valid bits, left-aligned,
// and a skip shifts the consumed bits out. Peek gives what Peek on the cursor advanced by Used
// bits would, as long as Used + 16 <= StepBits.
struct StepInput {
  uint64_t Bits;
  uint32_t Used;
};
constexpr uint32_t StepBits = 64 - 7;

// The eight bytes from the cursor's byte must lie inside the buffer and its slack.
inline StepInput LoadStep(const BitCursor& cursor) {
  uint64_t word;
  std::memcpy(&word, cursor.Buffer + (cursor.Offset >> 3), sizeof word);
  return {__builtin_bswap64(word) << (cursor.Offset & 7), 0};
}

inline void EndStep(BitCursor& cursor, const StepInput& step) { cursor.Offset += step.Used; }

inline uint32_t Peek(const StepInput& step) { return uint32_t(step.Bits >> 48); }

inline void Skip(StepInput& step, uint32_t n) {
  step.Bits <<= n;
  step.Used += n;
}

// An n-bit field (n from 0 to 16).
template <typename Input>
inline uint32_t ReadField(Input& cursor, uint32_t n) {
  const uint32_t value = Peek(cursor) >> (16 - n);
  Skip(cursor, n);
  return value;
}

// The code length of a left-aligned value v (lowest bit clear): the smallest L from 1 to 14 with
// v below Limits[L], else 15. Limits never decrease, so a fixed four-level comparison tree finds it.
inline uint32_t CodeLength(const HuffmanTable& table, uint32_t v) {
  const uint32_t* limits = table.Limits;
  if (v < limits[8]) {
    if (v < limits[4]) {
      if (v < limits[2]) return v < limits[1] ? 1 : 2;
      return v < limits[3] ? 3 : 4;
    }
    if (v < limits[6]) return v < limits[5] ? 5 : 6;
    return v < limits[7] ? 7 : 8;
  }
  if (v < limits[12]) {
    if (v < limits[10]) return v < limits[9] ? 9 : 10;
    return v < limits[11] ? 11 : 12;
  }
  if (v < limits[14]) return v < limits[13] ? 13 : 14;
  return 15;
}

// The symbol of value v whose code has length L; positions past the alphabet yield Symbols[0].
inline uint32_t SymbolAt(const HuffmanTable& table, uint32_t v, uint32_t length) {
  uint32_t position = ((v - table.Limits[length - 1]) >> (16 - length)) + table.Starts[length];
  if (position >= table.SymbolCount) position = 0;
  return table.Symbols[position];
}

inline uint32_t DecodePlain(const HuffmanTable& table, BitCursor& cursor) {
  const uint32_t v = Peek(cursor) & 0xFFFE;
  const uint32_t length = CodeLength(table, v);
  Skip(cursor, length);
  return SymbolAt(table, v, length);
}

// The lookup settles codes of up to FastCodeBits bits; longer ones fall back to the search.
template <typename Input>
inline uint32_t Decode(const HuffmanTable& table, Input& cursor) {
  const uint32_t bits = Peek(cursor);
  const uint32_t entry = table.Fast[bits >> (16 - FastCodeBits)];
  if (entry != 0) {
    Skip(cursor, entry & 15);
    return entry >> 4;
  }
  const uint32_t v = bits & 0xFFFE;
  const uint32_t length = CodeLength(table, v);
  Skip(cursor, length);
  return SymbolAt(table, v, length);
}

}  // namespace engine
