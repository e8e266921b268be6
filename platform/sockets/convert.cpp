// Byte order, dotted-decimal addresses and socket-set membership: calls that need no start-up.
#include "sockets.h"

#include <cstdio>

#include <arpa/inet.h>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "network order is the reverse of host order here");

namespace {
// inet_ntoa's text, one per thread, valid until that thread's next call.
thread_local char addressText[16];
}  // namespace

extern "C" {

WSOCK32_API u_long WINAPI WS_htonl(u_long hostlong) { return __builtin_bswap32(hostlong); }
WSOCK32_API u_short WINAPI WS_htons(u_short hostshort) { return __builtin_bswap16(hostshort); }
WSOCK32_API u_long WINAPI WS_ntohl(u_long netlong) { return __builtin_bswap32(netlong); }
WSOCK32_API u_short WINAPI WS_ntohs(u_short netshort) { return __builtin_bswap16(netshort); }

// The host's parser accepts the same forms as Windows (one to four parts, octal and hex).
WSOCK32_API unsigned long WINAPI WS_inet_addr(const char* cp) {
  if (cp == nullptr) return WS_INADDR_NONE;
  return ::inet_addr(cp);
}

WSOCK32_API char* WINAPI WS_inet_ntoa(WS_in_addr in) {
  const auto& b = in.S_un.S_un_b;
  std::snprintf(addressText, sizeof(addressText), "%u.%u.%u.%u", b.s_b1, b.s_b2, b.s_b3, b.s_b4);
  return addressText;
}

WSOCK32_API int WINAPI __WSAFDIsSet(SOCKET s, WS_fd_set* set) {
  if (set == nullptr) return 0;
  const u_int count = set->fd_count < WS_FD_SETSIZE ? set->fd_count : WS_FD_SETSIZE;
  for (u_int i = 0; i < count; ++i) {
    if (set->fd_array[i] == s) return 1;
  }
  return 0;
}

}  // extern "C"
