// The socket calls: each checks start-up and its handle, translates Windows values to the host's
// and back, and reports a failure through the thread's last error.
#include "sockets.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace wsock32;

namespace {

// Windows Sockets 1.1 speaks IPv4 only, whose address record the host lays out the same way.
static_assert(sizeof(WS_sockaddr_in) == sizeof(sockaddr_in));
static_assert(WS_AF_INET == AF_INET && WS_SOCK_STREAM == SOCK_STREAM && WS_SOCK_DGRAM == SOCK_DGRAM);
static_assert(WS_MSG_OOB == MSG_OOB && WS_MSG_PEEK == MSG_PEEK && WS_MSG_DONTROUTE == MSG_DONTROUTE);
static_assert(SD_RECEIVE == SHUT_RD && SD_SEND == SHUT_WR && SD_BOTH == SHUT_RDWR);

constexpr int kAddressSize = sizeof(WS_sockaddr_in);

// A started library and a handle of ours; null (last error set) otherwise.
SocketRef Use(SOCKET s) {
  if (!Started()) return nullptr;
  return FindSocket(s);
}

// An address going in must hold a whole sockaddr_in.
bool AddressFits(const WS_sockaddr* addr, int len) { return addr != nullptr && len >= kAddressSize; }

// An address coming out needs a length variable that admits a whole sockaddr_in; none at all is
// allowed where Windows allows it (accept, recvfrom).
bool OutputFits(const WS_sockaddr* addr, const int* len) {
  if (addr == nullptr && len == nullptr) return true;
  return addr != nullptr && len != nullptr && *len >= kAddressSize;
}

// Only the flags Windows Sockets 1.1 knows go to the host; none of them raises SIGPIPE.
bool HostFlags(int flags, int* host) {
  if ((flags & ~(WS_MSG_OOB | WS_MSG_PEEK | WS_MSG_DONTROUTE)) != 0) return false;
  *host = flags | MSG_NOSIGNAL;
  return true;
}

struct OptionMapping {
  int level, option;          // Windows
  int hostLevel, hostOption;  // host
};
constexpr OptionMapping kOptions[] = {
    {WS_SOL_SOCKET, WS_SO_REUSEADDR, SOL_SOCKET, SO_REUSEADDR},
    {WS_SOL_SOCKET, WS_SO_KEEPALIVE, SOL_SOCKET, SO_KEEPALIVE},
    {WS_SOL_SOCKET, WS_SO_BROADCAST, SOL_SOCKET, SO_BROADCAST},
    {WS_SOL_SOCKET, WS_SO_LINGER, SOL_SOCKET, SO_LINGER},
    {WS_SOL_SOCKET, WS_SO_SNDBUF, SOL_SOCKET, SO_SNDBUF},
    {WS_SOL_SOCKET, WS_SO_RCVBUF, SOL_SOCKET, SO_RCVBUF},
    {WS_SOL_SOCKET, WS_SO_ERROR, SOL_SOCKET, SO_ERROR},
    {WS_SOL_SOCKET, WS_SO_TYPE, SOL_SOCKET, SO_TYPE},
    {WS_IPPROTO_TCP, WS_TCP_NODELAY, IPPROTO_TCP, TCP_NODELAY},
};

const OptionMapping* FindOption(int level, int option) {
  for (const OptionMapping& m : kOptions) {
    if (m.level == level && m.option == option) return &m;
  }
  Fail(level == WS_SOL_SOCKET || level == WS_IPPROTO_TCP ? WSAENOPROTOOPT : WSAEINVAL);
  return nullptr;
}

// Milliseconds for poll from a Windows time-out (none: wait for ever); -2 for a bad one.
int TimeoutMilliseconds(const WS_timeval* timeout) {
  if (timeout == nullptr) return -1;
  if (timeout->tv_sec < 0 || timeout->tv_usec < 0) return -2;
  long long ms = static_cast<long long>(timeout->tv_sec) * 1000 + (timeout->tv_usec + 999) / 1000;
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

constexpr int kSetCount = 3;
constexpr short kWanted[kSetCount] = {POLLIN, POLLOUT, POLLPRI};

// Whether a polled socket counts as ready for the set: readable also when closed or failed, so a
// reader sees the end; writable only while healthy; exceptional for urgent data or a failure,
// where Windows reports a connect that did not succeed.
bool Ready(int set, short revents) {
  switch (set) {
    case 0:
      return (revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    case 1:
      return (revents & POLLOUT) != 0 && (revents & POLLERR) == 0;
    default:
      return (revents & (POLLPRI | POLLERR)) != 0;
  }
}

}  // namespace

extern "C" {

WSOCK32_API SOCKET WINAPI WS_socket(int af, int type, int protocol) {
  if (!Started()) return INVALID_SOCKET;
  if (af != WS_AF_INET) return Fail(WSAEAFNOSUPPORT), INVALID_SOCKET;
  if (type != WS_SOCK_STREAM && type != WS_SOCK_DGRAM && type != WS_SOCK_RAW) {
    return Fail(WSAESOCKTNOSUPPORT), INVALID_SOCKET;
  }
  const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, protocol);
  if (fd < 0) return FailFromErrno(), INVALID_SOCKET;
  return AddSocket(fd);
}

WSOCK32_API int WINAPI closesocket(SOCKET s) {
  if (!Started()) return SOCKET_ERROR;
  return RemoveSocket(s) ? 0 : SOCKET_ERROR;
}

WSOCK32_API int WINAPI WS_bind(SOCKET s, const WS_sockaddr* addr, int namelen) {
  SocketRef socket = Use(s);
  if (!socket) return SOCKET_ERROR;
  if (!AddressFits(addr, namelen)) return Fail(WSAEFAULT);
  if (::bind(socket->fd, reinterpret_cast<const sockaddr*>(addr), kAddressSize) != 0) return FailFromErrno();
  return 0;
}

WSOCK32_API int WINAPI WS_connect(SOCKET s, const WS_sockaddr* name, int namelen) {
  SocketRef socket = Use(s);
  if (!socket) return SOCKET_ERROR;
  if (!AddressFits(name, namelen)) return Fail(WSAEFAULT);
  if (::connect(socket->fd, reinterpret_cast<const sockaddr*>(name), kAddressSize) != 0) {
    // A non-blocking connect under way is "would block" on Windows.
    return errno == EINPROGRESS ? Fail(WSAEWOULDBLOCK) : FailFromErrno();
  }
  return 0;
}

WSOCK32_API int WINAPI WS_listen(SOCKET s, int backlog) {
  SocketRef socket = Use(s);
  if (!socket) return SOCKET_ERROR;
  if (::listen(socket->fd, backlog) != 0) return FailFromErrno();
  return 0;
}

WSOCK32_API SOCKET WINAPI WS_accept(SOCKET s, WS_sockaddr* addr, int* addrlen) {
  SocketRef socket = Use(s);
  if (!socket) return INVALID_SOCKET;
  if (!OutputFits(addr, addrlen)) return Fail(WSAEFAULT), INVALID_SOCKET;
  sockaddr_in peer{};
  socklen_t peerLength = sizeof(peer);
  // The new socket takes the listener's blocking mode, as on Windows.
  const int listenerFlags = fcntl(socket->fd, F_GETFL);
  const int newFlags = SOCK_CLOEXEC | (listenerFlags >= 0 && (listenerFlags & O_NONBLOCK) ? SOCK_NONBLOCK : 0);
  const int fd = ::accept4(socket->fd, reinterpret_cast<sockaddr*>(&peer), &peerLength, newFlags);
  if (fd < 0) return FailFromErrno(), INVALID_SOCKET;
  if (addr != nullptr) {
    std::memcpy(addr, &peer, kAddressSize);
    *addrlen = kAddressSize;
  }
  return AddSocket(fd);
}

WSOCK32_API int WINAPI WS_shutdown(SOCKET s, int how) {
  SocketRef socket = Use(s);
  if (!socket) return SOCKET_ERROR;
  if (how < SD_RECEIVE || how > SD_BOTH) return Fail(WSAEINVAL);
  if (::shutdown(socket->fd, how) != 0) return FailFromErrno();
  return 0;
}

WSOCK32_API int WINAPI WS_send(SOCKET s, const char* buf, int len, int flags) {
  SocketRef socket = Use(s);
  if (!socket) return SOCKET_ERROR;
  int hostFlags;
  if (!HostFlags(flags, &hostFlags)) return Fail(WSAEOPNOTSUPP);
  if (len < 0 || (buf == nullptr && len > 0)) return Fail(WSAEFAULT);
  const ssize_t sent = ::send(socket->fd, buf, len, hostFlags);
  return sent < 0 ? FailFromErrno() : static_cast<int>(sent);
}

WSOCK32_API int WINAPI WS_sendto(SOCKET s, const char* buf, int len, int flags, const WS_sockaddr* to, int tolen) {
  SocketRef socket = Use(s);
  if (!socket) return SOCKET_ERROR;
  int hostFlags;
  if (!HostFlags(flags, &hostFlags)) return Fail(WSAEOPNOTSUPP);
  if (len < 0 || (buf == nullptr && len > 0)) return Fail(WSAEFAULT);
  // Without a target address sendto is send, as on Windows for a connected socket.
  if (to != nullptr && tolen < kAddressSize) return Fail(WSAEFAULT);
  const ssize_t sent = ::sendto(socket->fd, buf, len, hostFlags, reinterpret_cast<const sockaddr*>(to),
                                to != nullptr ? kAddressSize : 0);
  return sent < 0 ? FailFromErrno() : static_cast<int>(sent);
}

WSOCK32_API int WINAPI WS_recv(SOCKET s, char* buf, int len, int flags) {
  SocketRef socket = Use(s);
  if (!socket) return SOCKET_ERROR;
  int hostFlags;
  if (!HostFlags(flags, &hostFlags)) return Fail(WSAEOPNOTSUPP);
  if (len < 0 || (buf == nullptr && len > 0)) return Fail(WSAEFAULT);
  const ssize_t received = ::recv(socket->fd, buf, len, hostFlags);
  return received < 0 ? FailFromErrno() : static_cast<int>(received);
}

WSOCK32_API int WINAPI WS_recvfrom(SOCKET s, char* buf, int len, int flags, WS_sockaddr* from, int* fromlen) {
  SocketRef socket = Use(s);
  if (!socket) return SOCKET_ERROR;
  int hostFlags;
  if (!HostFlags(flags, &hostFlags)) return Fail(WSAEOPNOTSUPP);
  if (len < 0 || (buf == nullptr && len > 0) || !OutputFits(from, fromlen)) return Fail(WSAEFAULT);
  sockaddr_in source{};
  socklen_t sourceLength = sizeof(source);
  const ssize_t received =
      ::recvfrom(socket->fd, buf, len, hostFlags, reinterpret_cast<sockaddr*>(&source), &sourceLength);
  if (received < 0) return FailFromErrno();
  // A connected stream socket has no source to report; the caller's buffer is left as it was.
  if (from != nullptr && sourceLength >= sizeof(sockaddr_in)) {
    std::memcpy(from, &source, kAddressSize);
    *fromlen = kAddressSize;
  }
  return static_cast<int>(received);
}

static int NameOf(SOCKET s, WS_sockaddr* name, int* namelen, int (*query)(int, sockaddr*, socklen_t*)) {
  SocketRef socket = Use(s);
  if (!socket) return SOCKET_ERROR;
  if (name == nullptr || namelen == nullptr || *namelen < kAddressSize) return Fail(WSAEFAULT);
  sockaddr_in address{};
  socklen_t length = sizeof(address);
  if (query(socket->fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return FailFromErrno();
  // An unbound socket has no name on Windows, where the host reports 0.0.0.0 port 0.
  if (query == ::getsockname && address.sin_port == 0 && address.sin_addr.s_addr == 0) return Fail(WSAEINVAL);
  std::memcpy(name, &address, kAddressSize);
  *namelen = kAddressSize;
  return 0;
}

WSOCK32_API int WINAPI WS_getsockname(SOCKET s, WS_sockaddr* name, int* namelen) {
  return NameOf(s, name, namelen, ::getsockname);
}

WSOCK32_API int WINAPI WS_getpeername(SOCKET s, WS_sockaddr* name, int* namelen) {
  return NameOf(s, name, namelen, ::getpeername);
}

WSOCK32_API int WINAPI WS_setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
  SocketRef socket = Use(s);
  if (!socket) return SOCKET_ERROR;
  const OptionMapping* option = FindOption(level, optname);
  if (option == nullptr) return SOCKET_ERROR;
  if (optval == nullptr) return Fail(WSAEFAULT);
  int status;
  if (option->option == WS_SO_LINGER) {
    if (optlen < static_cast<int>(sizeof(WS_linger))) return Fail(WSAEFAULT);
    WS_linger value;
    std::memcpy(&value, optval, sizeof(value));
    const linger host{value.l_onoff != 0, value.l_linger};
    status = ::setsockopt(socket->fd, option->hostLevel, option->hostOption, &host, sizeof(host));
  } else {
    // Windows reads a BOOL or int option from as many bytes as it is given, up to four.
    if (optlen < 1) return Fail(WSAEFAULT);
    int value = 0;
    std::memcpy(&value, optval, optlen < 4 ? optlen : 4);
    status = ::setsockopt(socket->fd, option->hostLevel, option->hostOption, &value, sizeof(value));
  }
  return status != 0 ? FailFromErrno() : 0;
}

WSOCK32_API int WINAPI WS_getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen) {
  SocketRef socket = Use(s);
  if (!socket) return SOCKET_ERROR;
  const OptionMapping* option = FindOption(level, optname);
  if (option == nullptr) return SOCKET_ERROR;
  if (optval == nullptr || optlen == nullptr) return Fail(WSAEFAULT);
  if (option->option == WS_SO_LINGER) {
    if (*optlen < static_cast<int>(sizeof(WS_linger))) return Fail(WSAEFAULT);
    linger host{};
    socklen_t length = sizeof(host);
    if (::getsockopt(socket->fd, option->hostLevel, option->hostOption, &host, &length) != 0) {
      return FailFromErrno();
    }
    const WS_linger value{static_cast<u_short>(host.l_onoff != 0), static_cast<u_short>(host.l_linger)};
    std::memcpy(optval, &value, sizeof(value));
    *optlen = sizeof(value);
    return 0;
  }
  if (*optlen < static_cast<int>(sizeof(int))) return Fail(WSAEFAULT);
  int value = 0;
  socklen_t length = sizeof(value);
  if (::getsockopt(socket->fd, option->hostLevel, option->hostOption, &value, &length) != 0) {
    return FailFromErrno();
  }
  // A pending error is the host's errno number; the caller knows Windows codes only.
  if (option->option == WS_SO_ERROR && value != 0) value = WsaErrorFromErrno(value);
  std::memcpy(optval, &value, sizeof(value));
  *optlen = sizeof(value);
  return 0;
}

WSOCK32_API int WINAPI ioctlsocket(SOCKET s, long cmd, u_long* argp) {
  SocketRef socket = Use(s);
  if (!socket) return SOCKET_ERROR;
  if (argp == nullptr) return Fail(WSAEFAULT);
  switch (static_cast<unsigned long>(cmd)) {
    case WS_FIONBIO: {
      const int flags = fcntl(socket->fd, F_GETFL);
      if (flags < 0) return FailFromErrno();
      const int wanted = *argp != 0 ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
      return fcntl(socket->fd, F_SETFL, wanted) != 0 ? FailFromErrno() : 0;
    }
    case WS_FIONREAD: {
      int queued = 0;
      if (::ioctl(socket->fd, FIONREAD, &queued) != 0) return FailFromErrno();
      *argp = static_cast<u_long>(queued);
      return 0;
    }
    case WS_SIOCATMARK: {
      // Windows answers TRUE when no urgent data waits to be read. Out of band, the host shows
      // it as an urgent byte that can be peeked; kept inline, as a read position at the mark.
      int oobInline = 0;
      socklen_t length = sizeof(oobInline);
      if (::getsockopt(socket->fd, SOL_SOCKET, SO_OOBINLINE, &oobInline, &length) != 0) return FailFromErrno();
      bool urgentWaiting;
      if (oobInline) {
        int atMark = 0;
        if (::ioctl(socket->fd, SIOCATMARK, &atMark) != 0) return FailFromErrno();
        urgentWaiting = atMark != 0;
      } else {
        char urgent;
        urgentWaiting = ::recv(socket->fd, &urgent, 1, MSG_OOB | MSG_PEEK | MSG_DONTWAIT) == 1;
      }
      *argp = urgentWaiting ? FALSE : TRUE;
      return 0;
    }
    default:
      return Fail(WSAEINVAL);
  }
}

// Polls the sockets of the three sets and leaves in each set only those that are ready.
// nfds is ignored, as on Windows.
WSOCK32_API int WINAPI WS_select(int /*nfds*/, WS_fd_set* readfds, WS_fd_set* writefds, WS_fd_set* exceptfds,
                                 const WS_timeval* timeout) {
  if (!Started()) return SOCKET_ERROR;
  WS_fd_set* sets[kSetCount] = {readfds, writefds, exceptfds};
  const int waitMs = TimeoutMilliseconds(timeout);
  if (waitMs == -2) return Fail(WSAEINVAL);

  // Holding every socket keeps its descriptor from closing and being reused while polled.
  std::vector<SocketRef> held;
  std::vector<pollfd> polled;
  size_t total = 0;
  for (WS_fd_set* set : sets) {
    if (set == nullptr) continue;
    if (set->fd_count > WS_FD_SETSIZE) return Fail(WSAEINVAL);
    total += set->fd_count;
  }
  if (total == 0) return Fail(WSAEINVAL);
  for (int which = 0; which < kSetCount; ++which) {
    if (sets[which] == nullptr) continue;
    for (u_int i = 0; i < sets[which]->fd_count; ++i) {
      SocketRef socket = FindSocket(sets[which]->fd_array[i]);
      if (!socket) return SOCKET_ERROR;
      polled.push_back(pollfd{socket->fd, kWanted[which], 0});
      held.push_back(std::move(socket));
    }
  }
  const int status = ::poll(polled.data(), polled.size(), waitMs);
  if (status < 0) return FailFromErrno();

  int ready = 0;
  size_t next = 0;  // polled[next] belongs to the set entry looked at
  for (int which = 0; which < kSetCount; ++which) {
    WS_fd_set* set = sets[which];
    if (set == nullptr) continue;
    u_int kept = 0;
    for (u_int i = 0; i < set->fd_count; ++i, ++next) {
      if (Ready(which, polled[next].revents)) set->fd_array[kept++] = set->fd_array[i];
    }
    set->fd_count = kept;
    ready += kept;
  }
  return ready;
}

}  // extern "C"
