// Output files that appear only when complete, and that go when the run is interrupted.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "payload.h"

namespace payload {

namespace {

// The temporary files that exist now, for the signal handler, which may neither allocate nor
// lock: each path is copied into a slot of its own while the signals are held back.
constexpr int PendingSlots = 4;  // a run has at most two output files pending at once
constexpr size_t PendingPathCapacity = 4096;
struct PendingSlot {
  volatile sig_atomic_t used;
  char path[PendingPathCapacity];
};
PendingSlot pendingSlots[PendingSlots];

constexpr int InterruptingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The signals the handler serves stay pending while a slot changes.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : InterruptingSignals) sigaddset(&held, signal);
    sigprocmask(SIG_BLOCK, &held, &previous_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// Removes what is pending, then ends the process as the signal would have.
void RemovePendingAndEnd(int signal) {
  for (PendingSlot& slot : pendingSlots)
    if (slot.used) ::unlink(slot.path);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

int Register(const std::string& path) {
  if (path.size() >= PendingPathCapacity) return -1;
  for (int index = 0; index < PendingSlots; ++index) {
    if (pendingSlots[index].used) continue;
    std::memcpy(pendingSlots[index].path, path.c_str(), path.size() + 1);
    pendingSlots[index].used = 1;
    return index;
  }
  return -1;
}

void Unregister(int slot) {
  if (slot >= 0) pendingSlots[slot].used = 0;
}

}  // namespace

// A signal the caller chose to ignore (a run started in the background) stays ignored.
void RemovePendingFilesOnSignals() {
  for (int signal : InterruptingSignals) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = RemovePendingAndEnd;
    sigemptyset(&action.sa_mask);
    for (int other : InterruptingSignals) sigaddset(&action.sa_mask, other);
    sigaction(signal, &action, nullptr);
  }
}

PendingFile::PendingFile(std::string target) : target_(std::move(target)) {}

PendingFile::~PendingFile() {
  if (file_ != nullptr) std::fclose(file_);
  const SignalsHeld held;
  if (!temporary_.empty() && !committed_) ::unlink(temporary_.c_str());
  Unregister(slot_);
}

std::FILE* PendingFile::Open() {
  std::string name = target_ + ".XXXXXX";
  const SignalsHeld held;
  const int descriptor = mkstemp(name.data());
  if (descriptor < 0) return nullptr;
  temporary_ = name;
  slot_ = Register(temporary_);
  file_ = fdopen(descriptor, "wb");
  if (file_ == nullptr) ::close(descriptor);
  return file_;
}

// mkstemp made the file private (0600); it gets the mode a newly created file would have.
bool PendingFile::Commit(unsigned mode) {
  const int closed = std::fclose(file_);
  file_ = nullptr;
  if (closed != 0) return false;
  const mode_t mask = umask(0);
  umask(mask);
  if (::chmod(temporary_.c_str(), mode_t(mode) & ~mask) != 0) return false;
  const SignalsHeld held;
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) return false;
  committed_ = true;
  Unregister(slot_);
  slot_ = -1;
  return true;
}

}  // namespace payload
