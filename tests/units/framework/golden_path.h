// Where the golden copies of these tests lie: their data folder, found from
// VEXOR_SOURCE_DIR when it is set.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "support/SourcePath.h"

namespace vexor::test {

inline std::filesystem::path FrameworkGoldenPath(std::string_view name) {
  const char* root = std::getenv("VEXOR_SOURCE_DIR");
  const std::filesystem::path dir =
      root != nullptr ? std::filesystem::path(root) / "tests/units/framework" : TestSourceDir(__FILE__);
  return dir / "data" / name;
}

}  // namespace vexor::test
