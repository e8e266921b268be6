// Start-up counting, the thread's last error, the handle table and the blocking-call state.
#include "sockets.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include <sys/socket.h>
#include <unistd.h>

namespace wsock32 {
namespace {

thread_local int lastError = 0;

std::mutex tableLock;
int startCount = 0;  // successful WSAStartup calls not yet matched by WSACleanup
std::unordered_map<SOCKET, SocketRef> table;
// Handles are multiples of 4 from 0x100 on, as Windows hands them out, so that a host descriptor
// number or a small integer is never taken for one by accident.
SOCKET nextHandle = 0x100;
constexpr size_t kMaxSockets = 1024;

struct ErrnoMapping {
  int hostError;
  int wsaError;
};
constexpr ErrnoMapping kErrnoMappings[] = {
    {EINTR, WSAEINTR},
    {EBADF, WSAENOTSOCK},
    {EACCES, WSAEACCES},
    {EPERM, WSAEACCES},
    {EFAULT, WSAEFAULT},
    {EINVAL, WSAEINVAL},
    {EMFILE, WSAEMFILE},
    {ENFILE, WSAEMFILE},
    {EAGAIN, WSAEWOULDBLOCK},
    {EINPROGRESS, WSAEINPROGRESS},
    {EALREADY, WSAEALREADY},
    {ENOTSOCK, WSAENOTSOCK},
    {EDESTADDRREQ, WSAEDESTADDRREQ},
    {EMSGSIZE, WSAEMSGSIZE},
    {EPROTOTYPE, WSAEPROTOTYPE},
    {ENOPROTOOPT, WSAENOPROTOOPT},
    {EPROTONOSUPPORT, WSAEPROTONOSUPPORT},
    {ESOCKTNOSUPPORT, WSAESOCKTNOSUPPORT},
    {EOPNOTSUPP, WSAEOPNOTSUPP},
    {EPFNOSUPPORT, WSAEPFNOSUPPORT},
    {EAFNOSUPPORT, WSAEAFNOSUPPORT},
    {EADDRINUSE, WSAEADDRINUSE},
    {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
    {ENETDOWN, WSAENETDOWN},
    {ENETUNREACH, WSAENETUNREACH},
    {ENETRESET, WSAENETRESET},
    {ECONNABORTED, WSAECONNABORTED},
    {ECONNRESET, WSAECONNRESET},
    {EPIPE, WSAECONNRESET},
    {ENOBUFS, WSAENOBUFS},
    {ENOMEM, WSAENOBUFS},
    {EISCONN, WSAEISCONN},
    {ENOTCONN, WSAENOTCONN},
    {ESHUTDOWN, WSAESHUTDOWN},
    {ETIMEDOUT, WSAETIMEDOUT},
    {ECONNREFUSED, WSAECONNREFUSED},
    {EHOSTUNREACH, WSAEHOSTUNREACH},
    {EHOSTDOWN, WSAEHOSTUNREACH},
};

// The versions this library speaks: 1.0 and 1.1, high byte minor, low byte major.
constexpr WORD kHighVersion = 0x0101;
constexpr const char kDescription[] = "Windows Sockets 1.1 over BSD sockets";
constexpr const char kStatus[] = "Running";
constexpr unsigned short kMaxUdpDatagram = 65467;
static_assert(sizeof(kDescription) <= WSADESCRIPTION_LEN + 1 && sizeof(kStatus) <= WSASYS_STATUS_LEN + 1);

}  // namespace

HostSocket::~HostSocket() { close(fd); }

int WsaErrorFromErrno(int error) {
  for (const ErrnoMapping& m : kErrnoMappings) {
    if (m.hostError == error) return m.wsaError;
  }
  return WSAEINVAL;
}

int Fail(int wsaError) {
  lastError = wsaError;
  return SOCKET_ERROR;
}

int FailFromErrno() { return Fail(WsaErrorFromErrno(errno)); }

bool Started() {
  std::lock_guard<std::mutex> hold(tableLock);
  if (startCount > 0) return true;
  lastError = WSANOTINITIALISED;
  return false;
}

SOCKET AddSocket(int fd) {
  auto socket = std::make_shared<HostSocket>(fd);
  std::lock_guard<std::mutex> hold(tableLock);
  if (table.size() >= kMaxSockets) {
    lastError = WSAEMFILE;
    return INVALID_SOCKET;
  }
  SOCKET handle;
  do {
    handle = nextHandle;
    nextHandle = nextHandle >= 0xFFFFFFF0u ? 0x100 : nextHandle + 4;
  } while (table.count(handle) != 0);
  table.emplace(handle, std::move(socket));
  return handle;
}

SocketRef FindSocket(SOCKET s) {
  std::lock_guard<std::mutex> hold(tableLock);
  auto found = table.find(s);
  if (found == table.end()) {
    lastError = WSAENOTSOCK;
    return nullptr;
  }
  return found->second;
}

bool RemoveSocket(SOCKET s) {
  SocketRef socket;
  {
    std::lock_guard<std::mutex> hold(tableLock);
    auto found = table.find(s);
    if (found == table.end()) {
      lastError = WSAENOTSOCK;
      return false;
    }
    socket = std::move(found->second);
    table.erase(found);
  }
  // A call blocked on the socket in another thread holds it too: wake it, as Windows does.
  if (socket.use_count() > 1) ::shutdown(socket->fd, SHUT_RDWR);
  return true;
}

void RemoveAllSockets() {
  std::unordered_map<SOCKET, SocketRef> closing;
  {
    std::lock_guard<std::mutex> hold(tableLock);
    closing.swap(table);
  }
  for (auto& [handle, socket] : closing) {
    if (socket.use_count() > 1) ::shutdown(socket->fd, SHUT_RDWR);
  }
}

}  // namespace wsock32

using namespace wsock32;

extern "C" {

WSOCK32_API int WINAPI WSAStartup(WORD wVersionRequired, LPWSADATA lpWSAData) {
  const int major = wVersionRequired & 0xFF;
  const int minor = wVersionRequired >> 8;
  if (lpWSAData == nullptr) return WSAEFAULT;
  std::memset(lpWSAData, 0, sizeof(*lpWSAData));
  lpWSAData->wHighVersion = kHighVersion;
  // Below 1.0 nothing is spoken; above 1.1 the caller is offered 1.1 and decides itself.
  if (major < 1) return WSAVERNOTSUPPORTED;
  lpWSAData->wVersion = (major == 1 && minor == 0) ? WORD{0x0001} : kHighVersion;
  std::memcpy(lpWSAData->szDescription, kDescription, sizeof(kDescription));
  std::memcpy(lpWSAData->szSystemStatus, kStatus, sizeof(kStatus));
  lpWSAData->iMaxSockets = kMaxSockets;
  lpWSAData->iMaxUdpDg = kMaxUdpDatagram;
  std::lock_guard<std::mutex> hold(tableLock);
  ++startCount;
  return 0;
}

WSOCK32_API int WINAPI WSACleanup(void) {
  {
    std::lock_guard<std::mutex> hold(tableLock);
    if (startCount == 0) return Fail(WSANOTINITIALISED);
    if (--startCount > 0) return 0;
  }
  // The last cleanup ends every socket still open, as Windows does.
  RemoveAllSockets();
  return 0;
}

WSOCK32_API void WINAPI WSASetLastError(int iError) { lastError = iError; }

WSOCK32_API int WINAPI WSAGetLastError(void) { return lastError; }

// Every call here blocks its own thread and no blocking hook exists, so no thread ever finds a
// blocking call of its own in progress: the answers of a stack without blocking hooks.
WSOCK32_API BOOL WINAPI WSAIsBlocking(void) { return FALSE; }

WSOCK32_API int WINAPI WSACancelBlockingCall(void) {
  if (!Started()) return SOCKET_ERROR;
  return Fail(WSAEINVAL);
}

}  // extern "C"
