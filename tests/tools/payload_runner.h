// Runs the payload program as its users do and keeps what it said.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "archive_writer.h"

struct Outcome {
  int status;  // exit status, or -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Runs payload with the arguments; its output goes through files in dir.
Outcome Payload(const fixture::TempDir& dir, std::vector<std::string> arguments);

// The same through a command that runs the program behind its own words (setpriv).
Outcome PayloadThrough(const fixture::TempDir& dir, std::vector<std::string> wrapper,
                       std::vector<std::string> arguments);

// Starts payload without waiting for it; the caller waits for the process.
pid_t StartPayload(const fixture::TempDir& dir, std::vector<std::string> arguments);
