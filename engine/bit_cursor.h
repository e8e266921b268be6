// The bit position of the input buffer held in locals, so that the decoder's inner loop keeps it
// in registers; and the symbol decode over it. Used by the bit input, the Huffman decode and the
// LZ decoder only.
#pragma once

#include <algorithm>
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

// The bits from the read position on, held left-aligned in one word and refilled in whole bytes
// without a branch, for the symbol loop. Below the Count valid bits the word holds zeros or the
// stream's next bits, so a refill may OR the same bits in again. After a refill Count is at least
// RefilledBits; a refill loads the eight bytes from Next, which must lie inside the buffer and
// its slack.
struct BitBuffer {
  const uint8_t* Buffer;
  uint64_t Bits;
  uint32_t Count;  // valid bits in Bits, at most 63 before a refill
  uint32_t Next;   // index of the first byte not yet in Bits
};
constexpr uint32_t RefilledBits = 56;

inline uint64_t LoadBigEndian64(const uint8_t* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return __builtin_bswap64(word);
}

inline void Refill(BitBuffer& in) {
  in.Bits |= LoadBigEndian64(in.Buffer + in.Next) >> in.Count;
  in.Next += (63 - in.Count) >> 3;
  in.Count |= RefilledBits;
}

inline void Skip(BitBuffer& in, uint32_t n) {
  in.Bits <<= n;
  in.Count -= n;
}

inline uint32_t Peek(const BitBuffer& in) { return uint32_t(in.Bits >> 48); }

// A refilled buffer at the cursor's position; it loads the LoadedBytes bytes from the cursor's
// byte, which must lie inside the buffer and its slack.
constexpr uint32_t LoadedBytes = 15;
inline BitBuffer LoadBitBuffer(const BitCursor& cursor) {
  BitBuffer in{cursor.Buffer, 0, 0, cursor.Offset >> 3};
  Refill(in);
  Skip(in, cursor.Offset & 7);
  Refill(in);
  return in;
}

inline BitCursor CursorOf(const BitBuffer& in) { return {in.Buffer, in.Next * 8 - in.Count}; }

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

// Fills a lookup of the top `bits` bits of a peek (up to MaxLookupBits): every prefix whose code
// length the limits settle within those bits gets make(symbol, code length, code), never 0, and the
// others 0, where the search must run. For L up to `bits`, Limits[L] is a multiple of 2^(16 - L)
// or clamped to 0xFFFF, above every lowest-bit-clear value; so "v below Limits[L]" and the symbol
// position are the same for every v sharing the prefix, and the entry equals the search's result.
// The prefixes go up and the limits never decrease, so each prefix's code length is found by
// walking up from the one before. A code of length L covers 2^(bits - L) prefixes, and since the
// limits are multiples of that span, the walk lands on the first of them each time: one entry is
// made per code, and its span filled with it.
template <typename Entry, typename Make>
inline void FillLookup(const HuffmanTable& table, Entry* lookup, uint32_t bits, Make make) {
  const uint32_t size = 1u << bits;
  uint32_t length = 1;
  uint32_t prefix = 0;
  while (prefix < size) {
    const uint32_t v = prefix << (16 - bits);
    while (length < 15 && v >= table.Limits[length]) ++length;
    if (length > bits) break;
    const uint32_t span = 1u << (bits - length);
    std::fill_n(lookup + prefix, span, Entry(make(SymbolAt(table, v, length), length, v >> (16 - length))));
    prefix += span;
  }
  std::fill_n(lookup + prefix, size - prefix, Entry(0));
}

// The lookup settles codes of up to FastBits bits; longer ones fall back to the search. A table
// without a lookup finds its one entry 0 and always searches.
template <typename Input>
inline uint32_t Decode(const HuffmanTable& table, Input& cursor) {
  const uint32_t bits = Peek(cursor);
  const uint32_t entry = table.Fast[bits >> (16 - table.FastBits)];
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
