// The installed tool, as a product's maker gets it from `cmake --install`: it finds its
// installer beside itself, and `payload make` turns the sample product into an installer that
// installs it on a fresh simulated machine, unattended or in its window on a desktop.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "payload_runner.h"
#include "tests/platform/run_program.h"
#include "tests/platform/virtual_display.h"

namespace {

namespace fs = std::filesystem;

// Installs the build into a prefix of a fresh folder and makes the sample product's installer
// there with the installed tool, run from elsewhere and without options.
class InstalledTool : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string install = std::string("'") + CMAKE_COMMAND + "' --install '" + BUILD_TREE + "' --prefix '" +
                                prefix_ + "' >'" + (dir_ / "install.log") + "' 2>&1";
    ASSERT_EQ(fixture::RunShell(install), 0) << fixture::ReadFile(dir_ / "install.log");
    std::vector<std::string> files = {"bin/payload",
                                      "lib/winsetup/setup",
                                      "lib/winsetup/uninstaller",
                                      "lib/winsetup/libwinlayer.so",
                                      "share/man/man1/payload.1.gz",
                                      "share/doc/winsetup/copyright",
                                      "share/doc/winsetup/changelog.gz"};
    if (WINDOW_FRONT_END) files.push_back("lib/winsetup/libwinlayer_window.so");
    for (const std::string& file : files) EXPECT_TRUE(fs::is_regular_file(prefix_ + "/" + file)) << file;

    fs::copy(SAMPLE_TREE, dir_ / "product", fs::copy_options::recursive);
    const std::string make =
        "cd '" + dir_.Path() + "' && '" + prefix_ + "/bin/payload' make product setup.exe >make.out 2>make.err";
    ASSERT_EQ(fixture::RunShell(make), 0) << fixture::ReadFile(dir_ / "make.err");
    EXPECT_NE(fixture::ReadFile(dir_ / "make.out").find("title         \"Setup Sample Tool 2.1\""), std::string::npos);
    const std::string stub = fixture::ReadFile(prefix_ + "/lib/winsetup/setup");
    EXPECT_EQ(fixture::ReadFile(dir_ / "setup.exe").substr(0, stub.size()), stub);
  }

  // What the installation put into the destination is the sample's XP edition.
  void ExpectInstalled() {
    const std::string destination = dir_ / "machine/drive_c/Program Files/Sample Tool";
    EXPECT_EQ(fixture::ReadFile(destination + "/SAMPLE.EXE"), fixture::ReadFile(SAMPLE_TREE "/xp/SAMPLE.EXE"));
    EXPECT_EQ(fixture::ReadFile(destination + "/LICENSE.TXT"), fixture::ReadFile(SAMPLE_TREE "/LICENSE.TXT"));
  }

  fixture::TempDir dir_;
  const std::string prefix_ = dir_ / "usr";
};

TEST_F(InstalledTool, MakesAnInstallerThatInstalls) {
  fixture::WriteFile(dir_ / "actions.txt", "press 99\n");
  const ProgramRun installed = RunProgram(dir_ / "setup.exe",
                                          {{"WINLAYER_ROOT", dir_ / "machine"},
                                           {"WINLAYER_UI", "script"},
                                           {"WINLAYER_SCRIPT", dir_ / "actions.txt"},
                                           {"WINLAYER_LANGID", "1033"},
                                           {"WINLAYER_WINVER", "nt"}},
                                          dir_.Path());
  EXPECT_EQ(installed.exitCode, 0) << installed.err;
  EXPECT_NE(installed.err.find("Sample Tool has been successfully installed."), std::string::npos) << installed.err;
  ExpectInstalled();
}

// On a desktop the installed installer opens its dialog in a window, as a person starts it: no
// front end named, no script, no terminal. Enter is OK, then Enter closes the success message.
TEST_F(InstalledTool, MakesAnInstallerThatOpensItsWindowOnADesktop) {
  if (!VirtualDisplay::Available()) GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is not installed";
  if (!WINDOW_FRONT_END) GTEST_SKIP() << "the layer was built without its window front end";
  VirtualDisplay display;
  ASSERT_TRUE(display.ok()) << "Xvfb did not start";
  // X11 and fontconfig keep caches to the end of the process; the layer's own leaks still count.
  const std::string run =
      "cd '" + dir_.Path() + "' && env -u WINLAYER_UI -u WINLAYER_SCRIPT DISPLAY=" + display.name() +
      " WINLAYER_ROOT=machine WINLAYER_LANGID=1033 WINLAYER_WINVER=nt" +
      " LSAN_OPTIONS=suppressions=" X11_SUPPRESSIONS + " timeout 120 ./setup.exe </dev/null >setup.out 2>setup.err";
  auto finished = std::async(std::launch::async, [&run] { return fixture::RunShell(run); });

  const std::string title = "Setup Sample Tool 2.1";
  const std::string dialog = display.WaitForWindows(title);
  ASSERT_FALSE(dialog.empty()) << "no window; the installer said:\n" << fixture::ReadFile(dir_ / "setup.err");
  display.Keys(dialog, "Return");
  const std::string message = display.WaitForWindows(title, 2);
  ASSERT_FALSE(message.empty()) << "no success message; the installer said:\n" << fixture::ReadFile(dir_ / "setup.err");
  display.Keys(message, "Return");
  ASSERT_EQ(finished.wait_for(std::chrono::seconds(120)), std::future_status::ready);
  EXPECT_EQ(finished.get(), 0) << fixture::ReadFile(dir_ / "setup.err");
  ExpectInstalled();
}

}  // namespace
