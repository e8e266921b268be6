// A whole installation in the terminal front end, keys only, as a person does it: in a tmux
// session, keys sent with send-keys, the screen read with capture-pane.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "../platform/run_program.h"

namespace {

namespace fs = std::filesystem;

class Session {
 public:
  explicit Session(const fs::path& scratch) : socket_("setup-install-" + std::to_string(getpid())), scratch_(scratch) {}
  ~Session() { Run("kill-server"); }

  int Run(const std::string& arguments) {
    const std::string command =
        "tmux -L " + socket_ + " -f /dev/null " + arguments + " > '" + (scratch_ / "tmux.out").string() + "' 2>&1";
    return std::system(command.c_str());
  }
  std::string Screen() {
    Run("capture-pane -p");
    return ReadWholeFile(scratch_ / "tmux.out");
  }
  bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 300; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  bool WaitForText(const std::string& text) {
    return WaitFor([&] { return Screen().find(text) != std::string::npos; });
  }

 private:
  std::string socket_;
  fs::path scratch_;
};

TEST(InstallTerminal, InstallsWithKeysOnly) {
  if (std::system("command -v tmux > /dev/null") != 0) GTEST_SKIP() << "tmux is not installed";
  ScratchFolder scratch;
  const fs::path archive = scratch.path() / "payload.rar", setup = scratch.path() / "setup.exe";
  ASSERT_EQ(std::system(
                (std::string(PAYLOAD_TOOL) + " pack '" SAMPLE_TREE "' '" + archive.string() + "' 2>/dev/null").c_str()),
            0);
  ASSERT_EQ(std::system((std::string(PAYLOAD_TOOL) + " attach " SETUP_PROGRAM " '" + archive.string() + "' '" +
                         setup.string() + "' 2>/dev/null")
                            .c_str()),
            0);
  const fs::path prefix = scratch.path() / "prefix", exitFile = scratch.path() / "exit";
  // "\$?" is the status tmux's shell sees; a bare "$?" the calling shell would fill in first.
  const std::string command = "env WINLAYER_ROOT='" + prefix.string() +
                              "' WINLAYER_UI=terminal WINLAYER_LANGID=1033 LANG=C.UTF-8 '" + setup.string() +
                              "'; echo \\$? > '" + exitFile.string() + "'";
  Session tmux(scratch.path());
  ASSERT_EQ(tmux.Run("new-session -d -x 100 -y 34 \"" + command + "\""), 0);
  ASSERT_TRUE(tmux.WaitForText("[x] Italian")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("C:\\Program Files\\Sample Tool"), std::string::npos) << tmux.Screen();

  // From OK past Cancel and the edition box into the language list; the second item is French.
  tmux.Run("send-keys Tab Tab Tab");
  tmux.Run("send-keys Down");
  tmux.Run("send-keys Space");
  ASSERT_TRUE(tmux.WaitForText("[ ] French")) << tmux.Screen();
  tmux.Run("send-keys Enter");
  ASSERT_TRUE(tmux.WaitForText("Sample Tool has been successfully installed.")) << tmux.Screen();
  tmux.Run("send-keys Enter");
  ASSERT_TRUE(tmux.WaitFor([&] { return fs::exists(exitFile) && !ReadWholeFile(exitFile).empty(); })) << tmux.Screen();
  EXPECT_EQ(ReadWholeFile(exitFile), "0\n");

  const fs::path destination = prefix / "drive_c/Program Files/Sample Tool";
  EXPECT_TRUE(fs::exists(destination / "SAMPLE.EXE"));
  EXPECT_TRUE(fs::exists(destination / "SAMPLE_IT.HLP"));
  EXPECT_FALSE(fs::exists(destination / "SAMPLE_FR.HLP"));
  EXPECT_FALSE(fs::exists(destination / "INSTALL.INF"));
}

}  // namespace
