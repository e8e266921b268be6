// ZELNET: Windows Sockets 1.1 through one exported function. The caller fills a SocketRequest
// with a request code and the arguments of the sockets function it names, passes its address and
// gets that function's result.
#pragma once

#include <cstdint>

#include <win/types.h>

// Seven 32-bit slots in the caller's memory, read and never written. A request reads only the
// slots its function takes, so a caller may provide a shorter record.
struct SocketRequest {
  int32_t code;          // slot 0
  uint32_t argument[6];  // slots 1 to 6: integers, or 32-bit addresses of the caller's data
};
static_assert(sizeof(SocketRequest) == 28);

// Request codes with no function give -1 and call nothing.
extern "C" __attribute__((visibility("default"))) int32_t WINAPI ZELNET(const SocketRequest* request);

// The library's entry routine: reports success for every notification and does nothing.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
