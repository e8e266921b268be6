// Closes copies of the product that are still running, so that the installation can replace
// their files: every top-level window of the product's class in another process gets WM_DESTROY.
#include "setup/closer.h"

#include <windows.h>

#include <memory>

#include "setup/paths.h"

namespace {

// A window that survives WM_DESTROY is tried again after a pause, for a bounded time, so that a
// product that ignores the message neither keeps the thread spinning nor alive for ever.
constexpr DWORD PauseBetweenAttemptsMs = 100;
constexpr DWORD GiveUpAfterMs = 3000;

// What the thread owns: its own copy of the class name, so it depends on nothing of the dialog's.
struct CloserJob {
  char windowClass[32];
};

// The first top-level window of the class that belongs to another process. Windows of setup's
// own process are never closed, even when the product's class is that of setup's own dialog.
HWND OtherProcessWindow(const char* windowClass, DWORD ownProcess) {
  for (HWND window = FindWindowExA(nullptr, nullptr, windowClass, nullptr); window != nullptr;
       window = FindWindowExA(nullptr, window, windowClass, nullptr)) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != ownProcess) return window;
  }
  return nullptr;
}

DWORD WINAPI CloseRunningInstances(LPVOID parameter) {
  const std::unique_ptr<CloserJob> job(static_cast<CloserJob*>(parameter));
  const DWORD ownProcess = GetCurrentProcessId();
  const DWORD started = GetTickCount();
  while (HWND window = OtherProcessWindow(job->windowClass, ownProcess)) {
    SendMessageA(window, WM_DESTROY, 0, 0);
    if (!IsWindow(window)) continue;
    if (GetTickCount() - started >= GiveUpAfterMs) break;
    Sleep(PauseBetweenAttemptsMs);
  }
  return 0;
}

}  // namespace

void StartInstanceCloser(const char* windowClass) {
  if (windowClass[0] == '\0') return;
  auto job = std::make_unique<CloserJob>();
  CopyBounded(job->windowClass, windowClass, sizeof job->windowClass);
  // Nobody waits for the thread: it ends by itself or with the process.
  HANDLE thread = CreateThread(nullptr, 0, CloseRunningInstances, job.get(), 0, nullptr);
  if (thread == nullptr) return;
  job.release();
  CloseHandle(thread);
}
