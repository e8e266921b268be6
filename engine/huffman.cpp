// Canonical prefix codes: building a decode table from code lengths, and decoding one symbol.
// Malformed length lists (over-subscribed, incomplete, all zero) build a table anyway; every
// lookup then still ends, consumes 1 to 15 bits and yields a symbol inside the table.
#include "engine/bit_cursor.h"
#include "engine/context.h"

namespace engine {

static_assert(MaxAlphabet < (1u << 12), "a lookup entry holds the symbol in 12 bits");

// Shorter codes come first; within one length, lower symbols get lower codes. Symbols beyond
// what this build fills keep their earlier contents.
void BuildCode(const uint8_t* lengths, HuffmanTable& table, uint32_t count) {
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
  table.FastBits = 0;
  table.Fast[0] = 0;
}

void BuildHuffmanTable(const uint8_t* lengths, HuffmanTable& table, uint32_t count) {
  BuildCode(lengths, table, count);
  table.FastBits = LookupBits(count);
  FillLookup(table, table.Fast, table.FastBits,
             [](uint32_t symbol, uint32_t length, uint32_t) { return symbol << 4 | length; });
}

uint32_t DecodeSymbol(ExtractContext& context, const HuffmanTable& table) {
  BitCursor cursor = LoadCursor(context);
  const uint32_t symbol = Decode(table, cursor);
  StoreCursor(context, cursor);
  return symbol;
}

}  // namespace engine
