// A fresh simulated machine per test, message boxes answered by the script front end.
#pragma once

#include <stdlib.h>

#include "fresh_machine.h"

class MachineTest : public FreshMachine {
 protected:
  MachineTest() : FreshMachine("common-test") {}

  void SetUp() override {
    FreshMachine::SetUp();
    setenv("WINLAYER_UI", "script", 1);
  }
};
