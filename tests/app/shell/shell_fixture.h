// A settings store under a temporary folder for the tests of the shell's rules.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/TempDir.h"

namespace vexor::test {

class TempSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* c = std::getenv("XDG_CONFIG_HOME")) {
      had_ = true;
      old_ = c;
    }
    ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
  }
  void TearDown() override {
    if (had_) {
      ::setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
  }
  TempDir dir_;
  std::string old_;
  bool had_ = false;
};

}  // namespace vexor::test
