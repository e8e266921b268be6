// A fresh simulated machine per test, message boxes answered by the script front end.
#pragma once

#include <ftw.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/common-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    setenv("WINLAYER_ROOT", root_.c_str(), 1);
    setenv("WINLAYER_UI", "script", 1);
  }

  void TearDown() override {
    nftw(
        root_.c_str(), [](const char* path, const struct stat*, int, FTW*) { return remove(path); }, 16,
        FTW_DEPTH | FTW_PHYS);
  }

  std::string HostPath(const std::string& name) const { return root_ + "/" + name; }

  std::string root_;
};
