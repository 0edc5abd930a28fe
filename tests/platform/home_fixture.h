// Points the settings, data and temporary folders of a test at a fresh folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/TempDir.h"

namespace vexor::test {

// Saves three environment variables, points them at folders under a temporary one for the length
// of a test, and puts them back afterwards. The environment belongs to the whole process, so a
// derived class that overrides SetUp or TearDown must call the one here as well.
class HomeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Save("XDG_CONFIG_HOME", config_);
    Save("XDG_DATA_HOME", data_);
    Save("TMPDIR", tmp_);
    std::filesystem::create_directories(dir_ / "config");
    std::filesystem::create_directories(dir_ / "data");
    std::filesystem::create_directories(dir_ / "tmp");
    ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    ::setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
  }
  void TearDown() override {
    Restore("XDG_CONFIG_HOME", config_);
    Restore("XDG_DATA_HOME", data_);
    Restore("TMPDIR", tmp_);
  }

  std::filesystem::path Root() const { return dir_.path(); }
  std::string ConfigHome() const { return (dir_ / "config").string(); }
  std::string TmpFolder() const { return (dir_ / "tmp").string(); }

 private:
  static void Save(const char* name, std::optional<std::string>& slot) {
    const char* v = std::getenv(name);
    // Copied at once, since a later setenv may invalidate getenv's pointer. An unset variable is
    // kept apart from an empty one, so that Restore can unset it again.
    slot = v ? std::optional<std::string>(v) : std::nullopt;
  }
  static void Restore(const char* name, const std::optional<std::string>& slot) {
    if (slot) {
      ::setenv(name, slot->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }

  TempDir dir_;
  std::optional<std::string> config_, data_, tmp_;
};

}  // namespace vexor::test
