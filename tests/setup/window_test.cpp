// The installer in the window front end, used as a person would: on a virtual display of its
// own (Xvfb), keys and mouse clicks sent with xdotool, the screen taken with ImageMagick.
#include <future>

#include "../platform/virtual_display.h"
#include "setup_runner.h"
#include "windows.h"

namespace fs = std::filesystem;
using setup_test::ReadFile;

namespace {

const std::string kTitle = "Setup Sample Tool 2.1";

// Template 1000 in pixels with the base units of 8-point MS Sans Serif's stand-in, 6 × 13: a
// control at x, y, cx, cy dialog units lies at x·6/4, y·13/8 of the client area.
struct Place {
  const char* what;
  int x, y, cx, cy;
};
constexpr Place kControls[] = {
    {"OK", 215, 182, 50, 14},
    {"Cancel", 274, 182, 50, 14},
    {"icon", 298, 8, 20, 20},
    {"heading", 12, 10, 280, 20},
    {"edition box", 20, 35, 150, 12},
    {"language list", 235, 40, 88, 132},
    {"destination label", 12, 105, 130, 8},
    {"destination", 10, 116, 200, 12},
    {"browse button", 213, 116, 14, 12},
    {"first box", 25, 137, 180, 10},
    {"second box", 25, 150, 180, 10},
    {"third box", 25, 163, 180, 10},
};
int AcrossPixels(int units) { return units * 6 / 4; }
int DownPixels(int units) { return units * 13 / 8; }

class WindowSetup : public setup_test::SetupRun {
 protected:
  void SetUp() override {
    SetupRun::SetUp();
    if (!VirtualDisplay::Available()) GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is not installed";
    if (!WINDOW_FRONT_END) GTEST_SKIP() << "the layer was built without its window front end";
    display_ = std::make_unique<VirtualDisplay>();
    ASSERT_TRUE(display_->ok()) << "Xvfb did not start";
    // The window is what a person on a display gets without asking for it.
    env_.erase("WINLAYER_UI");
    env_["DISPLAY"] = display_->name();
    // X11 and fontconfig keep caches to the end of the process; the layer's own leaks still count.
    env_["LSAN_OPTIONS"] = "suppressions=" X11_SUPPRESSIONS;
  }

  // Starts the sample product's installer; the dialog's window id.
  std::string StartSample() {
    const fs::path archive = dir_ / "sample.rar";
    EXPECT_EQ(fixture::RunToEnd({PAYLOAD_TOOL, "pack", SAMPLE_TREE, archive}, fixture::ErrorsDropped), 0);
    setup_ = Start({Attach(archive, "setup.exe").string()}, "", dir_ / "setup.out", dir_ / "setup.err");
    std::string window = display_->WaitForWindows(kTitle);
    EXPECT_FALSE(window.empty()) << ReadFile(dir_ / "setup.err");
    return window;
  }

  // The client area's corner on the screen.
  std::pair<int, int> Corner(const std::string& window) {
    std::vector<int> geometry = display_->Geometry(window);
    return {geometry[0], geometry[1]};
  }

  // Clicks the middle of a control of the template.
  void ClickControl(const std::string& window, const Place& control, int button = 1) {
    auto [left, top] = Corner(window);
    display_->Click(left + AcrossPixels(control.x + control.cx / 2), top + DownPixels(control.y + control.cy / 2),
                    button);
  }

  // Waits for setup to end with the exit status expected (0 installed, 1 closed without
  // installing); shows what it wrote when the status differs.
  void Finish(int expected) {
    const int status = Wait(setup_, 30000);
    EXPECT_EQ(status, expected) << "setup's messages:\n" << ReadFile(dir_ / "setup.err");
  }

  fs::path Installed(const std::string& name) { return root_ / "drive_c/Program Files/Sample Tool" / name; }

  std::unique_ptr<VirtualDisplay> display_;
  pid_t setup_ = -1;
};

TEST_F(WindowSetup, OpensCentredWithEveryControlOfTheTemplateDrawn) {
  const std::string window = StartSample();
  ASSERT_FALSE(window.empty());
  // 330 × 200 dialog units are 495 × 325 pixels; centred with its frame and caption of 3 and 19.
  std::vector<int> geometry = display_->Geometry(window);
  EXPECT_EQ(geometry[2], 495);
  EXPECT_EQ(geometry[3], 325);
  EXPECT_EQ(geometry[0], (VirtualDisplay::kWidth - 501) / 2 + 3);
  EXPECT_EQ(geometry[1], (VirtualDisplay::kHeight - 350) / 2 + 3 + 19);

  const fs::path shot = dir_ / "dialog.png";
  ASSERT_TRUE(display_->Screenshot(shot));
  EXPECT_GT(display_->Colours(shot, 0, 0, VirtualDisplay::kWidth, VirtualDisplay::kHeight), 16)
      << "the screen is blank";
  for (const Place& control : kControls) {
    EXPECT_GT(display_->Colours(shot, geometry[0] + AcrossPixels(control.x), geometry[1] + DownPixels(control.y),
                                AcrossPixels(control.cx), DownPixels(control.cy)),
              2)
        << control.what << " is not drawn";
  }
  display_->Keys(window, "Escape");
  Finish(1);
  EXPECT_FALSE(fs::exists(Installed("SAMPLE.EXE")));
}

// Tab to the list, Space, the menu key, Enter on OK and on the success message: a whole
// installation by keys, the menu's Invert selection leaving only French checked.
TEST_F(WindowSetup, InstallsByKeysWithTheListsMenu) {
  const std::string window = StartSample();
  ASSERT_FALSE(window.empty());
  display_->Keys(window, "Tab Tab Tab Down space");  // OK, Cancel, edition box, list; French off
  display_->Keys(window, "Menu");
  display_->Keys(window, "Up Return");  // the last item: Invert selection
  display_->Keys(window, "Return");
  const std::string message = display_->WaitForWindows(kTitle, 2);
  ASSERT_FALSE(message.empty()) << "no success message";
  display_->Keys(message, "Return");
  Finish(0);
  EXPECT_TRUE(fs::exists(Installed("SAMPLE.EXE")));
  EXPECT_TRUE(fs::exists(Installed("SAMPLE_FR.HLP")));
  EXPECT_FALSE(fs::exists(Installed("SAMPLE_DE.HLP")));
  EXPECT_FALSE(fs::exists(Installed("SAMPLE_IT.HLP")));
}

// A right click on the list opens its menu; Deselect all, then a click on Italian's box, the
// second shortcut box unchecked, OK and the message's OK by mouse.
TEST_F(WindowSetup, InstallsByMouseWithTheRightClickMenu) {
  const std::string window = StartSample();
  ASSERT_FALSE(window.empty());
  ClickControl(window, kControls[5], 3);
  display_->Keys(window, "Down Down Return");  // Deselect all
  auto [left, top] = Corner(window);
  // The list's rows lie below its header; Italian is the fourth, its box at the row's left.
  const int listLeft = left + AcrossPixels(235), listTop = top + DownPixels(40);
  display_->Click(listLeft + 1 + 3 + 6, listTop + 1 + 20 + 3 * 17 + 8);
  ClickControl(window, kControls[10]);
  ClickControl(window, kControls[0]);
  const std::string message = display_->WaitForWindows(kTitle, 2);
  ASSERT_FALSE(message.empty()) << "no success message";
  std::vector<int> box = display_->Geometry(message);
  display_->Click(box[0] + box[2] / 2, box[1] + box[3] - 11 - 11);
  Finish(0);
  EXPECT_TRUE(fs::exists(Installed("SAMPLE_IT.HLP")));
  EXPECT_FALSE(fs::exists(Installed("SAMPLE_FR.HLP")));
  EXPECT_FALSE(fs::exists(Installed("SAMPLE_DE.HLP")));
  for (const fs::directory_entry& user : fs::directory_iterator(root_ / "drive_c/Users")) {
    EXPECT_FALSE(fs::exists(user.path() / "Desktop/Sample Tool.lnk")) << "the desktop box was unchecked";
    EXPECT_TRUE(fs::exists(user.path() / "AppData/Roaming/Microsoft/Internet Explorer/Quick Launch/Sample Tool.lnk"));
  }
}

// The browse button opens the folder browser at the nearest existing folder of the destination;
// Enter takes it, and the installation goes there.
TEST_F(WindowSetup, BrowsesForTheDestination) {
  const std::string window = StartSample();
  ASSERT_FALSE(window.empty());
  ClickControl(window, kControls[8]);
  const std::string browser = display_->WaitForWindows("Browse for Folder");
  ASSERT_FALSE(browser.empty());
  display_->Keys(browser, "Return");
  // The browse button keeps the focus, and with it Enter: OK is clicked.
  ClickControl(window, kControls[0]);
  const std::string message = display_->WaitForWindows(kTitle, 2);
  ASSERT_FALSE(message.empty());
  display_->Keys(message, "Return");
  Finish(0);
  EXPECT_TRUE(fs::exists(root_ / "drive_c/Program Files/SAMPLE.EXE"));
}

// A message another process sends is served while the dialog waits for a person: here a close.
TEST_F(WindowSetup, ServesMessagesOfOtherProcessesWhileWaiting) {
  const std::string window = StartSample();
  ASSERT_FALSE(window.empty());
  setenv("WINLAYER_ROOT", root_.c_str(), 1);
  HWND dialog = FindWindowA("#32770", nullptr);
  ASSERT_NE(dialog, nullptr);
  auto sent = std::async(std::launch::async, [dialog] { return SendMessageA(dialog, WM_CLOSE, 0, 0); });
  EXPECT_EQ(sent.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the message waits for input";
  Finish(1);
}

// Without a display the window cannot open, and without a terminal nobody can be asked: the
// installer installs nothing, says why on one line and ends with its could-not-run status.
TEST_F(WindowSetup, WithoutDisplayOrTerminalNothingIsInstalled) {
  env_["DISPLAY"] = ":999";
  const fs::path archive = dir_ / "sample.rar";
  ASSERT_EQ(fixture::RunToEnd({PAYLOAD_TOOL, "pack", SAMPLE_TREE, archive}, fixture::ErrorsDropped), 0);
  setup_ = Start({Attach(archive, "setup.exe").string()}, "", dir_ / "setup.out", dir_ / "setup.err");
  Finish(3);
  const std::string err = ReadFile(dir_ / "setup.err");
  EXPECT_EQ(err.rfind("winlayer: nothing can be shown: no window (", 0), 0u) << err;
  EXPECT_NE(err.find("WINLAYER_UI=script runs the program unattended"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(Installed("SAMPLE.EXE")));
}

}  // namespace
