// A fresh simulated machine per test, message boxes answered by the script front end, and a
// zeroed SetupState as the process's one record.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "setup/setup.h"
#include "temp_folder.h"

class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.emplace("setup-test");
    root_ = folder_->path();
    setenv("WINLAYER_ROOT", root_.c_str(), 1);
    setenv("WINLAYER_UI", "script", 1);
    unsetenv("WINLAYER_LANGID");
    state_ = SetupState{};
    setupState = &state_;
  }

  void TearDown() override {
    setupState = nullptr;
    unsetenv("WINLAYER_LANGID");
    folder_.reset();
  }

  std::string HostPath(const std::string& name) const { return root_ + "/" + name; }

  std::optional<fixture::TempFolder> folder_;
  std::string root_;
  SetupState state_;
};
