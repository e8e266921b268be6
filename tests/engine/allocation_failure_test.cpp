// The walk under failing allocation. This program links its own AllocZeroed and FreeBlock in
// place of the engine's, failing every request of one chosen size and counting the others.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "archive_writer.h"
#include "engine/context.h"

namespace engine {

namespace {
size_t failingSize = 0;  // requests of this size fail; 0 lets every request through
size_t allocations = 0;  // requests granted
size_t allocatedBytes = 0;
}  // namespace

void* AllocZeroed(size_t size) {
  if (size == 0 || size == failingSize) return nullptr;
  allocations++;
  allocatedBytes += size;
  return std::calloc(1, size);
}

void FreeBlock(void* block) { std::free(block); }

}  // namespace engine

namespace {

struct Delivery {
  int firstCalls = 0;
  int secondCalls = 0;
  std::string data;
  char tag = '\x05';  // 0 sends entries to files named in path
  std::string path;
};

int Callback(char* name, const uint8_t* data, uint32_t size, void* user) {
  auto& d = *static_cast<Delivery*>(user);
  if (data != nullptr) {
    d.secondCalls++;
    d.data.assign(reinterpret_cast<const char*>(data), size);
    return 0;
  }
  d.firstCalls++;
  if (d.tag != 0)
    name[0] = d.tag;
  else
    std::strcpy(name, d.path.c_str());
  return 0;
}

class AllocationFailure : public ::testing::Test {
 protected:
  void TearDown() override { engine::failingSize = 0; }
  std::string Write(const std::string& bytes) {
    fixture::WriteFile(dir.Path() + "/a.rar", bytes);
    return dir.Path() + "/a.rar";
  }
  fixture::TempDir dir;
};

TEST_F(AllocationFailure, EachBufferOfTheWalk) {
  const std::string archive = dir.Path() + "/a.rar";
  fixture::WriteFile(archive, fixture::Archive({{"A", "abc"}}));
  const std::string emptyArchive = dir.Path() + "/e.rar";
  fixture::WriteFile(emptyArchive, fixture::Archive({{"E", ""}}));
  const std::string behind = dir.Path() + "/s.exe";
  fixture::WriteFile(behind, std::string(5000, 'x') + fixture::Archive({{"A", "abc"}}));
  const struct {
    const char* what;
    std::string archive;
    size_t size;
    int result;
    int delivered;
  } cases[] = {
      {"context", archive, sizeof(engine::ExtractContext), ResultNoContext, 0},
      {"scan buffer", behind, 250000, ResultNoArchive, 0},
      {"window", archive, rar20::WindowSize, ResultNoWindow, 0},
      {"copy buffer, data expected", archive, engine::StoredChunkSize, ResultDamaged, 0},
      // Nothing was lost: the empty entry is delivered, and the walk then ends with the failure.
      {"copy buffer, empty entry", emptyArchive, engine::StoredChunkSize, ResultNoCopyBuffer, 1},
  };
  for (const auto& c : cases) {
    engine::failingSize = c.size;
    Delivery d;
    EXPECT_EQ(ExtractArchive(c.archive.c_str(), Callback, &d), c.result) << c.what;
    EXPECT_EQ(d.secondCalls, c.delivered) << c.what;
  }
}

// When the sink cannot grow, the entry is not delivered at all rather than delivered in part.
TEST_F(AllocationFailure, MemoryEntryThatCannotGrow) {
  const std::string data = fixture::Pattern(40000, 6);
  const std::string archive = Write(fixture::Archive({{"BIG.INF", data}, {"NEXT", "n"}}));
  Delivery d;
  engine::failingSize = 65536;  // the step that doubles the sink from 32,768 bytes to hold it all
  EXPECT_EQ(ExtractArchive(archive.c_str(), Callback, &d), ResultNoEntryMemory);
  EXPECT_EQ(d.firstCalls, 1);
  EXPECT_EQ(d.secondCalls, 0);

  engine::failingSize = 0;
  Delivery whole;
  EXPECT_EQ(ExtractArchive(archive.c_str(), Callback, &whole), ResultOk);
  EXPECT_EQ(whole.secondCalls, 2);
  EXPECT_EQ(whole.data, "n");
}

TEST_F(AllocationFailure, MemorySinkDropsWhatItHeldAndStartsAfresh) {
  engine::MemorySink sink;
  const std::string first = fixture::Pattern(5000, 1);
  sink.Append(reinterpret_cast<const uint8_t*>(first.data()), 5000);
  EXPECT_EQ(sink.Capacity, 5000u);
  engine::failingSize = 2 * 5000;
  sink.Append(reinterpret_cast<const uint8_t*>("xyz"), 3);
  EXPECT_EQ(sink.Data, nullptr);
  EXPECT_TRUE(sink.Lost);
  engine::failingSize = 0;
  sink.Append(reinterpret_cast<const uint8_t*>("xyz"), 3);
  EXPECT_EQ(sink.Length, 3u);
  EXPECT_EQ(sink.Capacity, 4096u);
  EXPECT_TRUE(sink.Lost);
  sink.Reset();
  EXPECT_FALSE(sink.Lost);
}

// The decoder hands a large memory entry over in pieces of up to a window each: the sink must not
// copy everything it holds once per piece.
TEST_F(AllocationFailure, MemorySinkGrowsGeometrically) {
  constexpr uint32_t Piece = rar20::WindowSize;
  constexpr uint32_t Pieces = 64;
  const std::string piece = fixture::Pattern(Piece, 8);
  engine::MemorySink sink;
  engine::allocations = 0;
  engine::allocatedBytes = 0;
  for (uint32_t i = 0; i < Pieces; i++) sink.Append(reinterpret_cast<const uint8_t*>(piece.data()), Piece);
  ASSERT_EQ(sink.Length, Pieces * Piece);
  EXPECT_FALSE(sink.Lost);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sink.Data) + (Pieces - 1) * Piece, Piece), piece);
  EXPECT_LE(engine::allocations, 8u);
  EXPECT_LE(engine::allocatedBytes, 2u * Pieces * Piece);
}

}  // namespace
