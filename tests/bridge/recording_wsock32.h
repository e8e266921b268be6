// A stand-in for the sockets library that records each call: which function, with which
// arguments as 32-bit values, and the result it gave.
#pragma once

#include <cstdint>

struct RecordedCall {
  const char* function;  // null when nothing was called
  uint32_t arguments[6];
  int argumentCount;
  uint32_t result;
};

extern RecordedCall lastCall;
extern int callCount;
void ForgetCalls();
