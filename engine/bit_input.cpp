// Bit input: the packed bytes of the current entry, read into a fixed buffer.
#include <cstring>

#include "engine/bit_cursor.h"
#include "engine/context.h"

namespace engine {

uint32_t ReadPacked(ExtractContext& context, uint8_t* destination, uint32_t count) {
  int32_t& packedLeft = context.Entry.PackedLeft;
  uint32_t total = 0;
  while (count != 0) {
    const uint32_t n = int64_t(count) <= packedLeft ? count : uint32_t(packedLeft);
    if (context.Archive.ArchiveFile == nullptr) return 0;
    const uint32_t read = ReadBytes(context.Archive, destination, n);
    if (read == 0) return 0;  // what earlier reads of this call delivered is not counted
    destination += read;
    total += read;
    count -= read;
    packedLeft -= int32_t(read);
    if (packedLeft <= 0) break;
  }
  return total;
}

// A refill happens with InputPos past a refill threshold, which is at least FirstCarriedByte, and
// below the buffer's end, so the position modulo CarriedBytes is the same byte at its place among
// the carried bytes. InputEnd counts the bytes that really hold packed
// data: when nothing more can be read, those are the carried bytes that were valid, not the new
// position, so that the end of an entry still sees a table block that lies behind it.
void FillInput(ExtractContext& context, bool first) {
  DecoderState& decoder = context.Decoder;
  if (first) {
    decoder.InputEnd = ReadPacked(context, decoder.InputBuffer, InputBufferSize);
    decoder.InputPos = 0;
    return;
  }
  std::memmove(decoder.InputBuffer, decoder.InputBuffer + FirstCarriedByte, CarriedBytes);
  decoder.InputPos &= CarriedBytes - 1;
  const uint32_t read = ReadPacked(context, decoder.InputBuffer + CarriedBytes, FirstCarriedByte);
  if (read > 0) {
    decoder.InputEnd = CarriedBytes + read;
  } else {
    decoder.InputEnd = decoder.InputEnd > FirstCarriedByte ? decoder.InputEnd - FirstCarriedByte : 0;
  }
}

uint32_t PeekBits(ExtractContext& context) { return Peek(LoadCursor(context)); }

void SkipBits(ExtractContext& context, uint32_t n) {
  BitCursor cursor = LoadCursor(context);
  Skip(cursor, n);
  StoreCursor(context, cursor);
}

}  // namespace engine
