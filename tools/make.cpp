// payload make [--store] [--level N] [--no-solid] DIR OUT: a product's installer in one step. The
// folder is checked and packed as by pack, and the archive attached as by attach to the installer
// found beside this program. OUT appears only once it is complete; the archive is not kept.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "payload.h"

namespace payload {

int MakeCommand(int argc, char** argv) {
  FolderArguments arguments;
  if (const int status = ReadFolderArguments("make", argc, argv, arguments); status != ExitOk) return status;
  const std::string setup = FindStub(SetupStub);
  if (setup.empty()) return ExitIoError;
  std::vector<Source> sources;
  if (const int status = ReadProductFolder(arguments.folder, arguments.target, sources, arguments.latestTime);
      status != ExitOk)
    return status;
  if (const int status = CheckProductFolder(arguments.folder, sources); status != ExitOk) return status;

  // Written beside OUT under a temporary name, which goes when this run ends.
  const std::string archivePath = arguments.target.string() + ".rar";
  PendingFile archive(archivePath);
  std::FILE* out = archive.Open();
  if (out == nullptr) {
    Report("%s: cannot create: %s", archivePath.c_str(), std::strerror(errno));
    return ExitCreateFailed;
  }
  if (const int status = WritePayload(out, sources, arguments.options); status != ExitOk) return status;
  if (std::fflush(out) != 0) {
    Report("%s: cannot write: %s", archive.TemporaryPath().c_str(), std::strerror(errno));
    return ExitCreateFailed;
  }
  const int status = AttachArchive(setup.c_str(), archive.TemporaryPath().c_str(), arguments.target.c_str());
  if (status == ExitOk) PrintWritten(arguments.target);
  return status;
}

}  // namespace payload
