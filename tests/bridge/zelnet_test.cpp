// Windows Sockets through ZELNET calls only, on 127.0.0.1.
#include <cstring>
#include <string>
#include <thread>

#include "zelnet_calls.h"

namespace {

// The error value is kept per thread: a new thread reads 0 before setting one, and what it sets
// does not change the main thread's value.
TEST(LastError, IsSetAndReadPerThread) {
  // SetLastError answers 0, since the function itself returns nothing.
  EXPECT_EQ(Zelnet(kSetLastError, {WSAECONNRESET}), 0);
  EXPECT_EQ(Zelnet(kGetLastError), WSAECONNRESET);
  int32_t seenByOther = 0;
  int32_t otherBeforeSetting = -1;
  std::thread other([&] {
    otherBeforeSetting = Zelnet(kGetLastError);
    Zelnet(kSetLastError, {WSAETIMEDOUT});
    seenByOther = Zelnet(kGetLastError);
  });
  other.join();
  EXPECT_EQ(otherBeforeSetting, 0);
  EXPECT_EQ(seenByOther, WSAETIMEDOUT);
  EXPECT_EQ(Zelnet(kGetLastError), WSAECONNRESET);
}

TEST(Conversions, ByteOrderAndDottedAddresses) {
  // The 16-bit conversions use only the low half of the slot: 0x12345678 keeps 0x5678, which swaps
  // to 0x7856, and 0xFFFF1234 keeps 0x1234, which swaps to 0x3412.
  EXPECT_EQ(Zelnet(kHtons, {0x12345678}), 0x7856);
  EXPECT_EQ(Zelnet(kNtohs, {0xFFFF1234}), 0x3412);
  EXPECT_EQ(static_cast<uint32_t>(Zelnet(kHtonl, {0x12345678})), 0x78563412u);
  EXPECT_EQ(static_cast<uint32_t>(Zelnet(kNtohl, {0x78563412})), 0x12345678u);
  // A dotted address comes back with its bytes in memory order, and text that is not an address
  // gives WS_INADDR_NONE.
  EXPECT_EQ(Zelnet(kInetAddr, {Slot("127.0.0.1")}), 0x0100007F);
  EXPECT_EQ(static_cast<uint32_t>(Zelnet(kInetAddr, {Slot("not an address")})), WS_INADDR_NONE);
  // The slot points at the four address bytes, which the bridge reads and passes by value; the
  // answer is a pointer to the text, read back through FromSlot.
  const unsigned char bytes[4] = {127, 0, 0, 1};
  EXPECT_STREQ(FromSlot<char>(Zelnet(kInetNtoa, {Slot(bytes)})), "127.0.0.1");
}

// No fixture here, so no start is in force: socket, a name lookup and cleanup all fail and set
// WSANOTINITIALISED, and the failed lookup answers 0 for a null pointer.
TEST(Startup, CallsBeforeItFailWithNotInitialised) {
  EXPECT_EQ(static_cast<SOCKET>(Zelnet(kSocket, {WS_AF_INET, WS_SOCK_STREAM, 0})), INVALID_SOCKET);
  EXPECT_EQ(Zelnet(kGetLastError), WSANOTINITIALISED);
  EXPECT_EQ(Zelnet(kGetHostByName, {Slot("localhost")}), 0);
  EXPECT_EQ(Zelnet(kGetLastError), WSANOTINITIALISED);
  EXPECT_EQ(Zelnet(kCleanup), SOCKET_ERROR);
  EXPECT_EQ(Zelnet(kGetLastError), WSANOTINITIALISED);
}

TEST_F(ZelnetTest, TcpServerAndClient) {
  const SOCKET server = ListeningSocket();
  const uint16_t port = BoundPort(server);
  // A port of 0 means getsockname failed inside BoundPort.
  ASSERT_NE(port, 0);

  const SOCKET client = Zelnet(kSocket, {WS_AF_INET, WS_SOCK_STREAM, WS_IPPROTO_TCP});
  ASSERT_NE(client, INVALID_SOCKET);
  const WS_sockaddr_in target = Loopback(port);
  ASSERT_EQ(Zelnet(kConnect, {client, Slot(&target), sizeof(target)}), 0);

  ASSERT_TRUE(WaitReadable(server, 10));
  WS_sockaddr_in peer{};
  int peerLength = sizeof(peer);
  // Accept fills the peer's address and sets peerLength to the bytes written, here the whole
  // sockaddr_in.
  const SOCKET accepted = Zelnet(kAccept, {server, Slot(&peer), Slot(&peerLength)});
  ASSERT_NE(accepted, INVALID_SOCKET);
  EXPECT_EQ(peerLength, static_cast<int>(sizeof(peer)));
  // The peer's port as accept saw it, in network order, must equal the client's own bound port
  // converted with htons.
  EXPECT_EQ(peer.sin_port, static_cast<u_short>(Zelnet(kHtons, {BoundPort(client)})));

  WS_sockaddr_in seen{};
  int seenLength = sizeof(seen);
  ASSERT_EQ(Zelnet(kGetPeerName, {client, Slot(&seen), Slot(&seenLength)}), 0);
  // The client's peer name must equal the address it connected to byte for byte, the zeroed
  // padding included.
  EXPECT_EQ(std::memcmp(&seen, &target, sizeof(seen)), 0);

  const char message[] = "hello over the bridge";
  ASSERT_EQ(Zelnet(kSend, {client, Slot(message), sizeof(message), 0}), static_cast<int32_t>(sizeof(message)));

  // Select keeps only the ready sockets: the accepted one with data, not the idle listener.
  WS_fd_set readable{};
  readable.fd_count = 2;
  readable.fd_array[0] = server;
  readable.fd_array[1] = accepted;
  WS_fd_set writable{};
  writable.fd_count = 1;
  writable.fd_array[0] = client;
  const WS_timeval timeout{10, 0};
  // Two sockets are ready, accepted in readable and client in writable; the listener has no
  // pending connection, since its only one was accepted.
  ASSERT_EQ(Zelnet(kSelect, {0, Slot(&readable), Slot(&writable), 0, Slot(&timeout)}), 2);
  EXPECT_EQ(readable.fd_count, 1u);
  EXPECT_NE(Zelnet(kFdIsSet, {accepted, Slot(&readable)}), 0);
  EXPECT_EQ(Zelnet(kFdIsSet, {server, Slot(&readable)}), 0);
  EXPECT_NE(Zelnet(kFdIsSet, {client, Slot(&writable)}), 0);

  u_long queued = 0;
  // FIONREAD counts every byte queued, here the whole message with its terminating zero, 22 bytes.
  ASSERT_EQ(Zelnet(kIoctlSocket, {accepted, static_cast<uint32_t>(WS_FIONREAD), Slot(&queued)}), 0);
  EXPECT_EQ(queued, sizeof(message));

  char received[64] = {};
  ASSERT_EQ(Zelnet(kRecv, {accepted, Slot(received), sizeof(received), 0}), static_cast<int32_t>(sizeof(message)));
  EXPECT_STREQ(received, message);

  // Once the client stops sending, the next recv on the accepted side returns 0 for end of stream.
  ASSERT_EQ(Zelnet(kShutdown, {client, SD_SEND}), 0);
  EXPECT_EQ(Zelnet(kRecv, {accepted, Slot(received), sizeof(received), 0}), 0);

  // Each handle closes once, and a second close of client fails with WSAENOTSOCK.
  for (SOCKET s : {accepted, client, server}) EXPECT_EQ(Zelnet(kCloseSocket, {s}), 0);
  EXPECT_EQ(Zelnet(kCloseSocket, {client}), SOCKET_ERROR);
  EXPECT_EQ(Zelnet(kGetLastError), WSAENOTSOCK);
}

TEST_F(ZelnetTest, UdpSendtoAndRecvfrom) {
  const SOCKET receiver = Zelnet(kSocket, {WS_AF_INET, WS_SOCK_DGRAM, WS_IPPROTO_UDP});
  const SOCKET sender = Zelnet(kSocket, {WS_AF_INET, WS_SOCK_DGRAM, WS_IPPROTO_UDP});
  const WS_sockaddr_in any = Loopback(0);
  ASSERT_EQ(Zelnet(kBind, {receiver, Slot(&any), sizeof(any)}), 0);
  ASSERT_EQ(Zelnet(kBind, {sender, Slot(&any), sizeof(any)}), 0);
  const WS_sockaddr_in target = Loopback(BoundPort(receiver));

  const char datagram[] = "one datagram";
  ASSERT_EQ(Zelnet(kSendTo, {sender, Slot(datagram), sizeof(datagram), 0, Slot(&target), sizeof(target)}),
            static_cast<int32_t>(sizeof(datagram)));
  ASSERT_TRUE(WaitReadable(receiver, 10));
  char received[64] = {};
  WS_sockaddr_in from{};
  int fromLength = sizeof(from);
  // Recvfrom fills the sender's address, whose port must be the sender's bound port and whose
  // address must be loopback.
  ASSERT_EQ(Zelnet(kRecvFrom, {receiver, Slot(received), sizeof(received), 0, Slot(&from), Slot(&fromLength)}),
            static_cast<int32_t>(sizeof(datagram)));
  EXPECT_STREQ(received, datagram);
  EXPECT_EQ(Zelnet(kNtohs, {from.sin_port}), BoundPort(sender));
  EXPECT_EQ(from.sin_addr.S_un.S_addr, target.sin_addr.S_un.S_addr);

  // A source buffer too short for an address is refused, as on Windows.
  fromLength = 8;
  // A length of 8 is shorter than the 16-byte sockaddr_in, so the call fails with WSAEFAULT.
  EXPECT_EQ(Zelnet(kRecvFrom, {receiver, Slot(received), sizeof(received), 0, Slot(&from), Slot(&fromLength)}),
            SOCKET_ERROR);
  EXPECT_EQ(Zelnet(kGetLastError), WSAEFAULT);
  for (SOCKET s : {receiver, sender}) Zelnet(kCloseSocket, {s});
}

// The levels and option numbers passed are the Windows ones; each option is set and read back, and
// only whether the value read is nonzero is compared.
TEST_F(ZelnetTest, SocketOptionsUseWindowsLevelsAndNumbers) {
  const SOCKET s = Zelnet(kSocket, {WS_AF_INET, WS_SOCK_STREAM, 0});
  struct Option {
    int level, option, set;
  };
  for (const Option& o : {Option{WS_SOL_SOCKET, WS_SO_REUSEADDR, 1}, Option{WS_SOL_SOCKET, WS_SO_KEEPALIVE, 1},
                          Option{WS_SOL_SOCKET, WS_SO_BROADCAST, 0}, Option{WS_IPPROTO_TCP, WS_TCP_NODELAY, 1}}) {
    SCOPED_TRACE(o.option);
    const int value = o.set;
    ASSERT_EQ(Zelnet(kSetSockOpt,
                     {s, static_cast<uint32_t>(o.level), static_cast<uint32_t>(o.option), Slot(&value), sizeof(value)}),
              0);
    int read = -1;
    int length = sizeof(read);
    ASSERT_EQ(Zelnet(kGetSockOpt,
                     {s, static_cast<uint32_t>(o.level), static_cast<uint32_t>(o.option), Slot(&read), Slot(&length)}),
              0);
    EXPECT_EQ(read != 0, o.set != 0);
    // Each of these options reads back as a 4-byte int.
    EXPECT_EQ(length, 4);
  }
  int type = 0;
  int length = sizeof(type);
  // SO_TYPE gives the Windows stream type for a stream socket.
  ASSERT_EQ(Zelnet(kGetSockOpt, {s, WS_SOL_SOCKET, WS_SO_TYPE, Slot(&type), Slot(&length)}), 0);
  EXPECT_EQ(type, WS_SOCK_STREAM);

  // Linger on with 7 seconds must read back with both fields unchanged.
  const WS_linger linger{1, 7};
  ASSERT_EQ(Zelnet(kSetSockOpt, {s, WS_SOL_SOCKET, WS_SO_LINGER, Slot(&linger), sizeof(linger)}), 0);
  WS_linger lingerRead{};
  length = sizeof(lingerRead);
  ASSERT_EQ(Zelnet(kGetSockOpt, {s, WS_SOL_SOCKET, WS_SO_LINGER, Slot(&lingerRead), Slot(&length)}), 0);
  EXPECT_EQ(lingerRead.l_onoff, 1);
  EXPECT_EQ(lingerRead.l_linger, 7);

  // Host option numbers mean nothing here: SO_REUSEADDR is 2 on the host, unknown to Windows.
  EXPECT_EQ(Zelnet(kGetSockOpt, {s, WS_SOL_SOCKET, 2, Slot(&type), Slot(&length)}), SOCKET_ERROR);
  EXPECT_EQ(Zelnet(kGetLastError), WSAENOPROTOOPT);
  Zelnet(kCloseSocket, {s});
}

TEST_F(ZelnetTest, NonBlockingRecvWithNothingQueuedWouldBlock) {
  const SOCKET server = ListeningSocket();
  const SOCKET client = Zelnet(kSocket, {WS_AF_INET, WS_SOCK_STREAM, 0});
  const WS_sockaddr_in target = Loopback(BoundPort(server));
  ASSERT_EQ(Zelnet(kConnect, {client, Slot(&target), sizeof(target)}), 0);
  u_long on = 1;
  // A nonzero FIONBIO makes the socket non-blocking, so recv with nothing sent fails at once with
  // WSAEWOULDBLOCK instead of waiting.
  ASSERT_EQ(Zelnet(kIoctlSocket, {client, static_cast<uint32_t>(WS_FIONBIO), Slot(&on)}), 0);
  char buffer[8];
  EXPECT_EQ(Zelnet(kRecv, {client, Slot(buffer), sizeof(buffer), 0}), SOCKET_ERROR);
  EXPECT_EQ(Zelnet(kGetLastError), WSAEWOULDBLOCK);
  for (SOCKET s : {client, server}) Zelnet(kCloseSocket, {s});
}

TEST_F(ZelnetTest, ConnectToAPortNobodyListensOnIsRefused) {
  // The port is bound but nobody listens on it, so the connect below is refused; refusing is
  // closed only after the connect, so the port stays held while it runs.
  const SOCKET refusing = RefusingSocket();
  const uint16_t port = BoundPort(refusing);
  ASSERT_NE(port, 0);
  const WS_sockaddr_in target = Loopback(port);
  const SOCKET client = Zelnet(kSocket, {WS_AF_INET, WS_SOCK_STREAM, 0});
  EXPECT_EQ(Zelnet(kConnect, {client, Slot(&target), sizeof(target)}), SOCKET_ERROR);
  EXPECT_EQ(Zelnet(kGetLastError), WSAECONNREFUSED);
  for (SOCKET s : {client, refusing}) Zelnet(kCloseSocket, {s});
}

TEST_F(ZelnetTest, HostServiceAndProtocolLookups) {
  // Lookups return pointers as 32-bit values, turned back with FromSlot; localhost must give an
  // IPv4 entry whose first address has 4 bytes.
  const auto* host = FromSlot<WS_hostent>(Zelnet(kGetHostByName, {Slot("localhost")}));
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->h_addrtype, WS_AF_INET);
  EXPECT_EQ(host->h_length, 4);
  ASSERT_NE(host->h_addr_list[0], nullptr);
  EXPECT_EQ(std::memcmp(host->h_addr_list[0], "\x7F\x00\x00\x01", 4), 0);

  const char loopback[4] = {127, 0, 0, 1};
  const auto* named = FromSlot<WS_hostent>(Zelnet(kGetHostByAddr, {Slot(loopback), 4, WS_AF_INET}));
  ASSERT_NE(named, nullptr);
  EXPECT_NE(std::strlen(named->h_name), 0u);

  char name[256] = {};
  ASSERT_EQ(Zelnet(kGetHostName, {Slot(name), sizeof(name)}), 0);
  EXPECT_NE(std::strlen(name), 0u);
  // A one-byte buffer cannot hold the name just read together with its terminator, so the call
  // fails with WSAEFAULT.
  EXPECT_EQ(Zelnet(kGetHostName, {Slot(name), 1}), SOCKET_ERROR);
  EXPECT_EQ(Zelnet(kGetLastError), WSAEFAULT);

  // The http service over tcp is expected at port 80, compared in network order since s_port holds
  // it that way.
  const auto* http = FromSlot<WS_servent>(Zelnet(kGetServByName, {Slot("http"), Slot("tcp")}));
  ASSERT_NE(http, nullptr);
  EXPECT_EQ(static_cast<u_short>(http->s_port), Zelnet(kHtons, {80}));
  EXPECT_STREQ(http->s_proto, "tcp");
  // The port goes in network order, the same form that s_port holds.
  const auto* byPort =
      FromSlot<WS_servent>(Zelnet(kGetServByPort, {static_cast<uint32_t>(Zelnet(kHtons, {80})), Slot("tcp")}));
  ASSERT_NE(byPort, nullptr);
  EXPECT_STREQ(byPort->s_name, "http");
  // An unknown service answers 0, a null pointer, and sets WSANO_DATA.
  EXPECT_EQ(Zelnet(kGetServByName, {Slot("no-such-service"), Slot("tcp")}), 0);
  EXPECT_EQ(Zelnet(kGetLastError), WSANO_DATA);

  // Protocol entries must carry the Windows numbers and names for TCP and UDP, looked up by name
  // and by number.
  const auto* tcp = FromSlot<WS_protoent>(Zelnet(kGetProtoByName, {Slot("tcp")}));
  ASSERT_NE(tcp, nullptr);
  EXPECT_EQ(tcp->p_proto, WS_IPPROTO_TCP);
  const auto* udp = FromSlot<WS_protoent>(Zelnet(kGetProtoByNumber, {WS_IPPROTO_UDP}));
  ASSERT_NE(udp, nullptr);
  EXPECT_STREQ(udp->p_name, "udp");
}

}  // namespace
