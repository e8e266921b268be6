// A simulated machine of the test's own with the sample product on it: its uninstaller made by
// `payload uninstaller`, the tree packed and attached to setup, installed by setup as a person
// accepts its proposal. The programs run as a person's shell runs them, with the script front end;
// the test's own process reaches the same machine through the layer.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../platform/run_program.h"

namespace uninstall_test {

namespace fs = std::filesystem;

bool Has(const std::string& text, const std::string& part);

class Machine : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // `payload uninstaller` on the tree, then pack and attach; the status of the first.
  int MakeUninstaller();
  void BuildSetup();
  // Runs setup, which accepts its proposal; asserts that it installed.
  void Install();
  // The whole product, made and installed.
  void InstallProduct();

  // Runs program with the script lines and the layer's settings, plus environment.
  ProgramRun Run(const fs::path& program, const std::string& script,
                 std::map<std::string, std::string> environment = {});
  ProgramRun Uninstall(const std::string& script, std::map<std::string, std::string> environment = {});

  fs::path Drive(const std::string& path) const { return prefix_ / "drive_c" / path; }
  fs::path User(const std::string& path) const;
  fs::path Destination() const { return Drive("Program Files/Sample Tool"); }
  fs::path Desktop() const { return User("Desktop"); }
  fs::path QuickLaunch() const { return User("AppData/Roaming/Microsoft/Internet Explorer/Quick Launch"); }
  fs::path CommonPrograms() const { return Drive("ProgramData/Microsoft/Windows/Start Menu/Programs"); }
  std::string UserRegistry() const { return ReadWholeFile(prefix_ / "user.reg"); }
  std::string MachineRegistry() const { return ReadWholeFile(prefix_ / "system.reg"); }

  // Every file and folder of drive C: with its content (folders as "/"), and the registry files.
  std::map<std::string, std::string> State() const;
  std::vector<fs::path> AllLinks() const;

  // A shortcut made through the shell's link object, as any program makes one.
  void MakeShortcut(const std::string& link, const std::string& target);
  // A REG_SZ value under HKEY_CURRENT_USER.
  void SetUserValue(const std::string& key, const std::string& name, const std::string& value);

  ScratchFolder scratch_;
  fs::path prefix_, tree_, setup_;
};

}  // namespace uninstall_test
