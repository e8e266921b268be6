// Archive reader: the stream wrappers, the check values, finding the archive in a file and
// walking its blocks.
#include <windows.h>

#include <cstring>

#include "engine/context.h"

namespace engine {

namespace {

constexpr uint8_t MarkerBytes[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
constexpr uint8_t OldMarkerTail[3] = {0x45, 0x7E, 0x5E};  // follows 0x52 in old-format archives
constexpr uint8_t OldFormatTag[4] = {'R', 'S', 'F', 'X'};
constexpr int OldFormatTagOffset = 28;

constexpr uint32_t MainHeaderBytes = 13;
constexpr uint32_t FixedHeaderBytes = 32;
constexpr uint32_t CommonHeaderBytes = 7;
constexpr uint32_t ScanBufferSize = 250000;
constexpr uint32_t ScanReadSize = 249999;  // with the 7 marker bytes read first: 250,006 bytes seen
constexpr uint32_t MaxNameLength = NameCapacity - 1;
constexpr int32_t MaxPosition = 0x7FFFFFFF;

constexpr uint32_t CrcPolynomial = 0xEDB88320;

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The thirteen file header fields, saved across a look at a block that is not handed out.
struct FileHeaderFields {
  uint16_t BlockCheck;
  uint8_t BlockType;
  uint16_t BlockFlags;
  uint16_t BlockSize;
  uint32_t PackedSize, UnpackedSize;
  uint8_t HostSystem;
  uint32_t EntryCrc, EntryTime;
  uint8_t UnpackVersion, PackMethod;
  uint16_t NameLength;
  uint32_t Attributes;
};

FileHeaderFields SaveFields(const ExtractContext& c) {
  return {c.BlockCheck, c.BlockType,    c.BlockFlags,  c.BlockSize,     c.PackedSize,   c.UnpackedSize, c.HostSystem,
          c.EntryCrc,   c.EntryTime,    c.UnpackVersion, c.PackMethod, c.NameLength, c.Attributes};
}

void RestoreFields(ExtractContext& c, const FileHeaderFields& f) {
  c.BlockCheck = f.BlockCheck;
  c.BlockType = f.BlockType;
  c.BlockFlags = f.BlockFlags;
  c.BlockSize = f.BlockSize;
  c.PackedSize = f.PackedSize;
  c.UnpackedSize = f.UnpackedSize;
  c.HostSystem = f.HostSystem;
  c.EntryCrc = f.EntryCrc;
  c.EntryTime = f.EntryTime;
  c.UnpackVersion = f.UnpackVersion;
  c.PackMethod = f.PackMethod;
  c.NameLength = f.NameLength;
  c.Attributes = f.Attributes;
}

int StreamPosition(FILE* stream) { return int(std::ftell(stream)); }

uint32_t DerivedAttributes(const ExtractContext& context) {
  return (context.BlockFlags & DictionaryBits) == DictionaryBits ? AttributeDirectory : AttributeArchive;
}

// Tests the candidate 0x52 at index at of the scan buffer, which holds count bytes from file
// offset base on. A test counts only when every byte it examines was read.
bool ScanCandidate(ExtractContext& context, const uint8_t* buffer, uint32_t count, uint32_t at, int base, bool tagged) {
  const uint32_t q = at + 1;
  if (tagged && q + sizeof OldMarkerTail <= count && std::memcmp(buffer + q, OldMarkerTail, sizeof OldMarkerTail) == 0) {
    context.Format = OldFormat;
    context.ArchiveOffset = base + int(at);
    SeekStream(context.ArchiveFile, context.ArchiveOffset, SEEK_SET);
    ReadFixedHeader(context, MainHeaderType);
    context.Kind = SelfExtracting;
    return true;
  }
  if (q + 9 <= count && std::memcmp(buffer + q, MarkerBytes + 1, 6) == 0 && buffer[q + 8] == MainHeaderType) {
    context.Format = NewFormat;
    context.ArchiveOffset = base + int(at);
    SeekStream(context.ArchiveFile, context.ArchiveOffset, SEEK_SET);
    ReadBytes(context.ArchiveFile, context.Marker, sizeof context.Marker);
    ReadFixedHeader(context, MainHeaderType);
    context.Kind = (context.MainFlags & VolumeFlag) != 0 ? Volume : SelfExtracting;
    return true;
  }
  return false;
}

}  // namespace

FILE* OpenShared(const char* path, const char* mode, int sharing) { return _fsopen(path, mode, sharing); }

void CloseStream(FILE* stream) {
  if (stream != nullptr) std::fclose(stream);
}

uint32_t ReadBytes(FILE* stream, void* buffer, uint32_t count) { return uint32_t(std::fread(buffer, 1, count, stream)); }

void SeekStream(FILE* stream, long offset, int origin) { std::fseek(stream, offset, origin); }

// CrcTable[0] is the byte table of the reflected IEEE 802.3 polynomial; CrcTable[k][n] is the CRC
// of byte n followed by k zero bytes, so that sixteen bytes can be folded in at once.
void BuildCrcTable(ExtractContext& context) {
  for (uint32_t n = 0; n < 256; n++) {
    uint32_t c = n;
    for (int bit = 0; bit < 8; bit++) c = (c & 1) != 0 ? (c >> 1) ^ CrcPolynomial : c >> 1;
    context.CrcTable[0][n] = c;
  }
  for (uint32_t n = 0; n < 256; n++)
    for (uint32_t k = 1; k < CrcSlices; k++)
      context.CrcTable[k][n] = (context.CrcTable[k - 1][n] >> 8) ^ context.CrcTable[0][context.CrcTable[k - 1][n] & 0xFF];
}

// Slice-by-16: the same value as one table lookup per byte, sixteen bytes per step.
uint32_t Crc32Update(const ExtractContext& context, uint32_t value, const uint8_t* bytes, uint32_t count) {
  static_assert(CrcSlices == 16, "the main loop folds in sixteen bytes");
  const auto& t = context.CrcTable;
  while (count >= 16) {
    const uint32_t a = value ^ Get32(bytes), b = Get32(bytes + 4), c = Get32(bytes + 8), d = Get32(bytes + 12);
    value = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
            t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
            t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^
            t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^ t[0][d >> 24];
    bytes += 16;
    count -= 16;
  }
  while (count-- > 0) value = t[0][(value ^ *bytes++) & 0xFF] ^ (value >> 8);
  return value;
}

uint16_t OldChecksumUpdate(uint16_t value, const uint8_t* bytes, uint32_t count) {
  for (uint32_t i = 0; i < count; i++) {
    value = uint16_t(value + bytes[i]);
    value = uint16_t(value << 1 | value >> 15);
  }
  return value;
}

uint32_t UpdateCheck(const ExtractContext& context, uint32_t value, const uint8_t* bytes, uint32_t count, int kind) {
  if (kind == 1) return OldChecksumUpdate(uint16_t(value), bytes, count);
  return Crc32Update(context, value, bytes, count);
}

int LocateArchive(ExtractContext& context) {
  context.Kind = NotFound;
  context.ArchiveOffset = 0;
  context.Format = FormatUnknown;
  if (ReadBytes(context.ArchiveFile, context.Marker, sizeof context.Marker) < sizeof context.Marker) return NotFound;
  if (std::memcmp(context.Marker, MarkerBytes, sizeof MarkerBytes) == 0) {
    context.Format = NewFormat;
    if (ReadFixedHeader(context, MainHeaderType) < MainHeaderBytes) return context.Kind = NotFound;
    return context.Kind = (context.MainFlags & VolumeFlag) != 0 ? Volume : Plain;
  }

  auto* buffer = static_cast<uint8_t*>(AllocZeroed(ScanBufferSize));
  if (buffer == nullptr) return NotFound;
  const int base = StreamPosition(context.ArchiveFile);
  const uint32_t count = ReadBytes(context.ArchiveFile, buffer, ScanReadSize);
  // Old-format self-extracting images carry their tag at file offsets 28 to 31.
  static_assert(OldFormatTagOffset >= int(sizeof MarkerBytes), "the tag lies in the scanned part of the file");
  const uint32_t tagAt = uint32_t(OldFormatTagOffset - base);
  const bool tagged = tagAt + sizeof OldFormatTag <= count && std::memcmp(buffer + tagAt, OldFormatTag, sizeof OldFormatTag) == 0;

  for (uint32_t at = 0; at < count;) {
    const void* found = std::memchr(buffer + at, MarkerBytes[0], count - at);
    if (found == nullptr) break;
    at = uint32_t(static_cast<const uint8_t*>(found) - buffer);
    if (ScanCandidate(context, buffer, count, at, base, tagged)) break;
    at++;
  }
  FreeAndClear(buffer);
  return context.Kind;
}

uint32_t ReadFixedHeader(ExtractContext& context, uint8_t type) {
  uint8_t bytes[FixedHeaderBytes] = {};
  if (type == MainHeaderType) {
    const uint32_t n = ReadBytes(context.ArchiveFile, bytes, MainHeaderBytes);
    context.MainCheck = Get16(bytes);
    context.MainType = bytes[2];
    context.MainFlags = Get16(bytes + 3);
    context.MainSize = Get16(bytes + 5);
    context.MainReserved1 = Get16(bytes + 7);
    context.MainReserved2 = Get32(bytes + 9);
    return n;
  }
  const uint32_t n = ReadBytes(context.ArchiveFile, bytes, FixedHeaderBytes);
  context.BlockCheck = Get16(bytes);
  context.BlockType = bytes[2];
  context.BlockFlags = Get16(bytes + 3);
  context.BlockSize = Get16(bytes + 5);
  context.PackedSize = Get32(bytes + 7);
  context.UnpackedSize = Get32(bytes + 11);
  context.HostSystem = bytes[15];
  context.EntryCrc = Get32(bytes + 16);
  context.EntryTime = Get32(bytes + 20);
  context.UnpackVersion = bytes[24];
  context.PackMethod = bytes[25];
  context.NameLength = Get16(bytes + 26);
  context.Attributes = Get32(bytes + 28);
  return n;
}

// Invariant on return with n > 0 at a file header: the stream stands after the name, and
// BlockStart < NextBlock, both within signed 32-bit file positions, unless the entry's sizes are
// themselves beyond that range (the driver refuses such an entry before using NextBlock).
uint32_t FindBlock(ExtractContext& context, uint32_t request) {
  const FileHeaderFields saved = SaveFields(context);
  const uint8_t wanted = uint8_t(request & 0xFF);
  uint32_t n;
  for (;;) {
    context.BlockStart = StreamPosition(context.ArchiveFile);
    n = ReadFixedHeader(context, FileHeaderType);
    if (n > 0) {
      // A header cut off by the end of the file ends the walk as the end of the file does.
      if (n < CommonHeaderBytes || (context.BlockType == FileHeaderType && n < FixedHeaderBytes)) return 0;
      if (context.BlockSize < CommonHeaderBytes) return 0;
      const bool added = (context.BlockFlags & AddedSizeFlag) != 0;
      const int64_t next = int64_t(context.BlockStart) + context.BlockSize + (added ? context.PackedSize : 0);
      if (next > MaxPosition) {
        if (context.BlockType != wanted || wanted != FileHeaderType) return 0;
        context.NextBlock = context.BlockStart;  // out of range: the driver refuses the entry
      } else {
        context.NextBlock = int(next);
      }
    }
    if (n == 0 || context.BlockType == wanted ||
        (context.BlockType == SubBlockType && (request & IncludeSubBlocks) != 0))
      break;
    SeekStream(context.ArchiveFile, context.NextBlock, SEEK_SET);
  }
  context.LastBlockType = context.BlockType;
  if (n > 0 && context.BlockType == wanted) {
    if (context.NameLength > MaxNameLength) context.NameLength = MaxNameLength;
    const uint32_t got = ReadBytes(context.ArchiveFile, context.EntryName, context.NameLength);
    context.EntryName[got] = '\0';
    n += context.NameLength;
    NormalizeEntry(context);
    return n;
  }
  RestoreFields(context, saved);
  SeekStream(context.ArchiveFile, context.BlockStart, SEEK_SET);
  return n;
}

void NormalizeEntry(ExtractContext& context) {
  if (context.HostSystem > 3) {
    context.HostSystem = 0;
    context.Attributes = DerivedAttributes(context);
  }
  for (char* c = context.EntryName; *c != '\0'; c++)
    if (IsPathSeparator(*c)) *c = '\\';
}

void NormalizeAttributes(ExtractContext& context) {
  if (context.HostSystem > 2) context.Attributes = DerivedAttributes(context);
}

bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace engine
