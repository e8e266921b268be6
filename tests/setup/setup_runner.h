// Runs the real setup executable with payloads built by the payload tool, each run on a fresh
// prefix, and the running-product stand-in beside it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "temp_folder.h"

namespace setup_test {

struct PayloadFile {
  std::string name;  // relative path, '/' between folders
  std::string bytes;
};

struct RunResult {
  int status = -1;  // exit status, -1 when it did not end normally or in time
  std::string out;
  std::string err;
};

// One line of a dump: the one starting with prefix ("title", "1010 " …); empty when none.
std::string DumpLine(const std::string& dump, const std::string& prefix);

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

class SetupRun : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Packs the files into an archive and attaches it to setup; returns the executable's path.
  std::filesystem::path MakeSetup(const std::vector<PayloadFile>& files, const std::string& name = "setup.exe");
  // Packs the files into an archive; returns its path.
  std::filesystem::path Pack(const std::vector<PayloadFile>& files);
  std::filesystem::path Attach(const std::filesystem::path& archive, const std::string& name);

  // Runs a program on this test's prefix with the script front end reading scriptPath.
  pid_t Start(const std::vector<std::string>& argv, const std::filesystem::path& scriptPath,
              const std::filesystem::path& outPath, const std::filesystem::path& errPath);
  // Runs setup to its end with the script lines; extra environment in env.
  RunResult Run(const std::filesystem::path& program, const std::vector<std::string>& script);
  // Waits for the process to end, up to timeoutMs; its exit status or -1.
  static int Wait(pid_t process, int timeoutMs);
  // Waits until the file holds the text, up to timeoutMs.
  static bool WaitForText(const std::filesystem::path& path, const std::string& text, int timeoutMs);

  std::optional<fixture::TempFolder> folder_;
  std::filesystem::path dir_;
  std::filesystem::path root_;
  std::map<std::string, std::string> env_;
  int runs_ = 0;
};

}  // namespace setup_test
