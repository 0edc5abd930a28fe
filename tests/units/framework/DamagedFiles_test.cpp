#include "units/framework/DamagedFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace vexor {
namespace {

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A name planted where the note goes (a link, or another name of a file
// outside the data folder) never leads the note's writes, nor its text, to
// that file: noting a damaged file and taking it off the note leave the
// outside file as it was.
TEST(DamagedFiles, ANotePlantedAsALinkLeavesTheFileItLeadsTo) {
  const std::string outsideText = "linha de outro arquivo\n";
  for (const bool symbolic : {true, false}) {
    for (const bool noting : {true, false}) {
      SCOPED_TRACE(std::string(symbolic ? "symbolic" : "hard") + (noting ? ", noted" : ", cleared"));
      test::TempDir dir;
      fs::create_directories(dir / "dados");
      const fs::path outside = dir / "fora.txt", note = dir / "dados" / kDamagedFilesNoteName;
      std::ofstream(outside, std::ios::binary) << outsideText;
      if (symbolic) {
        fs::create_symlink(outside, note);
      } else {
        fs::create_hard_link(outside, note);
      }
      const std::string file = (dir / "dados" / "ABB-M1M30-00000001.mdb").string();
      if (noting) {
        EXPECT_TRUE(NoteDamagedFile(file));
        struct stat st {};
        ASSERT_EQ(::lstat(note.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_nlink, 1u);
        EXPECT_EQ(ReadWhole(note), file + "\n") << "the outside file's text came into the note";
      } else {
        EXPECT_TRUE(ClearDamagedFile(file));
        EXPECT_FALSE(fs::exists(fs::symlink_status(note)));
      }
      EXPECT_EQ(ReadWhole(outside), outsideText);
      EXPECT_EQ(fs::hard_link_count(outside), 1u);
    }
  }
}

}  // namespace
}  // namespace vexor
