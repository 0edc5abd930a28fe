// Points the program's data folder (and so its log file) into a test folder,
// restoring XDG_DATA_HOME afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/SystemFolders.h"

namespace vexor::test {

struct DataHome {
  explicit DataHome(const std::filesystem::path& root) {
    if (const char* had = std::getenv("XDG_DATA_HOME")) old = had;
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ready = SetupSystemFolders((root / "program").string());
  }
  ~DataHome() {
    if (old) {
      ::setenv("XDG_DATA_HOME", old->c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
  }
  DataHome(const DataHome&) = delete;
  DataHome& operator=(const DataHome&) = delete;
  std::optional<std::string> old;
  bool ready = false;
};

}  // namespace vexor::test
