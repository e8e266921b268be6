// The setup dialog in the terminal front end, run inside tmux: the dialog with a payload, the
// language list toggled with Space, its popup menu opened with F10, Cancel with Esc.
#include <algorithm>
#include <chrono>
#include <future>
#include <optional>
#include <vector>

#include "setup_runner.h"
#include "tmux.h"
#include "windows.h"

namespace fs = std::filesystem;

namespace {

class TerminalDialog : public setup_test::SetupRun {
 protected:
  void SetUp() override {
    SetupRun::SetUp();
    tmux_.emplace(dir_);
  }
  void TearDown() override {
    tmux_.reset();
    SetupRun::TearDown();
  }

  int Tmux(const std::string& arguments) { return tmux_->Run(arguments); }
  std::string Screen() { return tmux_->Screen(); }
  // Waits until the screen shows (or, with present false, no longer shows) the text.
  bool WaitForScreen(const std::string& text, bool present = true) { return tmux_->WaitForText(text, present); }

  void Keys(const std::string& keys) { ASSERT_EQ(Tmux("send-keys " + keys), 0); }

  std::optional<fixture::Tmux> tmux_;
};

// A captured screen's line as its cells, one UTF-8 character each.
std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  for (const char c : line) {
    if ((static_cast<unsigned char>(c) & 0xC0) == 0x80 && !cells.empty())
      cells.back() += c;
    else
      cells.emplace_back(1, c);
  }
  return cells;
}

// The screen's lines, as cells.
std::vector<std::vector<std::string>> Lines(const std::string& screen) {
  std::vector<std::vector<std::string>> lines;
  size_t start = 0;
  for (size_t end; (end = screen.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(Cells(screen.substr(start, end - start)));
  return lines;
}

TEST_F(TerminalDialog, ShowsThePayloadTogglesLanguagesOpensTheMenuAndCancels) {
  const fs::path program = MakeSetup(
      {{"FILE_ID.DIZ", "Sample Tool Version 2.1\r\n"}, {"ORBA_IT.LNG", "[Text]\r\nLanguage=Italian (Italiano)\r\n"}});
  const fs::path status = dir_ / "status";
  // "\$?" is the status tmux's shell sees; a bare "$?" the calling shell would fill in first.
  const std::string command = "env WINLAYER_ROOT='" + root_.string() + "' WINLAYER_UI=terminal WINLAYER_LANGID=1033 '" +
                              program.string() + "'; echo \\$? > '" + status.string() + "'; sleep 60";
  ASSERT_EQ(Tmux("new-session -d -x 100 -y 40 \"" + command + "\""), 0);

  ASSERT_TRUE(WaitForScreen("Setup Sample Tool 2.1")) << Screen();
  EXPECT_NE(Screen().find("[x] English"), std::string::npos);
  EXPECT_NE(Screen().find("[x] Italian"), std::string::npos);

  // Tab order: OK, Cancel, the edition box, the language list.
  Keys("Tab Tab Tab Space");
  EXPECT_TRUE(WaitForScreen("[ ] English")) << Screen();

  Keys("F10");
  ASSERT_TRUE(WaitForScreen("Invert selection")) << Screen();
  EXPECT_NE(Screen().find("Select all"), std::string::npos);
  EXPECT_NE(Screen().find("Deselect all"), std::string::npos);
  Keys("Down Down Enter");
  EXPECT_TRUE(WaitForScreen("Invert selection", false)) << Screen();
  EXPECT_TRUE(WaitForScreen("[ ] German")) << Screen();
  EXPECT_NE(Screen().find("[x] English"), std::string::npos) << Screen();
  EXPECT_NE(Screen().find("[ ] Italian"), std::string::npos) << Screen();

  Keys("F10");
  ASSERT_TRUE(WaitForScreen("Select all")) << Screen();
  Keys("Escape");
  EXPECT_TRUE(WaitForScreen("Select all", false)) << Screen();
  Keys("Escape");
  ASSERT_TRUE(WaitForText(status, "\n", 20000)) << Screen();
  EXPECT_EQ(setup_test::ReadFile(status), "1\n");  // closed without installing
}

// The destination edits as a Windows edit field: entered with Tab its text is selected and
// typing replaces it; Home, End, Left, Backspace and Delete work. Space opens the edition box's
// list. The folder browser lists the drives when the text names no folder, leaves the label in
// view, and writes the chosen folder into the field. The last line tells the keys.
TEST_F(TerminalDialog, EditsChoosesAndBrowsesAsAPersonExpects) {
  const fs::path program = MakeSetup({{"FILE_ID.DIZ", "Sample Tool Version 2.1\r\n"}});
  const fs::path status = dir_ / "status";
  const std::string command = "env WINLAYER_ROOT='" + root_.string() +
                              "' WINLAYER_UI=terminal WINLAYER_LANGID=1033 LANG=C.UTF-8 '" + program.string() +
                              "'; echo \\$? > '" + status.string() + "'; sleep 60";
  ASSERT_EQ(Tmux("new-session -d -x 100 -y 40 \"" + command + "\""), 0);
  ASSERT_TRUE(WaitForScreen("Setup Sample Tool 2.1")) << Screen();
  EXPECT_NE(Screen().find("F10: menu"), std::string::npos) << Screen();

  Keys("Tab Tab Space");  // OK, Cancel, the edition box: its list opens
  ASSERT_TRUE(WaitForScreen("Classic-Edition (Windows 9x/ME)")) << Screen();
  Keys("Up Enter");
  EXPECT_TRUE(WaitForScreen("XP-Edition", false)) << Screen();

  Keys("Tab Tab");  // the list, the destination: its text selected
  Keys("D : \\\\ A p p s");
  ASSERT_TRUE(WaitForScreen("D:\\Apps_")) << Screen();
  EXPECT_EQ(Screen().find("Program Files"), std::string::npos) << "typing replaces the selection\n" << Screen();
  Keys("Home X End BSpace Left Delete");
  EXPECT_TRUE(WaitForScreen("XD:\\Ap_")) << Screen();

  Keys("Tab Enter");  // the browse button
  ASSERT_TRUE(WaitForScreen("Browse for Folder")) << Screen();
  EXPECT_NE(Screen().find("Destination folder"), std::string::npos) << "the box covers the label\n" << Screen();
  EXPECT_NE(Screen().find("Z:\\"), std::string::npos) << "the drives are listed\n" << Screen();
  Keys("Down Right Enter");  // C:\, opened, chosen
  EXPECT_TRUE(WaitForScreen("Browse for Folder", false)) << Screen();
  EXPECT_TRUE(WaitForScreen("C:\\___")) << Screen();

  Keys("Escape");
  ASSERT_TRUE(WaitForText(status, "\n", 20000)) << Screen();
  EXPECT_EQ(setup_test::ReadFile(status), "1\n");  // closed without installing
}

// The folder browser lists the folder "\xC9t\xE9" (code page 1252) in the columns of the other
// names, in a UTF-8 locale and in the POSIX locale of a plain console, where the letters show
// without their accents; lines show as lines where the locale has characters for them. The
// terminal type is the one tmux is often set up with, under which ncurses draws the
// alternate character set's lines as such rather than as Unicode.
TEST_F(TerminalDialog, AccentedNamesKeepTheirColumnsAndLinesShowAsLines) {
  const fs::path program = MakeSetup({{"FILE_ID.DIZ", "Sample Tool Version 2.1\r\n"}});
  fs::create_directories(root_ / "drive_c" / "\xC3\x89t\xC3\xA9");
  struct Case {
    const char* locale;
    std::vector<std::string> name;  // as the cells show it
    bool unicodeLines;
  };
  const Case cases[] = {
      {"C.UTF-8", {"\xC3\x89", "t", "\xC3\xA9"}, true},
      {"C", {"E", "t", "e"}, false},  // the lines are the terminal's own line characters there
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    // A server of the case's own: a killed server may still hold its socket when the next starts.
    const fs::path terminal = dir_ / c.locale;
    fs::create_directories(terminal);
    tmux_.emplace(terminal);
    const std::string command =
        "env WINLAYER_ROOT='" + root_.string() + "' WINLAYER_UI=terminal WINLAYER_LANGID=1033 " +
        "TERM=xterm-256color LANG=" + c.locale + " LC_ALL=" + c.locale + " '" + program.string() + "'; sleep 60";
    ASSERT_EQ(Tmux("new-session -d -x 100 -y 40 \"" + command + "\""), 0) << tmux_->Output();
    ASSERT_TRUE(WaitForScreen("Setup Sample Tool 2.1")) << Screen();
    Keys("Tab Tab Tab Tab C : \\\\ Tab Enter");  // C:\ in the destination, then the browse button
    ASSERT_TRUE(WaitForScreen("Browse for Folder")) << Screen();
    ASSERT_TRUE(WaitForScreen(" ..  ")) << Screen();

    const std::string screen = Screen();
    const auto lines = Lines(screen);
    const std::vector<std::string> up = {".", "."};
    size_t upRow = lines.size(), upCol = 0;
    for (size_t row = 0; row < lines.size() && upRow == lines.size(); ++row) {
      const auto at = std::search(lines[row].begin(), lines[row].end(), up.begin(), up.end());
      if (at != lines[row].end() && at > lines[row].begin() && *(at - 1) == " ") {
        upRow = row;
        upCol = static_cast<size_t>(at - lines[row].begin());
      }
    }
    ASSERT_LT(upRow, lines.size()) << screen;
    // The name's row is the row of ".." with the name in its place: the same cells to the
    // right of it, through the box's right edge (the first cell after ".." that is no space).
    const auto& upCells = lines[upRow];
    const auto edge =
        std::find_if(upCells.begin() + upCol + 2, upCells.end(), [](const std::string& cell) { return cell != " "; });
    ASSERT_NE(edge, upCells.end()) << screen;
    const auto afterName = upCells.begin() + upCol + c.name.size();
    bool found = false;
    for (size_t row = upRow + 1; row < lines.size() && !found; ++row) {
      const auto& cells = lines[row];
      if (cells.size() < upCells.size() || !std::equal(c.name.begin(), c.name.end(), cells.begin() + upCol)) continue;
      found = true;
      EXPECT_TRUE(std::equal(afterName, edge + 1, cells.begin() + (afterName - upCells.begin())))
          << "the cells after the name are those after \"..\"\n"
          << screen;
    }
    EXPECT_TRUE(found) << screen;
    if (c.unicodeLines) {
      EXPECT_EQ(screen.find("qqq"), std::string::npos) << screen;
    }
    Keys("Escape Escape");
    ASSERT_TRUE(WaitForScreen("Setup Sample Tool 2.1", false)) << Screen();
  }
}

// A message another process sends is served while the dialog waits for a key: here a close.
TEST_F(TerminalDialog, ServesMessagesOfOtherProcessesWhileWaitingForAKey) {
  const fs::path program = MakeSetup({{"FILE_ID.DIZ", "Sample Tool Version 2.1\r\n"}});
  const fs::path status = dir_ / "status";
  const std::string command = "env WINLAYER_ROOT='" + root_.string() + "' WINLAYER_UI=terminal WINLAYER_LANGID=1033 '" +
                              program.string() + "'; echo \\$? > '" + status.string() + "'; sleep 60";
  ASSERT_EQ(Tmux("new-session -d -x 100 -y 40 \"" + command + "\""), 0);
  ASSERT_TRUE(WaitForScreen("Setup Sample Tool 2.1")) << Screen();

  setenv("WINLAYER_ROOT", root_.c_str(), 1);
  HWND dialog = FindWindowA("#32770", nullptr);
  ASSERT_NE(dialog, nullptr);
  auto sent = std::async(std::launch::async, [dialog] { return SendMessageA(dialog, WM_CLOSE, 0, 0); });
  const bool served = sent.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  if (!served) Keys("Escape");  // lets the sender go
  EXPECT_TRUE(served) << "the message waits for a key";
  ASSERT_TRUE(WaitForText(status, "\n", 20000)) << Screen();
  EXPECT_EQ(setup_test::ReadFile(status), "1\n");  // closed without installing
}

}  // namespace
