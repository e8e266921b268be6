// Runs the payload program as its users do and keeps what it said.
#pragma once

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
