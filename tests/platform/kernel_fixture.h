// A fresh simulated machine per test, and the layer's settings cleared around it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "temp_folder.h"

class TempPrefix : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.emplace("winlayer-kernel");
    root_ = folder_->path();
    setenv("WINLAYER_ROOT", root_.c_str(), 1);
    for (const char* setting : {"WINLAYER_READONLY", "WINLAYER_LANGID", "WINLAYER_WINVER"}) unsetenv(setting);
  }

  void TearDown() override {
    for (const char* setting : {"WINLAYER_READONLY", "WINLAYER_LANGID", "WINLAYER_WINVER"}) unsetenv(setting);
    folder_.reset();
  }

  std::string HostFile(const std::string& name) const { return root_ + "/" + name; }

  std::string ReadHostFile(const std::string& name) const {
    std::ifstream in(HostFile(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  void WriteHostFile(const std::string& name, const std::string& text) const {
    std::ofstream(HostFile(name), std::ios::binary) << text;
  }

  std::optional<fixture::TempFolder> folder_;
  std::string root_;
};
