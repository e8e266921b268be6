// Output sinks: the memory sink, and the one output path of all decoding.
#include <cerrno>
#include <cstring>

#include "engine/context.h"

namespace engine {

MemorySink::~MemorySink() {
  FreeAndClear(Data);
  Capacity = 0;
  Length = 0;
}

// Grows at least to twice its capacity (4,096 bytes the first time), so that an entry delivered
// in many pieces costs copies of at most twice its size, not one copy of everything held per
// piece. When a larger buffer cannot be had, what was gathered is dropped and the next append
// starts afresh.
void MemorySink::Append(const uint8_t* bytes, uint32_t count) {
  constexpr uint32_t FirstCapacity = 4096;
  if (Data == nullptr) {
    Capacity = count > FirstCapacity ? count : FirstCapacity;
    Data = static_cast<uint8_t*>(AllocZeroed(Capacity));
    if (Data == nullptr) {
      Capacity = 0;
      Lost = true;
    }
    Length = 0;
  } else if (uint64_t(Length) + count > Capacity) {
    const uint64_t needed = uint64_t(Length) + count;
    const uint64_t doubled = uint64_t(Capacity) * 2;
    const uint64_t grown = needed > doubled ? needed : doubled;
    Capacity = grown > UINT32_MAX ? UINT32_MAX : uint32_t(grown);
    auto* larger = needed <= Capacity ? static_cast<uint8_t*>(AllocZeroed(Capacity)) : nullptr;
    if (larger != nullptr) std::memcpy(larger, Data, Length);
    FreeAndClear(Data);
    Data = larger;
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
  if (output != nullptr) {
    const size_t written = std::fwrite(bytes, 1, count, output);
    if (written < count && context.Entry.WriteError == 0) context.Entry.WriteError = errno != 0 ? errno : EIO;
    return int(written);
  }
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
  entry.Delivered += uint32_t(accepted);
  if (!entry.SkipEntry) {
    const int kind = context.Archive.Format == OldFormat ? 1 : 2;
    entry.EntryCheck = UpdateCheck(entry.EntryCheck, bytes, uint32_t(accepted), kind);
  }
  if (context.Options != nullptr && context.Options->Progress != nullptr)
    context.Options->Progress(count, context.UserParam);
  return accepted;
}

}  // namespace engine
