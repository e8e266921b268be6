// The archive writer: marker, main header, one file header per entry, each entry's data behind it.
#include <algorithm>
#include <cstring>
#include <vector>

#include "packer/packer.h"
#include "packer/rar20.h"

namespace packer {

namespace {

constexpr uint8_t Marker[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
constexpr uint8_t MainHeaderType = 0x73;
constexpr uint8_t FileHeaderType = 0x74;
constexpr uint16_t MainHeaderSize = 13;
constexpr uint16_t FileHeaderFixedSize = 32;
constexpr uint16_t SolidArchiveFlag = 0x0008;
constexpr uint16_t SolidFlag = 0x0010;
constexpr uint16_t DictionaryOneMegabyte = 0x0080;  // the decoder's window
constexpr uint16_t DirectoryBits = 0x00E0;
constexpr uint16_t AddedSizeFlag = 0x8000;
constexpr uint8_t HostWindows = 2;
constexpr uint8_t UnpackVersion20 = 20;
constexpr uint8_t MethodStored = 0x30;
constexpr uint32_t AttributeDirectory = 0x10;
constexpr uint32_t MaxNameLength = 259;
// The reader keeps file positions in signed 32-bit values.
constexpr uint64_t MaxArchiveSize = 0x7FFFFFFF;

void Put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

// Low 16 bits of the complemented CRC-32 over the header from its type byte on.
uint16_t HeaderCheck(const uint8_t* header, size_t size) {
  return uint16_t(~Crc32Update(0xFFFFFFFFu, header + 2, size - 2));
}

}  // namespace

ArchiveWriter::ArchiveWriter(std::FILE* out, const PackOptions& options)
    : out_(out), options_(options) {
  options_.level = std::clamp(options_.level, FastestLevel, SmallestLevel);
  if (!options_.store) compressor_ = std::make_unique<Compressor>(options_.level);
}

ArchiveWriter::~ArchiveWriter() = default;

int ArchiveWriter::WriteBytes(const uint8_t* bytes, uint64_t count) {
  if (written_ + count > MaxArchiveSize) return PackTooLarge;
  if (count > 0 && std::fwrite(bytes, 1, count, out_) != count) return PackWriteFailed;
  written_ += count;
  return PackOk;
}

int ArchiveWriter::WriteMainHeader() {
  uint8_t header[MainHeaderSize] = {};
  header[2] = MainHeaderType;
  Put16(header + 3, options_.solid && !options_.store ? SolidArchiveFlag : 0);
  Put16(header + 5, MainHeaderSize);
  Put16(header, HeaderCheck(header, sizeof header));
  if (int result = WriteBytes(Marker, sizeof Marker); result != PackOk) return result;
  return WriteBytes(header, sizeof header);
}

int ArchiveWriter::WriteEntry(const EntryInfo& info, uint16_t flags, uint8_t method,
                              const uint8_t* packed, uint32_t packedSize, uint32_t unpackedSize,
                              uint32_t crc) {
  if (info.name.empty() || info.name.size() > MaxNameLength) return PackBadName;
  std::vector<uint8_t> header(FileHeaderFixedSize + info.name.size());
  header[2] = FileHeaderType;
  Put16(&header[3], flags | AddedSizeFlag);
  Put16(&header[5], uint32_t(header.size()));
  Put32(&header[7], packedSize);
  Put32(&header[11], unpackedSize);
  header[15] = HostWindows;
  Put32(&header[16], crc);
  Put32(&header[20], info.dosTime);
  header[24] = UnpackVersion20;
  header[25] = method;
  Put16(&header[26], uint32_t(info.name.size()));
  Put32(&header[28], info.attributes);
  std::memcpy(&header[FileHeaderFixedSize], info.name.data(), info.name.size());
  Put16(&header[0], HeaderCheck(header.data(), header.size()));
  if (int result = WriteBytes(header.data(), header.size()); result != PackOk) return result;
  return WriteBytes(packed, packedSize);
}

int ArchiveWriter::AddDirectory(const EntryInfo& info) {
  const uint16_t flags = DirectoryBits | (solidStarted_ ? SolidFlag : 0);
  return WriteEntry(info, flags, MethodStored, nullptr, 0, 0, 0);
}

// Empty files are stored, so the first entry that reaches the decoder is the first with data;
// only the entries after it carry the solid flag, since the decoder starts a solid entry with
// the tables of the entry before it.
int ArchiveWriter::AddFile(const EntryInfo& info, const uint8_t* data, uint64_t size) {
  if (size > MaxArchiveSize) return PackTooLarge;
  const uint32_t crc = ~Crc32Update(0xFFFFFFFFu, data, size);
  const uint16_t flags = DictionaryOneMegabyte | (solidStarted_ ? SolidFlag : 0);
  if (options_.store || size == 0) {
    return WriteEntry(info, flags, MethodStored, data, uint32_t(size), uint32_t(size), crc);
  }
  const bool solid = options_.solid && solidStarted_;
  std::vector<uint8_t> packed;
  compressor_->CompressEntry(data, size, solid, packed);
  if (options_.solid) solidStarted_ = true;
  // Outside a solid stream nothing depends on this entry's decoding, so storing may pay.
  if (!options_.solid && packed.size() >= size) {
    return WriteEntry(info, flags, MethodStored, data, uint32_t(size), uint32_t(size), crc);
  }
  if (packed.size() > MaxArchiveSize) return PackTooLarge;
  return WriteEntry(info, flags, uint8_t(MethodStored + options_.level), packed.data(),
                    uint32_t(packed.size()), uint32_t(size), crc);
}

}  // namespace packer
