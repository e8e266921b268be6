// A whole installation in the terminal front end, keys only, as a person does it: in a tmux
// session, keys sent with send-keys, the screen read with capture-pane.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "../platform/run_program.h"
#include "tmux.h"

namespace {

namespace fs = std::filesystem;

// The sample's installer in the scratch folder.
fs::path MakeSampleSetup(const fs::path& scratch) {
  const fs::path archive = scratch / "payload.rar", setup = scratch / "setup.exe";
  EXPECT_EQ(fixture::RunToEnd({PAYLOAD_TOOL, "pack", SAMPLE_TREE, archive}, fixture::ErrorsDropped), 0);
  EXPECT_EQ(fixture::RunToEnd({PAYLOAD_TOOL, "attach", SETUP_PROGRAM, archive, setup}, fixture::ErrorsDropped), 0);
  return setup;
}

// The shell command that runs the installer in the terminal front end on the machine prefix and
// writes its exit status to exitFile.
std::string TerminalRun(const fs::path& setup, const fs::path& prefix, const fs::path& exitFile) {
  // "\$?" is the status tmux's shell sees; a bare "$?" the calling shell would fill in first.
  return "env WINLAYER_ROOT='" + prefix.string() + "' WINLAYER_UI=terminal WINLAYER_LANGID=1033 LANG=C.UTF-8 '" +
         setup.string() + "'; echo \\$? > '" + exitFile.string() + "'";
}

TEST(InstallTerminal, InstallsWithKeysOnly) {
  if (!fixture::Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  ScratchFolder scratch;
  const fs::path setup = MakeSampleSetup(scratch.path());
  const fs::path prefix = scratch.path() / "prefix", exitFile = scratch.path() / "exit";
  const std::string command = TerminalRun(setup, prefix, exitFile);
  fixture::Tmux tmux(scratch.path());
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

// In a terminal of 80 × 24 the dialog's frame takes the screen's top line, where the wait
// cursor's mark shows while the files are written: the border is whole again after it.
TEST(InstallTerminal, TheTopBorderIsWholeAfterTheInstallation) {
  if (!fixture::Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  ScratchFolder scratch;
  const fs::path setup = MakeSampleSetup(scratch.path());
  const fs::path exitFile = scratch.path() / "exit";
  fixture::Tmux tmux(scratch.path());
  ASSERT_EQ(tmux.Run("new-session -d -x 80 -y 24 \"" + TerminalRun(setup, scratch.path() / "prefix", exitFile) + "\""),
            0);
  ASSERT_TRUE(tmux.WaitForText("[x] Italian")) << tmux.Screen();
  const std::string opened = tmux.Screen();
  const std::string border = opened.substr(0, opened.find('\n'));
  ASSERT_EQ(border.rfind("\u250c Setup Sample Tool 2.1 \u2500", 0), 0u) << opened;
  tmux.Run("send-keys Enter");
  ASSERT_TRUE(tmux.WaitForText("Sample Tool has been successfully installed.")) << tmux.Screen();
  const std::string installed = tmux.Screen();
  EXPECT_EQ(installed.substr(0, installed.find('\n')), border) << installed;
  tmux.Run("send-keys Enter");
  ASSERT_TRUE(tmux.WaitFor([&] { return fs::exists(exitFile) && !ReadWholeFile(exitFile).empty(); })) << tmux.Screen();
  EXPECT_EQ(ReadWholeFile(exitFile), "0\n");
}

}  // namespace
