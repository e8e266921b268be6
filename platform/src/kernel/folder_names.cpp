// The names of host folders by their folded Windows form, listed once per folder and kept true
// through inotify. The kernel queues a folder's change event before the call that made the change
// returns, so a lookup that first takes in the queued events sees every change made before it, by
// this process or any other, however close together in time: no timestamp is trusted. The layer's
// own creations, renames and deletions arrive the same way. (A change the local kernel does not
// see, as on a network file system changed from another machine, is not seen here either.)
//
// Without inotify (no instance or no watch to be had) a folder is listed for each lookup.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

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

  int watch = -1;
  uint64_t lastUse = 0;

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

class FolderNameCache {
 public:
  bool Find(const std::string& folder, const struct stat& status, const std::string& windowsName,
            const std::string& exactHost, std::string& hostName) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (notifications_ < 0) Start();
    TakeEvents();
    if (const FolderNames* known = Known(FolderId{status.st_dev, status.st_ino}))
      return known->Find(windowsName, exactHost, hostName);
    const int descriptor = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return false;
    // The path may name another folder by now: the one that is open counts.
    struct stat opened;
    if (fstat(descriptor, &opened) != 0) {
      close(descriptor);
      return false;
    }
    const FolderId id{opened.st_dev, opened.st_ino};
    if (const FolderNames* known = Known(id)) {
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
    if (watched) Keep(id, std::move(names));
    return found;
  }

  // A forked child shares the parent's inotify instance: it starts afresh with its own, so that it
  // takes none of the parent's events.
  void LockForFork() { mutex_.lock(); }
  void UnlockAfterFork() { mutex_.unlock(); }
  void ResetInChild() {
    if (notifications_ >= 0) close(notifications_);
    notifications_ = -1;
    started_ = false;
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

  FolderNames* Known(const FolderId& id) {
    const auto known = folders_.find(id);
    if (known == folders_.end()) return nullptr;
    known->second.lastUse = ++uses_;
    return &known->second;
  }

  // The watch goes on the open folder itself, through its descriptor.
  bool Watch(int descriptor, FolderNames& names) {
    if (notifications_ < 0) return false;
    if (folders_.size() >= kMostFolders) EvictLeastRecentlyUsed();
    const std::string opened = "/proc/self/fd/" + std::to_string(descriptor);
    names.watch = inotify_add_watch(notifications_, opened.c_str(), kWatchedChanges);
    return names.watch >= 0;
  }

  void Keep(const FolderId& id, FolderNames&& names) {
    names.lastUse = ++uses_;
    byWatch_[names.watch] = id;
    folders_.insert_or_assign(id, std::move(names));
  }

  void Forget(int watch) {
    inotify_rm_watch(notifications_, watch);
    if (auto known = byWatch_.find(watch); known != byWatch_.end()) {
      folders_.erase(known->second);
      byWatch_.erase(known);
    }
  }

  void EvictLeastRecentlyUsed() {
    auto oldest = folders_.begin();
    for (auto folder = folders_.begin(); folder != folders_.end(); ++folder)
      if (folder->second.lastUse < oldest->second.lastUse) oldest = folder;
    if (oldest != folders_.end()) Forget(oldest->second.watch);
  }

  void ForgetAll() {
    for (const auto& [watch, id] : byWatch_) inotify_rm_watch(notifications_, watch);
    folders_.clear();
    byWatch_.clear();
  }

  void TakeEvents() {
    if (notifications_ < 0 || folders_.empty()) return;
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

}  // namespace winlayer
