// Calling ZELNET as a program would: a request record per call, addresses as 32-bit slots.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#define WS_PREFIXED
#include <winsock.h>

#include "zelnet.h"

// The request codes the tests use.
enum Code : int32_t {
  kAccept = 10,
  kBind = 11,
  kCloseSocket = 12,
  kConnect = 14,
  kIoctlSocket = 15,
  kGetPeerName = 16,
  kGetSockName = 17,
  kGetSockOpt = 18,
  kHtonl = 19,
  kHtons = 20,
  kInetAddr = 21,
  kInetNtoa = 22,
  kListen = 23,
  kNtohl = 24,
  kNtohs = 25,
  kRecv = 26,
  kRecvFrom = 27,
  kSelect = 28,
  kSend = 29,
  kSendTo = 30,
  kSetSockOpt = 31,
  kShutdown = 32,
  kSocket = 33,
  kGetHostByAddr = 34,
  kGetHostByName = 35,
  kGetHostName = 36,
  kGetServByPort = 37,
  kGetServByName = 38,
  kGetProtoByNumber = 39,
  kGetProtoByName = 40,
  kStartup = 50,
  kCleanup = 51,
  kGetLastError = 52,
  kIsBlocking = 53,
  kCancelBlockingCall = 54,
  kFdIsSet = 55,
  kSetLastError = 56,
};

inline uint32_t Slot(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
template <typename T>
T* FromSlot(int32_t value) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(static_cast<uint32_t>(value)));
}

int32_t Zelnet(int32_t code, std::initializer_list<uint32_t> arguments = {});

// 127.0.0.1 with a port in host order.
WS_sockaddr_in Loopback(uint16_t port);
// The port, in host order, a socket is bound to.
uint16_t BoundPort(SOCKET s);
// A TCP socket listening on 127.0.0.1 at a free port.
SOCKET ListeningSocket();
// Waits until s is readable, at most the given seconds; false on time-out.
bool WaitReadable(SOCKET s, int seconds);
// A TCP socket bound to a free port on 127.0.0.1 that does not listen: a connection to its port is
// refused for as long as it stays open, and no other socket can take the port meanwhile.
SOCKET RefusingSocket();

// Starts Windows Sockets through ZELNET for each test and ends it after.
class ZelnetTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};
