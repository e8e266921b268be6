// A fresh simulated machine per test, message boxes answered by the script front end.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "temp_folder.h"

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.emplace("common-test");
    root_ = folder_->path();
    setenv("WINLAYER_ROOT", root_.c_str(), 1);
    setenv("WINLAYER_UI", "script", 1);
  }

  void TearDown() override { folder_.reset(); }

  std::string HostPath(const std::string& name) const { return root_ + "/" + name; }

  std::optional<fixture::TempFolder> folder_;
  std::string root_;
};
