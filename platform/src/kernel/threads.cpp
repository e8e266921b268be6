// Time, process and thread calls over POSIX threads and clocks.
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <semaphore>
#include <set>

#include "kernel/layer.h"

namespace {

// The window calls check their thread at every step: the id is asked of the system once per
// thread. A forked child's one thread is a new thread with the cached id of the one that forked.
thread_local DWORD currentThreadId = 0;

// What the new thread needs, and how it tells its creator its id. Both sides hold a reference,
// so neither depends on the other's timing to release it.
struct ThreadStart {
  LPTHREAD_START_ROUTINE start;
  LPVOID parameter;
  DWORD id = 0;
  std::binary_semaphore started{0};
};

// A thread's handle. Programs may drop it without closing it, as Windows allows; the set keeps
// every unclosed one reachable until CloseHandle deletes it, also after the static destructors
// have run at exit (so the set itself is never destroyed).
struct ThreadObject : winlayer::KernelObject {
  explicit ThreadObject(DWORD threadId) : id(threadId) {
    std::lock_guard<std::mutex> lock(mutex);
    unclosed().insert(this);
  }
  ~ThreadObject() override {
    std::lock_guard<std::mutex> lock(mutex);
    unclosed().erase(this);
  }

  DWORD id;
  static inline std::mutex mutex;
  static std::set<ThreadObject*>& unclosed() {
    static auto* handles = new std::set<ThreadObject*>;
    return *handles;
  }
};

void* RunThread(void* argument) {
  std::shared_ptr<ThreadStart> record(*static_cast<std::shared_ptr<ThreadStart>*>(argument));
  delete static_cast<std::shared_ptr<ThreadStart>*>(argument);
  const LPTHREAD_START_ROUTINE start = record->start;
  const LPVOID parameter = record->parameter;
  record->id = GetCurrentThreadId();
  record->started.release();
  record.reset();
  start(parameter);
  return nullptr;
}

}  // namespace

WINLAYER_API void WINAPI Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  timespec rest = {time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
  while (nanosleep(&rest, &rest) != 0) {
  }
}

// Milliseconds since the system started, wrapping after 49.7 days as on Windows.
WINLAYER_API DWORD WINAPI GetTickCount(void) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return DWORD(uint64_t(now.tv_sec) * 1000 + uint64_t(now.tv_nsec) / 1000000);
}

WINLAYER_API DWORD WINAPI GetCurrentProcessId(void) { return DWORD(getpid()); }

WINLAYER_API DWORD WINAPI GetCurrentThreadId(void) {
  static const int forgetInChild = pthread_atfork(nullptr, nullptr, [] { currentThreadId = 0; });
  (void)forgetInChild;
  if (currentThreadId == 0) currentThreadId = DWORD(syscall(SYS_gettid));
  return currentThreadId;
}

WINLAYER_API HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, size_t stackSize, LPTHREAD_START_ROUTINE start,
                                        LPVOID parameter, DWORD flags, LPDWORD threadId) {
  if (start == nullptr || (flags & CREATE_SUSPENDED) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto record = std::make_shared<ThreadStart>();
  record->start = start;
  record->parameter = parameter;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  if (stackSize != 0) pthread_attr_setstacksize(&attributes, std::max<size_t>(stackSize, PTHREAD_STACK_MIN));
  auto* handOver = new std::shared_ptr<ThreadStart>(record);
  pthread_t thread;
  const int error = pthread_create(&thread, &attributes, RunThread, handOver);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    delete handOver;
    SetLastError(error == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : winlayer::ErrorFromErrno(error));
    return nullptr;
  }
  record->started.acquire();
  if (threadId != nullptr) *threadId = record->id;
  return new ThreadObject(record->id);
}
