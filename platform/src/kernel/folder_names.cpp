// The names of host folders by their folded Windows form, listed once per folder and kept true
// through inotify. The kernel queues a folder's change event before the call that made the change
// returns, so a lookup that first takes in the queued events sees every change made before it, by
// this process or any other, however close together in time: no timestamp is trusted. The layer's
// own creations, renames and deletions arrive the same way. (A change the local kernel does not
// see, as on a network file system changed from another machine, is not seen here either.)
//
// Without a watch to be had (inotify's limits reached, by this process or by others), a folder's
// names are kept all the same and trusted while the folder's change time stays as it was when they
// were read, so that lookups stay as cheap as a status call and the cost of a run stays linear.
// Names read within the current tick of the clock are not trusted, since a change later in the same
// tick would leave the change time as it is. The layer's own changes are applied to the kept names
// and the folder's change time taken anew (see NoteOwnChange); another process's change made in
// the instant between a lookup and the layer's change, or in the same tick, goes unseen until the
// names are read again, which happens at the latest after as many lookups as the folder has names.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "kernel/folder_names.h"
#include "kernel/layer.h"

namespace winlayer {

namespace {

constexpr uint32_t kWatchedChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;

// Watches are a per-user resource that other programs need too; the least recently used folder
// gives up its watch beyond this many.
constexpr size_t kMostFolders = 1024;

// A read that leaves this much room unused has taken every queued event.
constexpr size_t kLargestEvent = sizeof(inotify_event) + NAME_MAX + 1;

// Names compare without regard to ASCII letter case only, as they always have in the layer.
std::string Folded(std::string name) {
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return name;
}

// The names of one folder: host names by the folded form of their Windows names. Host names that
// no Windows name reaches are left out.
class FolderNames {
 public:
  void Add(const std::string& hostName) {
    std::string windowsName;
    if (!WindowsNameOf(hostName, windowsName)) return;
    const std::string key = Folded(windowsName);
    auto [first, last] = byFolded_.equal_range(key);
    for (; first != last; ++first)
      if (first->second == hostName) return;
    byFolded_.emplace(key, hostName);
  }

  void Remove(const std::string& hostName) {
    std::string windowsName;
    if (!WindowsNameOf(hostName, windowsName)) return;
    auto [first, last] = byFolded_.equal_range(Folded(windowsName));
    for (; first != last; ++first) {
      if (first->second == hostName) {
        byFolded_.erase(first);
        return;
      }
    }
  }

  bool Find(const std::string& windowsName, const std::string& exactHost, std::string& hostName) const {
    const std::string* best = nullptr;
    auto [first, last] = byFolded_.equal_range(Folded(windowsName));
    for (; first != last; ++first) {
      const std::string& candidate = first->second;
      if (candidate == exactHost) {
        best = &candidate;
        break;
      }
      if (best == nullptr || candidate < *best) best = &candidate;
    }
    if (best == nullptr) return false;
    hostName = *best;
    return true;
  }

  // Reads the whole folder through its open descriptor, which it takes over.
  bool List(int descriptor) {
    DIR* folder = fdopendir(descriptor);
    if (folder == nullptr) {
      close(descriptor);
      return false;
    }
    while (const dirent* entry = readdir(folder)) Add(entry->d_name);
    closedir(folder);
    return true;
  }

  size_t Size() const { return byFolded_.size(); }

  int watch = -1;
  uint64_t lastUse = 0;
  // Without a watch: the folder's change time the names are true for, and the lookups left before
  // they are read again.
  timespec changed{};
  size_t trustedLookups = 0;

 private:
  std::unordered_multimap<std::string, std::string> byFolded_;
};

struct FolderId {
  dev_t device;
  ino_t inode;
  bool operator==(const FolderId&) const = default;
};

struct FolderIdHash {
  size_t operator()(const FolderId& id) const {
    return std::hash<uint64_t>()(uint64_t(id.inode) * 31 + uint64_t(id.device));
  }
};

bool operator==(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool operator<(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// The clock the file systems stamp changes with, read without a system call.
timespec CoarseNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now;
}

class FolderNameCache {
 public:
  bool Find(const std::string& folder, const struct stat& status, const std::string& windowsName,
            const std::string& exactHost, std::string& hostName) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (notifications_ < 0) Start();
    TakeEvents();
    if (const FolderNames* known = Current(FolderId{status.st_dev, status.st_ino}, status))
      return known->Find(windowsName, exactHost, hostName);
    const timespec listedAt = CoarseNow();
    const int descriptor = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return false;
    // The path may name another folder by now: the one that is open counts.
    struct stat opened;
    if (fstat(descriptor, &opened) != 0) {
      close(descriptor);
      return false;
    }
    const FolderId id{opened.st_dev, opened.st_ino};
    if (const FolderNames* known = Current(id, opened)) {
      close(descriptor);
      return known->Find(windowsName, exactHost, hostName);
    }
    FolderNames names;
    const bool watched = Watch(descriptor, names);
    if (!names.List(descriptor)) {
      if (watched) inotify_rm_watch(notifications_, names.watch);
      return false;
    }
    const bool found = names.Find(windowsName, exactHost, hostName);
    names.changed = opened.st_ctim;
    names.trustedLookups = opened.st_ctim < listedAt ? names.Size() + 1 : 0;
    Keep(id, std::move(names));
    return found;
  }

  // Applies a change the layer made itself to the kept names of a folder without a watch, and
  // takes the folder's change time anew. removed and added are names in the folder, or empty.
  void OwnChange(const std::string& folder, const std::string& removed, const std::string& added) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!keepsUnwatched_) return;
    struct stat status;
    if (stat(folder.c_str(), &status) != 0) return;
    const auto known = folders_.find(FolderId{status.st_dev, status.st_ino});
    if (known == folders_.end() || known->second.watch >= 0) return;
    FolderNames& names = known->second;
    if (!removed.empty()) names.Remove(removed);
    if (!added.empty()) names.Add(added);
    names.changed = status.st_ctim;
    // The layer's own run of changes is trusted for as many lookups as the folder has names.
    names.trustedLookups = std::max(names.trustedLookups, names.Size() + 1);
  }

  // A forked child shares the parent's inotify instance: it starts afresh with its own, so that it
  // takes none of the parent's events.
  void LockForFork() { mutex_.lock(); }
  void UnlockAfterFork() { mutex_.unlock(); }
  void ResetInChild() {
    if (notifications_ >= 0) close(notifications_);
    notifications_ = -1;
    started_ = false;
    keepsUnwatched_ = false;
    folders_.clear();
    byWatch_.clear();
    mutex_.unlock();
  }

 private:
  void Start() {
    if (started_) return;
    started_ = true;
    notifications_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  }

  // The kept names of the folder when they are true for it now: a watched folder's always, the
  // others' while the folder's change time is the one they were read or changed at.
  FolderNames* Current(const FolderId& id, const struct stat& status) {
    const auto known = folders_.find(id);
    if (known == folders_.end()) return nullptr;
    FolderNames& names = known->second;
    if (names.watch < 0) {
      if (!(names.changed == status.st_ctim) || names.trustedLookups == 0) return nullptr;
      --names.trustedLookups;
    }
    names.lastUse = ++uses_;
    return &names;
  }

  // The watch goes on the open folder itself, through its descriptor.
  bool Watch(int descriptor, FolderNames& names) {
    if (folders_.size() >= kMostFolders) EvictLeastRecentlyUsed();
    if (notifications_ < 0) return false;
    const std::string opened = "/proc/self/fd/" + std::to_string(descriptor);
    names.watch = inotify_add_watch(notifications_, opened.c_str(), kWatchedChanges);
    return names.watch >= 0;
  }

  void Keep(const FolderId& id, FolderNames&& names) {
    names.lastUse = ++uses_;
    if (names.watch >= 0)
      byWatch_[names.watch] = id;
    else
      keepsUnwatched_ = true;
    folders_.insert_or_assign(id, std::move(names));
  }

  void EvictLeastRecentlyUsed() {
    auto oldest = folders_.begin();
    for (auto folder = folders_.begin(); folder != folders_.end(); ++folder)
      if (folder->second.lastUse < oldest->second.lastUse) oldest = folder;
    if (oldest == folders_.end()) return;
    if (oldest->second.watch >= 0) {
      inotify_rm_watch(notifications_, oldest->second.watch);
      byWatch_.erase(oldest->second.watch);
    }
    folders_.erase(oldest);
  }

  void ForgetAll() {
    for (const auto& [watch, id] : byWatch_) inotify_rm_watch(notifications_, watch);
    folders_.clear();
    byWatch_.clear();
  }

  void TakeEvents() {
    if (notifications_ < 0 || byWatch_.empty()) return;
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
      const ssize_t length = read(notifications_, buffer, sizeof buffer);
      if (length <= 0) return;
      for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        Apply(*event);
        at += ssize_t(sizeof(inotify_event) + event->len);
      }
      if (sizeof buffer - size_t(length) >= kLargestEvent) return;
    }
  }

  void Apply(const inotify_event& event) {
    if ((event.mask & IN_Q_OVERFLOW) != 0) {
      ForgetAll();
      return;
    }
    const auto known = byWatch_.find(event.wd);
    if (known == byWatch_.end()) return;   // a folder given up, its last events still queued
    if ((event.mask & IN_IGNORED) != 0) {  // the folder is gone, or its file system
      folders_.erase(known->second);
      byWatch_.erase(known);
      return;
    }
    FolderNames& names = folders_.at(known->second);
    if ((event.mask & (IN_CREATE | IN_MOVED_TO)) != 0) names.Add(event.name);
    if ((event.mask & (IN_DELETE | IN_MOVED_FROM)) != 0) names.Remove(event.name);
  }

  std::mutex mutex_;
  int notifications_ = -1;  // the inotify instance; -1 before the first lookup and without one
  bool started_ = false;
  bool keepsUnwatched_ = false;  // whether any folder is kept without a watch
  uint64_t uses_ = 0;
  std::unordered_map<FolderId, FolderNames, FolderIdHash> folders_;
  std::unordered_map<int, FolderId> byWatch_;
};

// Never destroyed: lookups may still run on other threads while the process exits.
FolderNameCache& Cache() {
  static FolderNameCache* const cache = [] {
    auto* made = new FolderNameCache;
    pthread_atfork([] { Cache().LockForFork(); }, [] { Cache().UnlockAfterFork(); }, [] { Cache().ResetInChild(); });
    return made;
  }();
  return *cache;
}

}  // namespace

bool FindEntryFolded(const std::string& folder, const struct stat& folderStatus, const std::string& windowsName,
                     const std::string& exactHost, std::string& hostName) {
  if (windowsName.empty()) return false;
  return Cache().Find(folder, folderStatus, windowsName, exactHost, hostName);
}

namespace {

// A host path's folder ("." for a name alone) and its last name.
std::pair<std::string, std::string> FolderAndName(const std::string& hostPath) {
  const size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos) return {".", hostPath};
  return {slash == 0 ? "/" : hostPath.substr(0, slash), hostPath.substr(slash + 1)};
}

}  // namespace

void NoteOwnChange(const std::string& removedPath, const std::string& addedPath) {
  const auto [removedFolder, removed] = FolderAndName(removedPath);
  const auto [addedFolder, added] = FolderAndName(addedPath);
  if (removedPath.empty() || addedPath.empty() || removedFolder == addedFolder) {
    Cache().OwnChange(removedPath.empty() ? addedFolder : removedFolder, removed, added);
    return;
  }
  Cache().OwnChange(removedFolder, removed, "");
  Cache().OwnChange(addedFolder, "", added);
}

}  // namespace winlayer
