// payload attach SETUP ARCHIVE OUT: the installer with its payload behind it, as one executable.
// The installer finds its payload with the engine's scan; attach runs that same scan over what it
// wrote, and refuses any result the scan would not lead to ARCHIVE.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "engine/extract.h"
#include "format/container.h"
#include "payload.h"

namespace payload {

namespace {

// Where the engine finds an archive in the file, or found = false.
struct Found {
  bool found;
  uint32_t offset;
};

Found Scan(const char* path) {
  uint32_t offset = 0;
  return {FindArchive(path, offset) == ResultOk, offset};
}

}  // namespace

int AttachCommand(int argc, char** argv) {
  if (argc != 3) {
    Report("usage: payload attach SETUP ARCHIVE OUT");
    return ExitUsage;
  }
  return AttachArchive(argv[0], argv[1], argv[2]);
}

int AttachArchive(const char* setupPath, const char* archivePath, const char* target) {
  std::vector<uint8_t> setup, archive;
  for (auto [path, bytes] : {std::pair{setupPath, &setup}, std::pair{archivePath, &archive}}) {
    if (const char* reason = ReadWhole(path, *bytes)) {
      Report("%s: cannot read: %s", path, reason);
      return ExitIoError;
    }
  }
  const Found alone = Scan(archivePath);
  if (!alone.found || alone.offset != 0) {
    Report("%s: does not start with an archive", archivePath);
    return ExitNoArchive;
  }

  PendingFile output(target);
  std::FILE* out = output.Open();
  if (out == nullptr) {
    Report("%s: cannot create: %s", target, std::strerror(errno));
    return ExitCreateFailed;
  }
  bool written = true;
  for (const std::vector<uint8_t>* part : {&setup, &archive})
    if (!part->empty()) written = written && std::fwrite(part->data(), 1, part->size(), out) == part->size();
  if (!written || std::fflush(out) != 0) {
    Report("%s: cannot write: %s", target, std::strerror(errno));
    return ExitCreateFailed;
  }

  const Found behind = Scan(output.TemporaryPath().c_str());
  if (!behind.found || behind.offset != setup.size()) {
    if (behind.found && behind.offset < setup.size()) {
      Report("%s: holds an archive marker at offset %u, which the installer would take for its payload", setupPath,
             behind.offset);
    } else {
      Report("%s: %zu bytes; the archive must start at offset 0 or from %u to %u to be found", setupPath, setup.size(),
             container::MarkerSize, container::LastMarkerOffset);
    }
    return ExitNoArchive;
  }
  if (!output.Commit(0777)) {
    Report("%s: cannot write: %s", target, std::strerror(errno));
    return ExitCreateFailed;
  }
  return ExitOk;
}

}  // namespace payload
