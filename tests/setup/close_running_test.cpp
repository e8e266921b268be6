// Starting setup ends running copies of the product: a stand-in product on the same prefix
// opens a top-level window of the payload's class and is ended by setup's closer thread.
//
// The script is a FIFO, so setup holds its dialog open (reading it) while the closer works, and
// goes on only when the test writes the script.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "setup_runner.h"
#include "wait.h"

namespace fs = std::filesystem;
using setup_test::DumpLine;
using setup_test::PayloadFile;
using setup_test::ReadFile;

namespace {

class CloseRunning : public setup_test::SetupRun {
 protected:
  pid_t StartProduct(const std::string& windowClass, bool stubborn) {
    const fs::path out = dir_ / "product.out";
    std::vector<std::string> argv = {RUNNING_PRODUCT, windowClass};
    if (stubborn) argv.push_back("stubborn");
    pid_t product = Start(argv, "", out, dir_ / "product.err");
    EXPECT_TRUE(WaitForText(out, "ready", 20000)) << ReadFile(dir_ / "product.err");
    return product;
  }

  // Starts setup with its script behind a FIFO; FinishSetup writes the script and waits.
  pid_t StartSetup(const fs::path& program) {
    fifo_ = dir_ / "script.fifo";
    EXPECT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
    return Start({program.string()}, fifo_, dir_ / "setup.out", dir_ / "setup.err");
  }

  setup_test::RunResult FinishSetup(pid_t setup, const std::string& script) {
    {
      std::ofstream fifo(fifo_);
      fifo << script;
    }
    setup_test::RunResult result;
    result.status = Wait(setup, 30000);
    result.out = ReadFile(dir_ / "setup.out");
    result.err = ReadFile(dir_ / "setup.err");
    return result;
  }

  static bool Running(pid_t process) {
    int status = 0;
    return waitpid(process, &status, WNOHANG) == 0;
  }

  static void Stop(pid_t process) {
    kill(process, SIGKILL);
    waitpid(process, nullptr, 0);
  }

  fs::path fifo_;
};

PayloadFile InstallKeys(const std::string& windowClass) {
  return {"INSTALL.INF", "[Setup]\r\nID=SMP\r\nGroup=Sample Tool\r\nClass=" + windowClass + "\r\n"};
}

size_t Count(const std::string& text, const std::string& word) {
  size_t count = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++count;
  return count;
}

TEST_F(CloseRunning, EndsARunningProductOfThePayloadsClass) {
  const fs::path program = MakeSetup({InstallKeys("SampleToolWindow")});
  const pid_t product = StartProduct("SampleToolWindow", false);
  const pid_t setup = StartSetup(program);
  const int productStatus = Wait(product, 20000);
  EXPECT_EQ(productStatus, 0);
  const std::string said = ReadFile(dir_ / "product.out");
  EXPECT_EQ(said.rfind("ready\ndestroy\n", 0), 0u) << said;
  EXPECT_EQ(said.substr(said.size() - 7), "closed\n") << said;
  const setup_test::RunResult run = FinishSetup(setup, "dump\n");
  EXPECT_EQ(run.status, 1);  // closed without installing
  EXPECT_EQ(run.err, "");
  // Both have ended: nothing of either is left in the prefix's window registry.
  EXPECT_TRUE(fs::is_empty(root_ / "windows"));
}

TEST_F(CloseRunning, FindsTheProductByItsGroupWhenThePayloadNamesNoClass) {
  const fs::path program = MakeSetup({{"FILE_ID.DIZ", "Sample Tool Version 2.1\r\n"}});
  const pid_t product = StartProduct("Sample Tool", false);
  const pid_t setup = StartSetup(program);
  EXPECT_EQ(Wait(product, 20000), 0);
  EXPECT_EQ(FinishSetup(setup, "dump\n").status, 1);
}

TEST_F(CloseRunning, GivesUpOnAWindowThatSurvivesDestroy) {
  const fs::path program = MakeSetup({InstallKeys("SampleToolWindow")});
  const pid_t product = StartProduct("SampleToolWindow", true);
  const pid_t setup = StartSetup(program);
  // The closer pauses between attempts and gives up after a few seconds: the count of attempts
  // stops growing, and stays far below what a loop without pause would send.
  size_t attempts = 0;
  fixture::WaitUntil(
      [&] {
        const size_t now = Count(ReadFile(dir_ / "product.out"), "destroy");
        const bool stopped = now > 0 && now == attempts;
        attempts = now;
        return stopped;
      },
      std::chrono::seconds(20), std::chrono::seconds(1));
  EXPECT_GT(attempts, 1u);
  EXPECT_LT(attempts, 100u);
  EXPECT_TRUE(Running(product));
  const setup_test::RunResult run = FinishSetup(setup, "dump\n");
  EXPECT_EQ(run.status, 1);  // closed without installing
  EXPECT_NE(DumpLine(run.out, "title"), "");
  Stop(product);
}

TEST_F(CloseRunning, LeavesSetupsOwnDialogAlone) {
  // Setup's own dialog is of the standard dialog class, which a payload may name. A window of that
  // class in another process ends once the closer has gone through the windows.
  const fs::path program = MakeSetup({InstallKeys("#32770")});
  const pid_t product = StartProduct("#32770", false);
  const pid_t setup = StartSetup(program);
  EXPECT_EQ(Wait(product, 20000), 0) << ReadFile(dir_ / "product.out");
  const setup_test::RunResult run = FinishSetup(setup, "dump\n");
  EXPECT_EQ(run.status, 1);  // closed without installing
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(DumpLine(run.out, "title"), "title \"Setup\"");
}

}  // namespace
