// The plain steps that the decoder's fast paths must agree with, one at a time through the
// record: the Huffman decode by the code-length search alone, without the lookup, and a match
// copied byte by byte. They serve as the reference of the tests and stay out of the engine.
#pragma once

#include <cstdint>

#include "engine/context.h"

namespace enginetest {

uint32_t DecodeSymbolPlain(engine::ExtractContext& context, const engine::HuffmanTable& table);
// Copies a match of `length` bytes from `distance` back and records it in the match history.
void CopyMatch(engine::ExtractContext& context, int32_t length, uint32_t distance);

}  // namespace enginetest
