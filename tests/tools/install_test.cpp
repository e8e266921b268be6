// The installed tool, as a product's maker gets it from `cmake --install`: it finds its
// installer beside itself, and `payload make` turns the sample product into an installer that
// installs it on a fresh simulated machine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "archive_writer.h"
#include "payload_runner.h"
#include "tests/platform/run_program.h"

namespace {

namespace fs = std::filesystem;

TEST(InstalledTool, MakesAnInstallerThatInstalls) {
  fixture::TempDir dir;
  const std::string prefix = dir / "usr";
  const std::string install = std::string("'") + CMAKE_COMMAND + "' --install '" + BUILD_TREE + "' --prefix '" +
                              prefix + "' >'" + (dir / "install.log") + "' 2>&1";
  ASSERT_EQ(std::system(install.c_str()), 0) << fixture::ReadFile(dir / "install.log");
  for (const char* file :
       {"bin/payload", "lib/winsetup/setup", "lib/winsetup/libwinlayer.so", "share/man/man1/payload.1"})
    EXPECT_TRUE(fs::is_regular_file(prefix + "/" + file)) << file;

  // Run from elsewhere, without options: the installed tool finds the installed installer.
  fs::copy(SAMPLE_TREE, dir / "product", fs::copy_options::recursive);
  const std::string make =
      "cd '" + dir.Path() + "' && '" + prefix + "/bin/payload' make product setup.exe >make.out 2>make.err";
  ASSERT_EQ(std::system(make.c_str()), 0) << fixture::ReadFile(dir / "make.err");
  EXPECT_NE(fixture::ReadFile(dir / "make.out").find("title         \"Setup Sample Tool 2.1\""), std::string::npos);
  const std::string stub = fixture::ReadFile(prefix + "/lib/winsetup/setup");
  EXPECT_EQ(fixture::ReadFile(dir / "setup.exe").substr(0, stub.size()), stub);

  fixture::WriteFile(dir / "actions.txt", "press 99\n");
  const ProgramRun installed = RunProgram(dir / "setup.exe",
                                          {{"WINLAYER_ROOT", dir / "machine"},
                                           {"WINLAYER_UI", "script"},
                                           {"WINLAYER_SCRIPT", dir / "actions.txt"},
                                           {"WINLAYER_LANGID", "1033"},
                                           {"WINLAYER_WINVER", "nt"}},
                                          dir.Path());
  EXPECT_EQ(installed.exitCode, 0) << installed.err;
  EXPECT_NE(installed.err.find("Sample Tool has been successfully installed."), std::string::npos) << installed.err;
  const std::string destination = dir / "machine/drive_c/Program Files/Sample Tool";
  EXPECT_EQ(fixture::ReadFile(destination + "/SAMPLE.EXE"), fixture::ReadFile(SAMPLE_TREE "/xp/SAMPLE.EXE"));
  EXPECT_EQ(fixture::ReadFile(destination + "/LICENSE.TXT"), fixture::ReadFile(SAMPLE_TREE "/LICENSE.TXT"));
}

}  // namespace
