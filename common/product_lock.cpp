// The product's lock: a named mutex, which the system lets go of when its owner ends however it
// ends, so that a killed run never blocks the next one.
#include "common/product_lock.h"

#include "product/path_text.h"

namespace {

constexpr char LockPrefix[] = "Quorvane setup: ";
constexpr size_t LockNameCapacity = sizeof LockPrefix + 32;

}  // namespace

HANDLE LockProduct(const char* productId, const char* group) {
  const char* name = IsPlainName(group) ? group : productId;
  if (name == nullptr || name[0] == '\0') return nullptr;
  char lockName[LockNameCapacity] = "";
  AppendBounded(lockName, LockPrefix, sizeof lockName);
  AppendBounded(lockName, name, sizeof lockName);
  HANDLE lock = CreateMutexA(nullptr, FALSE, lockName);
  if (lock == nullptr) return nullptr;
  if (WaitForSingleObject(lock, INFINITE) == WAIT_FAILED) {
    CloseHandle(lock);
    return nullptr;
  }
  return lock;
}

void UnlockProduct(HANDLE lock) {
  if (lock == nullptr) return;
  ReleaseMutex(lock);
  CloseHandle(lock);
}
