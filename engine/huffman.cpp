// Canonical prefix codes: building a decode table from code lengths, and decoding one symbol.
// Malformed length lists (over-subscribed, incomplete, all zero) build a table anyway; every
// lookup then still ends, consumes 1 to 15 bits and yields a symbol inside the table.
#include "engine/bit_cursor.h"
#include "engine/context.h"

namespace engine {

// Every prefix of FastCodeBits bits whose code length is settled within those bits maps to one
// (symbol, length). For L up to FastCodeBits, Limits[L] is a multiple of 2^(16 - L) or clamped
// to 0xFFFF, above every lowest-bit-clear value; so "v below Limits[L]" and the symbol position
// are the same for every v sharing the prefix, and the entry equals the search's result.
// The prefixes go up and the limits never decrease, so each prefix's code length is found by
// walking up from the one before. A code of length L covers 2^(FastCodeBits - L) prefixes, and
// since the limits are multiples of its span, the walk lands on the first of them each time.
static void BuildFastLookup(HuffmanTable& table) {
  constexpr uint32_t suffixBits = 16 - FastCodeBits;
  uint32_t length = 1;
  uint32_t prefix = 0;
  while (prefix < (1u << FastCodeBits)) {
    const uint32_t v = prefix << suffixBits;
    while (length < 15 && v >= table.Limits[length]) ++length;
    if (length > FastCodeBits) break;
    const auto entry = uint16_t(SymbolAt(table, v, length) << 4 | length);
    const uint32_t span = 1u << (FastCodeBits - length);
    for (uint32_t i = 0; i < span; ++i) table.Fast[prefix + i] = entry;
    prefix += span;
  }
  for (; prefix < (1u << FastCodeBits); ++prefix) table.Fast[prefix] = 0;
}
static_assert(MaxAlphabet < (1u << 12), "a lookup entry holds the symbol in 12 bits");

// Shorter codes come first; within one length, lower symbols get lower codes. Symbols beyond
// what this build fills keep their earlier contents.
void BuildHuffmanTable(const uint8_t* lengths, HuffmanTable& table, uint32_t count) {
  uint32_t lengthCount[16] = {};
  for (uint32_t i = 0; i < count; ++i) lengthCount[lengths[i] & 15] += 1;
  lengthCount[0] = 0;

  uint32_t nextPos[16];
  table.Limits[0] = 0;
  table.Starts[0] = 0;
  nextPos[0] = 0;
  int32_t code = 0;  // at most about 2^25 for 298 symbols
  for (uint32_t length = 1; length <= 15; ++length) {
    code = (code + int32_t(lengthCount[length])) * 2;
    int32_t limit = code * (1 << (15 - length));
    if (limit > 0xFFFF) limit = 0xFFFF;
    table.Limits[length] = uint32_t(limit);
    table.Starts[length] = table.Starts[length - 1] + lengthCount[length - 1];
    nextPos[length] = table.Starts[length];
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (lengths[i] != 0) table.Symbols[nextPos[lengths[i] & 15]++] = uint16_t(i);
  }
  table.SymbolCount = count;
  BuildFastLookup(table);
}

uint32_t DecodeSymbol(ExtractContext& context, const HuffmanTable& table) {
  BitCursor cursor = LoadCursor(context);
  const uint32_t symbol = Decode(table, cursor);
  StoreCursor(context, cursor);
  return symbol;
}

uint32_t DecodeSymbolPlain(ExtractContext& context, const HuffmanTable& table) {
  BitCursor cursor = LoadCursor(context);
  const uint32_t symbol = DecodePlain(table, cursor);
  StoreCursor(context, cursor);
  return symbol;
}

}  // namespace engine
