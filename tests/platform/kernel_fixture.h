// A fresh simulated machine per test, and the layer's settings cleared around it.
#pragma once

#include <ftw.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

class TempPrefix : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/winlayer-kernel-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    setenv("WINLAYER_ROOT", root_.c_str(), 1);
    for (const char* setting : {"WINLAYER_READONLY", "WINLAYER_LANGID", "WINLAYER_WINVER"}) unsetenv(setting);
  }

  void TearDown() override {
    for (const char* setting : {"WINLAYER_READONLY", "WINLAYER_LANGID", "WINLAYER_WINVER"}) unsetenv(setting);
    nftw(
        root_.c_str(), [](const char* path, const struct stat*, int, FTW*) { return remove(path); }, 16,
        FTW_DEPTH | FTW_PHYS);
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

  std::string root_;
};
