// The dispatch of ZELNET: one row per request code, naming the Windows Sockets function and the
// slots it is given. The bridge keeps no state and checks nothing but the code.
#include "zelnet.h"

#include <winsock.h>

namespace {

// Every slot is a uint32_t that Address turns into a pointer, so a build with wider pointers fails
// here rather than truncating.
static_assert(sizeof(void*) == 4, "slots carry 32-bit addresses: the bridge is 32-bit x86 only");

using Request = const SocketRequest&;
using Forward = int32_t (*)(Request);

// Slot n, 1 to 6, as the value its function takes.
uint32_t Slot(Request r, int n) { return r.argument[n - 1]; }
// Reinterprets the slot as two's complement: 0xFFFFFFFF becomes -1.
int Int(Request r, int n) { return static_cast<int32_t>(Slot(r, n)); }
SOCKET Socket(Request r, int n) { return Slot(r, n); }
// Keeps only the low 16 bits, so 0x12345678 gives 0x5678; the upper half is ignored.
u_short Low16(Request r, int n) { return static_cast<u_short>(Slot(r, n) & 0xFFFF); }
template <typename T>
T* Address(Request r, int n) {
  // Widens the 32-bit value through uintptr_t; a zero slot becomes a null pointer and is passed on
  // as is.
  return reinterpret_cast<T*>(static_cast<uintptr_t>(Slot(r, n)));
}
template <typename T>
int32_t AddressResult(T* p) {
  // A null result from the database lookups becomes 0; any other pointer is returned as its 32-bit
  // value.
  return static_cast<int32_t>(reinterpret_cast<uintptr_t>(p));
}

// inet_ntoa takes the address by value: the four bytes slot 1 points to.
in_addr AddressAt(Request r, int n) {
  in_addr value;
  // memcpy reads the four bytes whatever their alignment, instead of dereferencing the pointer as
  // an in_addr.
  __builtin_memcpy(&value, Address<const char>(r, n), sizeof(value));
  return value;
}

// Captureless lambdas convert to Forward, which lets the whole table be constant.
struct Assignment {
  int32_t code;
  Forward forward;
};

// Kept in ascending code order, since the check after kDispatch looks only at the last row; codes
// with no row (0, 2 to 9, 13, 41 to 49) fall through to -1, and code 1 answers 1 without calling
// Windows Sockets.
constexpr Assignment kAssignments[] = {
    {1, [](Request) -> int32_t { return 1; }},
    {10, [](Request r) -> int32_t { return accept(Socket(r, 1), Address<sockaddr>(r, 2), Address<int>(r, 3)); }},
    {11, [](Request r) -> int32_t { return bind(Socket(r, 1), Address<const sockaddr>(r, 2), Int(r, 3)); }},
    {12, [](Request r) -> int32_t { return closesocket(Socket(r, 1)); }},
    {14, [](Request r) -> int32_t { return connect(Socket(r, 1), Address<const sockaddr>(r, 2), Int(r, 3)); }},
    {15, [](Request r) -> int32_t { return ioctlsocket(Socket(r, 1), Int(r, 2), Address<u_long>(r, 3)); }},
    {16, [](Request r) -> int32_t { return getpeername(Socket(r, 1), Address<sockaddr>(r, 2), Address<int>(r, 3)); }},
    {17, [](Request r) -> int32_t { return getsockname(Socket(r, 1), Address<sockaddr>(r, 2), Address<int>(r, 3)); }},
    {18,
     [](Request r) -> int32_t {
       return getsockopt(Socket(r, 1), Int(r, 2), Int(r, 3), Address<char>(r, 4), Address<int>(r, 5));
     }},
    {19, [](Request r) -> int32_t { return htonl(Slot(r, 1)); }},
    {20, [](Request r) -> int32_t { return htons(Low16(r, 1)); }},
    {21, [](Request r) -> int32_t { return inet_addr(Address<const char>(r, 1)); }},
    {22, [](Request r) -> int32_t { return AddressResult(inet_ntoa(AddressAt(r, 1))); }},
    {23, [](Request r) -> int32_t { return listen(Socket(r, 1), Int(r, 2)); }},
    {24, [](Request r) -> int32_t { return ntohl(Slot(r, 1)); }},
    {25, [](Request r) -> int32_t { return ntohs(Low16(r, 1)); }},
    {26, [](Request r) -> int32_t { return recv(Socket(r, 1), Address<char>(r, 2), Int(r, 3), Int(r, 4)); }},
    {27,
     [](Request r) -> int32_t {
       return recvfrom(Socket(r, 1), Address<char>(r, 2), Int(r, 3), Int(r, 4), Address<sockaddr>(r, 5),
                       Address<int>(r, 6));
     }},
    {28,
     [](Request r) -> int32_t {
       return select(Int(r, 1), Address<fd_set>(r, 2), Address<fd_set>(r, 3), Address<fd_set>(r, 4),
                     Address<const timeval>(r, 5));
     }},
    {29, [](Request r) -> int32_t { return send(Socket(r, 1), Address<const char>(r, 2), Int(r, 3), Int(r, 4)); }},
    {30,
     [](Request r) -> int32_t {
       return sendto(Socket(r, 1), Address<const char>(r, 2), Int(r, 3), Int(r, 4), Address<const sockaddr>(r, 5),
                     Int(r, 6));
     }},
    {31,
     [](Request r) -> int32_t {
       return setsockopt(Socket(r, 1), Int(r, 2), Int(r, 3), Address<const char>(r, 4), Int(r, 5));
     }},
    {32, [](Request r) -> int32_t { return shutdown(Socket(r, 1), Int(r, 2)); }},
    {33, [](Request r) -> int32_t { return socket(Int(r, 1), Int(r, 2), Int(r, 3)); }},
    {34,
     [](Request r) -> int32_t {
       return AddressResult(gethostbyaddr(Address<const char>(r, 1), Int(r, 2), Int(r, 3)));
     }},
    {35, [](Request r) -> int32_t { return AddressResult(gethostbyname(Address<const char>(r, 1))); }},
    {36, [](Request r) -> int32_t { return gethostname(Address<char>(r, 1), Int(r, 2)); }},
    {37, [](Request r) -> int32_t { return AddressResult(getservbyport(Int(r, 1), Address<const char>(r, 2))); }},
    {38,
     [](Request r) -> int32_t {
       return AddressResult(getservbyname(Address<const char>(r, 1), Address<const char>(r, 2)));
     }},
    {39, [](Request r) -> int32_t { return AddressResult(getprotobynumber(Int(r, 1))); }},
    {40, [](Request r) -> int32_t { return AddressResult(getprotobyname(Address<const char>(r, 1))); }},
    {50, [](Request r) -> int32_t { return WSAStartup(Low16(r, 1), Address<WSADATA>(r, 2)); }},
    {51, [](Request) -> int32_t { return WSACleanup(); }},
    {52, [](Request) -> int32_t { return WSAGetLastError(); }},
    {53, [](Request) -> int32_t { return WSAIsBlocking(); }},
    {54, [](Request) -> int32_t { return WSACancelBlockingCall(); }},
    {55, [](Request r) -> int32_t { return __WSAFDIsSet(Socket(r, 1), Address<fd_set>(r, 2)); }},
    {56,
     [](Request r) -> int32_t {
       // WSASetLastError returns nothing, so this row always answers 0.
       WSASetLastError(Int(r, 1));
       return 0;
     }},
};

// One past the largest assigned code, 56.
constexpr int32_t kCodeLimit = 57;  // codes at or above it, and below 0, are unassigned

// Wraps the array so that a constexpr function can build it and return it by value.
struct DispatchTable {
  Forward byCode[kCodeLimit];
};

constexpr DispatchTable IndexByCode() {
  // Value-initialisation leaves every entry null, which is what marks a code as unassigned.
  DispatchTable table{};
  // A repeated code keeps its later row; a code at or above kCodeLimit would write out of bounds,
  // which stops kDispatch from being a constant and fails the build.
  for (const Assignment& a : kAssignments) table.byCode[a.code] = a.forward;
  return table;
}
// Built at compile time, so dispatch needs no start-up initialisation.
constexpr DispatchTable kDispatch = IndexByCode();
static_assert(kAssignments[sizeof(kAssignments) / sizeof(kAssignments[0]) - 1].code < kCodeLimit);

// Version information where ELF tools read it: `readelf -p .zelnet_version ZELNET.so` or `strings`.
// A Windows build carries the same entries as its version resource (ZELNET.rc).
__attribute__((section(".zelnet_version"), used)) const char kVersionInformation[] =
    "FileVersion=2.10\0ProductVersion=2.10\0InternalName=ZELNET\0ProductName=ZELNET\0"
    "OriginalFilename=ZELNET.DLL";

}  // namespace

// Returns -1 for an unassigned code, the same value the Windows Sockets functions return as
// SOCKET_ERROR, so the result alone does not tell the two cases apart.
extern "C" int32_t WINAPI ZELNET(const SocketRequest* request) {
  const int32_t code = request->code;
  // The range test must come before indexing byCode, and the null test catches gaps inside the
  // range.
  if (code < 0 || code >= kCodeLimit || kDispatch.byCode[code] == nullptr) return -1;
  return kDispatch.byCode[code](*request);
}

// Accepts every attach and detach reason and does nothing, since the bridge keeps no state.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
