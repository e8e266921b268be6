// Bit input: the packed bytes of the current entry, read into a fixed buffer.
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

}  // namespace engine
