// The archive writer: marker, main header, one file header per entry, each entry's data behind it.
#include <algorithm>
#include <cstring>
#include <vector>

#include "format/container.h"
#include "packer/compressor.h"
#include "packer/packer.h"

namespace packer {

using namespace container;
using format::Store16;
using format::Store32;

ArchiveWriter::ArchiveWriter(std::FILE* out, const PackOptions& options) : out_(out), options_(options) {
  options_.level = std::clamp(options_.level, FastestLevel, SmallestLevel);
  if (!options_.store) compressor_ = std::make_unique<Compressor>(options_.level);
}

ArchiveWriter::~ArchiveWriter() = default;

int ArchiveWriter::WriteBytes(const uint8_t* bytes, uint64_t count) {
  if (written_ + count > MaxPosition) return PackTooLarge;
  if (count > 0 && std::fwrite(bytes, 1, count, out_) != count) return PackWriteFailed;
  written_ += count;
  return PackOk;
}

int ArchiveWriter::WriteMainHeader() {
  uint8_t header[MainHeaderSize] = {};
  header[TypeOffset] = MainHeaderType;
  Store16(header + FlagsOffset, options_.solid && !options_.store ? SolidArchiveFlag : 0);
  Store16(header + SizeOffset, MainHeaderSize);
  Store16(header + CheckOffset, HeaderCheck(header, sizeof header));
  if (int result = WriteBytes(Marker, sizeof Marker); result != PackOk) return result;
  return WriteBytes(header, sizeof header);
}

int ArchiveWriter::WriteEntry(const EntryInfo& info, uint16_t flags, uint8_t method, const uint8_t* packed,
                              uint32_t packedSize, uint32_t unpackedSize, uint32_t crc) {
  if (info.name.empty() || info.name.size() > MaxNameLength) return PackBadName;
  std::vector<uint8_t> header(FileHeaderFixedSize + info.name.size());
  header[TypeOffset] = FileHeaderType;
  Store16(&header[FlagsOffset], flags | AddedSizeFlag);
  Store16(&header[SizeOffset], uint32_t(header.size()));
  Store32(&header[PackedSizeOffset], packedSize);
  Store32(&header[UnpackedSizeOffset], unpackedSize);
  header[HostSystemOffset] = HostWindows;
  Store32(&header[CrcOffset], crc);
  Store32(&header[TimeOffset], info.dosTime);
  header[UnpackVersionOffset] = Rar20Version;
  header[MethodOffset] = method;
  Store16(&header[NameLengthOffset], uint32_t(info.name.size()));
  Store32(&header[AttributesOffset], info.attributes);
  std::memcpy(&header[FileHeaderFixedSize], info.name.data(), info.name.size());
  Store16(&header[CheckOffset], HeaderCheck(header.data(), uint32_t(header.size())));
  if (int result = WriteBytes(header.data(), header.size()); result != PackOk) return result;
  return WriteBytes(packed, packedSize);
}

int ArchiveWriter::AddDirectory(const EntryInfo& info) {
  const uint16_t flags = DictionaryBits | (solidStarted_ ? SolidFlag : 0);
  return WriteEntry(info, flags, StoredMethod, nullptr, 0, 0, 0);
}

// An entry whose compressed form is not smaller than the file is stored, so that no entry is
// larger than its file: empty files, and data that does not compress, such as tiny or already
// compressed files. The decoder copies a stored entry without touching its state, so the
// compressor forgets it, and a solid stream goes on from the entry before it. The first entry that
// reaches the decoder is thus the first compressed one; only the entries after it carry the solid
// flag, since the decoder starts a solid entry with the tables of the entry before it.
int ArchiveWriter::AddFile(const EntryInfo& info, const uint8_t* data, uint64_t size) {
  if (size > MaxPosition) return PackTooLarge;
  const uint32_t crc = ~format::Crc32Update(0xFFFFFFFFu, data, size);
  const uint16_t flags = DictionaryOneMegabyte | (solidStarted_ ? SolidFlag : 0);
  if (!options_.store && size > 0) {
    std::vector<uint8_t> packed;
    compressor_->CompressEntry(data, size, options_.solid && solidStarted_, packed);
    if (packed.size() < size) {
      if (options_.solid) solidStarted_ = true;
      return WriteEntry(info, flags, uint8_t(StoredMethod + options_.level), packed.data(), uint32_t(packed.size()),
                        uint32_t(size), crc);
    }
    compressor_->DropLastEntry();
  }
  return WriteEntry(info, flags, StoredMethod, data, uint32_t(size), uint32_t(size), crc);
}

}  // namespace packer
