// The helper programs of the tests: a child that writes more than a pipe
// holds while the test is busy elsewhere must not be held in its write (a
// simulator logging a long pass would stop answering its line).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace vexor::test {
namespace {

TEST(ChildProcess, AChildNeverWaitsForItsOutputToBeRead) {
  TempDir dir;
  const std::filesystem::path marker = dir / "written";
  // About 200 KB of lines, three times what a pipe holds, then the marker.
  ChildProcess child({"/bin/sh", "-c",
                      "i=0; while [ $i -lt 20000 ]; do echo \"line $i\"; i=$((i+1)); done; : > \"$0\"",
                      marker.string()});
  ASSERT_TRUE(child.Started());
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!std::filesystem::exists(marker) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(std::filesystem::exists(marker)) << "the child was held in a write nobody read";
  ASSERT_TRUE(child.WaitForLine("line 19999", std::chrono::seconds(10)));
  const auto& lines = child.Lines();
  ASSERT_EQ(lines.size(), 20000u);
  EXPECT_EQ(lines[0], "line 0");
  EXPECT_EQ(lines[12345], "line 12345");
}

}  // namespace
}  // namespace vexor::test
