// A module path that fills setupPath: some systems then leave the buffer unterminated.
#include <cstring>
#include <string>

#include "setup_fixture.h"

// Stands in for the layer's call in this program only, behaving as Windows XP does for a path
// longer than the buffer: every byte filled, no terminator, the buffer's size returned.
extern "C" __attribute__((visibility("default"))) DWORD WINAPI GetModuleFileNameA(HMODULE, LPSTR fileName, DWORD size) {
  std::memset(fileName, 'x', size);
  return size;
}

namespace {

using ModulePath = SetupTest;

TEST_F(ModulePath, FullBufferIsTerminated) {
  InitSetup(nullptr);
  EXPECT_EQ(std::string(state_.setupPath), std::string(MAX_PATH - 1, 'x'));
}

}  // namespace
