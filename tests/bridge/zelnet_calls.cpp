/*
 * Builds ZELNET requests for the tests: Zelnet copies up to six 32-bit arguments in order into a
 * zeroed request and returns the bridge's answer, and the other helpers make loopback addresses,
 * listening or refusing sockets and readability waits from such calls alone. ZelnetTest starts the
 * library at version 1.1 before each test and cleans up after it, so the helpers used in its tests
 * run with a start in force.
 */
#include <gtest/gtest.h>

#include "zelnet_calls.h"

int32_t Zelnet(int32_t code, std::initializer_list<uint32_t> arguments) {
  // Slots not given stay zero, so a call with fewer arguments passes zeros in the rest.
  SocketRequest request{code, {}};
  int i = 0;
  for (uint32_t a : arguments) request.argument[i++] = a;
  return ZELNET(&request);
}

WS_sockaddr_in Loopback(uint16_t port) {
  WS_sockaddr_in address{};
  address.sin_family = WS_AF_INET;
  address.sin_port = static_cast<u_short>(Zelnet(kHtons, {port}));
  address.sin_addr.S_un.S_addr = static_cast<u_long>(Zelnet(kHtonl, {WS_INADDR_LOOPBACK}));
  return address;
}

uint16_t BoundPort(SOCKET s) {
  WS_sockaddr_in address{};
  int length = sizeof(address);
  if (Zelnet(kGetSockName, {s, Slot(&address), Slot(&length)}) != 0) return 0;
  return static_cast<uint16_t>(Zelnet(kNtohs, {address.sin_port}));
}

SOCKET ListeningSocket() {
  const SOCKET s = Zelnet(kSocket, {WS_AF_INET, WS_SOCK_STREAM, WS_IPPROTO_TCP});
  const WS_sockaddr_in address = Loopback(0);
  if (s == INVALID_SOCKET || Zelnet(kBind, {s, Slot(&address), sizeof(address)}) != 0 || Zelnet(kListen, {s, 5}) != 0) {
    ADD_FAILURE() << "no listening socket: " << Zelnet(kGetLastError);
    return INVALID_SOCKET;
  }
  return s;
}

bool WaitReadable(SOCKET s, int seconds) {
  WS_fd_set readable{};
  readable.fd_count = 1;
  readable.fd_array[0] = s;
  const WS_timeval timeout{seconds, 0};
  // With only s in the set, a result of 1 means it stayed there; the FdIsSet call confirms that it
  // is s.
  return Zelnet(kSelect, {0, Slot(&readable), 0, 0, Slot(&timeout)}) == 1 &&
         Zelnet(kFdIsSet, {s, Slot(&readable)}) != 0;
}

SOCKET RefusingSocket() {
  const SOCKET s = Zelnet(kSocket, {WS_AF_INET, WS_SOCK_STREAM, 0});
  const WS_sockaddr_in address = Loopback(0);
  Zelnet(kBind, {s, Slot(&address), sizeof(address)});
  return s;
}

void ZelnetTest::SetUp() {
  WSADATA data{};
  ASSERT_EQ(Zelnet(kStartup, {0x0101, Slot(&data)}), 0);
  ASSERT_EQ(data.wVersion, 0x0101);
}

void ZelnetTest::TearDown() { EXPECT_EQ(Zelnet(kCleanup), 0); }
