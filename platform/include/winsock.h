// Windows Sockets 1.1 as a 32-bit x86 program sees it: its types, constants and functions.
//
// The C library of this machine declares BSD sockets under many of the same names (fd_set,
// timeval, hostent, select, gethostname, SOL_SOCKET, ...) with other layouts and values. A
// translation unit that needs both, such as the layer itself or a test, defines WS_PREFIXED before
// including this header and then sees the clashing Windows names as WS_fd_set, WS_select,
// WS_SOL_SOCKET, ...; everyone else sees the plain Windows names. Either way each function is the
// library's symbol wsock32_NAME, so that no call can bind to the C library's function of that name.
#pragma once

#if !defined(__i386__)
#error "Windows Sockets 1.1 is a 32-bit x86 interface here: build with -m32"
#endif

#include "win/types.h"

#ifdef WS_PREFIXED
// With WS_PREFIXED defined, WS(select) expands to WS_select and WS(fd_set) to WS_fd_set; otherwise
// each expands to the bare Windows name. This way a single set of declarations serves both kinds
// of translation unit.
#define WS(name) WS_##name
#else
#define WS(name) name
#endif
// Attaches an assembler label built by string concatenation: WSOCK32_SYMBOL(recv) labels the
// declaration "wsock32_recv". Whichever spelling the C++ name takes, the linker sees only that
// label.
#define WSOCK32_SYMBOL(name) __asm__("wsock32_" #name)

extern "C" {

// The same types as the C library's, so that both headers may declare them.
typedef unsigned char u_char;
typedef unsigned short u_short;
typedef unsigned int u_int;
typedef unsigned long u_long;

// A SOCKET is an unsigned 32-bit handle, so failure cannot be tested with < 0. Compare against
// INVALID_SOCKET, which is all bits set (0xFFFFFFFF).
typedef u_int SOCKET;
#define INVALID_SOCKET ((SOCKET)(~0))
// The int result that most calls return on failure; the reason is then read with WSAGetLastError.
#define SOCKET_ERROR (-1)

// All three union views overlay the same four bytes (four u_char, two u_short or one u_long), so
// the struct is 4 bytes.
struct WS(in_addr) {
  union {
    struct {
      u_char s_b1, s_b2, s_b3, s_b4;
    } S_un_b;
    struct {
      u_short s_w1, s_w2;
    } S_un_w;
    u_long S_addr;
  } S_un;
};
#ifndef WS_PREFIXED
// Defined only without the prefix, because the host's in_addr has a real s_addr member that this
// macro would otherwise rewrite in a prefixed unit.
#define s_addr S_un.S_addr
#endif

// 2 bytes of family plus 14 of data gives 16, the same size as sockaddr_in, so either can be
// passed where the other is expected.
struct WS(sockaddr) {
  u_short sa_family;
  char sa_data[14];
};

// 2 + 2 + 4 + 8 = 16 bytes; calls.cpp asserts the host's sockaddr_in has this size and copies it
// byte for byte.
struct WS(sockaddr_in) {
  short sin_family;
  u_short sin_port;
  struct WS(in_addr) sin_addr;
  char sin_zero[8];
};

#define WS_FD_SETSIZE 64
// A count followed by a list of handles, not a bit mask: only fd_array[0..fd_count) is meaningful.
// The size is 4 + 4 × 64 = 260 bytes.
typedef struct WS(fd_set) {
  u_int fd_count;
  SOCKET fd_array[WS_FD_SETSIZE];
} WS(fd_set);

struct WS(timeval) {
  long tv_sec;
  long tv_usec;
};

struct WS(hostent) {
  char* h_name;
  char** h_aliases;
  short h_addrtype;
  short h_length;
  char** h_addr_list;
};
#define h_addr h_addr_list[0]

// 4 + 4 + 2 bytes, then 2 bytes of padding before the 4-byte s_proto pointer, gives 16.
struct WS(servent) {
  char* s_name;
  char** s_aliases;
  short s_port;
  char* s_proto;
};

// 4 + 4 + 2 bytes, padded to 12 for pointer alignment.
struct WS(protoent) {
  char* p_name;
  char** p_aliases;
  short p_proto;
};

// Two u_short fields, unlike the host's linger; setsockopt and getsockopt translate between the
// two forms field by field.
struct WS(linger) {
  u_short l_onoff;
  u_short l_linger;
};

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128
// 2 + 2 + 257 + 129 + 2 + 2 = 394 bytes, then padding to 396 so the pointer is 4-aligned, giving
// 400 in total.
typedef struct WSAData {
  WORD wVersion;
  WORD wHighVersion;
  char szDescription[WSADESCRIPTION_LEN + 1];
  char szSystemStatus[WSASYS_STATUS_LEN + 1];
  unsigned short iMaxSockets;
  unsigned short iMaxUdpDg;
  char* lpVendorInfo;
} WSADATA, *LPWSADATA;

// These checks make a build whose layouts differ from the 32-bit Windows records fail to compile,
// instead of passing misshapen records across the interface.
static_assert(sizeof(u_long) == 4 && sizeof(SOCKET) == 4 && sizeof(void*) == 4);
static_assert(sizeof(struct WS(sockaddr_in)) == 16 && sizeof(struct WS(sockaddr)) == 16);
static_assert(sizeof(WS(fd_set)) == 4 + 4 * WS_FD_SETSIZE);
static_assert(sizeof(struct WS(timeval)) == 8);
static_assert(sizeof(struct WS(hostent)) == 16 && sizeof(struct WS(servent)) == 16);
static_assert(sizeof(struct WS(protoent)) == 12);
static_assert(sizeof(WSADATA) == 400);

// Constants whose names the C library also uses, always present with the WS_ prefix.
#define WS_AF_UNSPEC 0
#define WS_AF_INET 2
#define WS_PF_INET WS_AF_INET
#define WS_SOCK_STREAM 1
#define WS_SOCK_DGRAM 2
#define WS_SOCK_RAW 3
#define WS_IPPROTO_IP 0
#define WS_IPPROTO_TCP 6
#define WS_IPPROTO_UDP 17
// INADDR_LOOPBACK is in host byte order, so it needs htonl before it is stored in sin_addr.
// INADDR_NONE is inet_addr's failure result.
#define WS_INADDR_ANY ((u_long)0x00000000)
#define WS_INADDR_LOOPBACK 0x7f000001
#define WS_INADDR_NONE 0xffffffff
// Windows option levels and names differ from the host's values; calls.cpp maps each supported
// pair through a table before calling the host.
#define WS_SOL_SOCKET 0xffff
#define WS_SO_REUSEADDR 0x0004
#define WS_SO_KEEPALIVE 0x0008
#define WS_SO_BROADCAST 0x0020
#define WS_SO_LINGER 0x0080
#define WS_SO_SNDBUF 0x1001
#define WS_SO_RCVBUF 0x1002
#define WS_SO_ERROR 0x1007
#define WS_SO_TYPE 0x1008
#define WS_TCP_NODELAY 0x0001
// 0x8004667E does not fit a 32-bit long, so the literal is unsigned. ioctlsocket takes a long cmd
// and casts it back to unsigned long before comparing against these values.
#define WS_FIONBIO 0x8004667EL
#define WS_FIONREAD 0x4004667FL
#define WS_SIOCATMARK 0x40047307L
#define WS_MSG_OOB 0x1
#define WS_MSG_PEEK 0x2
#define WS_MSG_DONTROUTE 0x4

#ifndef WS_PREFIXED
// Only units without WS_PREFIXED get the plain names, since the host headers define many of them
// with other values.
#define FD_SETSIZE WS_FD_SETSIZE
#define AF_UNSPEC WS_AF_UNSPEC
#define AF_INET WS_AF_INET
#define PF_INET WS_PF_INET
#define SOCK_STREAM WS_SOCK_STREAM
#define SOCK_DGRAM WS_SOCK_DGRAM
#define SOCK_RAW WS_SOCK_RAW
#define IPPROTO_IP WS_IPPROTO_IP
#define IPPROTO_TCP WS_IPPROTO_TCP
#define IPPROTO_UDP WS_IPPROTO_UDP
#define INADDR_ANY WS_INADDR_ANY
#define INADDR_LOOPBACK WS_INADDR_LOOPBACK
#define INADDR_NONE WS_INADDR_NONE
#define SOL_SOCKET WS_SOL_SOCKET
#define SO_REUSEADDR WS_SO_REUSEADDR
#define SO_KEEPALIVE WS_SO_KEEPALIVE
#define SO_BROADCAST WS_SO_BROADCAST
#define SO_LINGER WS_SO_LINGER
#define SO_SNDBUF WS_SO_SNDBUF
#define SO_RCVBUF WS_SO_RCVBUF
#define SO_ERROR WS_SO_ERROR
#define SO_TYPE WS_SO_TYPE
#define TCP_NODELAY WS_TCP_NODELAY
#define FIONBIO WS_FIONBIO
#define FIONREAD WS_FIONREAD
#define SIOCATMARK WS_SIOCATMARK
#define MSG_OOB WS_MSG_OOB
#define MSG_PEEK WS_MSG_PEEK
#define MSG_DONTROUTE WS_MSG_DONTROUTE
#define FD_CLR WS_FD_CLR
#define FD_SET WS_FD_SET
#define FD_ZERO WS_FD_ZERO
#define FD_ISSET WS_FD_ISSET
#endif

// Shutdown directions.
#define SD_RECEIVE 0
// calls.cpp asserts these equal the host's SHUT_RD, SHUT_WR and SHUT_RDWR, so shutdown passes the
// value through unchanged after checking that it lies in 0..2.
#define SD_SEND 1
#define SD_BOTH 2

// Socket error codes are WSABASEERR plus an offset, for example WSAEINTR = 10000 + 4. Resolver
// failures start at 11001.
#define WSABASEERR 10000
#define WSAEINTR 10004
#define WSAEBADF 10009
#define WSAEACCES 10013
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEMFILE 10024
#define WSAEWOULDBLOCK 10035
#define WSAEINPROGRESS 10036
#define WSAEALREADY 10037
#define WSAENOTSOCK 10038
#define WSAEDESTADDRREQ 10039
#define WSAEMSGSIZE 10040
#define WSAEPROTOTYPE 10041
#define WSAENOPROTOOPT 10042
#define WSAEPROTONOSUPPORT 10043
#define WSAESOCKTNOSUPPORT 10044
#define WSAEOPNOTSUPP 10045
#define WSAEPFNOSUPPORT 10046
#define WSAEAFNOSUPPORT 10047
#define WSAEADDRINUSE 10048
#define WSAEADDRNOTAVAIL 10049
#define WSAENETDOWN 10050
#define WSAENETUNREACH 10051
#define WSAENETRESET 10052
#define WSAECONNABORTED 10053
#define WSAECONNRESET 10054
#define WSAENOBUFS 10055
#define WSAEISCONN 10056
#define WSAENOTCONN 10057
#define WSAESHUTDOWN 10058
#define WSAETIMEDOUT 10060
#define WSAECONNREFUSED 10061
#define WSAEHOSTUNREACH 10065
#define WSASYSNOTREADY 10091
#define WSAVERNOTSUPPORTED 10092
#define WSANOTINITIALISED 10093
#define WSAHOST_NOT_FOUND 11001
#define WSATRY_AGAIN 11002
#define WSANO_RECOVERY 11003
#define WSANO_DATA 11004

// On failure each call returns SOCKET_ERROR or INVALID_SOCKET, or null for the lookup functions,
// and records a code for WSAGetLastError.
SOCKET WINAPI WS(accept)(SOCKET s, struct WS(sockaddr) * addr, int* addrlen) WSOCK32_SYMBOL(accept);
int WINAPI WS(bind)(SOCKET s, const struct WS(sockaddr) * addr, int namelen) WSOCK32_SYMBOL(bind);
int WINAPI closesocket(SOCKET s) WSOCK32_SYMBOL(closesocket);
int WINAPI WS(connect)(SOCKET s, const struct WS(sockaddr) * name, int namelen) WSOCK32_SYMBOL(connect);
int WINAPI ioctlsocket(SOCKET s, long cmd, u_long* argp) WSOCK32_SYMBOL(ioctlsocket);
int WINAPI WS(getpeername)(SOCKET s, struct WS(sockaddr) * name, int* namelen) WSOCK32_SYMBOL(getpeername);
int WINAPI WS(getsockname)(SOCKET s, struct WS(sockaddr) * name, int* namelen) WSOCK32_SYMBOL(getsockname);
int WINAPI WS(getsockopt)(SOCKET s, int level, int optname, char* optval, int* optlen) WSOCK32_SYMBOL(getsockopt);
u_long WINAPI WS(htonl)(u_long hostlong) WSOCK32_SYMBOL(htonl);
u_short WINAPI WS(htons)(u_short hostshort) WSOCK32_SYMBOL(htons);
unsigned long WINAPI WS(inet_addr)(const char* cp) WSOCK32_SYMBOL(inet_addr);
char* WINAPI WS(inet_ntoa)(struct WS(in_addr) in) WSOCK32_SYMBOL(inet_ntoa);
int WINAPI WS(listen)(SOCKET s, int backlog) WSOCK32_SYMBOL(listen);
u_long WINAPI WS(ntohl)(u_long netlong) WSOCK32_SYMBOL(ntohl);
u_short WINAPI WS(ntohs)(u_short netshort) WSOCK32_SYMBOL(ntohs);
int WINAPI WS(recv)(SOCKET s, char* buf, int len, int flags) WSOCK32_SYMBOL(recv);
int WINAPI WS(recvfrom)(SOCKET s, char* buf, int len, int flags, struct WS(sockaddr) * from, int* fromlen)
    WSOCK32_SYMBOL(recvfrom);
int WINAPI WS(select)(int nfds, WS(fd_set) * readfds, WS(fd_set) * writefds, WS(fd_set) * exceptfds,
                      const struct WS(timeval) * timeout) WSOCK32_SYMBOL(select);
int WINAPI WS(send)(SOCKET s, const char* buf, int len, int flags) WSOCK32_SYMBOL(send);
int WINAPI WS(sendto)(SOCKET s, const char* buf, int len, int flags, const struct WS(sockaddr) * to, int tolen)
    WSOCK32_SYMBOL(sendto);
int WINAPI WS(setsockopt)(SOCKET s, int level, int optname, const char* optval, int optlen) WSOCK32_SYMBOL(setsockopt);
int WINAPI WS(shutdown)(SOCKET s, int how) WSOCK32_SYMBOL(shutdown);
SOCKET WINAPI WS(socket)(int af, int type, int protocol) WSOCK32_SYMBOL(socket);

struct WS(hostent) * WINAPI WS(gethostbyaddr)(const char* addr, int len, int type) WSOCK32_SYMBOL(gethostbyaddr);
struct WS(hostent) * WINAPI WS(gethostbyname)(const char* name) WSOCK32_SYMBOL(gethostbyname);
int WINAPI WS(gethostname)(char* name, int namelen) WSOCK32_SYMBOL(gethostname);
struct WS(servent) * WINAPI WS(getservbyport)(int port, const char* proto) WSOCK32_SYMBOL(getservbyport);
struct WS(servent) * WINAPI WS(getservbyname)(const char* name, const char* proto) WSOCK32_SYMBOL(getservbyname);
struct WS(protoent) * WINAPI WS(getprotobynumber)(int proto) WSOCK32_SYMBOL(getprotobynumber);
struct WS(protoent) * WINAPI WS(getprotobyname)(const char* name) WSOCK32_SYMBOL(getprotobyname);

// Must succeed before the other calls: calls.cpp checks Started() first in each call and fails
// otherwise.
int WINAPI WSAStartup(WORD wVersionRequired, LPWSADATA lpWSAData) WSOCK32_SYMBOL(WSAStartup);
int WINAPI WSACleanup(void) WSOCK32_SYMBOL(WSACleanup);
void WINAPI WSASetLastError(int iError) WSOCK32_SYMBOL(WSASetLastError);
int WINAPI WSAGetLastError(void) WSOCK32_SYMBOL(WSAGetLastError);
BOOL WINAPI WSAIsBlocking(void) WSOCK32_SYMBOL(WSAIsBlocking);
int WINAPI WSACancelBlockingCall(void) WSOCK32_SYMBOL(WSACancelBlockingCall);
// Membership needs a function because fd_set is a list that must be scanned; WS_FD_ISSET calls it.
int WINAPI __WSAFDIsSet(SOCKET s, WS(fd_set) * set) WSOCK32_SYMBOL(__WSAFDIsSet);

}  // extern "C"

#define WS_FD_ISSET(fd, set) __WSAFDIsSet((SOCKET)(fd), (set))
// Only resets the count; old handles stay in the array but lie beyond fd_count and are ignored.
#define WS_FD_ZERO(set) (((set)->fd_count) = 0)
// A handle already present is not added again, and once 64 entries are held a further handle is
// silently not added.
#define WS_FD_SET(fd, set)                                                                                           \
  do {                                                                                                               \
    if (!WS_FD_ISSET(fd, set) && (set)->fd_count < WS_FD_SETSIZE) (set)->fd_array[(set)->fd_count++] = (SOCKET)(fd); \
  } while (0)
// Moves the last entry into the freed slot, so order is not kept: clearing 5 from {5, 7, 9} leaves
// {9, 7}. Only the first match is removed, which suffices because WS_FD_SET never adds duplicates.
#define WS_FD_CLR(fd, set)                                          \
  do {                                                              \
    for (u_int ws_i = 0; ws_i < (set)->fd_count; ++ws_i) {          \
      if ((set)->fd_array[ws_i] == (SOCKET)(fd)) {                  \
        (set)->fd_array[ws_i] = (set)->fd_array[--(set)->fd_count]; \
        break;                                                      \
      }                                                             \
    }                                                               \
  } while (0)
