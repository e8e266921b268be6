/*
 * Defines the sockets library's functions so that each one does no network work but records its
 * name, its arguments widened to 32 bits and a result chosen for it into lastCall, and adds one to
 * callCount. Integers are recorded by value and pointers by their address, through the Value
 * overloads, so a test can compare them with the 32-bit slots it put in a request. The functions
 * that return pointers hand back the address of a static object, or that address plus one, turned
 * back into a pointer by As. Tests call ForgetCalls before each request, so callCount counts only
 * the calls that one request caused.
 */
#include "recording_wsock32.h"

#define WS_PREFIXED
#include <winsock.h>

#include <cstdint>
#include <initializer_list>

// Every Record call overwrites lastCall whole, so it holds only the most recent call; callCount
// runs from the last ForgetCalls.
RecordedCall lastCall;
int callCount;

// Leaves lastCall with a null function and zeroed slots, the state in which nothing counts as
// called.
void ForgetCalls() {
  lastCall = RecordedCall{};
  callCount = 0;
}

namespace {

template <typename T>
uint32_t Value(T v) {
  return static_cast<uint32_t>(v);
}
// Chosen for any pointer argument; only the low 32 bits of the address are kept, matching the
// 32-bit slots a request carries.
template <typename T>
uint32_t Value(T* p) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

// Each function answers with a result of its own, so that the bridge is seen to pass it back.
uint32_t Record(const char* function, std::initializer_list<uint32_t> arguments, uint32_t result) {
  // The struct is rebuilt first so that slots past the count read zero; no function here passes
  // more than the six slots the arguments array holds.
  lastCall = RecordedCall{function, {}, static_cast<int>(arguments.size()), result};
  int i = 0;
  for (uint32_t a : arguments) lastCall.arguments[i++] = a;
  ++callCount;
  return result;
}

// Static objects whose addresses serve as pointer results, so a test can compare a returned
// pointer with lastCall.result.
char text[] = "text";
WS_hostent host;
WS_servent service;
WS_protoent protocol;

// Turns a recorded 32-bit result back into the pointer type the function returns.
template <typename T>
T* As(uint32_t result) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(result));
}

}  // namespace

extern "C" {

SOCKET WINAPI WS_accept(SOCKET s, WS_sockaddr* a, int* l) { return Record("accept", {s, Value(a), Value(l)}, 0x10A); }
int WINAPI WS_bind(SOCKET s, const WS_sockaddr* a, int l) { return Record("bind", {s, Value(a), Value(l)}, 11); }
int WINAPI closesocket(SOCKET s) { return Record("closesocket", {s}, 12); }
int WINAPI WS_connect(SOCKET s, const WS_sockaddr* a, int l) { return Record("connect", {s, Value(a), Value(l)}, 14); }
int WINAPI ioctlsocket(SOCKET s, long c, u_long* p) { return Record("ioctlsocket", {s, Value(c), Value(p)}, 15); }
int WINAPI WS_getpeername(SOCKET s, WS_sockaddr* a, int* l) {
  return Record("getpeername", {s, Value(a), Value(l)}, 16);
}
int WINAPI WS_getsockname(SOCKET s, WS_sockaddr* a, int* l) {
  return Record("getsockname", {s, Value(a), Value(l)}, 17);
}
int WINAPI WS_getsockopt(SOCKET s, int level, int option, char* v, int* l) {
  return Record("getsockopt", {s, Value(level), Value(option), Value(v), Value(l)}, 18);
}
// The byte-order functions really swap, so htonl of 0x12345678 records and returns 0x78563412, and
// the result still shows that the bridge passes back what the function gave.
u_long WINAPI WS_htonl(u_long v) { return Record("htonl", {v}, __builtin_bswap32(v)); }
// The parameter is u_short, so the value recorded is the 16-bit one the function received, after
// the bridge has cut down its slot.
u_short WINAPI WS_htons(u_short v) { return Record("htons", {v}, __builtin_bswap16(v)); }
unsigned long WINAPI WS_inet_addr(const char* t) { return Record("inet_addr", {Value(t)}, 0x0100007F); }
// The address struct arrives by value, so the recorded argument is the four address bytes
// themselves, not a pointer to them.
char* WINAPI WS_inet_ntoa(WS_in_addr in) { return As<char>(Record("inet_ntoa", {in.S_un.S_addr}, Value(text))); }
int WINAPI WS_listen(SOCKET s, int backlog) { return Record("listen", {s, Value(backlog)}, 23); }
u_long WINAPI WS_ntohl(u_long v) { return Record("ntohl", {v}, __builtin_bswap32(v)); }
u_short WINAPI WS_ntohs(u_short v) { return Record("ntohs", {v}, __builtin_bswap16(v)); }
int WINAPI WS_recv(SOCKET s, char* b, int l, int f) { return Record("recv", {s, Value(b), Value(l), Value(f)}, 26); }
int WINAPI WS_recvfrom(SOCKET s, char* b, int l, int f, WS_sockaddr* a, int* al) {
  return Record("recvfrom", {s, Value(b), Value(l), Value(f), Value(a), Value(al)}, 27);
}
int WINAPI WS_select(int n, WS_fd_set* r, WS_fd_set* w, WS_fd_set* e, const WS_timeval* t) {
  return Record("select", {Value(n), Value(r), Value(w), Value(e), Value(t)}, 28);
}
int WINAPI WS_send(SOCKET s, const char* b, int l, int f) {
  return Record("send", {s, Value(b), Value(l), Value(f)}, 29);
}
int WINAPI WS_sendto(SOCKET s, const char* b, int l, int f, const WS_sockaddr* a, int al) {
  return Record("sendto", {s, Value(b), Value(l), Value(f), Value(a), Value(al)}, 30);
}
int WINAPI WS_setsockopt(SOCKET s, int level, int option, const char* v, int l) {
  return Record("setsockopt", {s, Value(level), Value(option), Value(v), Value(l)}, 31);
}
int WINAPI WS_shutdown(SOCKET s, int how) { return Record("shutdown", {s, Value(how)}, 32); }
SOCKET WINAPI WS_socket(int af, int type, int protocol) {
  return Record("socket", {Value(af), Value(type), Value(protocol)}, 0x10C);
}
WS_hostent* WINAPI WS_gethostbyaddr(const char* a, int l, int t) {
  return As<WS_hostent>(Record("gethostbyaddr", {Value(a), Value(l), Value(t)}, Value(&host)));
}
WS_hostent* WINAPI WS_gethostbyname(const char* n) {
  // Adding one keeps this result apart from gethostbyaddr's, which uses the same object; the
  // by-name service and protocol lookups do the same.
  return As<WS_hostent>(Record("gethostbyname", {Value(n)}, Value(&host) + 1));
}
int WINAPI WS_gethostname(char* n, int l) { return Record("gethostname", {Value(n), Value(l)}, 36); }
WS_servent* WINAPI WS_getservbyport(int port, const char* p) {
  return As<WS_servent>(Record("getservbyport", {Value(port), Value(p)}, Value(&service)));
}
WS_servent* WINAPI WS_getservbyname(const char* n, const char* p) {
  return As<WS_servent>(Record("getservbyname", {Value(n), Value(p)}, Value(&service) + 1));
}
WS_protoent* WINAPI WS_getprotobynumber(int n) {
  return As<WS_protoent>(Record("getprotobynumber", {Value(n)}, Value(&protocol)));
}
WS_protoent* WINAPI WS_getprotobyname(const char* n) {
  return As<WS_protoent>(Record("getprotobyname", {Value(n)}, Value(&protocol) + 1));
}
int WINAPI WSAStartup(WORD version, LPWSADATA data) { return Record("WSAStartup", {version, Value(data)}, 50); }
int WINAPI WSACleanup(void) { return Record("WSACleanup", {}, 51); }
// The function returns nothing, so its chosen result is only recorded, and a test can see it only
// in lastCall.result.
void WINAPI WSASetLastError(int e) { Record("WSASetLastError", {Value(e)}, 0xDEAD); }
int WINAPI WSAGetLastError(void) { return Record("WSAGetLastError", {}, 52); }
// The 53 is converted to BOOL on return, so the caller gets the same number that was recorded.
BOOL WINAPI WSAIsBlocking(void) { return Record("WSAIsBlocking", {}, 53); }
int WINAPI WSACancelBlockingCall(void) { return Record("WSACancelBlockingCall", {}, 54); }
int WINAPI __WSAFDIsSet(SOCKET s, WS_fd_set* set) { return Record("__WSAFDIsSet", {s, Value(set)}, 55); }

}  // extern "C"
