#include "payload_runner.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace {

pid_t Start(const fixture::TempDir& dir, std::vector<std::string> wrapper, std::vector<std::string> arguments) {
  const std::string out = dir / "stdout", err = dir / "stderr";
  pid_t child = fork();
  if (child == 0) {
    if (freopen(out.c_str(), "w", stdout) == nullptr || freopen(err.c_str(), "w", stderr) == nullptr) _exit(126);
    std::vector<char*> argv;
    for (std::string& w : wrapper) argv.push_back(w.data());
    argv.push_back(const_cast<char*>(PAYLOAD_PROGRAM));
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return child;
}

Outcome Finish(const fixture::TempDir& dir, pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, fixture::ReadFile(dir / "stdout"),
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
