#include "payload_runner.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

Outcome Payload(const fixture::TempDir& dir, std::vector<std::string> arguments) {
  const std::string out = dir / "stdout", err = dir / "stderr";
  pid_t child = fork();
  if (child == 0) {
    if (freopen(out.c_str(), "w", stdout) == nullptr || freopen(err.c_str(), "w", stderr) == nullptr) _exit(126);
    std::vector<char*> argv{const_cast<char*>(PAYLOAD_PROGRAM)};
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(PAYLOAD_PROGRAM, argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, fixture::ReadFile(out), fixture::ReadFile(err)};
}
