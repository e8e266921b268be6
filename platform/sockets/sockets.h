// What the parts of the sockets library share: the table of its own socket handles, the
// thread's last error, the start-up count and the translation of host errors.
#pragma once

#define WS_PREFIXED
#include <winsock.h>

#include <memory>

#define WSOCK32_API __attribute__((visibility("default")))

namespace wsock32 {

// One host descriptor behind a SOCKET handle; closed when the last user lets go of it, so a
// call still running on another thread never meets a descriptor number reused meanwhile.
struct HostSocket {
  int fd;
  explicit HostSocket(int descriptor) : fd(descriptor) {}
  ~HostSocket();
  HostSocket(const HostSocket&) = delete;
  HostSocket& operator=(const HostSocket&) = delete;
};
using SocketRef = std::shared_ptr<HostSocket>;

// Adds a host descriptor to the table; INVALID_SOCKET (and the descriptor closed) when full.
SOCKET AddSocket(int fd);
// The socket behind a handle, or null with WSAENOTSOCK set when the handle is not one of ours.
SocketRef FindSocket(SOCKET s);
// Takes a handle out of the table; the descriptor closes once no call uses it any more.
bool RemoveSocket(SOCKET s);
void RemoveAllSockets();

bool Started();          // false with WSANOTINITIALISED set before WSAStartup
int Fail(int wsaError);  // sets the thread's last error, returns SOCKET_ERROR
int FailFromErrno();     // the same for the host's errno
int WsaErrorFromErrno(int error);

}  // namespace wsock32
