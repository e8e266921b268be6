// Windows shared between threads and between processes on one prefix.
//
// Every top-level window has an entry in the prefix's windows/ folder naming its class, its
// process and its handle, so that FindWindowA finds the windows of other programs running on
// the same prefix. A process with such windows listens on a Unix-domain socket of its own; a
// message sent to another process's window travels there, is run by the window's procedure on
// the window's own thread, and its result travels back while the sender waits, as on Windows.
// A message sent from another thread of the same process is likewise handed to the window's
// thread, which runs it the next time it looks for messages.
//
// Only integer messages cross between processes: a pointer means nothing in another process.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kernel/layer.h"
#include "user/ui.h"

namespace winlayer {

namespace {

// ---- Messages handed to a window's own thread

struct SentMessage {
  DWORD thread;  // the thread that runs it
  MSG message;
  LRESULT result = 0;
  bool done = false;
};

// Never destroyed: detached threads may still use them while the process exits.
std::mutex& InboxLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::condition_variable& InboxChanged() {
  static auto* changed = new std::condition_variable;
  return *changed;
}
std::vector<SentMessage*>& Inbox() {
  static auto* inbox = new std::vector<SentMessage*>;
  return *inbox;
}

bool ThreadAlive(DWORD thread) { return syscall(SYS_tgkill, getpid(), pid_t(thread), 0) == 0; }

// The pipe behind SentMessageSignal: a byte is written for each message handed to a window's
// thread, and a front end that waits for input watches its read end. Both ends never block: a
// full pipe already wakes its reader.
struct SignalPipe {
  int ends[2] = {-1, -1};
  SignalPipe() {
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) ends[0] = ends[1] = -1;
  }
};
SignalPipe& Signal() {
  static auto* signal = new SignalPipe;
  return *signal;
}

void RaiseSignal() {
  const char byte = 1;
  if (Signal().ends[1] >= 0 && write(Signal().ends[1], &byte, 1) < 0) {
    // A full pipe is already readable, which is all a waiting front end needs.
  }
}

// ---- The prefix's registry of top-level windows

// A socket address in Linux's abstract namespace: it needs no file, does not outlive its
// process, and its length does not depend on the prefix's path.
struct Listener {
  std::string name;  // without the leading NUL
  int socket = -1;
};

struct ForeignWindow {
  DWORD process;
  uintptr_t remoteHandle;
  std::string className;
  std::string socketName;
  std::string entryPath;
};

std::mutex& RegistryLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::map<uintptr_t, ForeignWindow>& Proxies() {
  static auto* proxies = new std::map<uintptr_t, ForeignWindow>;
  return *proxies;
}
// Handles for other processes' windows lie far from the process's own, which step up from
// 0x10010, and are never reused within the process.
uintptr_t nextProxy = 0x7F000000;
Listener* listener = nullptr;
std::vector<std::string>& OwnEntries() {
  static auto* entries = new std::vector<std::string>;
  return *entries;
}

std::string WindowsFolder() { return PrefixRoot() + "/windows"; }

std::string EntryPath(HWND handle) {
  char name[64];
  std::snprintf(name, sizeof name, "/%d-%lx", int(getpid()),
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(handle)));
  return WindowsFolder() + name;
}

sockaddr_un AddressOf(const std::string& name, socklen_t& length) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const size_t used = std::min(name.size(), sizeof address.sun_path - 1);
  std::memcpy(address.sun_path + 1, name.data(), used);
  length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + used);
  return address;
}

// One request and its answer on the wire.
struct Request {
  uint64_t handle;
  uint32_t message;
  uint64_t wParam;
  int64_t lParam;
};

bool ReadAll(int fd, void* buffer, size_t size) {
  auto* bytes = static_cast<char*>(buffer);
  while (size > 0) {
    ssize_t got = read(fd, bytes, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    size -= size_t(got);
  }
  return true;
}

bool WriteAll(int fd, const void* buffer, size_t size) {
  const auto* bytes = static_cast<const char*>(buffer);
  while (size > 0) {
    ssize_t put = send(fd, bytes, size, MSG_NOSIGNAL);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    size -= size_t(put);
  }
  return true;
}

void ServeConnection(int connection) {
  Request request{};
  if (ReadAll(connection, &request, sizeof request)) {
    HWND handle = reinterpret_cast<HWND>(uintptr_t(request.handle));
    WindowFacts facts;
    int64_t result = 0;
    // Only the process's own top-level windows take messages from outside.
    if (ReadWindowFacts(handle, facts) && facts.parent == nullptr) {
      result = SendMessageA(handle, request.message, WPARAM(request.wParam), LPARAM(request.lParam));
    }
    WriteAll(connection, &result, sizeof result);
  }
  close(connection);
}

void Listen(int socket) {
  for (;;) {
    int connection = accept4(socket, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    // Each sender waits on its own connection, so one slow window holds up no other.
    std::thread(ServeConnection, connection).detach();
  }
}

// Starts the process's listener on its first top-level window. Called with RegistryLock held.
Listener* StartListener() {
  if (listener != nullptr) return listener;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  std::random_device random;
  char name[64];
  std::snprintf(name, sizeof name, "winlayer-windows-%d-%08x", int(getpid()), unsigned(random()));
  socklen_t length = 0;
  sockaddr_un address = AddressOf(name, length);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, 16) != 0) {
    close(fd);
    return nullptr;
  }
  listener = new Listener{name, fd};
  std::thread(Listen, fd).detach();
  std::atexit([] {
    std::lock_guard<std::mutex> hold(RegistryLock());
    for (const std::string& entry : OwnEntries()) unlink(entry.c_str());
    OwnEntries().clear();
  });
  return listener;
}

// The fields of an entry file: lines "process=", "handle=", "socket=", then "class=" up to the end.
bool ReadEntry(const std::string& path, ForeignWindow& entry) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::string text;
  char buffer[512];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  std::fclose(file);
  unsigned long process = 0, handle = 0;
  char socketName[128] = "";
  if (std::sscanf(text.c_str(), "process=%lu\nhandle=%lx\nsocket=%127[^\n]\n", &process, &handle, socketName) != 3)
    return false;
  const size_t classAt = text.find("\nclass=");
  if (classAt == std::string::npos || text.empty() || text.back() != '\n') return false;
  entry.process = DWORD(process);
  entry.remoteHandle = uintptr_t(handle);
  entry.socketName = socketName;
  entry.className = text.substr(classAt + 7, text.size() - classAt - 8);
  entry.entryPath = path;
  return true;
}

bool ProcessAlive(DWORD process) { return kill(pid_t(process), 0) == 0 || errno == EPERM; }

// The live entries of other processes, in the order of their file names; entries whose process
// is gone are removed on the way.
std::vector<ForeignWindow> ForeignEntries() {
  std::vector<ForeignWindow> entries;
  DIR* folder = opendir(WindowsFolder().c_str());
  if (folder == nullptr) return entries;
  std::vector<std::string> names;
  while (dirent* item = readdir(folder)) {
    if (item->d_name[0] != '.') names.push_back(item->d_name);
  }
  closedir(folder);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    ForeignWindow entry;
    const std::string path = WindowsFolder() + "/" + name;
    if (!ReadEntry(path, entry) || entry.process == DWORD(getpid())) continue;
    if (!ProcessAlive(entry.process)) {
      unlink(path.c_str());
      continue;
    }
    entries.push_back(entry);
  }
  return entries;
}

// The handle by which this process names another process's window; the same window always gets
// the same handle. Called with RegistryLock held.
HWND ProxyFor(const ForeignWindow& entry) {
  for (auto& [handle, known] : Proxies()) {
    if (known.process == entry.process && known.remoteHandle == entry.remoteHandle &&
        known.socketName == entry.socketName) {
      known.className = entry.className;
      return reinterpret_cast<HWND>(handle);
    }
  }
  const uintptr_t handle = nextProxy;
  nextProxy += 4;
  Proxies()[handle] = entry;
  return reinterpret_cast<HWND>(handle);
}

bool FindProxy(HWND handle, ForeignWindow& entry) {
  std::lock_guard<std::mutex> hold(RegistryLock());
  auto found = Proxies().find(reinterpret_cast<uintptr_t>(handle));
  if (found == Proxies().end()) return false;
  entry = found->second;
  return true;
}

// Pointers mean nothing in another process: only messages whose parameters are plain numbers cross.
bool CrossesProcesses(UINT message) {
  switch (message) {
    case WM_NULL:
    case WM_DESTROY:
    case WM_CLOSE:
    case WM_COMMAND:
    case WM_SYSCOMMAND:
      return true;
    default:
      return message >= WM_USER && message < 0xC000;
  }
}

}  // namespace

void RunSentMessages() {
  const DWORD self = GetCurrentThreadId();
  for (;;) {
    SentMessage* next = nullptr;
    {
      std::lock_guard<std::mutex> hold(InboxLock());
      for (SentMessage* item : Inbox()) {
        if (item->thread == self && !item->done) {
          next = item;
          break;
        }
      }
      if (next == nullptr) return;
      Inbox().erase(std::find(Inbox().begin(), Inbox().end(), next));
    }
    const MSG& message = next->message;
    const LRESULT result = SendMessageA(message.hwnd, message.message, message.wParam, message.lParam);
    std::lock_guard<std::mutex> hold(InboxLock());
    next->result = result;
    next->done = true;
    InboxChanged().notify_all();
  }
}

int SentMessageSignal() {
  char drained[64];
  while (Signal().ends[0] >= 0 && read(Signal().ends[0], drained, sizeof drained) > 0) {
  }
  return Signal().ends[0];
}

bool WaitForSentMessage(DWORD milliseconds) {
  const DWORD self = GetCurrentThreadId();
  std::unique_lock<std::mutex> hold(InboxLock());
  return InboxChanged().wait_for(hold, std::chrono::milliseconds(milliseconds), [self] {
    return std::any_of(Inbox().begin(), Inbox().end(),
                       [self](const SentMessage* item) { return item->thread == self && !item->done; });
  });
}

void WakeSenders() {
  std::lock_guard<std::mutex> hold(InboxLock());
  InboxChanged().notify_all();
}

LRESULT SendThroughOwnerThread(HWND handle, DWORD thread, UINT message, WPARAM wParam, LPARAM lParam) {
  SentMessage sent{thread, MSG{handle, message, wParam, lParam, 0, {}}};
  std::unique_lock<std::mutex> hold(InboxLock());
  Inbox().push_back(&sent);
  InboxChanged().notify_all();
  RaiseSignal();
  // The sender waits as long as the window's thread lives to answer; a window gone or a thread
  // ended takes the message back unanswered.
  while (!sent.done) {
    InboxChanged().wait_for(hold, std::chrono::milliseconds(50));
    if (sent.done) break;
    hold.unlock();
    WindowFacts facts;
    const bool answerable = ReadWindowFacts(handle, facts) && ThreadAlive(sent.thread);
    hold.lock();
    if (!answerable && !sent.done) {
      auto at = std::find(Inbox().begin(), Inbox().end(), &sent);
      if (at != Inbox().end()) {
        Inbox().erase(at);
        return 0;
      }
    }
  }
  return sent.result;
}

void PublishTopLevel(Window* window) {
  std::lock_guard<std::mutex> hold(RegistryLock());
  Listener* own = StartListener();
  if (own == nullptr) return;
  // The registry needs only its own folder, not the rest of the prefix.
  mkdir(PrefixRoot().c_str(), 0777);
  mkdir(WindowsFolder().c_str(), 0777);
  const std::string path = EntryPath(window->handle);
  const std::string temporary = path + ".new";
  FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return;
  std::fprintf(file, "process=%d\nhandle=%lx\nsocket=%s\nclass=%s\n", int(getpid()),
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(window->handle)), own->name.c_str(),
               window->className.c_str());
  if (std::fclose(file) != 0 || rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return;
  }
  OwnEntries().push_back(path);
}

void WithdrawTopLevel(Window* window) {
  std::lock_guard<std::mutex> hold(RegistryLock());
  const std::string path = EntryPath(window->handle);
  auto& own = OwnEntries();
  auto found = std::find(own.begin(), own.end(), path);
  if (found == own.end()) return;
  unlink(path.c_str());
  own.erase(found);
}

bool IsForeignWindow(HWND handle) {
  std::lock_guard<std::mutex> hold(RegistryLock());
  return Proxies().count(reinterpret_cast<uintptr_t>(handle)) != 0;
}

bool ForeignWindowAlive(HWND handle) {
  ForeignWindow entry;
  if (!FindProxy(handle, entry)) return false;
  struct stat status;
  return stat(entry.entryPath.c_str(), &status) == 0 && ProcessAlive(entry.process);
}

DWORD ForeignWindowProcess(HWND handle) {
  ForeignWindow entry;
  return FindProxy(handle, entry) && ForeignWindowAlive(handle) ? entry.process : 0;
}

std::string ForeignWindowClass(HWND handle) {
  ForeignWindow entry;
  return FindProxy(handle, entry) ? entry.className : std::string();
}

LRESULT SendToForeignWindow(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  SendToForeignWindowWithin(handle, message, wParam, lParam, -1, result);
  return result;
}

// The connection is accepted and served by threads of the window's process that never wait for
// the window, so only the answer itself can keep the sender waiting.
bool SendToForeignWindowWithin(HWND handle, UINT message, WPARAM wParam, LPARAM lParam, int timeoutMs,
                               LRESULT& result) {
  result = 0;
  ForeignWindow entry;
  if (!FindProxy(handle, entry) || !ForeignWindowAlive(handle)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  if (!CrossesProcesses(message)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  socklen_t length = 0;
  sockaddr_un address = AddressOf(entry.socketName, length);
  Request request{uint64_t(entry.remoteHandle), message, uint64_t(wParam), int64_t(lParam)};
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    // Nobody listens under that name: the entry outlived its process, whose id is now another's.
    unlink(entry.entryPath.c_str());
    close(fd);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  int64_t answer = 0;
  bool answered = WriteAll(fd, &request, sizeof request);
  if (answered && timeoutMs >= 0) {
    pollfd ready{fd, POLLIN, 0};
    int polled;
    do polled = poll(&ready, 1, timeoutMs);
    while (polled < 0 && errno == EINTR);
    if (polled == 0) {
      close(fd);
      SetLastError(ERROR_TIMEOUT);
      return false;
    }
  }
  answered = answered && ReadAll(fd, &answer, sizeof answer);
  close(fd);
  if (!answered) {
    // The window's process ended before it answered.
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  result = LRESULT(answer);
  return true;
}

HWND FindTopLevelWindow(HWND after, LPCSTR className, LPCSTR windowName) {
  // This process's windows come first, then those of other processes; a search continues behind
  // the window given as after.
  std::vector<HWND> candidates;
  for (const TopLevelWindow& window : TopLevelWindows()) {
    if (className != nullptr && strcasecmp(className, window.className.c_str()) != 0) continue;
    if (windowName != nullptr && window.text != windowName) continue;
    candidates.push_back(window.handle);
  }
  // Other processes' titles are not published, so a search by title finds only this process's.
  if (windowName == nullptr) {
    std::vector<ForeignWindow> entries = ForeignEntries();
    std::lock_guard<std::mutex> hold(RegistryLock());
    for (const ForeignWindow& entry : entries) {
      if (className != nullptr && strcasecmp(className, entry.className.c_str()) != 0) continue;
      candidates.push_back(ProxyFor(entry));
    }
  }
  auto next = candidates.begin();
  if (after != nullptr) {
    next = std::find(candidates.begin(), candidates.end(), after);
    if (next != candidates.end()) ++next;
  }
  return next != candidates.end() ? *next : nullptr;
}

}  // namespace winlayer
