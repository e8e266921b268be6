// RAR 2.0 LZ decoder (placeholder until the decoder lands: produces nothing, so compressed
// entries fail their check).
#include "engine/context.h"

namespace engine {

void DecodeEntry(ExtractContext&, uint8_t*, int) {}

}  // namespace engine
