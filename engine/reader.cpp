// Archive reader: the stream wrappers, the entry check, finding the archive in a file and walking
// its blocks.
#include <windows.h>

#include <cstring>

#include "engine/context.h"

namespace engine {

using namespace container;

namespace {

using format::Load16;
using format::Load32;

int StreamPosition(const ArchiveState& archive) {
  return int(archive.Position >= 0 ? archive.Position : std::ftell(archive.ArchiveFile));
}

// The file's size; the stream is left at its end.
int FileEnd(ArchiveState& archive) {
  SeekStream(archive, 0, SEEK_END);
  return StreamPosition(archive);
}

// A block's fixed header must be whole: a file header's 32 bytes; of any other block its common
// part, the added data size when it has one, and as much of the 32 bytes read as its size claims.
bool HeaderCutShort(const BlockHeader& block, uint32_t n) {
  if (n < CommonHeaderSize) return true;
  if (block.BlockType == FileHeaderType) return n < FileHeaderFixedSize;
  const uint32_t common = (block.BlockFlags & AddedSizeFlag) != 0 ? PackedSizeOffset + 4 : CommonHeaderSize;
  const uint32_t claimed = block.BlockSize > common ? block.BlockSize : common;
  return n < (claimed < FileHeaderFixedSize ? claimed : FileHeaderFixedSize);
}

uint32_t DerivedAttributes(const BlockHeader& block) {
  return (block.BlockFlags & DictionaryBits) == DictionaryBits ? AttributeDirectory : AttributeArchive;
}

// Tests the candidate 0x52 at index at of the scan buffer, which holds count bytes from file
// offset base on. A test counts only when every byte it examines was read. The first candidate
// that passes ends the scan; its main header cut off by the end of the file leaves NotFound.
bool ScanCandidate(ExtractContext& context, const uint8_t* buffer, uint32_t count, uint32_t at, int base, bool tagged) {
  ArchiveState& archive = context.Archive;
  const uint32_t q = at + 1;
  if (tagged && q + sizeof OldMarkerTail <= count &&
      std::memcmp(buffer + q, OldMarkerTail, sizeof OldMarkerTail) == 0) {
    archive.Format = OldFormat;
    archive.ArchiveOffset = base + int(at);
    SeekStream(archive, archive.ArchiveOffset, SEEK_SET);
    if (ReadFixedHeader(context, MainHeaderType) == MainHeaderSize) archive.Kind = SelfExtracting;
    return true;
  }
  if (at + MainTypeOffset < count && std::memcmp(buffer + q, container::Marker + 1, MarkerSize - 1) == 0 &&
      buffer[at + MainTypeOffset] == MainHeaderType) {
    archive.Format = NewFormat;
    archive.ArchiveOffset = base + int(at);
    SeekStream(archive, archive.ArchiveOffset, SEEK_SET);
    ReadBytes(archive, archive.Marker, MarkerSize);
    if (ReadFixedHeader(context, MainHeaderType) == MainHeaderSize)
      archive.Kind = (archive.MainFlags & VolumeFlag) != 0 ? Volume : SelfExtracting;
    return true;
  }
  return false;
}

}  // namespace

FILE* OpenShared(const char* path, const char* mode, int sharing) { return _fsopen(path, mode, sharing); }

void CloseStream(FILE* stream) {
  if (stream != nullptr) std::fclose(stream);
}

uint32_t ReadBytes(ArchiveState& archive, void* buffer, uint32_t count) {
  const size_t read = std::fread(buffer, 1, count, archive.ArchiveFile);
  const bool known = archive.Position >= 0 && (read == count || !std::ferror(archive.ArchiveFile));
  archive.Position = known ? archive.Position + long(read) : UnknownPosition;
  return uint32_t(read);
}

// A seek to where the stream already stands is left out, and a short one forward reads what it
// skips: the C library asks the system even for a seek within its buffer (and for its position,
// at times), and the walk's seeks mostly land where the reads before them ended or a little ahead
// (a listing steps over small packed entries). A read that comes short leaves the seek to the
// library, so that the position is what a seek would have made it.
constexpr long SkippedByReading = 4096;

void SeekStream(ArchiveState& archive, long offset, int origin) {
  const bool relative = origin == SEEK_CUR && archive.Position >= 0;
  const long target = origin == SEEK_SET ? offset : relative ? archive.Position + offset : UnknownPosition;
  if (target >= 0 && target == archive.Position) return;
  if (target > archive.Position && archive.Position >= 0 && target - archive.Position <= SkippedByReading) {
    uint8_t skipped[SkippedByReading];
    const auto ahead = uint32_t(target - archive.Position);
    if (ReadBytes(archive, skipped, ahead) == ahead) return;
  }
  const bool moved = target >= 0 ? std::fseek(archive.ArchiveFile, target, SEEK_SET) == 0
                                 : std::fseek(archive.ArchiveFile, offset, origin) == 0;
  archive.Position = moved && target >= 0 ? target : std::ftell(archive.ArchiveFile);
}

uint32_t UpdateCheck(uint32_t value, const uint8_t* bytes, uint32_t count, int kind) {
  if (kind == 1) return format::OldChecksumUpdate(uint16_t(value), bytes, count);
  return format::Crc32Update(value, bytes, count);
}

int LocateArchive(ExtractContext& context) {
  ArchiveState& archive = context.Archive;
  archive.Kind = NotFound;
  archive.ArchiveOffset = 0;
  archive.Format = FormatUnknown;
  if (ReadBytes(archive, archive.Marker, MarkerSize) < MarkerSize) return NotFound;
  if (std::memcmp(archive.Marker, container::Marker, MarkerSize) == 0) {
    archive.Format = NewFormat;
    if (ReadFixedHeader(context, MainHeaderType) < MainHeaderSize) return archive.Kind = NotFound;
    return archive.Kind = (archive.MainFlags & VolumeFlag) != 0 ? Volume : Plain;
  }

  auto* buffer = static_cast<uint8_t*>(AllocZeroed(ScanBufferSize));
  if (buffer == nullptr) return NotFound;
  const int base = StreamPosition(archive);
  const uint32_t count = ReadBytes(archive, buffer, ScanReadSize);
  // Old-format self-extracting images carry their tag at file offsets 28 to 31.
  static_assert(OldFormatTagOffset >= MarkerSize, "the tag lies in the scanned part of the file");
  const uint32_t tagAt = uint32_t(int(OldFormatTagOffset) - base);
  const bool tagged =
      tagAt + sizeof OldFormatTag <= count && std::memcmp(buffer + tagAt, OldFormatTag, sizeof OldFormatTag) == 0;

  for (uint32_t at = 0; at < count;) {
    const void* found = std::memchr(buffer + at, container::Marker[0], count - at);
    if (found == nullptr) break;
    at = uint32_t(static_cast<const uint8_t*>(found) - buffer);
    if (ScanCandidate(context, buffer, count, at, base, tagged)) break;
    at++;
  }
  FreeAndClear(buffer);
  return archive.Kind;
}

uint32_t ReadFixedHeader(ExtractContext& context, uint8_t type) {
  uint8_t bytes[FileHeaderFixedSize] = {};
  if (type == MainHeaderType) {
    const uint32_t n = ReadBytes(context.Archive, bytes, MainHeaderSize);
    context.Archive.MainFlags = Load16(bytes + FlagsOffset);
    context.Archive.MainSize = Load16(bytes + SizeOffset);
    return n;
  }
  const uint32_t n = ReadBytes(context.Archive, bytes, FileHeaderFixedSize);
  BlockHeader& block = context.Block;
  block.BlockType = bytes[TypeOffset];
  block.BlockFlags = Load16(bytes + FlagsOffset);
  block.BlockSize = Load16(bytes + SizeOffset);
  block.PackedSize = Load32(bytes + PackedSizeOffset);
  block.UnpackedSize = Load32(bytes + UnpackedSizeOffset);
  block.HostSystem = bytes[HostSystemOffset];
  block.EntryCrc = Load32(bytes + CrcOffset);
  block.EntryTime = Load32(bytes + TimeOffset);
  block.UnpackVersion = bytes[UnpackVersionOffset];
  block.PackMethod = bytes[MethodOffset];
  block.NameLength = Load16(bytes + NameLengthOffset);
  block.Attributes = Load32(bytes + AttributesOffset);
  return n;
}

void SkipMainHeaderRest(ExtractContext& context) {
  SeekStream(context.Archive, long(context.Archive.MainSize) - long(MainHeaderSize), SEEK_CUR);
}

// Invariant on return with n > 0 at a file header: the stream stands after the name, and
// BlockStart < NextBlock, both within signed 32-bit file positions, unless the entry's sizes are
// themselves beyond that range (the driver refuses such an entry before using NextBlock).
// A return of 0 with CutShort set means that the file ends inside a block: in its fixed header,
// in its name, or in the data of the block before, which the walk stepped over by seeking.
uint32_t FindBlock(ExtractContext& context, uint32_t request) {
  ArchiveState& archive = context.Archive;
  BlockHeader& block = context.Block;
  const BlockHeader saved = block;  // the entry's header, kept across a block that is not handed out
  const uint8_t wanted = uint8_t(request & 0xFF);
  uint32_t n;
  for (;;) {
    archive.BlockStart = StreamPosition(archive);
    n = ReadFixedHeader(context, FileHeaderType);
    if (n == 0) archive.CutShort = archive.BlockStart > FileEnd(archive);
    if (n > 0) {
      if (HeaderCutShort(block, n)) {
        archive.CutShort = true;
        return 0;
      }
      if (block.BlockSize < CommonHeaderSize) return 0;
      const bool added = (block.BlockFlags & AddedSizeFlag) != 0;
      const int64_t next = int64_t(archive.BlockStart) + block.BlockSize + (added ? block.PackedSize : 0);
      if (next > MaxPosition) {
        if (block.BlockType != wanted || wanted != FileHeaderType) return 0;
        archive.NextBlock = archive.BlockStart;  // out of range: the driver refuses the entry
      } else {
        archive.NextBlock = int(next);
      }
    }
    if (n == 0 || block.BlockType == wanted || (block.BlockType == SubBlockType && (request & IncludeSubBlocks) != 0))
      break;
    SeekStream(archive, archive.NextBlock, SEEK_SET);
  }
  archive.LastBlockType = block.BlockType;
  if (n > 0 && block.BlockType == wanted) {
    if (block.NameLength > MaxNameLength) block.NameLength = MaxNameLength;
    const uint32_t got = ReadBytes(archive, context.Entry.EntryName, block.NameLength);
    context.Entry.EntryName[got] = '\0';
    if (got < block.NameLength) {
      archive.CutShort = true;
      return 0;
    }
    n += block.NameLength;
    NormalizeEntry(context);
    return n;
  }
  block = saved;
  SeekStream(archive, archive.BlockStart, SEEK_SET);
  return n;
}

void NormalizeEntry(ExtractContext& context) {
  BlockHeader& block = context.Block;
  if (block.HostSystem > HostUnix) {
    block.HostSystem = HostMsDos;
    block.Attributes = DerivedAttributes(block);
  }
  for (char* c = context.Entry.EntryName; *c != '\0'; c++)
    if (IsPathSeparator(*c)) *c = '\\';
}

// Hosts other than MS-DOS, OS/2 and Windows store attributes of their own kind.
void NormalizeAttributes(ExtractContext& context) {
  if (context.Block.HostSystem > HostWindows) context.Block.Attributes = DerivedAttributes(context.Block);
}

bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace engine
