// payload extract ARCHIVE DIR: extract with folders into DIR. Nothing is written outside DIR: a
// name that is absolute, has a drive or a ".." component is refused, and so is a path on which a
// symbolic link already inside DIR lies, since the link would lead elsewhere; the walk goes on.
// Every entry is either extracted or refused by name: a name that no file can have here (empty,
// holding a control character, which Windows refuses in names and the engine takes for "to
// memory" at a name's start, or longer than the host allows) is refused like an unsafe one.
// So is a name of the form the engine writes an entry under until it has passed its check: no
// entry's file can be taken for one, and the pending files an interrupted run left in the folders
// the archive writes to are removed before the extraction begins.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/extract.h"
#include "format/container.h"
#include "payload.h"

namespace payload {

namespace {

using container::AttributeDirectory;
using container::AttributeVolumeLabel;
constexpr size_t MaxHostName = NAME_MAX;  // bytes of one UTF-8 name on the host

// Archive names use backslashes; a name may reach outside the folder by a leading separator, a
// drive letter, or a ".." component.
bool IsUnsafe(const std::string& name) {
  if (!name.empty() && (name[0] == '\\' || name[0] == '/')) return true;
  if (name.size() >= 2 && name[1] == ':') return true;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("\\/", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0 && end - start == 2) return true;
    start = end + 1;
  }
  return false;
}

// One entry that gets a callback, in archive order (every entry but folders).
struct Planned {
  std::string shown;  // the archive name in UTF-8, for messages
  std::string path;   // relative host path; empty when nothing is written
  std::string name;   // the archive name, which the layer maps to the same host path
};

struct Plan {
  const char* archive;
  std::vector<Planned> entries;  // those that get a callback, in archive order: all but folders
  std::vector<Planned> folders;
  int refused = 0;
  uint64_t bytes = 0;  // to decode, for the progress bar
  std::string last;
};

std::string HostName(const std::string& shown) {
  std::string path = shown;
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

// True when a name of the host path is longer than the host allows.
bool HasLongName(const std::string& path) {
  for (size_t start = 0;;) {
    const size_t end = std::min(path.find('/', start), path.size());
    if (end - start > MaxHostName) return true;
    if (end == path.size()) return false;
    start = end + 1;
  }
}

// Why a name cannot be extracted as it stands; none when it can.
const char* UnusableName(const std::string& name, const std::string& hostName) {
  if (IsUnsafe(name)) return "unsafe name";
  if (name.empty()) return "empty name";
  if (std::any_of(name.begin(), name.end(), format::IsCp1252Control)) return "name holding a control character";
  if (hostName.size() > container::MaxNameLength || HasLongName(hostName)) return "name too long";
  if (IsPendingName(hostName.c_str() + hostName.rfind('/') + 1)) return "name of a pending file";
  return nullptr;
}

int PlanEntry(const EntryInfo& entry, void* user) {
  auto& plan = *static_cast<Plan*>(user);
  const std::string name = entry.Name;
  plan.last = Cp1252ToUtf8(name);
  Planned planned{plan.last, "", ""};
  const bool label = (entry.Attributes & AttributeVolumeLabel) != 0;
  const bool writes = (entry.Attributes & (AttributeDirectory | AttributeVolumeLabel)) == 0;
  if (writes) plan.bytes += entry.UnpackedSize;
  if (const char* reason = label ? nullptr : UnusableName(name, HostName(plan.last))) {
    Report("%s: %s: %s, refused", plan.archive, plan.last.c_str(), reason);
    plan.refused++;
  } else if ((entry.Attributes & AttributeDirectory) != 0) {
    plan.folders.push_back({plan.last, HostName(plan.last), name});
  } else if (writes) {
    planned.path = HostName(plan.last);
    planned.name = name;
  }
  if ((entry.Attributes & AttributeDirectory) == 0) plan.entries.push_back(planned);
  return 0;
}

struct Run {
  Plan* plan;
  size_t next = 0;
  std::string current;
  std::vector<std::string> made;            // folders created for the current entry
  std::unordered_set<std::string> present;  // folders made or found before, each asked for once
  std::unordered_set<std::string> links;    // symbolic links in the folders the archive writes to
  bool folderFailed = false;
  int refused = 0;
  ProgressBar* bar;
};

enum class PathState { Ready, ThroughLink, Failed };

// Walks the components of a path relative to DIR, creating the folders that are missing (noted
// in made, so that they can be taken away again when the entry fails) and the last component too
// when it names a folder. No symbolic link is followed: one found on the way, or as the name
// itself, leaves the path ThroughLink. Folders are asked with lstat just before use; a file's own
// name is looked up in the links that the listing before the extraction found (each file would
// otherwise cost a call of its own), and the engine replaces a link there rather than follow it
// anyway. A link that another process puts in place meanwhile is not guarded against.
PathState PreparePath(const std::string& path, bool lastIsFolder, std::vector<std::string>& made,
                      std::unordered_set<std::string>& present, const std::unordered_set<std::string>& links) {
  for (size_t end = path.find('/');; end = path.find('/', end + 1)) {
    const bool last = end == std::string::npos;
    std::string part = path.substr(0, last ? path.size() : end);
    if (last && !lastIsFolder) return links.count(part) != 0 ? PathState::ThroughLink : PathState::Ready;
    if (!part.empty() && part.back() != '/' && present.count(part) == 0) {
      struct stat info;
      if (lstat(part.c_str(), &info) == 0) {
        if (S_ISLNK(info.st_mode)) return PathState::ThroughLink;
        if (!last && !S_ISDIR(info.st_mode)) {
          errno = ENOTDIR;  // as creating anything below it would say
          return PathState::Failed;
        }
      } else if (errno != ENOENT || mkdir(part.c_str(), 0777) != 0) {
        return PathState::Failed;
      } else {
        made.push_back(part);
      }
      present.insert(std::move(part));
    }
    if (last) return PathState::Ready;
  }
}

int OnEntry(char* name, const uint8_t* data, uint32_t, void* user) {
  auto& run = *static_cast<Run*>(user);
  if (data != nullptr) return 0;
  name[0] = '\0';
  if (run.next >= run.plan->entries.size()) return 1;  // the walks disagree: stop rather than guess
  const Planned& entry = run.plan->entries[run.next++];
  run.current = entry.shown;
  run.made.clear();
  if (entry.path.empty()) return 0;
  switch (PreparePath(entry.path, false, run.made, run.present, run.links)) {
    case PathState::Ready:
      break;
    case PathState::ThroughLink:
      Report("%s: %s: path through a symbolic link, refused", run.plan->archive, entry.shown.c_str());
      run.refused++;
      return 0;
    case PathState::Failed:
      Report("%s: %s: cannot create its folder: %s", run.plan->archive, entry.shown.c_str(), std::strerror(errno));
      run.folderFailed = true;
      return 1;
  }
  std::memcpy(name, entry.name.c_str(), entry.name.size() + 1);  // the engine's own name, so it fits
  return 0;
}

void Advance(uint32_t bytes, void* user) { static_cast<Run*>(user)->bar->Advance(bytes); }

int CreateFolders(Plan& plan, Run& run) {
  for (const Planned& folder : plan.folders) {
    std::vector<std::string> made;
    switch (PreparePath(folder.path, true, made, run.present, run.links)) {
      case PathState::Ready:
        break;
      case PathState::ThroughLink:
        Report("%s: %s: path through a symbolic link, refused", plan.archive, folder.shown.c_str());
        plan.refused++;
        break;
      case PathState::Failed:
        Report("%s: %s: cannot create the folder: %s", plan.archive, folder.shown.c_str(), std::strerror(errno));
        return ExitCreateFailed;
    }
  }
  return ExitOk;
}

// True when no component of the relative path is a symbolic link and the path names a folder.
bool FolderWithoutLink(const std::string& path) {
  for (size_t end = path.find('/');; end = path.find('/', end + 1)) {
    struct stat info;
    if (lstat(path.substr(0, end).c_str(), &info) != 0 || S_ISLNK(info.st_mode)) return false;
    if (end == std::string::npos) return S_ISDIR(info.st_mode);
  }
}

// The type of a listed entry, asked of the host only where the listing does not tell it.
mode_t EntryType(int folder, const dirent& entry) {
  switch (entry.d_type) {
    case DT_REG:
      return S_IFREG;
    case DT_LNK:
      return S_IFLNK;
    case DT_UNKNOWN: {
      struct stat info;
      return fstatat(folder, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 ? info.st_mode & S_IFMT : 0;
    }
    default:
      return 0;  // a folder or a special file: neither pending nor a link
  }
}

// Reads folder, a folder the archive writes to: removes the pending files an interrupted run left
// there and notes its symbolic links (by their paths relative to DIR) in links.
void ListFolder(const std::string& folder, std::unordered_set<std::string>& links) {
  if (!FolderWithoutLink(folder)) return;
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) return;
  const int descriptor = dirfd(listing);
  const std::string prefix = folder == "." ? "" : folder + "/";
  while (const dirent* entry = readdir(listing)) {
    const bool pending = IsPendingName(entry->d_name);
    if (!pending && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) continue;
    const mode_t type = EntryType(descriptor, *entry);
    if (type == S_IFLNK) links.insert(prefix + entry->d_name);
    if (pending && type == S_IFREG) unlinkat(descriptor, entry->d_name, 0);
  }
  closedir(listing);
}

// DIR and every folder an entry of the plan goes to.
void ListPlannedFolders(const Plan& plan, std::unordered_set<std::string>& links) {
  std::unordered_set<std::string> folders = {"."};
  for (const Planned& entry : plan.entries)
    if (const size_t slash = entry.path.rfind('/'); slash != std::string::npos)
      folders.insert(entry.path.substr(0, slash));
  for (const Planned& folder : plan.folders) folders.insert(folder.path);
  for (const std::string& folder : folders) ListFolder(folder, links);
}

}  // namespace

int ExtractCommand(int argc, char** argv) {
  if (argc != 2) {
    Report("usage: payload extract ARCHIVE DIR");
    return ExitUsage;
  }
  const char* archive = argv[0];
  if (const int status = CheckReadable(archive); status != ExitOk) return status;
  char absolute[PATH_MAX];
  if (realpath(archive, absolute) == nullptr) {
    Report("%s: cannot open: %s", archive, std::strerror(errno));
    return ExitIoError;
  }
  Plan plan{archive, {}, {}, 0, 0, ""};
  if (const int result = ListArchive(absolute, PlanEntry, &plan); result != ResultOk)
    return ReportListResult(result, archive, plan.last);

  // Entry paths are taken relative to DIR, so that the engine's 260-byte names need not hold it.
  std::error_code error;
  std::filesystem::create_directories(argv[1], error);
  if (error || chdir(argv[1]) != 0) {
    Report("%s: cannot use the folder: %s", argv[1], error ? error.message().c_str() : std::strerror(errno));
    return ExitIoError;
  }
  ProgressBar bar(plan.bytes);
  Run run{&plan, 0, "", {}, {}, {}, false, 0, &bar};
  ListPlannedFolders(plan, run.links);
  if (const int status = CreateFolders(plan, run); status != ExitOk) return status;

  ExtractOptions options;
  options.VerifyDiscarded = true;  // refused entries are checked too, though never written
  options.Progress = Advance;
  const int result = ExtractArchiveWith(absolute, OnEntry, &run, options);
  bar.Clear();
  if (result != ResultOk || run.folderFailed) {
    for (auto folder = run.made.rbegin(); folder != run.made.rend(); ++folder) rmdir(folder->c_str());
    if (run.folderFailed) return ExitCreateFailed;
    return ReportResult(result, archive, run.current);
  }
  return plan.refused + run.refused > 0 ? ExitUnsafe : ExitOk;
}

}  // namespace payload
