/*
 * Runs the payload program as a child, optionally behind a wrapper command, with its standard
 * output and error sent to files in dir. Payload and PayloadThrough start it, wait for it and read
 * both files back; StartPayload only starts it.
 */
#include "payload_runner.h"

#include <chrono>

#include "process.h"

namespace {

// The tool packs at most a few megabytes in a test; a run that takes longer has hung.
constexpr std::chrono::minutes kRunLimit(5);

pid_t Start(const fixture::TempDir& dir, std::vector<std::string> wrapper, std::vector<std::string> arguments) {
  // The wrapper's words come first, so for setpriv or strace the program and its arguments become
  // the wrapper's command line.
  std::vector<std::string> argv = std::move(wrapper);
  argv.push_back(PAYLOAD_PROGRAM);
  for (std::string& argument : arguments) argv.push_back(std::move(argument));
  return fixture::StartProgram(argv, {"", dir / "stdout", dir / "stderr"});
}

Outcome Finish(const fixture::TempDir& dir, pid_t child) {
  return {fixture::WaitForProgram(child, kRunLimit).status, fixture::ReadFile(dir / "stdout"),
          fixture::ReadFile(dir / "stderr")};
}

}  // namespace

Outcome Payload(const fixture::TempDir& dir, std::vector<std::string> arguments) {
  return Finish(dir, Start(dir, {}, std::move(arguments)));
}

Outcome PayloadThrough(const fixture::TempDir& dir, std::vector<std::string> wrapper,
                       std::vector<std::string> arguments) {
  return Finish(dir, Start(dir, std::move(wrapper), std::move(arguments)));
}

pid_t StartPayload(const fixture::TempDir& dir, std::vector<std::string> arguments) {
  return Start(dir, {}, std::move(arguments));
}
