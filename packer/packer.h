// The archive writer: builds archives in the RAR block format of the 1.5 to 2.0 generation, their
// entries stored or compressed with the RAR 2.0 method, as the extraction engine reads them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

namespace packer {

enum PackResult : int {
  PackOk = 0,
  PackWriteFailed = 1,  // the output stream refused bytes
  PackTooLarge = 2,     // an entry or the archive passes the format's 32-bit (signed) limits
  PackBadName = 3,      // empty, longer than 259 bytes, or not representable in code page 1252
};

constexpr int FastestLevel = 1;
constexpr int SmallestLevel = 5;
constexpr int DefaultLevel = 3;  // method byte 0x33, the format's usual "normal"

struct PackOptions {
  bool store = false;  // every entry stored, nothing compressed
  bool solid = true;   // entries continue one another's compression state
  int level = DefaultLevel;
};

// An entry as the archive records it: name in code page 1252 with backslashes, Windows
// attributes, MS-DOS date (high 16 bits) and time (low 16 bits).
struct EntryInfo {
  std::string name;
  uint32_t attributes = 0;
  uint32_t dosTime = 0;
};

class Compressor;

// Writes one archive to a stream, entry by entry, in the order they are added. Solid archives
// keep the compressor's window, history and codes from one entry to the next.
class ArchiveWriter {
 public:
  ArchiveWriter(std::FILE* out, const PackOptions& options);
  ~ArchiveWriter();
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  int WriteMainHeader();
  int AddDirectory(const EntryInfo& info);
  int AddFile(const EntryInfo& info, const uint8_t* data, uint64_t size);

 private:
  int WriteEntry(const EntryInfo& info, uint16_t flags, uint8_t method, const uint8_t* packed, uint32_t packedSize,
                 uint32_t unpackedSize, uint32_t crc);
  int WriteBytes(const uint8_t* bytes, uint64_t count);

  std::FILE* out_;
  PackOptions options_;
  std::unique_ptr<Compressor> compressor_;
  bool solidStarted_ = false;  // a compressed entry has started the solid stream
  uint64_t written_ = 0;
};

// MS-DOS date and time of a moment, in local time; clamped to the range 1980..2107.
uint32_t DosDateTime(std::time_t moment);

}  // namespace packer
