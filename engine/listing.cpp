// Listing: the block walk of an extraction without the decoding, for tools that show or check
// an archive's contents before extracting it.
#include "engine/context.h"

namespace engine {

namespace {

constexpr uint32_t MainHeaderBytes = 13;

int ListEntries(ExtractContext& context, ListCallback callback, void* userParam) {
  SeekStream(context.ArchiveFile, long(context.MainSize) - long(MainHeaderBytes), SEEK_CUR);
  bool firstEntry = true;
  while (FindBlock(context, FileHeaderType | IncludeSubBlocks) != 0) {
    if (context.LastBlockType != SubBlockType) {
      NormalizeAttributes(context);
      if (firstEntry && (context.BlockFlags & ContinuedFromPrevious) != 0) return ResultNoArchive;
      firstEntry = false;
      const EntryInfo entry{context.EntryName,  context.Attributes,    context.PackedSize, context.UnpackedSize,
                            context.EntryCrc,   context.EntryTime,     context.BlockFlags, context.HostSystem,
                            context.UnpackVersion, context.PackMethod, context.Format == OldFormat};
      if (callback(entry, userParam) != 0) return ResultOk;
      if (!EntryInRange(context)) return ResultEntryTooLarge;
    }
    SeekStream(context.ArchiveFile, context.NextBlock, SEEK_SET);
  }
  return ResultOk;
}

}  // namespace

}  // namespace engine

int ListArchive(const char* archivePath, ListCallback callback, void* userParam) {
  using namespace engine;
  auto* context = static_cast<ExtractContext*>(AllocZeroed(sizeof(ExtractContext)));
  if (context == nullptr) return ResultNoContext;
  context->ArchivePath = archivePath;
  int result = OpenArchive(*context);
  if (result == ResultOk) {
    result = ListEntries(*context, callback, userParam);
    CloseStream(context->ArchiveFile);
  }
  FreeAndClear(context);
  return result;
}
