// Zero-filled allocation, the only way the engine obtains memory. It has a file of its own so
// that a test program can link its own versions in its place and make any allocation fail.
#include <cstdlib>

#include "engine/context.h"

namespace engine {

void* AllocZeroed(size_t size) {
  if (size == 0) return nullptr;
  return std::calloc(1, size);
}

void FreeBlock(void* block) { std::free(block); }

}  // namespace engine
