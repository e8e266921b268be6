// The installer in the terminal front end, used as a person would: in a tmux session, keys sent
// with send-keys, the screen read with capture-pane.
#include <gtest/gtest.h>

#include "../platform/run_program.h"
#include "tmux.h"

namespace {

// The reverse-video mark that the terminal front end gives the focused control.
bool Highlighted(const std::string& screen, const std::string& label) {
  size_t at = screen.find(label);
  if (at == std::string::npos) return false;
  size_t mark = screen.rfind("\x1b[7m", at);
  size_t reset = screen.rfind("\x1b[0m", at);
  size_t reset27 = screen.rfind("\x1b[27m", at);
  return mark != std::string::npos && (reset == std::string::npos || reset < mark) &&
         (reset27 == std::string::npos || reset27 < mark);
}

TEST(SetupTerminal, OpensTheDialogMovesWithTabAndClosesWithEsc) {
  if (!fixture::Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  ScratchFolder scratch;
  std::filesystem::path exitFile = scratch.path() / "exit";
  // "\$?" is the status tmux's shell sees; a bare "$?" the calling shell would fill in first.
  std::string command = "env WINLAYER_ROOT='" + (scratch.path() / "prefix").string() +
                        "' WINLAYER_UI=terminal LANG=C.UTF-8 ASAN_OPTIONS=detect_leaks=0 '" + SETUP_PROGRAM +
                        "'; echo \\$? > '" + exitFile.string() + "'";
  fixture::Tmux tmux(scratch.path());
  ASSERT_EQ(tmux.Run("new-session -d -x 100 -y 34 \"" + command + "\""), 0);

  // Without a payload the start-up reports a broken file before the dialog shows.
  ASSERT_TRUE(tmux.WaitFor([&] { return tmux.Screen().find("Broken file") != std::string::npos; })) << tmux.Screen();
  tmux.Run("send-keys Enter");
  ASSERT_TRUE(tmux.WaitFor([&] { return tmux.Screen().find("[...]") != std::string::npos; })) << tmux.Screen();
  std::string screen = tmux.Screen();
  EXPECT_NE(screen.find("v"), std::string::npos) << "the drop-down list is drawn\n" << screen;
  EXPECT_NE(screen.find("[ OK ]"), std::string::npos) << "the buttons are drawn\n" << screen;
  EXPECT_NE(screen.find("[ Cancel ]"), std::string::npos) << screen;
  EXPECT_FALSE(Highlighted(tmux.Screen(true), "[...]")) << "the focus starts on OK";

  // Tab order: OK, Cancel, edition box, language list, destination, browse button.
  for (int i = 0; i < 5; ++i) tmux.Run("send-keys Tab");
  EXPECT_TRUE(tmux.WaitFor([&] { return Highlighted(tmux.Screen(true), "[...]"); })) << tmux.Screen(true);
  tmux.Run("send-keys BTab");
  EXPECT_TRUE(tmux.WaitFor([&] { return !Highlighted(tmux.Screen(true), "[...]"); }));

  tmux.Run("send-keys Escape");
  ASSERT_TRUE(tmux.WaitFor([&] { return std::filesystem::exists(exitFile) && !ReadWholeFile(exitFile).empty(); }))
      << tmux.Screen();
  EXPECT_EQ(ReadWholeFile(exitFile), "2\n") << "closed after the broken-file message";
}

// A window that cannot open (no X server at the display) gives way to the terminal, and says so.
TEST(SetupTerminal, AWindowThatCannotOpenGivesWayToTheTerminal) {
  if (!fixture::Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  ScratchFolder scratch;
  const std::filesystem::path errFile = scratch.path() / "err", exitFile = scratch.path() / "exit";
  std::string command = "env -u WINLAYER_UI -u WINLAYER_SCRIPT DISPLAY=:999 WINLAYER_ROOT='" +
                        (scratch.path() / "prefix").string() + "' LANG=C.UTF-8 ASAN_OPTIONS=detect_leaks=0 '" +
                        SETUP_PROGRAM + "' 2> '" + errFile.string() + "'; echo \\$? > '" + exitFile.string() + "'";
  fixture::Tmux tmux(scratch.path());
  ASSERT_EQ(tmux.Run("new-session -d -x 100 -y 34 \"" + command + "\""), 0);
  ASSERT_TRUE(tmux.WaitFor([&] { return tmux.Screen().find("Broken file") != std::string::npos; })) << tmux.Screen();
  tmux.Run("send-keys Enter");
  ASSERT_TRUE(tmux.WaitFor([&] { return tmux.Screen().find("[ Cancel ]") != std::string::npos; })) << tmux.Screen();
  tmux.Run("send-keys Escape");
  ASSERT_TRUE(tmux.WaitFor([&] { return std::filesystem::exists(exitFile) && !ReadWholeFile(exitFile).empty(); }))
      << tmux.Screen();
  EXPECT_EQ(ReadWholeFile(exitFile), "2\n") << "closed after the broken-file message";
  const std::string err = ReadWholeFile(errFile);
  EXPECT_EQ(err.rfind("winlayer: no window (", 0), 0u) << err;
  EXPECT_NE(err.find("; using the terminal front end\n"), std::string::npos) << err;
}

// A message box wraps its text between characters, at a space where one fits: in a narrow
// terminal the German "Datei besch\xE4digt, bitte neu downloaden." keeps its a-umlaut whole.
TEST(SetupTerminal, MessageBoxWrapsBetweenCharacters) {
  if (!fixture::Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  ScratchFolder scratch;
  std::string command = "env WINLAYER_ROOT='" + (scratch.path() / "prefix").string() +
                        "' WINLAYER_UI=terminal WINLAYER_LANGID=1031 LANG=C.UTF-8 ASAN_OPTIONS=detect_leaks=0 '" +
                        SETUP_PROGRAM + "'";
  fixture::Tmux tmux(scratch.path());
  // 16 columns give a box of 16 and 12 for the text: byte by byte, the line would end in the
  // middle of the twelfth character.
  ASSERT_EQ(tmux.Run("new-session -d -x 16 -y 20 \"" + command + "\""), 0);
  ASSERT_TRUE(tmux.WaitFor([&] { return tmux.Screen().find("downloaden") != std::string::npos; })) << tmux.Screen();
  const std::string screen = tmux.Screen();
  EXPECT_NE(screen.find("Datei"), std::string::npos) << screen;
  EXPECT_NE(screen.find("besch\xC3\xA4"
                        "digt,"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("bitte neu"), std::string::npos) << screen;
  tmux.Run("send-keys Enter");
}

}  // namespace
