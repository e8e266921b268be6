// The engine's inner face: the record of one extraction and the steps that work on it.
// Only the engine's own files and its tests include this header.
#pragma once

#include <cstdint>
#include <cstdio>

#include "engine/extract.h"
#include "format/checksums.h"
#include "format/container.h"
#include "format/rar20.h"

namespace engine {

constexpr uint32_t NameCapacity = container::MaxNameLength + 1;  // entry names and their terminating zero
constexpr uint32_t InputBufferSize = 8192;
constexpr uint32_t InputSlack = 8;  // lets a peek load a whole word at the buffer's last index
// A refill moves the buffer's last CarriedBytes bytes to its front and keeps InputPos modulo
// CarriedBytes: the same byte, as long as the refill happens with InputPos among those bytes.
constexpr uint32_t CarriedBytes = 32;
constexpr uint32_t FirstCarriedByte = InputBufferSize - CarriedBytes;
static_assert(CarriedBytes < InputBufferSize && (CarriedBytes & (CarriedBytes - 1)) == 0 &&
                  FirstCarriedByte % CarriedBytes == 0,
              "a refill position is the old one modulo the carried bytes");
// The decoder hands its output on once this many bytes wait in the window: pieces small enough
// that the check still finds their bytes in the processor's cache.
constexpr uint32_t FlushPiece = 256 * 1024;
constexpr uint32_t StoredChunkSize = 32768;
constexpr uint32_t OutputBufferSize = 65536;
// The archive's stream reads this much at a time: a payload of many small entries costs a read
// call per buffer, not per 4 KiB.
constexpr uint32_t ArchiveBufferSize = 65536;
// Verifying a stored entry without output, nothing but the check sees the pieces: they are read
// in larger chunks, which the page cache delivers faster and which still stay in the cache.
constexpr uint32_t VerifyChunkSize = 256 * 1024;
constexpr uint32_t MaxAlphabet = rar20::MainSymbols;  // the largest table: literals, repeats, switch, lengths
constexpr uint32_t LengthListSize = rar20::AudioTableLengths;
// Codes of up to a table's lookup bits are found by one lookup. A lookup has about eight entries
// per symbol of its alphabet, so that few codes are longer than it and few entries are filled in
// vain at every table block: those are built once per table of a small file.
constexpr uint32_t MaxLookupBits = 11;
constexpr uint32_t LookupBits(uint32_t alphabet) {
  uint32_t bits = 1;
  while (bits < MaxLookupBits && (1u << bits) < 8 * alphabet) ++bits;
  return bits;
}
static_assert(LookupBits(rar20::MainSymbols) == 11 && LookupBits(rar20::DistanceSymbols) == 9 &&
              LookupBits(rar20::RepeatSymbols) == 8);
static_assert(rar20::AudioSymbols <= MaxAlphabet && rar20::TableLengths <= LengthListSize);

enum ArchiveKind : int { NotFound = 0, Plain = 1, Volume = 2, SelfExtracting = 3 };
enum ArchiveFormat : int { FormatUnknown = 0, OldFormat = 1, NewFormat = 2 };

constexpr uint32_t IncludeSubBlocks = 0x8000;  // FindBlock stops at sub-blocks too

// Growable zero-filled buffer for entries extracted into memory. Grows geometrically and is
// reused from one memory entry to the next.
class MemorySink {
 public:
  MemorySink() = default;
  ~MemorySink();
  MemorySink(const MemorySink&) = delete;
  MemorySink& operator=(const MemorySink&) = delete;

  void Reset() {
    Length = 0;
    Lost = false;
  }
  void Append(const uint8_t* bytes, uint32_t count);

  uint8_t* Data = nullptr;
  uint32_t Capacity = 0;
  uint32_t Length = 0;
  bool Lost = false;  // a grow failed since the last Reset: what Data holds is incomplete
};

// Decode table of one canonical prefix code. Limits[L] is the left-aligned 16-bit bound below
// which a peeked value has a code of length L or less; Symbols holds the symbols ordered by code
// length, then by symbol number. Positions a build does not fill keep what was there before.
// Fast, indexed by the top FastBits bits of a peek, holds (symbol << 4 | code length) for every
// prefix whose code length the limits settle within those bits, and 0 where the search must run.
// A table without a lookup (FastBits 0: the LZ tables, whose lookups are their pieces) has one
// entry, 0.
struct HuffmanTable {
  uint32_t SymbolCount;
  uint32_t Limits[16];
  uint32_t Starts[16];
  uint16_t Symbols[MaxAlphabet];
  uint32_t FastBits;
  uint16_t Fast[1u << MaxLookupBits];
};

// The archive: its file, where the archive lies in it, its main header and the walk's position.
struct ArchiveState {
  const char* ArchivePath;  // owned by the caller
  FILE* ArchiveFile;
  char ArchiveBuffer[ArchiveBufferSize];  // ArchiveFile's, while it is open
  long Position;  // of ArchiveFile, as its reads and seeks left it; UnknownPosition after a failed read
  uint8_t Marker[container::MarkerSize];  // as read
  uint16_t MainFlags;
  uint16_t MainSize;
  ArchiveKind Kind;
  ArchiveFormat Format;
  int ArchiveOffset;      // file offset of the marker
  int BlockStart;         // file offset of the block being read
  int NextBlock;          // file offset of the block after it
  uint8_t LastBlockType;  // type of the block at which FindBlock stopped
  bool CutShort;          // the file ends inside a block: the archive is damaged, not at its end
};

// The header of the block being read, as read: a file header's fields. Of any other block only
// the common ones and, with AddedSizeFlag, PackedSize mean anything.
struct BlockHeader {
  uint8_t BlockType;
  uint16_t BlockFlags;
  uint16_t BlockSize;
  uint32_t PackedSize;
  uint32_t UnpackedSize;
  uint8_t HostSystem;
  uint32_t EntryCrc;
  uint32_t EntryTime;  // MS-DOS time in the low 16 bits, date in the high 16 bits
  uint8_t UnpackVersion;
  uint8_t PackMethod;
  uint16_t NameLength;
  uint32_t Attributes;  // after normalisation
};

// The entry being extracted: its name, its output, and the counts and check of its data.
struct EntryState {
  char EntryName[NameCapacity];
  FILE* OutputFile;
  char OutputBuffer[OutputBufferSize];  // OutputFile's, while it is open
  MemorySink* MemoryOutput;
  bool SkipEntry;      // decoded without output and without check
  bool StreamStopped;  // the guard ended its damaged stream: the entry fails its check
  uint32_t Delivered;  // bytes the output accepted; an entry passes only with all of them
  int WriteError;      // errno of the output file's first failed write; 0 while none failed
  int32_t PackedLeft;
  int32_t RemainingOutput;
  uint32_t EntryCheck;
};

// The decoder: bit input, window, match history and code tables. A solid entry starts with what
// the entry before it left.
struct DecoderState {
  uint8_t InputBuffer[InputBufferSize + InputSlack];  // the slack never holds stream bytes
  uint32_t InputPos;                                  // byte that holds the next unread bit
  uint32_t InputBit;                                  // bits of that byte already consumed, from its top
  uint32_t InputEnd;                                  // bytes at the buffer's start that hold the entry's packed data

  uint8_t* Window;
  uint32_t WindowPos;
  uint32_t FlushedPos;
  // The window is zero-filled when obtained; since it was last known zero, only its first
  // WindowDirty bytes may hold produced bytes (WindowSize once output wrapped around its end).
  uint32_t WindowDirty;
  int32_t PreviousLength;
  uint32_t PreviousDistance;
  uint32_t RecentDistances[rar20::RecentDistanceCount];
  uint32_t RecentCount;
  uint8_t PreviousLengths[LengthListSize];
  bool AudioBlock;
  uint32_t AudioChannels;
  uint32_t AudioChannel;
  HuffmanTable BitLengthTable;
  HuffmanTable MainTable;
  HuffmanTable DistanceTable;
  HuffmanTable RepeatTable;
  HuffmanTable AudioTables[rar20::MaxAudioChannels];
  // The LZ tables' lookups as whole pieces of a step, built with them (see lz_decoder.cpp).
  uint32_t MainPieces[1u << LookupBits(rar20::MainSymbols)];
  // Matches at old distances are frequent beside long matches in the tables in force (see lz_decoder.cpp).
  bool MixedSlotMatches;
  // The distance lookup, then the repeat lookup behind it, so that a match picks one by its index.
  uint64_t SlotPieces[(1u << LookupBits(rar20::DistanceSymbols)) + (1u << LookupBits(rar20::RepeatSymbols))];
};

struct ExtractContext {
  // The call: the caller's callback and options, and the window obtained for the whole walk.
  EntryCallback Callback;
  void* UserParam;
  const ExtractOptions* Options;
  uint8_t* WindowBuffer;

  ArchiveState Archive;
  BlockHeader Block;
  EntryState Entry;
  DecoderState Decoder;
};

// Archive reader.
FILE* OpenShared(const char* path, const char* mode, int sharing);
void CloseStream(FILE* stream);
// The archive's reads and seeks, which keep its Position; every read and seek of ArchiveFile goes
// through them.
constexpr long UnknownPosition = -1;
uint32_t ReadBytes(ArchiveState& archive, void* buffer, uint32_t count);
void SeekStream(ArchiveState& archive, long offset, int origin);
// Kind 1 continues the old 16-bit checksum on the low 16 bits of value, any other kind CRC-32.
uint32_t UpdateCheck(uint32_t value, const uint8_t* bytes, uint32_t count, int kind);
int LocateArchive(ExtractContext& context);
uint32_t ReadFixedHeader(ExtractContext& context, uint8_t type);
uint32_t FindBlock(ExtractContext& context, uint32_t request);
// Seeks past the main header bytes behind the MainHeaderSize that LocateArchive read.
void SkipMainHeaderRest(ExtractContext& context);
void NormalizeEntry(ExtractContext& context);
void NormalizeAttributes(ExtractContext& context);
bool IsPathSeparator(char c);

// Bit input and Huffman decoding.
uint32_t ReadPacked(ExtractContext& context, uint8_t* destination, uint32_t count);
void FillInput(ExtractContext& context, bool first);
uint32_t PeekBits(ExtractContext& context);
void SkipBits(ExtractContext& context, uint32_t n);
// Builds the code and its lookup of LookupBits(count) bits.
void BuildHuffmanTable(const uint8_t* lengths, HuffmanTable& table, uint32_t count);
// Builds the code alone, for a table whose caller builds its own lookup.
void BuildCode(const uint8_t* lengths, HuffmanTable& table, uint32_t count);
uint32_t DecodeSymbol(ExtractContext& context, const HuffmanTable& table);

// LZ decoder.
void DecodeEntry(ExtractContext& context, uint8_t* window, bool solid);
void ResetDecoder(ExtractContext& context, bool solid);
void ReadCodeTables(ExtractContext& context);
void FlushWindow(ExtractContext& context);
void CheckTrailingTables(ExtractContext& context);

// Extraction driver and output sinks.
int OpenArchive(ExtractContext& context);
void CloseArchive(ExtractContext& context);
bool EntryInRange(const ExtractContext& context);
int RunExtraction(ExtractContext& context);
int CopyStored(ExtractContext& context);
int WriteOutput(ExtractContext& context, const uint8_t* bytes, uint32_t count);
int SinkWrite(ExtractContext& context, FILE* output, const uint8_t* bytes, uint32_t count);

}  // namespace engine
