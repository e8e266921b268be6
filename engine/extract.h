// The archive extraction engine: reads an archive in the RAR block format of the 1.5 to 2.0
// generation, at a file's start or behind an executable image, and hands its entries to files
// or memory under a callback's control.
#pragma once

#include <cstddef>
#include <cstdint>

// Called once before each entry other than a directory, with the entry's name in a writable
// buffer of 260 bytes, and a second time for an entry extracted into memory, with its bytes
// followed by one zero byte. After the first call the name's first byte chooses the output:
// 0 discards the entry, 1 to 31 extracts it into memory, anything else names the output file.
// A non-zero answer ends the walk.
using EntryCallback = int (*)(char* name, const uint8_t* data, uint32_t size, void* userParam);

enum ExtractResult : int {
  ResultOk = 0,             // end of the archive reached, or the callback ended the walk
  ResultNoContext = 1,      // no memory for the extraction context
  ResultNoArchive = 2,      // cannot open, no archive found, or it continues a previous volume
  ResultDamaged = 3,        // a delivered entry failed its check, or the file ends inside a block
  ResultEntryTooLarge = 4,  // an entry's packed or unpacked size is 2^31 bytes or more
  ResultNoEntryMemory = 8,  // no memory to hold an entry extracted into memory
  ResultNoWindow = 9,       // no memory for the decoder window
  ResultCreateFailed = -5,  // an output file cannot be created
  ResultOutputInUse = -6,   // an output file cannot take the place of one that another opener holds
  ResultDiskFull = -7,      // an output file cannot be written whole: no space left on its disk
  ResultWriteFailed = -8,   // an output file cannot be written whole for another reason of the system
  ResultNoCopyBuffer = -1,  // no memory for the stored-copy buffer
};

// True for the results that mean the memory ran out.
constexpr bool ExhaustedMemory(int result) {
  return result == ResultNoContext || result == ResultNoEntryMemory || result == ResultNoWindow ||
         result == ResultNoCopyBuffer;
}

int ExtractArchive(const char* archivePath, EntryCallback callback, void* userParam);

// What ExtractArchiveWith adds to ExtractArchive.
struct ExtractOptions {
  // Entries the callback discards are decoded and checked all the same, without output, so that
  // a damaged one ends the walk with ResultDamaged.
  bool VerifyDiscarded = false;
  // The callback's paths name files that are the caller's own, which no one else uses: each is
  // created anew (an existing file fails with ResultCreateFailed) and written in place, and deleted
  // when its entry fails. Without this an entry is written under a pending name beside its path
  // and takes the path's place only once it has passed its check.
  bool OwnOutputNames = false;
  // Called with the size of each piece of output as it is produced, also for discarded entries.
  void (*Progress)(uint32_t bytes, void* userParam) = nullptr;
};

int ExtractArchiveWith(const char* archivePath, EntryCallback callback, void* userParam, const ExtractOptions& options);

// True for a file name of the form an entry is written under until it has passed its check,
// without OwnOutputNames: "~", four hexadecimal digits and ".pending", in any case of letters. A
// caller that extracts no entry of such a name can tell the pending files an interrupted run
// left from every entry's file, and remove them.
bool IsPendingName(const char* name);

// One entry's header as ListArchive reports it: the name with backslash separators, attributes
// after normalisation, the sizes, check value and MS-DOS time as stored.
struct EntryInfo {
  const char* Name;
  uint32_t Attributes;
  uint32_t PackedSize;
  uint32_t UnpackedSize;
  uint32_t Crc;   // CRC-32, or the 16-bit checksum when OldChecksum is set
  uint32_t Time;  // MS-DOS time in the low 16 bits, date in the high 16 bits
  uint16_t Flags;
  uint8_t HostSystem;
  uint8_t UnpackVersion;
  uint8_t PackMethod;  // 0x30 stored, else compressed
  bool OldChecksum;
};

// Called for every entry, directories included; a non-zero answer ends the walk.
using ListCallback = int (*)(const EntryInfo& entry, void* userParam);

// Walks the entries' headers in archive order without decoding anything. Results: ResultOk,
// ResultNoContext, ResultNoArchive, ResultEntryTooLarge (after that entry was reported),
// ResultDamaged when the file ends inside a block (after the entries before it were reported).
int ListArchive(const char* archivePath, ListCallback callback, void* userParam);

// Finds the archive in a file as every walk does: at the file's start, or by the scan of the
// first 250,006 bytes behind an executable image. Results: ResultOk, with offset set to the file
// offset of the archive's marker; ResultNoContext; ResultNoArchive.
int FindArchive(const char* archivePath, uint32_t& offset);

namespace engine {

// Memory (used by the whole program): zero-filled blocks, and release that clears the pointer.
void* AllocZeroed(size_t size);
void FreeBlock(void* block);
template <typename T>
void FreeAndClear(T*& slot) {
  FreeBlock(slot);
  slot = nullptr;
}

}  // namespace engine
