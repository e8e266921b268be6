// A fresh simulated machine per test, message boxes answered by the script front end, and a
// zeroed SetupState as the process's one record.
#pragma once

#include <stdlib.h>

#include "fresh_machine.h"
#include "setup/setup.h"

class SetupTest : public FreshMachine {
 protected:
  SetupTest() : FreshMachine("setup-test") {}

  void SetUp() override {
    FreshMachine::SetUp();
    setenv("WINLAYER_UI", "script", 1);
    unsetenv("WINLAYER_LANGID");
    state_ = SetupState{};
    setupState = &state_;
  }

  void TearDown() override {
    setupState = nullptr;
    unsetenv("WINLAYER_LANGID");
    FreshMachine::TearDown();
  }

  SetupState state_;
};
