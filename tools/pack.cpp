// payload pack [--store] [--level N] [--no-solid] DIR OUT: archives a product's folder after
// checking it as the installer will read it. Names are code page 1252 with backslashes; times and
// attributes are kept. OUT appears only once the archive is complete.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "format/container.h"
#include "packer/packer.h"
#include "payload.h"
#include "product/product.h"

namespace payload {

namespace {

namespace fs = std::filesystem;

using namespace container;

// The archive name of a path below the folder: code page 1252 with backslashes; empty when the
// path has a character that code page cannot hold. The folder check names what else is wrong.
std::string ArchiveName(const fs::path& relative) {
  std::string name;
  if (!Utf8ToCp1252(relative.generic_string(), name)) return "";
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

// The host's read-only state maps to the read-only attribute; every file is marked for archiving.
packer::EntryInfo InfoOf(const std::string& name, const struct stat& status, std::time_t latestTime) {
  packer::EntryInfo info;
  info.name = name;
  info.attributes = S_ISDIR(status.st_mode) ? AttributeDirectory : AttributeArchive;
  if ((status.st_mode & S_IWUSR) == 0) info.attributes |= AttributeReadOnly;
  info.dosTime = packer::DosDateTime(std::min(status.st_mtime, latestTime));
  return info;
}

// Root files first, FILE_ID.DIZ leading them; then the folders, each right before what it holds
// (paths compare by their components).
bool ComesBefore(const Source& a, const Source& b) {
  const auto rank = [](const Source& source) {
    if (source.directory || source.shown.find('/') != std::string::npos) return 2;
    return EqualNoCase(source.shown.c_str(), DescriptionName) ? 0 : 1;
  };
  const int rankA = rank(a), rankB = rank(b);
  if (rankA != rankB) return rankA < rankB;
  return fs::path(a.shown) < fs::path(b.shown);
}

// The reproducible-builds convention: SOURCE_DATE_EPOCH, a count of seconds since 1970-01-01
// 00:00:00 UTC, is the latest time a build records; a value that is no such count stops the build.
int ReadSourceDateEpoch(std::time_t& latestTime) {
  const char* value = std::getenv("SOURCE_DATE_EPOCH");
  if (value == nullptr) return ExitOk;
  char* end = nullptr;
  errno = 0;
  const long long seconds = std::strtoll(value, &end, 10);
  if (end == value || *end != '\0' || errno != 0 || *value < '0' || *value > '9') {
    Report("SOURCE_DATE_EPOCH=%s: not a count of seconds since 1970-01-01 00:00:00 UTC", value);
    return ExitUsage;
  }
  latestTime = std::time_t(seconds);
  return ExitOk;
}

int Usage(const char* command) {
  Report("usage: payload %s [--store] [--level 1-5] [--no-solid] DIR OUT", command);
  return ExitUsage;
}

// Says what is wrong with the operands before anything is read: a folder that is not there or
// is a file (often the operands in the wrong order), an OUT that is a folder.
int CheckOperands(const char* command, const FolderArguments& arguments) {
  std::error_code error;
  const fs::file_status folder = fs::status(arguments.folder, error);
  const bool targetIsFolder = fs::is_directory(arguments.target, error);
  if (!fs::is_directory(folder)) {
    const char* what = fs::exists(folder) ? "is a file, not a folder" : "does not exist";
    if (targetIsFolder)
      Report("%s: %s (the folder comes first: payload %s DIR OUT)", arguments.folder.c_str(), what, command);
    else
      Report("%s: %s", arguments.folder.c_str(), what);
    return ExitIoError;
  }
  if (targetIsFolder) {
    Report("%s: is a folder; OUT names the file to write", arguments.target.c_str());
    return ExitCreateFailed;
  }
  return ExitOk;
}

}  // namespace

int ReadFolderArguments(const char* command, int argc, char** argv, FolderArguments& arguments) {
  int at = 0;
  for (; at < argc && std::strncmp(argv[at], "--", 2) == 0; ++at) {
    const std::string option = argv[at];
    if (option == "--store") {
      arguments.options.store = true;
    } else if (option == "--no-solid") {
      arguments.options.solid = false;
    } else if (option == "--level") {
      if (at + 1 == argc) {
        Report("--level needs a number: 1 (fast) to 5 (small)");
        return Usage(command);
      }
      char* end = nullptr;
      const char* value = argv[++at];
      const long level = std::strtol(value, &end, 10);
      if (end == value || *end != '\0' || level < packer::FastestLevel || level > packer::SmallestLevel) {
        Report("--level %s: the level is a number from 1 (fast) to 5 (small)", value);
        return Usage(command);
      }
      arguments.options.level = int(level);
    } else {
      Report("%s: no such option; %s takes --store, --level N and --no-solid", argv[at], command);
      return Usage(command);
    }
  }
  if (argc - at != 2) return Usage(command);
  if (const int status = ReadSourceDateEpoch(arguments.latestTime); status != ExitOk) return status;
  arguments.folder = argv[at];
  arguments.target = argv[at + 1];
  return CheckOperands(command, arguments);
}

namespace {

// What a walk of the product's folder carries from folder to folder.
struct FolderWalk {
  fs::path root;
  bool skipTarget;
  struct stat target;                                // the output file, when it exists
  std::vector<std::pair<dev_t, ino_t>> openFolders;  // the folders from the root down to this one
  std::vector<Source>& sources;
  std::time_t latestTime;  // file times later than this are recorded as it
};

// A folder's names, read whole and closed before any is visited, so that the walk holds one
// folder open at a time however deep it goes.
int ReadFolderNames(const fs::path& folder, std::vector<std::string>& names) {
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) {
    Report("%s: cannot read the folder: %s", folder.c_str(), std::strerror(errno));
    return ExitIoError;
  }
  errno = 0;
  while (const dirent* entry = ::readdir(listing)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
    errno = 0;
  }
  const int error = errno;
  ::closedir(listing);
  if (error != 0) {
    Report("%s: cannot read the folder: %s", folder.c_str(), std::strerror(error));
    return ExitIoError;
  }
  return ExitOk;
}

// Symbolic links are followed; anything that is neither a file nor a folder, and a link back into
// a folder above it, refuses the whole pack.
int WalkFolder(FolderWalk& walk, const fs::path& folder) {
  std::vector<std::string> names;
  if (const int status = ReadFolderNames(folder, names); status != ExitOk) return status;
  for (const std::string& entryName : names) {
    const fs::path path = folder / entryName;
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) {
      Report("%s: cannot read: %s", path.c_str(), std::strerror(errno));
      return ExitIoError;
    }
    if (walk.skipTarget && status.st_dev == walk.target.st_dev && status.st_ino == walk.target.st_ino) continue;
    if (!S_ISDIR(status.st_mode) && !S_ISREG(status.st_mode)) {
      Report("%s: neither a file nor a folder", path.c_str());
      return ExitIoError;
    }
    const bool directory = S_ISDIR(status.st_mode);
    if (!directory && uint64_t(status.st_size) > MaxPosition) {
      Report("%s: 2 GiB or more, which the format cannot hold", path.c_str());
      return ExitIoError;
    }
    const fs::path relative = path.lexically_relative(walk.root);
    const std::string name = ArchiveName(relative);
    walk.sources.push_back({path, relative.generic_string(), name, directory, directory ? 0 : uint64_t(status.st_size),
                            InfoOf(name, status, walk.latestTime)});
    if (!directory) continue;
    const std::pair<dev_t, ino_t> identity{status.st_dev, status.st_ino};
    if (std::find(walk.openFolders.begin(), walk.openFolders.end(), identity) != walk.openFolders.end()) {
      Report("%s: a symbolic link back into a folder that holds it", path.c_str());
      return ExitIoError;
    }
    walk.openFolders.push_back(identity);
    if (const int result = WalkFolder(walk, path); result != ExitOk) return result;
    walk.openFolders.pop_back();
  }
  return ExitOk;
}

}  // namespace

int ReadProductFolder(const fs::path& root, const fs::path& target, std::vector<Source>& sources,
                      std::time_t latestTime) {
  FolderWalk walk{root, false, {}, {}, sources, latestTime};
  walk.skipTarget = ::stat(target.c_str(), &walk.target) == 0;
  struct stat rootStatus;
  if (::stat(root.c_str(), &rootStatus) != 0) {
    Report("%s: cannot read: %s", root.c_str(), std::strerror(errno));
    return ExitIoError;
  }
  walk.openFolders.push_back({rootStatus.st_dev, rootStatus.st_ino});
  if (const int status = WalkFolder(walk, root); status != ExitOk) return status;
  std::sort(sources.begin(), sources.end(), ComesBefore);
  return ExitOk;
}

int WritePayload(std::FILE* out, const std::vector<Source>& sources, const packer::PackOptions& options) {
  uint64_t total = 0;
  for (const Source& source : sources) total += source.size;
  ProgressBar bar(total);
  packer::ArchiveWriter writer(out, options);
  int result = writer.WriteMainHeader();
  std::vector<uint8_t> bytes;
  for (const Source& source : sources) {
    if (result != packer::PackOk) break;
    if (source.directory) {
      result = writer.AddDirectory(source.info);
      continue;
    }
    const char* reason = ReadWhole(source.path, bytes);
    if (reason == nullptr && bytes.size() != source.size) reason = "changed its size since the folder was read";
    if (reason != nullptr) {
      bar.Clear();
      Report("%s: cannot read: %s", source.path.c_str(), reason);
      return ExitIoError;
    }
    result = writer.AddFile(source.info, bytes.data(), bytes.size());
    bar.Advance(source.size);
    if (result == packer::PackTooLarge) {
      bar.Clear();
      Report("%s: the archive would pass 2 GiB, which the format cannot address", source.path.c_str());
      return ExitIoError;
    }
  }
  if (result != packer::PackOk) Report("cannot write the archive");
  return result == packer::PackOk ? ExitOk : ExitCreateFailed;
}

int PackCommand(int argc, char** argv) {
  FolderArguments arguments;
  if (const int status = ReadFolderArguments("pack", argc, argv, arguments); status != ExitOk) return status;
  std::vector<Source> sources;
  if (const int status = ReadProductFolder(arguments.folder, arguments.target, sources, arguments.latestTime);
      status != ExitOk)
    return status;
  if (const int status = CheckProductFolder(arguments.folder, sources); status != ExitOk) return status;

  PendingFile output(arguments.target.string());
  std::FILE* out = output.Open();
  if (out == nullptr) {
    Report("%s: cannot create: %s", arguments.target.c_str(), std::strerror(errno));
    return ExitCreateFailed;
  }
  const int status = WritePayload(out, sources, arguments.options);
  if (status != ExitOk) return status;
  if (!output.Commit(0666)) {
    Report("%s: cannot write: %s", arguments.target.c_str(), std::strerror(errno));
    return ExitCreateFailed;
  }
  PrintWritten(arguments.target);
  return ExitOk;
}

}  // namespace payload
