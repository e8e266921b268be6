/*
 * These are reference versions of a Huffman decode and a match copy. DecodeSymbolPlain loads the
 * bit cursor from the context, finds the code length by search over the peeked bits, skips them
 * and stores the cursor back. CopyMatch records the distance in the recent-distance ring and
 * reduces the remaining output. It then copies one byte at a time through the masked window, so an
 * overlapping distance of 1 repeats the last byte.
 */
#include "reference_decoder.h"

#include "engine/bit_cursor.h"

namespace enginetest {

uint32_t DecodeSymbolPlain(engine::ExtractContext& context, const engine::HuffmanTable& table) {
  engine::BitCursor cursor = engine::LoadCursor(context);
  const uint32_t v = engine::Peek(cursor) & 0xFFFE;
  const uint32_t length = engine::CodeLength(table, v);
  engine::Skip(cursor, length);
  engine::StoreCursor(context, cursor);
  return engine::SymbolAt(table, v, length);
}

void CopyMatch(engine::ExtractContext& context, int32_t length, uint32_t distance) {
  engine::DecoderState& decoder = context.Decoder;
  decoder.RecentDistances[decoder.RecentCount % rar20::RecentDistanceCount] = distance;
  decoder.PreviousDistance = distance;
  decoder.RecentCount += 1;
  decoder.PreviousLength = length;
  context.Entry.RemainingOutput -= length;
  for (int32_t i = 0; i < length; ++i) {
    decoder.Window[decoder.WindowPos] = decoder.Window[(decoder.WindowPos - distance) & rar20::WindowMask];
    decoder.WindowPos = (decoder.WindowPos + 1) & rar20::WindowMask;
  }
}

}  // namespace enginetest
