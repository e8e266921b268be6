// The cost of going through ZELNET: code 19 (htonl) beside a direct call of htonl, in one run.
// Built by the 32-bit build (best with CMAKE_BUILD_TYPE=Release); run by hand as
// bridge_bench [iterations], under qemu-i386 where the kernel cannot start 32-bit programs.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#define WS_PREFIXED
#include <winsock.h>

#include "zelnet.h"

namespace {

using Clock = std::chrono::steady_clock;

template <typename Call>
double NanosecondsPerCall(long iterations, Call call) {
  volatile uint32_t sink = 0;
  const auto start = Clock::now();
  for (long i = 0; i < iterations; ++i) sink = sink + call(static_cast<uint32_t>(i));
  const auto elapsed = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
  return elapsed / iterations;
}

}  // namespace

int main(int argc, char** argv) {
  const long iterations = argc > 1 ? std::atol(argv[1]) : 20000000;
  // htonl through a function pointer, so the compiler cannot fold the direct call away.
  u_long(WINAPI* volatile direct)(u_long) = WS_htonl;
  for (int round = 0; round < 3; ++round) {
    const double viaZelnet = NanosecondsPerCall(iterations, [](uint32_t v) {
      SocketRequest request{19, {v}};
      return static_cast<uint32_t>(ZELNET(&request));
    });
    const double directly =
        NanosecondsPerCall(iterations, [&](uint32_t v) { return static_cast<uint32_t>(direct(v)); });
    std::printf("round %d: ZELNET code 19 %.2f ns/call, htonl directly %.2f ns/call, dispatch overhead %.2f ns\n",
                round + 1, viaZelnet, directly, viaZelnet - directly);
  }
  return 0;
}
