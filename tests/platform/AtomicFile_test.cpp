// The streamed atomic writer: the pieces in order, the target untouched and
// no temporary left behind when making the data fails part-way.
#include "platform/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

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

}  // namespace
}  // namespace vexor
