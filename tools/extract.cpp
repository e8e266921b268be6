// payload extract ARCHIVE DIR: extract with folders into DIR. Nothing is written outside DIR: a
// name that is absolute, has a drive or a ".." component is refused, and the walk goes on.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/extract.h"
#include "format/container.h"
#include "payload.h"

namespace payload {

namespace {

using container::AttributeDirectory;
using container::AttributeVolumeLabel;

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
};

struct Plan {
  const char* archive;
  std::vector<Planned> entries;
  std::vector<std::string> folders;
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

int PlanEntry(const EntryInfo& entry, void* user) {
  auto& plan = *static_cast<Plan*>(user);
  const std::string name = entry.Name;
  plan.last = Cp1252ToUtf8(name);
  Planned planned{plan.last, ""};
  const bool writes = (entry.Attributes & (AttributeDirectory | AttributeVolumeLabel)) == 0;
  if (writes) plan.bytes += entry.UnpackedSize;
  if (IsUnsafe(name)) {
    Report("%s: %s: unsafe name, refused", plan.archive, plan.last.c_str());
    plan.refused++;
  } else if (HostName(plan.last).size() > container::MaxNameLength) {
    Report("%s: %s: name too long, refused", plan.archive, plan.last.c_str());
    plan.refused++;
  } else if ((entry.Attributes & AttributeDirectory) != 0) {
    plan.folders.push_back(HostName(plan.last));
  } else if (writes) {
    planned.path = HostName(plan.last);
  }
  if ((entry.Attributes & AttributeDirectory) == 0) plan.entries.push_back(planned);
  return 0;
}

// Creates the folders on the way to path, noting those it made so that they can be taken away
// again when the entry fails.
bool CreateParents(const std::string& path, std::vector<std::string>& made) {
  for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    if (slash == 0) continue;
    const std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), 0777) == 0) {
      made.push_back(folder);
    } else if (errno != EEXIST) {
      return false;
    }
  }
  return true;
}

struct Run {
  Plan* plan;
  size_t next = 0;
  std::string current;
  std::vector<std::string> made;  // folders created for the current entry
  bool folderFailed = false;
  ProgressBar* bar;
};

int OnEntry(char* name, const uint8_t* data, uint32_t, void* user) {
  auto& run = *static_cast<Run*>(user);
  if (data != nullptr) return 0;
  name[0] = '\0';
  if (run.next >= run.plan->entries.size()) return 1;  // the walks disagree: stop rather than guess
  const Planned& entry = run.plan->entries[run.next++];
  run.current = entry.shown;
  run.made.clear();
  if (entry.path.empty()) return 0;
  if (!CreateParents(entry.path, run.made)) {
    Report("%s: %s: cannot create its folder: %s", run.plan->archive, entry.shown.c_str(), std::strerror(errno));
    run.folderFailed = true;
    return 1;
  }
  std::memcpy(name, entry.path.c_str(), entry.path.size() + 1);
  return 0;
}

void Advance(uint32_t bytes, void* user) { static_cast<Run*>(user)->bar->Advance(bytes); }

int CreateFolders(const Plan& plan) {
  for (const std::string& folder : plan.folders) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
      Report("%s: %s: cannot create the folder: %s", plan.archive, folder.c_str(), error.message().c_str());
      return ExitCreateFailed;
    }
  }
  return ExitOk;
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
  if (const int status = CreateFolders(plan); status != ExitOk) return status;

  ProgressBar bar(plan.bytes);
  Run run{&plan, 0, "", {}, false, &bar};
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
  return plan.refused > 0 ? ExitUnsafe : ExitOk;
}

}  // namespace payload
