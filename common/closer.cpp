// Closes copies of the product that are still running, so that an installation can replace their
// files and an uninstallation remove them: every top-level window of the product's class in
// another process gets WM_DESTROY.
#include "common/closer.h"

#include <windows.h>

#include <memory>

#include "common/paths.h"

namespace {

// A window that survives WM_DESTROY is tried again after a pause, and one that does not answer is
// waited for, both within one bounded time, so that a product that ignores the message or hangs
// neither keeps the closer spinning nor waiting for ever.
constexpr DWORD PauseBetweenAttemptsMs = 100;
constexpr DWORD GiveUpAfterMs = 3000;

// What the thread owns: its own copy of the class name, so it depends on nothing of the dialog's.
struct CloserJob {
  char windowClass[32];
};

// The first top-level window of the class that belongs to another process. Windows of the
// program's own process are never closed, even when the product's class is that of its dialog.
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
  CloseRunningCopies(job->windowClass);
  return 0;
}

}  // namespace

bool CloseRunningCopies(const char* windowClass) {
  if (windowClass[0] == '\0') return true;
  const DWORD ownProcess = GetCurrentProcessId();
  const DWORD started = GetTickCount();
  while (HWND window = OtherProcessWindow(windowClass, ownProcess)) {
    const DWORD elapsed = GetTickCount() - started;
    if (elapsed >= GiveUpAfterMs) return false;
    // A copy that does not answer at all holds the sender no longer than the limit.
    SendMessageTimeoutA(window, WM_DESTROY, 0, 0, SMTO_ABORTIFHUNG, GiveUpAfterMs - elapsed, nullptr);
    if (!IsWindow(window)) continue;
    Sleep(PauseBetweenAttemptsMs);
  }
  return true;
}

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
