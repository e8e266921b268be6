// Extraction driver: one walk over the archive's entries, each sent to a file, to memory or
// nowhere as the caller's callback decides, verified, and given its time and attributes.
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "engine/context.h"
#include "format/hex.h"

namespace engine {

using namespace container;
using namespace rar20;

namespace {

constexpr uint8_t FirstDecodedVersion = 16;  // lower versions name methods this engine lacks
constexpr uint32_t NewFormatCheckStart = 0xFFFFFFFF;

enum class Output { None, Memory, File };

// The first byte of the rewritten name chooses the output: empty, a control character, or a path.
Output ChooseOutput(const char* name) {
  const auto first = static_cast<signed char>(name[0]);
  if (first == 0) return Output::None;
  if (first >= 1 && first <= 31) return Output::Memory;
  return Output::File;
}

// An entry passes only with all its bytes: a stream the decoder's guard stopped, or data that
// ends early, fails even if its short output happened to match.
bool CheckPassed(const ExtractContext& context) {
  const EntryState& entry = context.Entry;
  if (entry.StreamStopped || entry.Delivered != context.Block.UnpackedSize) return false;
  if (context.Archive.Format == OldFormat) return entry.EntryCheck == context.Block.EntryCrc;
  return entry.EntryCheck == ~context.Block.EntryCrc;
}

// The written file takes the archived time, read as local time, as its last-write time. It is set
// on the open file once its bytes are with the system, so that nothing opens the file again.
void SetEntryTime(const ExtractContext& context, FILE* file) {
  FILETIME local, written;
  if (DosDateTimeToFileTime(HIWORD(context.Block.EntryTime), LOWORD(context.Block.EntryTime), &local) &&
      LocalFileTimeToFileTime(&local, &written))
    SetFileTime(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))), nullptr, nullptr, &written);
}

// Closes the entry's output file, a verified one with its time set. A write that fails only when
// the buffer is flushed is as short as one that failed at once. False when the file is not whole.
bool CloseOutput(ExtractContext& context, bool verified) {
  EntryState& entry = context.Entry;
  FILE* const file = entry.OutputFile;
  entry.OutputFile = nullptr;
  errno = 0;
  bool whole = std::fflush(file) == 0;
  int error = errno;
  if (whole && verified) SetEntryTime(context, file);
  if (std::fclose(file) != 0 && whole) {
    whole = false;
    error = errno;
  }
  if (!whole && entry.WriteError == 0) entry.WriteError = error != 0 ? error : EIO;
  return whole;
}

// A new file has the archive bit already, as Windows creates every file: only other attributes
// are set.
void SetEntryAttributes(const ExtractContext& context, const char* path) {
  if (context.Block.Attributes != FILE_ATTRIBUTE_ARCHIVE) SetFileAttributesA(path, context.Block.Attributes);
}

// A file entry is written under a pending name in its path's folder (see IsPendingName), created
// anew so that no file of that name is ever overwritten. Only a verified entry is renamed to its
// path, so a failed entry leaves what was there before, and an interrupted run at most a file
// whose name says that it is pending. The pending name is short so that it fits wherever the
// entry's own name fits.
constexpr char PendingPattern[] = "~0000.pending";
constexpr char PendingEnding[] = ".pending";
constexpr uint32_t PendingDigits = 4;
constexpr uint32_t PendingTries = 1u << (4 * PendingDigits);
using PendingName = char[NameCapacity + sizeof PendingPattern - 1];

FILE* CreatePending(const char* path, PendingName& pending) {
  size_t folder = std::strlen(path);
  while (folder > 0 && !IsPathSeparator(path[folder - 1])) folder--;
  std::memcpy(pending, path, folder);
  std::memcpy(pending + folder, PendingPattern, sizeof PendingPattern);
  char* const digits = pending + folder + 1;
  for (uint32_t number = 0; number < PendingTries; number++) {
    for (uint32_t i = 0; i < PendingDigits; i++)
      digits[i] = format::HexDigit(number >> (4 * (PendingDigits - 1 - i)), format::HexLetters::Upper);
    FILE* file = OpenShared(pending, "w+bx", _SH_DENYNO);
    if (file != nullptr || errno != EEXIST) return file;
  }
  return nullptr;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// A read-only file at the path is replaced as well: the entry brings its own attributes. The
// attribute comes back when the file cannot be replaced after all.
bool TakePlaceOf(const char* pending, const char* path) {
  if (MoveFileExA(pending, path, MOVEFILE_REPLACE_EXISTING)) return true;
  const DWORD error = GetLastError();
  const DWORD attributes = GetFileAttributesA(path);
  if (error != ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != FILE_ATTRIBUTE_READONLY ||
      !SetFileAttributesA(path, attributes & ~DWORD(FILE_ATTRIBUTE_READONLY))) {
    SetLastError(error);
    return false;
  }
  if (MoveFileExA(pending, path, MOVEFILE_REPLACE_EXISTING)) return true;
  const DWORD second = GetLastError();
  SetFileAttributesA(path, attributes);
  SetLastError(second);
  return false;
}

// Puts the verified pending file in the place of the entry's path, replacing a file there.
int CommitPending(const ExtractContext& context, const char* pending, const char* path) {
  if (!TakePlaceOf(pending, path)) {
    const DWORD error = GetLastError();
    _unlink(pending);
    return error == ERROR_SHARING_VIOLATION ? ResultOutputInUse : ResultCreateFailed;
  }
  SetEntryAttributes(context, path);
  return ResultOk;
}

// A file that cannot be written whole says why: a full disk, or another fault of the system.
int WriteFailure(int error) { return error == ENOSPC || error == EDQUOT ? ResultDiskFull : ResultWriteFailed; }

void SeekToEntryData(ExtractContext& context) {
  SeekStream(context.Archive, long(context.Archive.NextBlock) - long(context.Block.PackedSize), SEEK_SET);
}

void SeekToNextBlock(ExtractContext& context) { SeekStream(context.Archive, context.Archive.NextBlock, SEEK_SET); }

struct EntryOutcome {
  int result;
  bool stop;
};

// One file entry, from its first callback to its delivery. The stream stands at NextBlock on
// every return that lets the walk go on.
EntryOutcome ProcessEntry(ExtractContext& context, MemorySink& sink, char (&name)[NameCapacity]) {
  const BlockHeader& block = context.Block;
  EntryState& entry = context.Entry;
  SeekToEntryData(context);
  const bool directory = (block.Attributes & AttributeDirectory) != 0;
  if (directory) {
    name[0] = '\0';
  } else {
    std::memcpy(name, entry.EntryName, NameCapacity);
    if (context.Callback(name, nullptr, block.UnpackedSize, context.UserParam) != 0) return {ResultOk, true};
  }
  entry.MemoryOutput = nullptr;
  entry.OutputFile = nullptr;
  if ((block.Attributes & (AttributeVolumeLabel | AttributeDirectory)) != 0) {
    // Such an entry may still carry data; the next header lies behind it.
    SeekToNextBlock(context);
    return {ResultOk, false};
  }

  const Output output = ChooseOutput(name);
  const bool verifyDiscarded = context.Options != nullptr && context.Options->VerifyDiscarded;
  const bool inPlace = context.Options != nullptr && context.Options->OwnOutputNames;
  PendingName pending;
  if (output == Output::Memory) {
    entry.MemoryOutput = &sink;
    sink.Reset();
  } else if (output == Output::File) {
    if (inPlace) {
      std::memcpy(pending, name, NameCapacity);
      entry.OutputFile = OpenShared(pending, "w+bx", _SH_DENYNO);
    } else {
      entry.OutputFile = CreatePending(name, pending);
    }
    if (entry.OutputFile == nullptr) return {errno == ENOSPC ? ResultDiskFull : ResultCreateFailed, true};
    // A buffer of the engine's own: the C library would ask the system for the file's block size.
    std::setvbuf(entry.OutputFile, entry.OutputBuffer, _IOFBF, sizeof entry.OutputBuffer);
  }
  entry.EntryCheck = context.Archive.Format == OldFormat ? 0 : NewFormatCheckStart;
  entry.StreamStopped = false;
  entry.Delivered = 0;
  entry.WriteError = 0;
  entry.PackedLeft = int32_t(block.PackedSize);
  entry.RemainingOutput = int32_t(block.UnpackedSize);
  entry.SkipEntry = output == Output::None && !verifyDiscarded;

  int result = ResultOk;
  if (block.PackMethod == StoredMethod)
    result = CopyStored(context);
  else if (block.UnpackVersion >= FirstDecodedVersion)
    DecodeEntry(context, context.WindowBuffer, (block.BlockFlags & SolidFlag) != 0);
  SeekToNextBlock(context);

  bool failed = !entry.SkipEntry && !CheckPassed(context);
  if (entry.OutputFile != nullptr && !CloseOutput(context, !failed)) failed = true;
  if (failed) {
    if (output == Output::File) _unlink(pending);
    return {entry.WriteError != 0 ? WriteFailure(entry.WriteError) : ResultDamaged, true};
  }

  if (output == Output::Memory) {
    const uint8_t terminator = 0;
    const uint32_t held = sink.Length;
    sink.Append(&terminator, 1);
    // The callback reads UnpackedSize bytes and the zero behind them: it gets exactly that or nothing.
    if (sink.Lost || sink.Data == nullptr) return {ResultNoEntryMemory, true};
    if (held != block.UnpackedSize) return {ResultDamaged, true};
    entry.MemoryOutput = nullptr;
    if (context.Callback(name, sink.Data, block.UnpackedSize, context.UserParam) != 0) return {result, true};
  } else if (output == Output::File && inPlace) {
    SetEntryAttributes(context, pending);
  } else if (output == Output::File) {
    if (const int committed = CommitPending(context, pending, name); committed != ResultOk) return {committed, true};
  }
  return {result, result != ResultOk};
}

}  // namespace

int OpenArchive(ExtractContext& context) {
  ArchiveState& archive = context.Archive;
  archive.ArchiveFile = OpenShared(archive.ArchivePath, "rb", _SH_DENYWR);
  if (archive.ArchiveFile == nullptr) return ResultNoArchive;
  std::setvbuf(archive.ArchiveFile, archive.ArchiveBuffer, _IOFBF, sizeof archive.ArchiveBuffer);
  archive.Position = 0;
  if (LocateArchive(context) == NotFound) {
    CloseArchive(context);
    return ResultNoArchive;
  }
  return ResultOk;
}

void CloseArchive(ExtractContext& context) {
  CloseStream(context.Archive.ArchiveFile);
  context.Archive.ArchiveFile = nullptr;
}

// Counts and positions are signed 32-bit; an entry beyond them cannot be walked.
bool EntryInRange(const ExtractContext& context) {
  return context.Block.PackedSize <= MaxPosition && context.Block.UnpackedSize <= MaxPosition &&
         context.Archive.NextBlock > context.Archive.BlockStart;
}

int RunExtraction(ExtractContext& context) {
  MemorySink sink;
  char name[NameCapacity];
  if (OpenArchive(context) != ResultOk) return ResultNoArchive;
  context.WindowBuffer = static_cast<uint8_t*>(AllocZeroed(WindowSize));
  if (context.WindowBuffer == nullptr) {
    CloseArchive(context);
    return ResultNoWindow;
  }
  SkipMainHeaderRest(context);

  int result = ResultOk;
  bool firstEntry = true;
  while (result == ResultOk) {
    if (FindBlock(context, FileHeaderType | IncludeSubBlocks) == 0) {
      if (context.Archive.CutShort) result = ResultDamaged;
      break;
    }
    if (context.Archive.LastBlockType == SubBlockType) {
      SeekToNextBlock(context);
      continue;
    }
    NormalizeAttributes(context);
    if (firstEntry && (context.Block.BlockFlags & ContinuedFromPrevious) != 0) {
      result = ResultNoArchive;
      break;
    }
    firstEntry = false;
    if (!EntryInRange(context)) {
      result = ResultEntryTooLarge;
      break;
    }
    const EntryOutcome outcome = ProcessEntry(context, sink, name);
    result = outcome.result;
    if (outcome.stop) break;
  }
  FreeAndClear(context.WindowBuffer);
  CloseArchive(context);
  return result;
}

int CopyStored(ExtractContext& context) {
  const EntryState& entry = context.Entry;
  const bool verifyOnly = context.Options != nullptr && context.Options->VerifyDiscarded &&
                          entry.OutputFile == nullptr && entry.MemoryOutput == nullptr;
  const uint32_t chunk = verifyOnly ? VerifyChunkSize : StoredChunkSize;
  auto* buffer = static_cast<uint8_t*>(AllocZeroed(chunk));
  if (buffer == nullptr) return ResultNoCopyBuffer;
  for (;;) {
    uint32_t count = ReadPacked(context, buffer, chunk);
    if (count == 0) break;
    if (int64_t(count) > context.Entry.RemainingOutput) count = uint32_t(context.Entry.RemainingOutput);
    WriteOutput(context, buffer, count);
    context.Entry.RemainingOutput -= int32_t(count);
  }
  FreeAndClear(buffer);
  return ResultOk;
}

}  // namespace engine

int ExtractArchiveWith(const char* archivePath, EntryCallback callback, void* userParam,
                       const ExtractOptions& options) {
  using namespace engine;
  auto* context = static_cast<ExtractContext*>(AllocZeroed(sizeof(ExtractContext)));
  if (context == nullptr) return ResultNoContext;
  context->Archive.ArchivePath = archivePath;
  context->Callback = callback;
  context->UserParam = userParam;
  context->Options = &options;
  const int result = RunExtraction(*context);
  FreeAndClear(context);
  return result;
}

int ExtractArchive(const char* archivePath, EntryCallback callback, void* userParam) {
  return ExtractArchiveWith(archivePath, callback, userParam, ExtractOptions{});
}

bool IsPendingName(const char* name) {
  using namespace engine;
  if (name[0] != PendingPattern[0]) return false;
  for (uint32_t i = 1; i <= PendingDigits; i++)
    if (format::HexValue(name[i]) < 0) return false;
  const char* ending = name + 1 + PendingDigits;
  for (size_t i = 0; i < sizeof PendingEnding; i++)
    if (LowerAscii(ending[i]) != PendingEnding[i]) return false;
  return true;
}
