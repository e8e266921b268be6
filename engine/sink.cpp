// Output sinks: the memory sink, and the one output path of all decoding.
#include <cstring>

#include "engine/context.h"

namespace engine {

MemorySink::~MemorySink() {
  FreeAndClear(Data);
  Capacity = 0;
  Length = 0;
}

// Grows by fixed steps (4,096 bytes or the request), never by doubling. When a larger buffer
// cannot be had, what was gathered is dropped and the next append starts afresh.
void MemorySink::Append(const uint8_t* bytes, uint32_t count) {
  constexpr uint32_t GrowthStep = 4096;
  const uint32_t step = count > GrowthStep ? count : GrowthStep;
  if (Data == nullptr) {
    Capacity = step;
    Data = static_cast<uint8_t*>(AllocZeroed(Capacity));
    if (Data == nullptr) {
      Capacity = 0;
      Lost = true;
    }
    Length = 0;
  } else if (uint64_t(Length) + count > Capacity) {
    Capacity += step;
    auto* grown = static_cast<uint8_t*>(AllocZeroed(Capacity));
    if (grown != nullptr) std::memcpy(grown, Data, Length);
    FreeAndClear(Data);
    Data = grown;
    if (Data == nullptr) {
      Capacity = 0;
      Length = 0;
      Lost = true;
      return;
    }
  }
  if (Data != nullptr && count > 0) {
    std::memcpy(Data + Length, bytes, count);
    Length += count;
  }
}

int SinkWrite(ExtractContext& context, FILE* output, const uint8_t* bytes, uint32_t count) {
  if (output != nullptr) return int(std::fwrite(bytes, 1, count, output));
  if (context.Entry.MemoryOutput != nullptr) {
    context.Entry.MemoryOutput->Append(bytes, count);
    return int(count);
  }
  // Verifying without output: the bytes count as accepted so that the check covers them.
  return context.Options != nullptr && context.Options->VerifyDiscarded ? int(count) : 0;
}

// The check covers only the bytes a sink accepted, so a short write fails the entry's check.
int WriteOutput(ExtractContext& context, const uint8_t* bytes, uint32_t count) {
  EntryState& entry = context.Entry;
  const int accepted = SinkWrite(context, entry.OutputFile, bytes, count);
  if (!entry.SkipEntry) {
    const int kind = context.Archive.Format == OldFormat ? 1 : 2;
    entry.EntryCheck = UpdateCheck(entry.EntryCheck, bytes, uint32_t(accepted), kind);
  }
  if (context.Options != nullptr && context.Options->Progress != nullptr)
    context.Options->Progress(count, context.UserParam);
  return accepted;
}

}  // namespace engine
