// Compares a drawing log with its checked-in copy; VEXOR_UPDATE_GOLDEN=1
// rewrites the copy after a deliberate change.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include "support/GoldenText.h"
#include "support/SourcePath.h"

namespace vexor::graph::test {

inline std::filesystem::path GoldenPath(const std::string& name) {
  const char* root = std::getenv("VEXOR_SOURCE_DIR");
  const std::filesystem::path dir = root != nullptr ? std::filesystem::path(root) / "tests/views/graph"
                                                    : vexor::test::TestSourceDir(__FILE__);
  return dir / "golden" / name;
}

inline void ExpectGolden(const std::string& name, const std::string& text) {
  vexor::test::ExpectGoldenFile(GoldenPath(name), text);
}

}  // namespace vexor::graph::test
