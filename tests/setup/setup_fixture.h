// A fresh simulated machine per test, message boxes answered by the script front end, and a
// zeroed SetupState as the process's one record.
#pragma once

#include <ftw.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "setup/setup.h"

class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/setup-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    setenv("WINLAYER_ROOT", root_.c_str(), 1);
    setenv("WINLAYER_UI", "script", 1);
    unsetenv("WINLAYER_LANGID");
    state_ = SetupState{};
    setupState = &state_;
  }

  void TearDown() override {
    setupState = nullptr;
    unsetenv("WINLAYER_LANGID");
    nftw(
        root_.c_str(), [](const char* path, const struct stat*, int, FTW*) { return remove(path); }, 16,
        FTW_DEPTH | FTW_PHYS);
  }

  std::string HostPath(const std::string& name) const { return root_ + "/" + name; }

  std::string root_;
  SetupState state_;
};
