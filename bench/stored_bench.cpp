// Throughput of CRC-32 (ours, folded and sliced, beside zlib's, on the same buffer) and of stored
// extraction: the verification that `payload test` runs, and extraction to a file, over one
// 200 MB entry.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <string>

#include "archive_writer.h"
#include "engine/extract.h"
#include "format/checksums.h"

namespace {

// CrcBufferSize is 16 MiB (16,777,216 bytes) and EntrySize is 200 MiB (209,715,200 bytes);
// SetBytesProcessed multiplies by these, so the reported rates are per byte of buffer or entry.
constexpr size_t CrcBufferSize = 16u << 20;
constexpr size_t EntrySize = 200u << 20;

// A function-local static, so the 16 MiB pattern is built on the first call, which comes before
// any timing loop, and every CRC benchmark then reads the same bytes.
const std::string& CrcBuffer() {
  static const std::string buffer = fixture::Pattern(CrcBufferSize, 11);
  return buffer;
}

void Crc32Engine(benchmark::State& state) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(CrcBuffer().data());
  // Starts from 0xFFFFFFFF and leaves the final inversion undone; DoNotOptimize keeps the result
  // alive so the loop is not removed.
  for (auto _ : state) benchmark::DoNotOptimize(format::Crc32Update(0xFFFFFFFF, bytes, CrcBufferSize));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(CrcBufferSize));
}
BENCHMARK(Crc32Engine)->Unit(benchmark::kMillisecond);

// The fallback where the processor cannot multiply without carries.
void Crc32Sliced(benchmark::State& state) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(CrcBuffer().data());
  for (auto _ : state) benchmark::DoNotOptimize(format::Crc32Sliced(0xFFFFFFFF, bytes, CrcBufferSize));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(CrcBufferSize));
}
BENCHMARK(Crc32Sliced)->Unit(benchmark::kMillisecond);

// The one-lookup-per-byte loop that the sliced one replaces.
void Crc32ByteTable(benchmark::State& state) {
  // Row 0 is the plain one-byte table; the loop below uses only it.
  const auto& table = format::Crc.Rows[0];
  const auto* bytes = reinterpret_cast<const uint8_t*>(CrcBuffer().data());
  for (auto _ : state) {
    uint32_t value = 0xFFFFFFFF;
    // Reflected update: the low byte of the running value, XORed with the input byte, picks the
    // entry, and the value shifts right by 8.
    for (size_t i = 0; i < CrcBufferSize; i++) value = table[(value ^ bytes[i]) & 0xFF] ^ (value >> 8);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(CrcBufferSize));
}
BENCHMARK(Crc32ByteTable)->Unit(benchmark::kMillisecond);

void Crc32Zlib(benchmark::State& state) {
  const auto* bytes = reinterpret_cast<const Bytef*>(CrcBuffer().data());
  // zlib's crc32 takes a uInt length and an initial value of 0, doing the inversions itself; 16
  // MiB fits in the length.
  for (auto _ : state) benchmark::DoNotOptimize(crc32(0, bytes, uInt(CrcBufferSize)));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(CrcBufferSize));
}
BENCHMARK(Crc32Zlib)->Unit(benchmark::kMillisecond);

// One archive with a single stored 200 MB entry, written once per run.
struct StoredArchive {
  fixture::TempDir dir;
  // Members initialise in declaration order, so dir must stay declared before path, which is built
  // from it.
  std::string path = dir / "stored.rar";
  StoredArchive() {
    const std::string data = fixture::Pattern(EntrySize, 5);
    fixture::WriteFile(path, fixture::Archive({{"BIG.DAT", data}}));
  }
};

// A function-local static, so the 200 MiB archive is written once, on first use before a timing
// loop, and shared by both stored benchmarks.
StoredArchive& Archive() {
  static StoredArchive archive;
  return archive;
}

// Empties the name the extractor offers; with VerifyDiscarded set, the entry is decoded and
// checked but not kept.
int Discard(char* name, const uint8_t*, uint32_t, void*) {
  name[0] = '\0';
  return 0;
}

// Copies the output path into the name buffer, assuming it holds at least 260 bytes; a longer path
// is truncated by snprintf.
int ToFile(char* name, const uint8_t*, uint32_t, void* user) {
  std::snprintf(name, 260, "%s", static_cast<const std::string*>(user)->c_str());
  return 0;
}

void StoredVerify(benchmark::State& state) {
  const std::string& path = Archive().path;
  ExtractOptions verify;
  verify.VerifyDiscarded = true;
  for (auto _ : state)
    if (ExtractArchiveWith(path.c_str(), Discard, nullptr, verify) != ResultOk)
      state.SkipWithError("verification failed");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(EntrySize));
}
// UseRealTime reports wall-clock time, so time spent waiting on reads counts.
BENCHMARK(StoredVerify)->Unit(benchmark::kMillisecond)->UseRealTime();

void StoredToFile(benchmark::State& state) {
  const std::string& path = Archive().path;
  std::string output = Archive().dir / "BIG.DAT";
  for (auto _ : state) {
    if (ExtractArchive(path.c_str(), ToFile, &output) != ResultOk) state.SkipWithError("extraction failed");
    // Removed inside the timed loop, so each iteration creates the file anew and the removal is
    // part of the timing.
    std::remove(output.c_str());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(EntrySize));
}
BENCHMARK(StoredToFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
