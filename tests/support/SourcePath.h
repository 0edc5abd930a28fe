// Where a test's own files (simulators, golden copies, scripts) lie.
#pragma once

#include <filesystem>
#include <string_view>

namespace vexor::test {

// __FILE__ may be relative to the build folder (ccache's base_dir rewrites it),
// so the part from "tests/" on is joined to the tree's root fixed at configure time.
inline std::filesystem::path TestSourceDir(std::string_view file) {
  std::string_view::size_type pos = file.find("/tests/");
  if (pos != std::string_view::npos) {
    ++pos;
  } else if (file.starts_with("tests/")) {
    pos = 0;
  } else {
    return std::filesystem::path(file).parent_path();
  }
  return (std::filesystem::path(VEXOR_TEST_SOURCE_ROOT) / file.substr(pos)).parent_path();
}

}  // namespace vexor::test
