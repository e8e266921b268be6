// The archive extraction engine: reads an archive in the RAR block format of the 1.5 to 2.0
// generation, at a file's start or behind an executable image, and hands its entries to files
// or memory under a callback's control.
#pragma once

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
  ResultDamaged = 3,        // a delivered entry failed its check
  ResultNoWindow = 9,       // no memory for the decoder window
  ResultCreateFailed = -5,  // an output file cannot be created
  ResultNoCopyBuffer = -1,  // no memory for the stored-copy buffer
};

int ExtractArchive(const char* archivePath, EntryCallback callback, void* userParam);
