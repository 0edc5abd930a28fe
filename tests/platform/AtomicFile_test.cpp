// The streamed atomic writer: the pieces in order, the target untouched and
// no temporary left behind when making the data fails part-way. The batch:
// each file in place or as it was, nothing left over.
#include "platform/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace vexor {
namespace {

std::string Read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(AtomicFileStreamed, PiecesInOrderOrTheOldFileWhole) {
  test::TempDir dir;
  const std::filesystem::path file = dir / "dados.txt";
  std::ofstream(file) << "antes";
  // Over a megabyte, so the early write-back runs too.
  const std::string piece(300000, 'x');
  ASSERT_TRUE(WriteFileAtomicallyStreamed(
      file,
      [&](const std::function<bool(std::string_view)>& put) {
        for (int k = 0; k < 4; ++k)
          if (!put(piece) || !put(std::to_string(k))) return false;
        return true;
      },
      0644));
  EXPECT_EQ(Read(file), piece + "0" + piece + "1" + piece + "2" + piece + "3");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  // Making the data fails after some was written: nothing replaces the file.
  const std::string before = Read(file);
  EXPECT_FALSE(WriteFileAtomicallyStreamed(
      file, [&](const std::function<bool(std::string_view)>& put) { return put(piece) && false; }));
  EXPECT_EQ(Read(file), before);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1u);

  EXPECT_FALSE(WriteFileAtomicallyStreamed(dir / "sem" / "pasta.txt",
                                           [](const std::function<bool(std::string_view)>&) { return true; }));
}

std::vector<std::string> Entries(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(AtomicFileBatch, EachFileInPlaceOrAsItWas) {
  test::TempDir dir;
  std::ofstream(dir / "b.txt") << "antes";
  const OpenFolder folder = OpenFolder::Open(dir.path().string());
  const OpenFolder missing = OpenFolder::Open((dir / "sem").string());
  {
    AtomicFileBatch batch;
    EXPECT_EQ(batch.Add(folder, "a.txt", "um", 0644), 0u);
    EXPECT_EQ(batch.Add(missing, "pasta.txt", "dois"), 1u);
    EXPECT_EQ(batch.Add(folder, "b.txt", "três"), 2u);
    // Nothing is in place before the commit.
    EXPECT_FALSE(std::filesystem::exists(dir / "a.txt"));
    EXPECT_EQ(Read(dir / "b.txt"), "antes");
    EXPECT_EQ(batch.Commit(), (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(batch.Commit().empty());
  }
  EXPECT_EQ(Read(dir / "a.txt"), "um");
  EXPECT_EQ(Read(dir / "b.txt"), "três");
  struct stat st {};
  ASSERT_EQ(::stat((dir / "a.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"a.txt", "b.txt"}));

  // A batch dropped before its commit leaves every file as it was.
  {
    AtomicFileBatch batch;
    (void)batch.Add(folder, "b.txt", "quatro");
    (void)batch.Add(folder, "c.txt", "cinco");
  }
  EXPECT_EQ(Read(dir / "b.txt"), "três");
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"a.txt", "b.txt"}));
}

}  // namespace
}  // namespace vexor
