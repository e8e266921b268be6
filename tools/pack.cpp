// payload pack [--store] [--level N] [--no-solid] DIR OUT: archives a folder tree. Entries come in
// the order of their paths, each folder before what it holds; names are code page 1252 with
// backslashes; times and attributes are kept. OUT appears only once the archive is complete.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "format/container.h"
#include "packer/packer.h"
#include "payload.h"

namespace payload {

namespace {

namespace fs = std::filesystem;

using namespace container;

struct Source {
  fs::path path;      // on the host
  std::string name;   // in the archive
  bool directory;
  uint64_t size;
  packer::EntryInfo info;
};

int Usage() {
  Report("usage: payload pack [--store] [--level 1-5] [--no-solid] DIR OUT");
  return ExitUsage;
}

// A name the engine and Windows can take: code page 1252, none of the characters a Windows name
// cannot hold (a first byte from 1 to 31 would also read as "into memory" to the engine's
// callback), and short enough to arrive whole.
bool ArchiveName(const fs::path& relative, std::string& name) {
  if (!Utf8ToCp1252(relative.generic_string(), name)) return false;
  for (char& c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || std::strchr("\\:*?\"<>|", c) != nullptr) return false;
    if (c == '/') c = '\\';
  }
  return !name.empty() && name.size() <= MaxNameLength;
}

// The host's read-only state maps to the read-only attribute; every file is marked for archiving.
packer::EntryInfo InfoOf(const std::string& name, const struct stat& status) {
  packer::EntryInfo info;
  info.name = name;
  info.attributes = S_ISDIR(status.st_mode) ? AttributeDirectory : AttributeArchive;
  if ((status.st_mode & S_IWUSR) == 0) info.attributes |= AttributeReadOnly;
  info.dosTime = packer::DosDateTime(status.st_mtime);
  return info;
}

// The tree in a stable order: paths compare by their components, so a folder comes right before
// its contents. Symbolic links are followed; anything that is neither a file nor a folder refuses
// the whole pack.
int CollectSources(const fs::path& root, const fs::path& target, std::vector<Source>& sources) {
  struct stat skip {};
  const bool targetExists = ::stat(target.c_str(), &skip) == 0;
  std::error_code error;
  fs::recursive_directory_iterator walk(root, fs::directory_options::follow_directory_symlink, error);
  for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
    const fs::path path = walk->path();
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) {
      Report("%s: cannot read: %s", path.c_str(), std::strerror(errno));
      return ExitIoError;
    }
    if (targetExists && status.st_dev == skip.st_dev && status.st_ino == skip.st_ino) continue;
    if (!S_ISDIR(status.st_mode) && !S_ISREG(status.st_mode)) {
      Report("%s: neither a file nor a folder", path.c_str());
      return ExitIoError;
    }
    std::string name;
    const fs::path relative = path.lexically_relative(root);
    if (!ArchiveName(relative, name)) {
      Report("%s: name cannot be stored (code page 1252, no control characters or \\:*?\"<>|, "
             "at most 259 bytes)", relative.c_str());
      return ExitUsage;
    }
    const bool directory = S_ISDIR(status.st_mode);
    if (!directory && uint64_t(status.st_size) > MaxPosition) {
      Report("%s: 2 GiB or more, which the format cannot hold", path.c_str());
      return ExitIoError;
    }
    sources.push_back({path, name, directory, directory ? 0 : uint64_t(status.st_size),
                       InfoOf(name, status)});
  }
  error.clear();
  if (walk != fs::recursive_directory_iterator() || error) {
    Report("%s: cannot read the folder", root.c_str());
    return ExitIoError;
  }
  std::sort(sources.begin(), sources.end(),
            [](const Source& a, const Source& b) { return a.path < b.path; });
  return ExitOk;
}

int WriteSources(std::FILE* out, const std::vector<Source>& sources,
                 const packer::PackOptions& options) {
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
    if (!ReadWhole(source.path, bytes)) {
      bar.Clear();
      Report("%s: cannot read", source.path.c_str());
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

}  // namespace

int PackCommand(int argc, char** argv) {
  packer::PackOptions options;
  int at = 0;
  for (; at < argc && std::strncmp(argv[at], "--", 2) == 0; ++at) {
    const std::string option = argv[at];
    if (option == "--store") {
      options.store = true;
    } else if (option == "--no-solid") {
      options.solid = false;
    } else if (option == "--level" && at + 1 < argc) {
      char* end = nullptr;
      const long level = std::strtol(argv[++at], &end, 10);
      if (*end != '\0' || level < packer::FastestLevel || level > packer::SmallestLevel) return Usage();
      options.level = int(level);
    } else {
      return Usage();
    }
  }
  if (argc - at != 2) return Usage();
  const fs::path root = argv[at];
  const fs::path target = argv[at + 1];
  std::error_code error;
  if (!fs::is_directory(root, error)) {
    Report("%s: not a folder", root.c_str());
    return ExitIoError;
  }

  std::vector<Source> sources;
  if (const int status = CollectSources(root, target, sources); status != ExitOk) return status;

  PendingFile output(target.string());
  std::FILE* out = output.Open();
  if (out == nullptr) {
    Report("%s: cannot create: %s", target.c_str(), std::strerror(errno));
    return ExitCreateFailed;
  }
  const int status = WriteSources(out, sources, options);
  if (status != ExitOk) return status;
  if (!output.Commit(0666)) {
    Report("%s: cannot write: %s", target.c_str(), std::strerror(errno));
    return ExitCreateFailed;
  }
  return ExitOk;
}

}  // namespace payload
