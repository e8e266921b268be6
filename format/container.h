// The archive container: RAR block format of the 1.5 to 2.0 generation. A 7-byte marker, a main
// header, then blocks; every block starts with a common header whose size field tells where the
// next one begins. Numbers are little-endian (format/bytes.h).
#pragma once

#include <cstdint>

#include "format/checksums.h"

namespace container {

constexpr uint32_t MarkerSize = 7;
constexpr uint8_t Marker[MarkerSize] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
// Old-format archives start with 0x52 and these three bytes instead; they are taken as such only
// behind a self-extracting image that carries its tag at file offsets 28 to 31.
constexpr uint8_t OldMarkerTail[3] = {0x45, 0x7E, 0x5E};
constexpr uint8_t OldFormatTag[4] = {'R', 'S', 'F', 'X'};
constexpr uint32_t OldFormatTagOffset = 28;

// Header sizes: the part every block starts with, the main header, a file header before its name.
constexpr uint32_t CommonHeaderSize = 7;
constexpr uint32_t MainHeaderSize = 13;
constexpr uint32_t FileHeaderFixedSize = 32;

// Offsets of the header fields. Every block starts with check, type, flags and size, followed by
// the added data size when AddedSizeFlag is set; a file header goes on to its attributes, and its
// name follows the fixed part.
constexpr uint32_t CheckOffset = 0;  // low 16 bits of the complemented CRC-32 from the type byte on
constexpr uint32_t TypeOffset = 2;
constexpr uint32_t FlagsOffset = 3;
constexpr uint32_t SizeOffset = 5;
constexpr uint32_t PackedSizeOffset = 7;  // the added data size
constexpr uint32_t UnpackedSizeOffset = 11;
constexpr uint32_t HostSystemOffset = 15;
constexpr uint32_t CrcOffset = 16;   // the entry's CRC-32, or the old 16-bit checksum
constexpr uint32_t TimeOffset = 20;  // MS-DOS time in the low 16 bits, date in the high 16 bits
constexpr uint32_t UnpackVersionOffset = 24;
constexpr uint32_t MethodOffset = 25;
constexpr uint32_t NameLengthOffset = 26;
constexpr uint32_t AttributesOffset = 28;
static_assert(AttributesOffset + 4 == FileHeaderFixedSize);

enum BlockType : uint8_t { MainHeaderType = 0x73, FileHeaderType = 0x74, SubBlockType = 0x77 };

// Main header flags.
constexpr uint16_t VolumeFlag = 0x0001;  // one volume of a set
constexpr uint16_t SolidArchiveFlag = 0x0008;

// File header flags.
constexpr uint16_t ContinuedFromPrevious = 0x0001;
constexpr uint16_t SolidFlag = 0x0010;       // the entry continues the decoder state of the one before
constexpr uint16_t DictionaryBits = 0x00E0;  // all three set mark a directory
constexpr uint16_t DictionaryOneMegabyte = 0x0080;
constexpr uint16_t AddedSizeFlag = 0x8000;  // an added data size follows the common header

enum HostSystem : uint8_t { HostMsDos = 0, HostOs2 = 1, HostWindows = 2, HostUnix = 3 };

constexpr uint8_t Rar20Version = 20;  // the unpack version of the RAR 2.0 method
constexpr uint8_t StoredMethod = 0x30;
constexpr uint8_t BestMethod = 0x35;  // 0x31 to 0x35: compressed, from fastest to smallest

// Windows file attributes.
enum FileAttribute : uint32_t {
  AttributeReadOnly = 0x01,
  AttributeHidden = 0x02,
  AttributeSystem = 0x04,
  AttributeVolumeLabel = 0x08,
  AttributeDirectory = 0x10,
  AttributeArchive = 0x20,
};

// Limits of this system's archives: names the installer keeps whole (260 bytes with the zero),
// and file positions and sizes, which it keeps in signed 32-bit values.
constexpr uint32_t MaxNameLength = 259;
constexpr uint32_t MaxPosition = 0x7FFFFFFF;

// The scan window: an archive behind an executable image is found when its marker and the type
// byte of the main header behind it lie in the first 250,006 bytes of the file. The scan reads
// the marker-sized start of the file first, so a marker at offsets 1 to 6 is not found.
constexpr uint32_t ScanBufferSize = 250000;
constexpr uint32_t ScanReadSize = 249999;
constexpr uint32_t ScanWindow = MarkerSize + ScanReadSize;
constexpr uint32_t MainTypeOffset = MarkerSize + TypeOffset;  // from the marker's first byte
constexpr uint32_t LastMarkerOffset = ScanWindow - MainTypeOffset - 1;
static_assert(ScanReadSize <= ScanBufferSize && ScanWindow == 250006 && LastMarkerOffset == 249996);

// The check value a header carries in its first two bytes.
inline uint16_t HeaderCheck(const uint8_t* header, uint32_t size) {
  return uint16_t(~format::Crc32Update(0xFFFFFFFF, header + TypeOffset, size - TypeOffset));
}

}  // namespace container
