#include "setup_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace setup_test {

std::string DumpLine(const std::string& dump, const std::string& prefix) {
  std::istringstream lines(dump);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.compare(0, prefix.size(), prefix) == 0) return line;
  }
  return "";
}

std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary);
  file << bytes;
}

void SetupRun::SetUp() {
  std::string pattern = (fs::temp_directory_path() / "setup-run-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  dir_ = pattern;
  root_ = dir_ / "prefix";
  env_ = {{"WINLAYER_ROOT", root_.string()},
          {"WINLAYER_UI", "script"},
          {"WINLAYER_LANGID", "1033"},
          {"WINLAYER_WINVER", "nt"}};
}

void SetupRun::TearDown() {
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

fs::path SetupRun::Pack(const std::vector<PayloadFile>& files) {
  const std::string run = std::to_string(++runs_);
  const fs::path tree = dir_ / ("tree" + run);
  fs::create_directories(tree);
  for (const PayloadFile& file : files) WriteFile(tree / file.name, file.bytes);
  const fs::path archive = dir_ / ("payload" + run + ".rar");
  pid_t packer =
      Start({PAYLOAD_TOOL, "pack", tree.string(), archive.string()}, "", dir_ / "pack.out", dir_ / "pack.err");
  EXPECT_EQ(Wait(packer, 60000), 0) << ReadFile(dir_ / "pack.err");
  return archive;
}

fs::path SetupRun::Attach(const fs::path& archive, const std::string& name) {
  const fs::path program = dir_ / name;
  pid_t attacher = Start({PAYLOAD_TOOL, "attach", SETUP_EXECUTABLE, archive.string(), program.string()}, "",
                         dir_ / "attach.out", dir_ / "attach.err");
  EXPECT_EQ(Wait(attacher, 60000), 0) << ReadFile(dir_ / "attach.err");
  return program;
}

fs::path SetupRun::MakeSetup(const std::vector<PayloadFile>& files, const std::string& name) {
  return Attach(Pack(files), name);
}

pid_t SetupRun::Start(const std::vector<std::string>& argv, const fs::path& scriptPath, const fs::path& outPath,
                      const fs::path& errPath) {
  pid_t child = fork();
  if (child != 0) return child;
  int in = open("/dev/null", O_RDONLY);
  int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0 || err < 0) _exit(127);
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  for (const auto& [name, value] : env_) setenv(name.c_str(), value.c_str(), 1);
  if (!scriptPath.empty()) setenv("WINLAYER_SCRIPT", scriptPath.c_str(), 1);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

int SetupRun::Wait(pid_t process, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    pid_t done = waitpid(process, &status, WNOHANG);
    if (done == process) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0) return -1;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(process, SIGKILL);
      waitpid(process, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool SetupRun::WaitForText(const fs::path& path, const std::string& text, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (ReadFile(path).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

RunResult SetupRun::Run(const fs::path& program, const std::vector<std::string>& script) {
  const std::string run = std::to_string(++runs_);
  const fs::path scriptPath = dir_ / ("script" + run);
  std::string text;
  for (const std::string& line : script) text += line + "\n";
  WriteFile(scriptPath, text);
  const fs::path out = dir_ / ("out" + run), err = dir_ / ("err" + run);
  RunResult result;
  result.status = Wait(Start({program.string()}, scriptPath, out, err), 60000);
  result.out = ReadFile(out);
  result.err = ReadFile(err);
  return result;
}

}  // namespace setup_test
