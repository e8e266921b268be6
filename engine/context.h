// The engine's inner face: the record of one extraction and the steps that work on it.
// Only the engine's own files and its tests include this header.
#pragma once

#include <cstdint>
#include <cstdio>

#include "engine/extract.h"
#include "engine/rar20_format.h"

namespace engine {

constexpr uint32_t NameCapacity = 260;  // entry names: at most 259 bytes and a zero
constexpr uint32_t InputBufferSize = 8192;
constexpr uint32_t InputSlack = 8;  // lets a peek load a whole word at the buffer's last index
constexpr uint32_t WindowSize = rar20::WindowSize;
constexpr uint32_t WindowMask = rar20::WindowMask;
constexpr uint32_t FlushMargin = 270;
constexpr uint32_t StoredChunkSize = 32768;
constexpr uint32_t MaxAlphabet = 298;  // the largest table: literals, repeats, switch, lengths
constexpr uint32_t LengthListSize = 1028;
constexpr uint32_t CrcSlices = 16;  // CRC-32 table rows: bytes folded in per step
constexpr uint32_t FastCodeBits = 11;  // codes this short are found by one table lookup
static_assert((WindowMask & WindowSize) == 0, "the window is a power of two");

enum ArchiveKind : int { NotFound = 0, Plain = 1, Volume = 2, SelfExtracting = 3 };
enum ArchiveFormat : int { FormatUnknown = 0, OldFormat = 1, NewFormat = 2 };

enum BlockType : uint8_t { MainHeaderType = 0x73, FileHeaderType = 0x74, SubBlockType = 0x77 };
constexpr uint32_t IncludeSubBlocks = 0x8000;

enum BlockFlag : uint16_t {
  ContinuedFromPrevious = 0x0001,
  ContinuedInNext = 0x0002,
  EncryptedFlag = 0x0004,
  SolidFlag = 0x0010,
  DictionaryBits = 0x00E0,
  AddedSizeFlag = 0x8000,
};
constexpr uint16_t VolumeFlag = 0x0001;

enum FileAttribute : uint32_t { AttributeReadOnly = 0x01, AttributeVolumeLabel = 0x08, AttributeDirectory = 0x10, AttributeArchive = 0x20 };

// Growable zero-filled buffer for entries extracted into memory. Grows in fixed steps and is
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
// Fast, indexed by the top FastCodeBits bits of a peek, holds (symbol << 4 | code length) for every
// prefix whose code length the limits settle within those bits, and 0 where the search must run.
struct HuffmanTable {
  uint32_t SymbolCount;
  uint32_t Limits[16];
  uint32_t Starts[16];
  uint16_t Symbols[MaxAlphabet];
  uint16_t Fast[1u << FastCodeBits];
};

struct ExtractContext {
  // Archive and entry headers, as read.
  uint8_t Marker[7];
  uint16_t MainCheck;
  uint8_t MainType;
  uint16_t MainFlags;
  uint16_t MainSize;
  uint16_t MainReserved1;
  uint32_t MainReserved2;
  uint16_t BlockCheck;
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
  uint32_t Attributes;
  uint8_t LastBlockType;

  // Call parameters and buffers.
  EntryCallback Callback;
  void* UserParam;
  MemorySink* MemoryOutput;
  const char* ArchivePath;
  const ExtractOptions* Options;
  uint8_t* WindowBuffer;
  char EntryName[NameCapacity];

  // Driver state.
  FILE* ArchiveFile;
  int Kind;
  int ArchiveOffset;
  int SkipEntry;
  int BlockStart;
  int NextBlock;
  FILE* OutputFile;
  int32_t PackedLeft;
  int32_t RemainingOutput;
  uint32_t EntryCheck;
  int Format;
  uint32_t CrcTable[CrcSlices][256];  // CrcTable[0] is the byte table; the rest serve slicing

  // Bit input.
  uint8_t InputBuffer[InputBufferSize + InputSlack];  // the slack never holds stream bytes
  uint32_t InputPos;  // byte that holds the next unread bit
  uint32_t InputBit;  // bits of that byte already consumed, from its top
  uint32_t InputEnd;  // bytes at the buffer's start that hold the entry's packed data
  uint32_t PeekedBits;
  uint32_t DecodedSymbol;

  // LZ decoder.
  uint8_t* Window;
  uint32_t WindowPos;
  uint32_t FlushedPos;
  // The window is zero-filled when obtained; since it was last known zero, only its first
  // WindowDirty bytes may hold produced bytes (WindowSize once output wrapped around its end).
  uint32_t WindowDirty;
  int StreamStopped;  // the guard ended the last entry's damaged stream: the entry fails its check
  int32_t MatchLength;
  uint32_t MatchDistance;
  int32_t PreviousLength;
  uint32_t PreviousDistance;
  uint32_t RecentDistances[4];
  uint32_t RecentCount;
  uint8_t PreviousLengths[LengthListSize];
  uint32_t AudioBlock;
  uint32_t AudioChannels;
  uint32_t AudioChannel;
  HuffmanTable BitLengthTable;
  HuffmanTable MainTable;
  HuffmanTable DistanceTable;
  HuffmanTable RepeatTable;
  HuffmanTable AudioTables[4];
};

// Archive reader.
FILE* OpenShared(const char* path, const char* mode, int sharing);
void CloseStream(FILE* stream);
uint32_t ReadBytes(FILE* stream, void* buffer, uint32_t count);
void SeekStream(FILE* stream, long offset, int origin);
void BuildCrcTable(ExtractContext& context);
uint32_t Crc32Update(const ExtractContext& context, uint32_t value, const uint8_t* bytes, uint32_t count);
uint16_t OldChecksumUpdate(uint16_t value, const uint8_t* bytes, uint32_t count);
uint32_t UpdateCheck(const ExtractContext& context, uint32_t value, const uint8_t* bytes, uint32_t count, int kind);
int LocateArchive(ExtractContext& context);
uint32_t ReadFixedHeader(ExtractContext& context, uint8_t type);
uint32_t FindBlock(ExtractContext& context, uint32_t request);
void NormalizeEntry(ExtractContext& context);
void NormalizeAttributes(ExtractContext& context);
bool IsPathSeparator(char c);

// Bit input and Huffman decoding.
uint32_t ReadPacked(ExtractContext& context, uint8_t* destination, uint32_t count);
void FillInput(ExtractContext& context, bool first);
uint32_t PeekBits(ExtractContext& context);
void SkipBits(ExtractContext& context, uint32_t n);
void BuildHuffmanTable(const uint8_t* lengths, HuffmanTable& table, uint32_t count);
uint32_t DecodeSymbol(ExtractContext& context, const HuffmanTable& table);
// The same decode by the code-length search alone, without the lookup table; kept as the
// reference that the fast path must agree with.
uint32_t DecodeSymbolPlain(ExtractContext& context, const HuffmanTable& table);

// LZ decoder.
void DecodeEntry(ExtractContext& context, uint8_t* window, int solid);
void ResetDecoder(ExtractContext& context, int solid);
void ReadCodeTables(ExtractContext& context);
void CopyMatch(ExtractContext& context);
void FlushWindow(ExtractContext& context);
void CheckTrailingTables(ExtractContext& context);

// Extraction driver and output sinks.
int OpenArchive(ExtractContext& context);
bool EntryInRange(const ExtractContext& context);
int RunExtraction(ExtractContext& context);
int CopyStored(ExtractContext& context);
int WriteOutput(ExtractContext& context, const uint8_t* bytes, uint32_t count);
int SinkWrite(ExtractContext& context, FILE* output, const uint8_t* bytes, uint32_t count);

}  // namespace engine
