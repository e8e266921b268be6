/*
 * Builds installer executables from payload files and runs them as child processes, all under one
 * temporary folder per test. SetUp creates that folder and the base environment: the prefix root,
 * the script front end, a language id and a Windows version. Pack writes the files into a tree and
 * has the payload tool archive it. Attach has the tool join the archive to the setup executable,
 * and Run writes a script, starts the program and collects its status and output. runs_ numbers
 * every Pack and Run, so their trees, archives, scripts and output files do not overwrite one
 * another within a test. SetUp must come first, since dir_ and env_ are set there.
 */
#include "setup_runner.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>

#include "process.h"
#include "wait.h"

namespace fs = std::filesystem;

namespace setup_test {

std::string DumpLine(const std::string& dump, const std::string& prefix) {
  std::istringstream lines(dump);
  std::string line;
  while (std::getline(lines, line)) {
    // compare on the first prefix.size() characters gives the first line that starts with prefix;
    // an empty prefix matches the first line. getline drops the '\n' but keeps a '\r'.
    if (line.compare(0, prefix.size(), prefix) == 0) return line;
  }
  return "";
}

std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  // A file that cannot be opened leaves the stream failed, so the result is an empty string.
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  // Parents are created first, so nested names such as "docs/a.txt" can be written into a fresh
  // tree.
  fs::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary);
  file << bytes;
}

void SetupRun::SetUp() {
  folder_.emplace("setup-run");
  dir_ = folder_->path();
  // root_ becomes WINLAYER_ROOT, so each test installs into its own prefix inside its own folder.
  root_ = dir_ / "prefix";
  env_ = {{"WINLAYER_ROOT", root_.string()},
          {"WINLAYER_UI", "script"},
          {"WINLAYER_LANGID", "1033"},
          {"WINLAYER_WINVER", "nt"}};
}

void SetupRun::TearDown() { folder_.reset(); }

fs::path SetupRun::Pack(const std::vector<PayloadFile>& files) {
  // The counter is shared with Run, so a Pack after a Run takes the next number and not the same
  // one.
  const std::string run = std::to_string(++runs_);
  const fs::path tree = dir_ / ("tree" + run);
  fs::create_directories(tree);
  for (const PayloadFile& file : files) WriteFile(tree / file.name, file.bytes);
  const fs::path archive = dir_ / ("payload" + run + ".rar");
  pid_t packer =
      Start({PAYLOAD_TOOL, "pack", tree.string(), archive.string()}, "", dir_ / "pack.out", dir_ / "pack.err");
  // EXPECT rather than ASSERT: a failure is recorded with the tool's stderr, and the archive path
  // is still returned.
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
  // A copy, so the script path is added for this one start and env_ stays unchanged for later
  // runs.
  fixture::Environment environment = env_;
  if (!scriptPath.empty()) environment["WINLAYER_SCRIPT"] = scriptPath;
  return fixture::StartProgram(argv, {"/dev/null", outPath, errPath}, environment);
}

int SetupRun::Wait(pid_t process, int timeoutMs) {
  return fixture::WaitForProgram(process, std::chrono::milliseconds(timeoutMs)).status;
}

bool SetupRun::WaitForText(const fs::path& path, const std::string& text, int timeoutMs) {
  // The whole file is read again on every poll until the text appears or the timeout passes.
  return fixture::WaitUntil([&] { return ReadFile(path).find(text) != std::string::npos; },
                            std::chrono::milliseconds(timeoutMs));
}

RunResult SetupRun::Run(const fs::path& program, const std::vector<std::string>& script) {
  const std::string run = std::to_string(++runs_);
  const fs::path scriptPath = dir_ / ("script" + run);
  std::string text;
  // Every line gets its own "\n", the last one too: {"a", "b"} is written as "a\nb\n".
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
