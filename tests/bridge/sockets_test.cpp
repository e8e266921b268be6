// The sockets library's own behaviour: its handles, start-up, socket sets and host differences.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

#include "wait.h"

#define WS_PREFIXED
#include <winsock.h>

namespace {

// Starts version 1.1 before each test and expects the matching cleanup to succeed after it, so
// tests using this fixture can create sockets at once.
class Started : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(WSAStartup(0x0101, &data_), 0); }
  void TearDown() override { EXPECT_EQ(WSACleanup(), 0); }

  // A connected pair of TCP sockets on 127.0.0.1.
  void Connect(SOCKET* client, SOCKET* accepted) {
    const SOCKET listener = WS_socket(WS_AF_INET, WS_SOCK_STREAM, 0);
    WS_sockaddr_in address{};
    address.sin_family = WS_AF_INET;
    address.sin_addr.S_un.S_addr = WS_htonl(WS_INADDR_LOOPBACK);
    int length = sizeof(address);
    // Binding to port 0 on loopback lets the system choose a free port, which getsockname then
    // writes back into the same address for connect to use.
    ASSERT_EQ(WS_bind(listener, reinterpret_cast<WS_sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(WS_listen(listener, 1), 0);
    ASSERT_EQ(WS_getsockname(listener, reinterpret_cast<WS_sockaddr*>(&address), &length), 0);
    *client = WS_socket(WS_AF_INET, WS_SOCK_STREAM, 0);
    ASSERT_EQ(WS_connect(*client, reinterpret_cast<WS_sockaddr*>(&address), sizeof(address)), 0);
    *accepted = WS_accept(listener, nullptr, nullptr);
    ASSERT_NE(*accepted, INVALID_SOCKET);
    // Accept has already succeeded because a blocking connect returns only once the connection is
    // queued on the listener; after that the listener is not needed and only the two connected
    // sockets are left.
    closesocket(listener);
  }

  WSADATA data_{};
};

TEST(Startup, NegotiatesVersionOneDotOne) {
  struct Case {
    WORD requested;
    int result;
    WORD granted;
  };
  // The major version is the low byte of a WORD: 0x0001 is 1.0 and is granted as asked, 0x0202 and
  // 0x0002 have major 2 and get 1.1, and a major of 0 fails, though wHighVersion is still expected
  // to be filled.
  const Case cases[] = {
      {0x0000, WSAVERNOTSUPPORTED, 0},
      {0x0100, WSAVERNOTSUPPORTED, 0},
      {0x0001, 0, 0x0001},
      {0x0101, 0, 0x0101},
      {0x0202, 0, 0x0101},
      {0x0002, 0, 0x0101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requested);
    WSADATA data{};
    ASSERT_EQ(WSAStartup(c.requested, &data), c.result);
    EXPECT_EQ(data.wHighVersion, 0x0101);
    // Only a start that succeeded is followed by a cleanup, so each case leaves the start count
    // where it was.
    if (c.result == 0) {
      EXPECT_EQ(data.wVersion, c.granted);
      EXPECT_NE(data.szDescription[0], '\0');
      EXPECT_EQ(WSACleanup(), 0);
    }
  }
  // A null data pointer fails without counting as a start, which the failing cleanup after it
  // shows.
  EXPECT_EQ(WSAStartup(0x0101, nullptr), WSAEFAULT);
  EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
}

// Two starts need two cleanups: the first leaves the socket working, and only the last one ends
// it.
TEST(Startup, CountsStartsAndTheLastCleanupEndsEverySocket) {
  WSADATA data;
  ASSERT_EQ(WSAStartup(0x0101, &data), 0);
  ASSERT_EQ(WSAStartup(0x0101, &data), 0);
  const SOCKET s = WS_socket(WS_AF_INET, WS_SOCK_DGRAM, 0);
  ASSERT_NE(s, INVALID_SOCKET);
  ASSERT_EQ(WSACleanup(), 0);
  // One start is still in force: the socket lives.
  int type = 0, length = sizeof(type);
  EXPECT_EQ(WS_getsockopt(s, WS_SOL_SOCKET, WS_SO_TYPE, reinterpret_cast<char*>(&type), &length), 0);
  ASSERT_EQ(WSACleanup(), 0);
  // With no start in force, creating a socket fails with WSANOTINITIALISED.
  EXPECT_EQ(WS_socket(WS_AF_INET, WS_SOCK_DGRAM, 0), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
  ASSERT_EQ(WSAStartup(0x0101, &data), 0);
  // After a new start the old handle is not a socket any more, since the last cleanup ended it.
  EXPECT_EQ(closesocket(s), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  EXPECT_EQ(WSACleanup(), 0);
}

// Before a start, cancel fails as not initialised; after one it fails with WSAEINVAL, and
// WSAIsBlocking reports FALSE.
TEST(Blocking, NoBlockingCallIsEverInProgress) {
  EXPECT_EQ(WSACancelBlockingCall(), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
  WSADATA data;
  ASSERT_EQ(WSAStartup(0x0101, &data), 0);
  EXPECT_EQ(WSAIsBlocking(), FALSE);
  EXPECT_EQ(WSACancelBlockingCall(), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
  EXPECT_EQ(WSACleanup(), 0);
}

// Descriptors 0 to 2, both pipe ends, 0x100 and INVALID_SOCKET were not made by the library, so
// every call must fail with WSAENOTSOCK and not touch a host descriptor with the same number.
TEST_F(Started, ValuesNotMadeHereAreNotSocketsAndHostDescriptorsStayUntouched) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  for (SOCKET foreign : {SOCKET{0}, SOCKET{1}, SOCKET{2}, static_cast<SOCKET>(pipeEnds[0]),
                         static_cast<SOCKET>(pipeEnds[1]), SOCKET{0x100}, INVALID_SOCKET}) {
    SCOPED_TRACE(foreign);
    char byte = 0;
    // Clearing the error first shows that the failing close itself sets it.
    WSASetLastError(0);
    EXPECT_EQ(closesocket(foreign), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    EXPECT_EQ(WS_send(foreign, &byte, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    EXPECT_EQ(WS_shutdown(foreign, SD_BOTH), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  }
  // The pipe still works, so neither end was closed or written to.
  char byte = 'x';
  ASSERT_EQ(write(pipeEnds[1], &byte, 1), 1);
  byte = 0;
  ASSERT_EQ(read(pipeEnds[0], &byte, 1), 1);
  EXPECT_EQ(byte, 'x');
  close(pipeEnds[0]);
  close(pipeEnds[1]);
}

TEST_F(Started, UnsupportedFamiliesAndUnboundNames) {
  // A family the library does not create sockets for fails with WSAEAFNOSUPPORT.
  EXPECT_EQ(WS_socket(23, WS_SOCK_STREAM, 0), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);
  const SOCKET s = WS_socket(WS_AF_INET, WS_SOCK_STREAM, 0);
  WS_sockaddr_in name{};
  int length = sizeof(name);
  // Getsockname on an unbound socket fails with WSAEINVAL; with a length of 4, too short for the
  // address, the same unbound socket gives WSAEFAULT, so the length is checked before whether it
  // is bound.
  EXPECT_EQ(WS_getsockname(s, reinterpret_cast<WS_sockaddr*>(&name), &length), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
  length = 4;
  EXPECT_EQ(WS_getsockname(s, reinterpret_cast<WS_sockaddr*>(&name), &length), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
  closesocket(s);
}

TEST(SocketSet, MacrosKeepASetOfAtMostSixtyFourWithoutRepeats) {
  WS_fd_set set;
  WS_FD_ZERO(&set);
  // Adding the same handle twice keeps a single entry.
  WS_FD_SET(0x104, &set);
  WS_FD_SET(0x104, &set);
  EXPECT_EQ(set.fd_count, 1u);
  for (SOCKET s = 0x200; s < 0x200 + 100; ++s) WS_FD_SET(s, &set);
  EXPECT_EQ(set.fd_count, static_cast<u_int>(WS_FD_SETSIZE));
  EXPECT_TRUE(WS_FD_ISSET(0x104, &set));
  // After the first entry only 63 of the 100 handles fit, 0x200 up to 0x200 + 62, so 0x200 + 63 is
  // not in the set.
  EXPECT_FALSE(WS_FD_ISSET(0x200 + 63, &set));
  WS_FD_CLR(0x104, &set);
  EXPECT_FALSE(WS_FD_ISSET(0x104, &set));
  // Clearing one entry of the full set of 64 leaves 63.
  EXPECT_EQ(set.fd_count, static_cast<u_int>(WS_FD_SETSIZE) - 1);
  // A count beyond the array is not followed out of it.
  set.fd_count = 1000;
  EXPECT_FALSE(__WSAFDIsSet(0x999, &set));
}

// An empty set, a count above WS_FD_SETSIZE, and a set holding a value the library did not make
// each fail at once even with a zero timeout.
TEST_F(Started, SelectRefusesEmptyOversizedAndForeignSets) {
  const SOCKET s = WS_socket(WS_AF_INET, WS_SOCK_DGRAM, 0);
  const WS_timeval zero{0, 0};
  WS_fd_set set{};
  EXPECT_EQ(WS_select(0, &set, nullptr, nullptr, &zero), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
  set.fd_count = WS_FD_SETSIZE + 1;
  EXPECT_EQ(WS_select(0, &set, nullptr, nullptr, &zero), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
  set.fd_count = 2;
  set.fd_array[0] = s;
  set.fd_array[1] = 1;
  EXPECT_EQ(WS_select(0, &set, nullptr, nullptr, &zero), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  // An idle socket is not readable; an unconnected datagram socket is writable.
  WS_fd_set readable{1, {s}}, writable{1, {s}};
  EXPECT_EQ(WS_select(0, &readable, &writable, nullptr, &zero), 1);
  EXPECT_EQ(readable.fd_count, 0u);
  EXPECT_EQ(writable.fd_count, 1u);
  // A negative seconds field fails with WSAEINVAL instead of being taken as a wait.
  const WS_timeval negative{-1, 0};
  EXPECT_EQ(WS_select(0, &writable, nullptr, nullptr, &negative), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
  closesocket(s);
}

TEST_F(Started, SendToAVanishedPeerFailsWithoutEndingTheProcess) {
  SOCKET client, accepted;
  Connect(&client, &accepted);
  // Closing with a zero linger time resets the connection.
  const WS_linger reset{1, 0};
  ASSERT_EQ(WS_setsockopt(accepted, WS_SOL_SOCKET, WS_SO_LINGER, reinterpret_cast<const char*>(&reset), sizeof(reset)),
            0);
  closesocket(accepted);
  const char data[1024] = {};
  int result = 0;
  // Up to 100 sends of 1024 bytes: the first ones may still succeed before the reset arrives, and
  // the loop stops at the first failure, which must be WSAECONNRESET and not a signal that ends
  // the process.
  for (int i = 0; i < 100 && result != SOCKET_ERROR; ++i) result = WS_send(client, data, sizeof(data), 0);
  EXPECT_EQ(result, SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
  closesocket(client);
}

TEST_F(Started, UrgentDataShowsInTheExceptionSetAndAtMark) {
  SOCKET client, accepted;
  Connect(&client, &accepted);
  u_long noUrgentData = 0;
  // The variable starts at 0, so reading TRUE back shows the call wrote it: with no urgent data
  // the socket is at the mark.
  ASSERT_EQ(ioctlsocket(accepted, WS_SIOCATMARK, &noUrgentData), 0);
  EXPECT_EQ(noUrgentData, static_cast<u_long>(TRUE));

  // One byte sent out of band puts the socket in the exception set and off the mark until that
  // byte is read with WS_MSG_OOB.
  ASSERT_EQ(WS_send(client, "!", 1, WS_MSG_OOB), 1);
  WS_fd_set exceptional{1, {accepted}};
  const WS_timeval wait{10, 0};
  ASSERT_EQ(WS_select(0, nullptr, nullptr, &exceptional, &wait), 1);
  ASSERT_EQ(ioctlsocket(accepted, WS_SIOCATMARK, &noUrgentData), 0);
  EXPECT_EQ(noUrgentData, static_cast<u_long>(FALSE));
  char urgent = 0;
  ASSERT_EQ(WS_recv(accepted, &urgent, 1, WS_MSG_OOB), 1);
  EXPECT_EQ(urgent, '!');
  ASSERT_EQ(ioctlsocket(accepted, WS_SIOCATMARK, &noUrgentData), 0);
  EXPECT_EQ(noUrgentData, static_cast<u_long>(TRUE));
  closesocket(client);
  closesocket(accepted);
}

// Whether the thread sleeps in a call of the kernel: state S in its stat line.
bool Sleeping(pid_t thread) {
  std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The state letter follows the last ')' and a space; rfind is used since the thread name may
  // itself contain ')', so "1234 (name) S 1" gives 'S'.
  const size_t name = line.rfind(')');
  return name != std::string::npos && name + 2 < line.size() && line[name + 2] == 'S';
}

TEST_F(Started, ClosingASocketWakesACallBlockedOnItInAnotherThread) {
  SOCKET client, accepted;
  Connect(&client, &accepted);
  std::atomic<pid_t> readerThread{0};
  std::promise<int> received;
  std::future<int> result = received.get_future();
  std::thread reader([&] {
    // The reader publishes its kernel thread id so the main thread can watch its state through
    // /proc.
    readerThread = static_cast<pid_t>(syscall(SYS_gettid));
    char byte;
    received.set_value(WS_recv(accepted, &byte, 1, 0));
  });
  // The close has to find the reader blocked in the call, not on its way to it.
  EXPECT_TRUE(fixture::WaitUntil([&] { return readerThread != 0 && Sleeping(readerThread); }, std::chrono::seconds(10)))
      << "the reader did not block";
  // Close is called while the reader is asleep inside recv on the same socket.
  EXPECT_EQ(closesocket(accepted), 0);
  // Waits up to 10 seconds for the reader to return, keeping the outcome so the cleanup below
  // still runs when it failed.
  const bool woken = result.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  // Closing the other end ends the call of a reader the close did not wake.
  closesocket(client);
  // The join comes before the assertion, so a failing ASSERT does not destroy a thread that can
  // still be joined, which would end the process.
  reader.join();
  ASSERT_TRUE(woken) << "the close did not wake the reader";
  // The woken recv returns 0 or an error, never a received byte.
  EXPECT_LE(result.get(), 0);
}

}  // namespace
