// pack and make when reading the product's folder fails, and runs that are interrupted: every
// failure is an error that names the path and the reason, exit status 6, and nothing is written;
// attach reads only regular files, and no more than they hold.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "payload_runner.h"
#include "wait.h"

namespace {

namespace fs = std::filesystem;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

void MakeTree(const fixture::TempDir& dir) {
  fs::create_directories(dir / "tree/xp");
  fixture::WriteFile(dir / "tree/FILE_ID.DIZ", "Sample Tool Version 2.1\r\n");
  fixture::WriteFile(dir / "tree/INSTALL.INF", "[Install]\r\nID=SMP\r\n");
  fixture::WriteFile(dir / "tree/xp/SAMPLE.EXE", fixture::Pattern(5000, 3));
}

// The names in dir besides the tree and the runner's own files: what a run left behind.
std::vector<std::string> LeftBehind(const fixture::TempDir& dir) {
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir.Path())) {
    const std::string name = entry.path().filename();
    if (name != "tree" && name != "stdout" && name != "stderr" && name != "prefix") left.push_back(name);
  }
  return left;
}

// Files the host reads with an error, or with another size than it gives: the process's memory
// from address 0 (an I/O error), and a status file that says it is empty and is not.
TEST(ReadFaults, AFileThatFailsToReadStopsPackAndMake) {
  const struct {
    const char* file;
    const char* reason;
  } cases[] = {
      {"/proc/self/mem", "Input/output error"},
      {"/proc/self/status", "changed its size"},
  };
  for (const auto& c : cases) {
    for (const char* command : {"pack", "make"}) {
      SCOPED_TRACE(std::string(command) + " " + c.file);
      fixture::TempDir dir;
      MakeTree(dir);
      fs::create_symlink(c.file, dir / "tree/xp/DATA.BIN");
      const Outcome run = Payload(dir, {command, dir / "tree", dir / "out"});
      EXPECT_EQ(run.status, 6) << run.err;
      EXPECT_TRUE(Has(run.err, dir / "tree/xp/DATA.BIN: cannot read: ")) << run.err;
      EXPECT_TRUE(Has(run.err, c.reason)) << run.err;
      EXPECT_EQ(LeftBehind(dir), std::vector<std::string>{});
    }
  }
}

// A folder the user may not read ends the run with its name and the reason; nothing is packed
// without it, and the files beside it are not reported missing.
TEST(ReadFaults, AFolderThatCannotBeReadStopsPackAndMake) {
  if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs root and setpriv to switch user";
  for (const char* command : {"pack", "make"}) {
    SCOPED_TRACE(command);
    fixture::TempDir dir;
    MakeTree(dir);
    fs::create_directories(dir / "tree/xp/locked");
    fixture::WriteFile(dir / "tree/xp/locked/HIDDEN.DAT", "x");
    chmod(dir.Path().c_str(), 0777);
    for (const auto& entry : fs::recursive_directory_iterator(dir / "tree"))
      chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644);
    chmod((dir / "tree/xp/locked").c_str(), 0);
    const Outcome run = PayloadThrough(dir, {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"},
                                       {command, dir / "tree", dir / "out"});
    EXPECT_EQ(run.status, 6) << run.err;
    EXPECT_TRUE(Has(run.err, dir / "tree/xp/locked: cannot read the folder: Permission denied")) << run.err;
    EXPECT_FALSE(Has(run.err, "missing")) << run.err;
    EXPECT_EQ(LeftBehind(dir), std::vector<std::string>{});
  }
}

// Interrupted while it writes, make leaves neither its output nor a temporary file.
TEST(ReadFaults, AnInterruptedRunLeavesNothing) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    fixture::TempDir dir;
    MakeTree(dir);
    fixture::WriteFile(dir / "tree/xp/LARGE.BIN", fixture::Pattern(24 << 20, 7));
    const pid_t run = StartPayload(dir, {"make", "--level", "5", dir / "tree", dir / "out"});
    fixture::WaitUntil([&] { return !LeftBehind(dir).empty() || waitpid(run, nullptr, WNOHANG) != 0; },
                       std::chrono::seconds(60), std::chrono::milliseconds(2));
    ASSERT_FALSE(LeftBehind(dir).empty()) << "the run wrote no temporary file";
    kill(run, signal);
    int status = 0;
    ASSERT_EQ(waitpid(run, &status, 0), run);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_EQ(LeftBehind(dir), std::vector<std::string>{});
  }
}

// attach reads regular files only: an endless device or a FIFO is refused at once.
TEST(ReadFaults, AttachRefusesWhatIsNotARegularFile) {
  fixture::TempDir dir;
  MakeTree(dir);
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(Payload(dir, {"pack", dir / "tree", dir / "a.rar"}).status, 0);
  const std::vector<std::string> cases[] = {
      {"attach", "/dev/zero", "/dev/zero", dir / "out.exe"},
      {"attach", SETUP_STUB, dir / "fifo", dir / "out.exe"},
      {"attach", dir / "tree", dir / "a.rar", dir / "out.exe"},
  };
  for (const auto& arguments : cases) {
    SCOPED_TRACE(arguments[1] + " " + arguments[2]);
    const Outcome run = Payload(dir, arguments);
    EXPECT_EQ(run.status, 6) << run.err;
    EXPECT_TRUE(Has(run.err, ": cannot read: not a regular file")) << run.err;
    EXPECT_FALSE(fs::exists(dir / "out.exe"));
  }
}

}  // namespace
