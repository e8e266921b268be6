// Looking at an archive without decoding it: where it lies in its file, and its entries' headers,
// for tools that show, check or place an archive before it is extracted.
#include "engine/context.h"

namespace engine {

using namespace container;

namespace {

int ListEntries(ExtractContext& context, ListCallback callback, void* userParam) {
  const BlockHeader& block = context.Block;
  SkipMainHeaderRest(context);
  bool firstEntry = true;
  while (FindBlock(context, FileHeaderType | IncludeSubBlocks) != 0) {
    if (context.Archive.LastBlockType != SubBlockType) {
      NormalizeAttributes(context);
      if (firstEntry && (block.BlockFlags & ContinuedFromPrevious) != 0) return ResultNoArchive;
      firstEntry = false;
      const EntryInfo entry{context.Entry.EntryName,
                            block.Attributes,
                            block.PackedSize,
                            block.UnpackedSize,
                            block.EntryCrc,
                            block.EntryTime,
                            block.BlockFlags,
                            block.HostSystem,
                            block.UnpackVersion,
                            block.PackMethod,
                            context.Archive.Format == OldFormat};
      if (callback(entry, userParam) != 0) return ResultOk;
      if (!EntryInRange(context)) return ResultEntryTooLarge;
    }
    SeekStream(context.Archive, context.Archive.NextBlock, SEEK_SET);
  }
  return context.Archive.CutShort ? ResultDamaged : ResultOk;
}

// Runs look at the archive of path with a fresh context, which it releases after.
template <typename Look>
int WithOpenArchive(const char* archivePath, Look look) {
  auto* context = static_cast<ExtractContext*>(AllocZeroed(sizeof(ExtractContext)));
  if (context == nullptr) return ResultNoContext;
  context->Archive.ArchivePath = archivePath;
  int result = OpenArchive(*context);
  if (result == ResultOk) {
    result = look(*context);
    CloseArchive(*context);
  }
  FreeAndClear(context);
  return result;
}

}  // namespace

}  // namespace engine

int ListArchive(const char* archivePath, ListCallback callback, void* userParam) {
  using namespace engine;
  return WithOpenArchive(archivePath,
                         [&](ExtractContext& context) { return ListEntries(context, callback, userParam); });
}

int FindArchive(const char* archivePath, uint32_t& offset) {
  using namespace engine;
  return WithOpenArchive(archivePath, [&](ExtractContext& context) {
    offset = uint32_t(context.Archive.ArchiveOffset);
    return int(ResultOk);
  });
}
