// The programs payloads are attached to, found from where this program lies, so that the
// installed tool and the one in a build tree both work without being told.
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "payload.h"

namespace payload {

namespace fs = std::filesystem;

std::string FindStub(const Stub& stub) {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) {
    Report("cannot tell where this program lies: %s", error.message().c_str());
    return "";
  }
  const fs::path above = self.parent_path().parent_path();
  const fs::path places[] = {above / WINSETUP_STUB_FOLDER / stub.file, above / stub.buildFolder / stub.file};
  for (const fs::path& place : places)
    if (fs::is_regular_file(place, error) && ::access(place.c_str(), X_OK) == 0) return place.string();
  Report("cannot find the program %s: it is neither at %s (installed) nor at %s (build tree)", stub.file,
         places[0].c_str(), places[1].c_str());
  return "";
}

}  // namespace payload
