// The dispatch of every request code, checked against the recording stand-in for the sockets
// library: which function is called, with which slots, and that its result comes back.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "recording_wsock32.h"
#include "zelnet.h"

namespace {

// Slot n holds a value of its own whose two halves differ, so a slot mixed up, or a 16-bit
// argument not cut to its low half, shows.
uint32_t SlotValue(int n) { return 0xA5000000u + 0x10000u * n + 0x1111u * n; }

// An argument as the function must receive it: slot n whole, or (written -n) its low 16 bits.
uint32_t Expected(int slot) { return slot > 0 ? SlotValue(slot) : SlotValue(-slot) & 0xFFFF; }

struct Assigned {
  int32_t code;
  const char* function;
  std::vector<int> slots;  // the arguments in the order passed
};

const Assigned kAssigned[] = {
    {10, "accept", {1, 2, 3}},
    {11, "bind", {1, 2, 3}},
    {12, "closesocket", {1}},
    {14, "connect", {1, 2, 3}},
    {15, "ioctlsocket", {1, 2, 3}},
    {16, "getpeername", {1, 2, 3}},
    {17, "getsockname", {1, 2, 3}},
    {18, "getsockopt", {1, 2, 3, 4, 5}},
    {19, "htonl", {1}},
    {20, "htons", {-1}},
    {21, "inet_addr", {1}},
    {23, "listen", {1, 2}},
    {24, "ntohl", {1}},
    {25, "ntohs", {-1}},
    {26, "recv", {1, 2, 3, 4}},
    {27, "recvfrom", {1, 2, 3, 4, 5, 6}},
    {28, "select", {1, 2, 3, 4, 5}},
    {29, "send", {1, 2, 3, 4}},
    {30, "sendto", {1, 2, 3, 4, 5, 6}},
    {31, "setsockopt", {1, 2, 3, 4, 5}},
    {32, "shutdown", {1, 2}},
    {33, "socket", {1, 2, 3}},
    {34, "gethostbyaddr", {1, 2, 3}},
    {35, "gethostbyname", {1}},
    {36, "gethostname", {1, 2}},
    {37, "getservbyport", {1, 2}},
    {38, "getservbyname", {1, 2}},
    {39, "getprotobynumber", {1}},
    {40, "getprotobyname", {1}},
    {50, "WSAStartup", {-1, 2}},
    {51, "WSACleanup", {}},
    {52, "WSAGetLastError", {}},
    {53, "WSAIsBlocking", {}},
    {54, "WSACancelBlockingCall", {}},
    {55, "__WSAFDIsSet", {1, 2}},
    {56, "WSASetLastError", {1}},
};

SocketRequest Filled(int32_t code) {
  SocketRequest request{code, {}};
  for (int n = 1; n <= 6; ++n) request.argument[n - 1] = SlotValue(n);
  return request;
}

TEST(Dispatch, EveryAssignedCodeCallsItsFunctionWithItsSlots) {
  for (const Assigned& a : kAssigned) {
    SCOPED_TRACE(a.code);
    ForgetCalls();
    const SocketRequest request = Filled(a.code);
    const int32_t result = ZELNET(&request);
    ASSERT_EQ(callCount, 1);
    EXPECT_STREQ(lastCall.function, a.function);
    ASSERT_EQ(lastCall.argumentCount, static_cast<int>(a.slots.size()));
    for (size_t i = 0; i < a.slots.size(); ++i) EXPECT_EQ(lastCall.arguments[i], Expected(a.slots[i])) << i;
    // WSASetLastError gives nothing back; the bridge answers 0 for it.
    EXPECT_EQ(static_cast<uint32_t>(result), a.code == 56 ? 0u : lastCall.result);
  }
}

TEST(Dispatch, InetNtoaGetsTheAddressBytesByValue) {
  const unsigned char address[4] = {192, 0, 2, 33};
  uint32_t stored;
  std::memcpy(&stored, address, sizeof(stored));
  SocketRequest request = Filled(22);
  request.argument[0] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address));
  ForgetCalls();
  const int32_t result = ZELNET(&request);
  ASSERT_EQ(callCount, 1);
  EXPECT_STREQ(lastCall.function, "inet_ntoa");
  ASSERT_EQ(lastCall.argumentCount, 1);
  EXPECT_EQ(lastCall.arguments[0], stored);
  EXPECT_EQ(static_cast<uint32_t>(result), lastCall.result);
}

TEST(Dispatch, CodeOneAnswersOneAndCallsNothing) {
  ForgetCalls();
  const SocketRequest request = Filled(1);
  EXPECT_EQ(ZELNET(&request), 1);
  EXPECT_EQ(callCount, 0);
}

TEST(Dispatch, UnassignedCodesAnswerMinusOneAndCallNothing) {
  std::vector<int32_t> codes = {0, 13, 57, 58, 1000, INT32_MAX, -1, -5, INT32_MIN};
  for (int32_t c = 2; c <= 9; ++c) codes.push_back(c);
  for (int32_t c = 41; c <= 49; ++c) codes.push_back(c);
  for (int32_t code : codes) {
    SCOPED_TRACE(code);
    ForgetCalls();
    const SocketRequest request = Filled(code);
    EXPECT_EQ(ZELNET(&request), -1);
    EXPECT_EQ(callCount, 0);
  }
}

TEST(Dispatch, HtonsTakesTheLowHalfOnly) {
  SocketRequest request{20, {0x12345678}};
  EXPECT_EQ(ZELNET(&request), 0x7856);
}

// A caller may pass a record that ends right after the last slot its code reads: the bridge must
// read no further. The record is put against an inaccessible page to prove it.
class ShortRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    page_ = sysconf(_SC_PAGESIZE);
    void* memory = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    base_ = static_cast<char*>(memory);
    ASSERT_EQ(mprotect(base_ + page_, page_, PROT_NONE), 0);
  }
  void TearDown() override { munmap(base_, 2 * page_); }

  // A record of code and slots 1 to last (values from SlotValue), ending at the guard page.
  const SocketRequest* Place(int32_t code, int last) {
    const size_t size = 4 * (last + 1);
    char* at = base_ + page_ - size;
    std::memcpy(at, &code, 4);
    for (int n = 1; n <= last; ++n) {
      const uint32_t value = SlotValue(n);
      std::memcpy(at + 4 * n, &value, 4);
    }
    return reinterpret_cast<const SocketRequest*>(at);
  }

  long page_ = 0;
  char* base_ = nullptr;
};

TEST_F(ShortRecord, EachCodeReadsOnlyItsSlots) {
  for (const Assigned& a : kAssigned) {
    SCOPED_TRACE(a.code);
    int last = 0;
    for (int slot : a.slots) last = std::max(last, slot > 0 ? slot : -slot);
    ForgetCalls();
    ZELNET(Place(a.code, last));
    EXPECT_EQ(callCount, 1);
  }
  for (int32_t code : {0, 1, 13, 57, -5}) EXPECT_EQ(ZELNET(Place(code, 0)), code == 1 ? 1 : -1);
}

TEST(DllMain, ReportsSuccessForEveryNotification) {
  for (DWORD reason : {0u, 1u, 2u, 3u}) EXPECT_EQ(DllMain(nullptr, reason, nullptr), TRUE) << reason;
}

}  // namespace
