// A fresh simulated machine per test, and the layer's settings cleared around it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "fresh_machine.h"

// Each test starts and ends with the three WINLAYER settings unset, so a value one test sets
// cannot reach another test's language, version or other layer behaviour.
class TempPrefix : public FreshMachine {
 protected:
  TempPrefix() : FreshMachine("winlayer-kernel") {}

  // The settings are cleared after the base SetUp, so the test sees none of them whatever the
  // calling environment held.
  void SetUp() override {
    FreshMachine::SetUp();
    for (const char* setting : {"WINLAYER_READONLY", "WINLAYER_LANGID", "WINLAYER_WINVER"}) unsetenv(setting);
  }

  void TearDown() override {
    for (const char* setting : {"WINLAYER_READONLY", "WINLAYER_LANGID", "WINLAYER_WINVER"}) unsetenv(setting);
    FreshMachine::TearDown();
  }

  // Returns the file's bytes unchanged; a file that cannot be opened yields an empty string.
  std::string ReadHostFile(const std::string& name) const {
    std::ifstream in(HostPath(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Binary mode writes the text byte for byte, replacing any earlier content; failures are not
  // reported.
  void WriteHostFile(const std::string& name, const std::string& text) const {
    std::ofstream(HostPath(name), std::ios::binary) << text;
  }
};
