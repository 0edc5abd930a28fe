// Compares a text (a drawing log, a display list) with its checked-in copy;
// VEXOR_UPDATE_GOLDEN=1 rewrites the copy after a deliberate change.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace vexor::test {

// Compares the text with the golden copy line by line and fails at the first line that differs. In
// update mode it writes the text to the copy instead and marks the test skipped. The skip and the
// failures leave only this function, so the caller's later statements still run.
inline void ExpectGoldenFile(const std::filesystem::path& path, const std::string& text) {
  const std::string name = path.filename().string();
  const char* update = std::getenv("VEXOR_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    GTEST_SKIP() << "rewrote " << path;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "missing " << path << " (run with VEXOR_UPDATE_GOLDEN=1 to create it)";
  std::ostringstream golden;
  golden << in.rdbuf();
  std::istringstream want(golden.str()), got(text);
  std::string w, g;
  for (int line = 1;; ++line) {
    const bool hasW = static_cast<bool>(std::getline(want, w));
    const bool hasG = static_cast<bool>(std::getline(got, g));
    if (!hasW && !hasG) break;
    ASSERT_TRUE(hasW && hasG && w == g) << name << " line " << line << ": golden \"" << (hasW ? w : "<end>")
                                        << "\", now \"" << (hasG ? g : "<end>")
                                        << "\"; after a deliberate change rerun with VEXOR_UPDATE_GOLDEN=1";
  }
}

}  // namespace vexor::test
