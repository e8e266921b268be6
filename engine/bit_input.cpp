// Bit input: the packed bytes of the current entry, read into a fixed buffer.
#include <cstring>

#include "engine/bit_cursor.h"
#include "engine/context.h"

namespace engine {

uint32_t ReadPacked(ExtractContext& context, uint8_t* destination, uint32_t count) {
  uint32_t total = 0;
  while (count != 0) {
    const uint32_t n = int64_t(count) <= context.PackedLeft ? count : uint32_t(context.PackedLeft);
    if (context.ArchiveFile == nullptr) return 0;
    const uint32_t read = ReadBytes(context.ArchiveFile, destination, n);
    if (read == 0) return 0;  // what earlier reads of this call delivered is not counted
    destination += read;
    total += read;
    count -= read;
    context.PackedLeft -= int32_t(read);
    if (context.PackedLeft <= 0) break;
  }
  return total;
}

constexpr uint32_t CarriedBytes = 32;  // a refill keeps the buffer's last 32 bytes in front
static_assert(CarriedBytes < InputBufferSize && (CarriedBytes & (CarriedBytes - 1)) == 0,
              "a refill position is the old one modulo the carried bytes");

// A refill happens with InputPos above 8162 and at most 8191, so the position modulo 32 is the
// same byte at its place among the carried bytes. InputEnd counts the bytes that really hold
// packed data: when nothing more can be read, those are the carried bytes that were valid, not
// the new position, so that the end of an entry still sees a table block that lies behind it.
void FillInput(ExtractContext& context, bool first) {
  if (first) {
    context.InputEnd = ReadPacked(context, context.InputBuffer, InputBufferSize);
    context.InputPos = 0;
    return;
  }
  constexpr uint32_t carriedFrom = InputBufferSize - CarriedBytes;
  std::memmove(context.InputBuffer, context.InputBuffer + carriedFrom, CarriedBytes);
  context.InputPos &= CarriedBytes - 1;
  const uint32_t read = ReadPacked(context, context.InputBuffer + CarriedBytes, carriedFrom);
  if (read > 0) {
    context.InputEnd = CarriedBytes + read;
  } else {
    context.InputEnd = context.InputEnd > carriedFrom ? context.InputEnd - carriedFrom : 0;
  }
}

uint32_t PeekBits(ExtractContext& context) {
  context.PeekedBits = Peek(LoadCursor(context));
  return context.PeekedBits;
}

void SkipBits(ExtractContext& context, uint32_t n) {
  BitCursor cursor = LoadCursor(context);
  Skip(cursor, n);
  StoreCursor(context, cursor);
}

}  // namespace engine
