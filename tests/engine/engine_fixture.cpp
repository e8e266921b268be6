/*
 * Opens an archive file for a fresh extraction record, letting others read but not write it, and
 * closes that stream on destruction.
 */
#include "engine_fixture.h"

#include <windows.h>

namespace fixture {

OpenedArchive::OpenedArchive(const std::string& path) : record(std::make_unique<engine::ExtractContext>()) {
  record->Archive.ArchiveFile = engine::OpenShared(path.c_str(), "rb", _SH_DENYWR);
}

OpenedArchive::~OpenedArchive() { engine::CloseStream(record->Archive.ArchiveFile); }

long OpenedArchive::Position() const { return std::ftell(record->Archive.ArchiveFile); }

}  // namespace fixture
