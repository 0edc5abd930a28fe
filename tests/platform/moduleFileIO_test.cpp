/*
 * Tests the file helpers on real files below a fresh folder: path splitting, the log, the
 * program's folders, backups, temporary folders and their cleanup, folder trees and copying. Many
 * tests plant a link, a pipe or a read-only folder first and then check that files outside the
 * folder in question are unchanged. The list of temporary folders lives in the registry value
 * "TempFolders", which GetTempFolder extends and CleanupTempFolders works off. Permission bits do
 * not bind root, so some checks are left out or expect another result when the tests run as root.
 */
#include "platform/moduleFileIO.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "common/DaySerial.h"
#include "common/Tick.h"
#include "home_fixture.h"
#include "platform/SystemFolders.h"
#include "platform/moduleRegistry.h"
#include "support/FileBytes.h"

namespace fs = std::filesystem;

namespace vexor {
namespace {

using FileIOTest = test::HomeFixture;

void Touch(const fs::path& path, const std::string& content = "x") { std::ofstream(path, std::ios::binary) << content; }

// Each entry of the list is CR LF, the folder's path and a slash; an empty string means that
// nothing is listed.
std::string TempFolders() {
  std::string v;
  RegistryGetValue(RegRoot::CurrentUser, "TempFolders", "", v);
  return v;
}

TEST(FileIOPaths, ExtensionsNamesAndSplits) {
  EXPECT_EQ(GetFileExtension("/a/report.xls", "txt"), "xls");
  EXPECT_EQ(GetFileExtension("/a/report", "txt"), "txt");
  // A leading dot makes a hidden file, not an extension, and a dot in a folder's name does not
  // count either, so both give the default.
  EXPECT_EQ(GetFileExtension("/a/.profile", "txt"), "txt");
  EXPECT_EQ(GetFileExtension("/a.b/report", "txt"), "txt");
  EXPECT_EQ(GetFileName("report.xls"), "report.xls");
  EXPECT_EQ(GetFileName("/a/b/report.xls"), "report.xls");

  struct Case {
    const char* path;
    const char* folder;
    const char* base;
    const char* ext;
  };
  // The last dot splits the name. A dot at the very end stays with the base, so that joining the
  // parts gives the name back.
  const Case cases[] = {
      {"/a/b.c.txt", "/a", "b.c", "txt"},
      {"report", "", "report", ""},
      {"report.", "", "report.", ""},
      {"/x.y/data", "/x.y", "data", ""},
  };
  for (const Case& c : cases) {
    std::string folder, base, ext;
    SplitPath(c.path, folder, base, ext);
    EXPECT_EQ(folder, c.folder) << c.path;
    EXPECT_EQ(base, c.base) << c.path;
    EXPECT_EQ(ext, c.ext) << c.path;
  }
}

// A line's stamp is one instant: its milliseconds belong to its seconds,
// so the lines of the log read in the order they were written, also when
// several threads write.
TEST_F(FileIOTest, LogLinesAreStampedInTheOrderTheyAreWritten) {
  // Starts from a whole second, so the milliseconds added below are exactly the ending of the
  // stamp.
  const auto second = std::chrono::system_clock::from_time_t(std::time(nullptr));
  const struct {
    std::chrono::milliseconds after;
    const char* ends;
  } cases[] = {{std::chrono::milliseconds(0), ".000"},
               {std::chrono::milliseconds(5), ".005"},
               {std::chrono::milliseconds(999), ".999"}};
  for (const auto& c : cases) EXPECT_TRUE(LogStamp(second + c.after).ends_with(c.ends)) << c.ends;
  // The two instants lie on either side of a second's end. Stamps are compared as text, which
  // works because every field has a fixed width and the largest comes first.
  EXPECT_LT(LogStamp(second + std::chrono::milliseconds(999)), LogStamp(second + std::chrono::milliseconds(1001)));

  ASSERT_TRUE(SetupSystemFolders(""));
  // A tick count far from the clock's milliseconds changes nothing.
  SetTickSource([] { return 1234567999u; });
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w)
    writers.emplace_back([w] {
      // The assertion leaves only this thread's function, so one failing writer does not stop the
      // others.
      for (int n = 0; n < 200; ++n) ASSERT_TRUE(WriteLog("linha " + std::to_string(w) + "-" + std::to_string(n)));
    });
  // All writers have to finish before the log is read, or lines could be missing from the count.
  for (std::thread& t : writers) t.join();
  // The tick source is shared by the whole process, so the fixed one is taken out again.
  SetTickSource({});
  std::istringstream log(test::FileBytes(DataFolder() + "Log.txt"));
  const std::regex shape(R"(\d{4}\.\d{2}\.\d{2} \d{2}:\d{2}:\d{2}\.\d{3}: linha \d-\d+\r)");
  std::string line, before;
  int lines = 0;
  while (std::getline(log, line)) {
    ++lines;
    ASSERT_TRUE(std::regex_match(line, shape)) << line;
    // A stamp has 23 characters: ten for the date, a space and twelve for the time with its
    // milliseconds.
    const std::string stamp = line.substr(0, 23);
    // Equal stamps are allowed, since several lines can fall in one millisecond.
    EXPECT_LE(before, stamp) << "line " << lines;
    before = stamp;
  }
  // Four threads with 200 lines each. As the shape of every line was checked too, none was lost
  // and none was mixed with another.
  EXPECT_EQ(lines, 800);
  ASSERT_TRUE(DeleteLogFile());
  EXPECT_FALSE(FileExists(DataFolder() + "Log.txt"));
}

// A log name planted as a link, or as another name of a file elsewhere, is
// refused: no line reaches that file.
TEST_F(FileIOTest, ALogNamePlantedAsALinkIsNeverWrittenThrough) {
  ASSERT_TRUE(SetupSystemFolders(""));
  const fs::path log = DataFolder() + "Log.txt";
  for (const bool symbolic : {true, false}) {
    SCOPED_TRACE(symbolic ? "symbolic" : "hard");
    const test::TempDir elsewhere;
    const fs::path outside = elsewhere / "fora.txt";
    Touch(outside, "fora\n");
    if (symbolic) {
      fs::create_symlink(outside, log);
    } else {
      // A hard link looks like an ordinary file when opened, so it can only be told by its link
      // count.
      fs::create_hard_link(outside, log);
    }
    EXPECT_FALSE(WriteLog("linha"));
    EXPECT_FALSE(AppendTextLine(log.string(), "linha"));
    EXPECT_EQ(test::FileBytes(outside), "fora\n");
    // Removes the planted name only and makes room for the next round, and afterwards for the
    // log's own file.
    fs::remove(log);
  }
  EXPECT_TRUE(WriteLog("linha")) << "the log's own file is written";
}

// Two of the three folders are not enough: the folders are then taken together from the user's
// data folder and created there, so the program never works with some in one place and some in the
// other.
TEST_F(FileIOTest, DataFoldersBesideTheProgramOnlyWhenAllThreeExist) {
  const fs::path program = Root() / "program";
  fs::create_directories(program / "Memórias");
  fs::create_directories(program / "Exportados");
  ASSERT_TRUE(SetupSystemFolders(program.string()));
  const std::string xdgRoot = (Root() / "data" / "Vexor" / "Mondrel").string() + "/";
  EXPECT_EQ(DataFolder(), xdgRoot + "Memórias/");
  EXPECT_EQ(ExportFolder(), xdgRoot + "Exportados/");
  EXPECT_EQ(PluginFolder(), xdgRoot + "Plug-ins/");
  EXPECT_TRUE(FolderExists(PluginFolder()));

  fs::create_directories(program / "Plug-ins");
  ASSERT_TRUE(SetupSystemFolders(program.string()));
  EXPECT_EQ(DataFolder(), program.string() + "/Memórias/");
}

TEST_F(FileIOTest, BackupNamesSplitTheFileNameOnly) {
  // The dot in the folder's name is the point: for "data", which has none, a split at the last dot
  // of the whole path would cut inside "dados.v2".
  const fs::path dotted = Root() / "dados.v2";
  fs::create_directories(dotted);
  Touch(dotted / "Unidade.mdb", "current");
  Touch(dotted / "Unidade bak (1).mdb", "older");
  Touch(dotted / "data");

  std::string newPath;
  int err = -1;
  std::string desc = "x";
  ASSERT_TRUE(RenameToBackup((dotted / "Unidade.mdb").string(), newPath, err, desc));
  // Number 1 is taken by the older backup, which must not be overwritten, so the next free number
  // is used.
  EXPECT_EQ(newPath, (dotted / "Unidade bak (2).mdb").string());
  EXPECT_EQ(err, 0);
  EXPECT_EQ(desc, "");
  EXPECT_EQ(test::FileBytes(dotted / "Unidade bak (1).mdb"), "older");
  EXPECT_EQ(test::FileBytes(newPath), "current");

  ASSERT_TRUE(RenameToBackup((dotted / "data").string(), newPath, err, desc));
  // Without an extension the number simply ends the name.
  EXPECT_EQ(newPath, (dotted / "data bak (1)").string());

  // On failure neither the path nor the error number may change, so a caller must look at the
  // return value first.
  newPath = "kept";
  err = 99;
  EXPECT_FALSE(RenameToBackup((dotted / "missing.mdb").string(), newPath, err, desc));
  EXPECT_EQ(newPath, "kept");
  EXPECT_EQ(err, 99);
}

TEST_F(FileIOTest, TempFolderIsPrivateListedAndNamedByNineDigits) {
  const std::string folder = GetTempFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(std::regex_match(folder, std::regex(TmpFolder() + R"(/~\d{9}/)"))) << folder;
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The folder is listed as soon as it is made, so that a cleanup can find it even if this run
  // never removes it.
  EXPECT_NE(TempFolders().find("\r\n" + folder), std::string::npos);
  EXPECT_EQ(GetTempFolder(), folder);  // one folder per run

  // Extensions stay whole; names are taken exclusively.
  const std::string a = MakeTempFileName("db", "xlsx");
  // The plain name is used while it is free. The file is created at once, mode 0600, which
  // reserves the name.
  EXPECT_EQ(a, folder + "db.xlsx");
  ASSERT_TRUE(FileExists(a));
  ASSERT_EQ(::stat(a.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string b = MakeTempFileName("db", "xlsx");
  // The name is taken now, so nine digits in parentheses are added before the extension.
  EXPECT_TRUE(std::regex_match(b, std::regex(folder + R"(db\(\d{9}\)\.xlsx)"))) << b;
  const std::string c = MakeTempFileName("", "");
  EXPECT_TRUE(std::regex_match(c, std::regex(folder + R"(\(\d{9}\))"))) << c;
  // A name that leads out of the temporary folder is refused with an empty result.
  EXPECT_EQ(MakeTempFileName("../escape", "mdb"), "");

  // A folder removed meanwhile is replaced under a new name.
  ASSERT_TRUE(DeleteFolderTree(folder));
  // The folder is remembered for the run but checked at each call, and one that has vanished is
  // not made again under its old name.
  const std::string again = GetTempFolder();
  EXPECT_NE(again, folder);
  EXPECT_TRUE(FolderExists(again));
}

TEST_F(FileIOTest, CleanupRemovesOnlyOwnTempFoldersAndNeverFollowsLinks) {
  const fs::path tmp = TmpFolder();
  const fs::path outside = Root() / "outside";
  fs::create_directories(outside / "sub");
  Touch(outside / "precious.txt");
  Touch(outside / "sub" / "also.txt");

  // From here on one folder is planted for each rule of the cleanup. Only the second one meets
  // them all: a real folder, named by a tilde and nine digits, directly below the temporary
  // folder.
  const fs::path gone = tmp / "~000000001";  // listed but already gone
  const fs::path own = tmp / "~000000002";   // removable, with a link inside
  fs::create_directories(own / "nested");
  Touch(own / "nested" / "f.bin");
  fs::create_directory_symlink(outside, own / "link-out");
  // Without write permission on the folder its file cannot be deleted, so the cleanup has to
  // change the mode first.
  fs::permissions(own / "nested", fs::perms::owner_read | fs::perms::owner_exec);  // read-only folder
  const fs::path link = tmp / "~000000003";                                        // a link to a folder outside
  fs::create_directory_symlink(outside, link);
  const fs::path otherName = tmp / "keepme";  // not a temp-folder name
  fs::create_directories(otherName);
  const fs::path file = tmp / "~000000004";  // a file, not a folder
  Touch(file);
  const fs::path deeper = tmp / "x" / "~000000005";  // not directly under the temp folder
  fs::create_directories(deeper);

  const fs::path foreign = tmp / "~000000008";  // another user's folder
  fs::create_directories(foreign);
  // Only root can give a folder away. For any other user it stays the user's own and must go,
  // which is why the check further down depends on the user id.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
  }

  std::string list;
  for (const fs::path& p : {gone, own, link, otherName, file, deeper, outside, foreign}) {
    list += "\r\n" + p.string() + "/";
  }
  ASSERT_TRUE(RegistrySetValue(RegRoot::CurrentUser, "TempFolders", list));

  // The argument is the number of running instances. With two, a listed folder may still be in use
  // by the other one.
  CleanupTempFolders(2);  // another instance runs: nothing happens
  EXPECT_TRUE(fs::exists(own));
  EXPECT_EQ(TempFolders(), list);

  CleanupTempFolders(1);
  EXPECT_FALSE(fs::exists(own));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::exists(otherName));
  EXPECT_TRUE(fs::exists(file));
  EXPECT_TRUE(fs::exists(deeper));
  EXPECT_EQ(fs::exists(foreign), ::geteuid() == 0);
  EXPECT_TRUE(fs::exists(outside / "precious.txt"));
  EXPECT_TRUE(fs::exists(outside / "sub" / "also.txt"));
  // Entries that were refused leave the list as well, so they are not tried again at the next
  // start.
  EXPECT_EQ(TempFolders(), "");
}

TEST_F(FileIOTest, CleanupKeepsListedWhatCouldNotBeRemoved) {
  const fs::path tmp = TmpFolder();
  const fs::path stuck = tmp / "~000000007";
  fs::create_directories(stuck / "locked");
  Touch(stuck / "locked" / "f");
  Touch(stuck / "loose");
  // The other folder listed does not exist, so its entry must go while this one stays.
  const std::string entry = "\r\n" + stuck.string() + "/";
  ASSERT_TRUE(
      RegistrySetValue(RegRoot::CurrentUser, "TempFolders", "\r\n" + (tmp / "~000000006").string() + "/" + entry));
  // Left before the mode is changed, since root could remove the folder all the same.
  if (::geteuid() == 0) GTEST_SKIP() << "root removes whatever it likes";
  // Its contents go, but a temporary folder the user cannot write keeps it.
  fs::permissions(tmp, fs::perms::owner_read | fs::perms::owner_exec);
  CleanupTempFolders(1);
  // Opened again so that the fixture can remove its folder after the test.
  fs::permissions(tmp, fs::perms::owner_all);
  EXPECT_TRUE(fs::exists(stuck));
  // Deleting a file needs write permission on the folder that holds it, which the stuck folder
  // still gives; removing that folder itself needs it on the temporary folder.
  EXPECT_FALSE(fs::exists(stuck / "loose"));
  EXPECT_EQ(TempFolders(), entry);
}

// Emptied through its descriptor: a link inside goes, never what it leads
// to, and the folder opened is the one emptied even when another is put in
// its path's place afterwards.
TEST_F(FileIOTest, EmptyFolderEmptiesTheFolderOpenedAndNeverFollowsALink) {
  const fs::path outside = Root() / "outside";
  fs::create_directories(outside / "kept");
  Touch(outside / "f");
  const fs::path top = Root() / "top";
  fs::create_directories(top / "sub");
  Touch(top / "sub" / "g");
  fs::create_directory_symlink(outside, top / "inner");
  const OpenFolder open = OpenFolder::Open(top.string());
  fs::rename(top, Root() / "moved");
  // The path now leads to the folder outside, so an EmptyFolder that went by path would empty that
  // one.
  fs::create_directory_symlink(outside, top);
  EXPECT_TRUE(EmptyFolder(open));
  EXPECT_TRUE(fs::is_empty(Root() / "moved"));
  EXPECT_TRUE(fs::exists(outside / "f"));
  EXPECT_TRUE(fs::exists(outside / "kept"));
  // A failed open still returns an object, which EmptyFolder must answer with false.
  EXPECT_FALSE(EmptyFolder(OpenFolder::Open((Root() / "missing").string())));
}

// The folder reached is handed back open and named by root and parts; a
// part that is a link is refused by name, and one that climbs is never reached.
// The same from the root's path and from the root held open.
TEST_F(FileIOTest, AFolderReachedBeneathItsRootIsHandedBackOpen) {
  const fs::path outside = Root() / "outside";
  fs::create_directories(outside);
  fs::create_directories(Root() / "base" / "a");
  fs::create_directory_symlink(outside, Root() / "base" / "link");
  const std::string root = (Root() / "base").string();
  // make says whether missing parts may be created, open whether the folder is expected to be
  // reached, and refused the path of the link that stopped the walk. The latter stays empty when a
  // part is merely missing or climbs.
  struct Case {
    const char* relative;
    bool make, open;
    std::string refused;
  } const cases[] = {
      {"a/b//c/", true, true, ""},
      {"a/none", false, false, ""},
      {"link/x", true, false, root + "/link"},
      {"a/../../outside", true, false, ""},
  };
  const OpenFolder held = OpenFolder::Open(root);
  for (const bool fromHeld : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.relative) + (fromHeld ? ", from the root held open" : ""));
      std::string refused;
      const OpenFolder reached = fromHeld ? ReachFolderBeneath(held, c.relative, c.make, refused)
                                          : ReachFolderBeneath(root, c.relative, c.make, refused);
      EXPECT_EQ(static_cast<bool>(reached), c.open);
      EXPECT_EQ(refused, c.refused);
      if (c.open) {
        // Doubled and trailing slashes are evened out, and the path ends with exactly one slash.
        EXPECT_EQ(reached.Path(), root + "/a/b/c/");
      }
    }
    // The first round created these folders; without them the second has to create them again
    // through the held root.
    if (!fromHeld) fs::remove_all(Root() / "base" / "a" / "b");
  }
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_TRUE(fs::is_directory(Root() / "base" / "a" / "b" / "c"));
}

TEST_F(FileIOTest, FolderTreesGoEvenWhenReadOnly) {
  const fs::path top = Root() / "tree";
  fs::create_directories(top / "a" / "b");
  Touch(top / "a" / "b" / "f");
  Touch(top / "g");
  fs::permissions(top / "a" / "b", fs::perms::owner_read | fs::perms::owner_exec);
  ASSERT_TRUE(EmptyFolder(OpenFolder::Open(top.string())));
  // Emptying keeps the folder itself, unlike DeleteFolderTree below.
  EXPECT_TRUE(FolderExists(top.string()));
  EXPECT_TRUE(ListFolderFiles(top.string()).empty());
  EXPECT_FALSE(fs::exists(top / "a"));

  Touch(top / "h");
  fs::create_directories(top / "sub");
  // Only files are listed, by name without a path; "sub" is left out.
  EXPECT_EQ(ListFolderFiles(top.string()), std::vector<std::string>{"h"});
  ASSERT_TRUE(DeleteFolderTree(top.string()));
  EXPECT_FALSE(FolderExists(top.string()));
  // Deleting a tree that is already gone counts as a failure, unlike deleting a secret.
  EXPECT_FALSE(DeleteFolderTree(top.string()));

  EXPECT_FALSE(FolderExists(""));
  EXPECT_TRUE(CreateFolderPath((Root() / "x" / "y" / "z").string() + "/"));
  EXPECT_TRUE(FolderExists((Root() / "x" / "y" / "z").string()));
}

TEST_F(FileIOTest, ReplaceableUnlessAFolderStandsThere) {
  Touch(Root() / "locked.xlsx", "old");
  fs::permissions(Root() / "locked.xlsx", fs::perms::owner_read);
  fs::create_directories(Root() / "taken.xlsx");
  // Replacing renames a new file over the old, so the folder's permissions count and not the
  // file's own.
  struct Case {
    std::string path;
    bool replaceable;
  } const cases[] = {
      {(Root() / "locked.xlsx").string(), true},  // read-only: the rename replaces it
      {(Root() / "new.xlsx").string(), true},
      {(Root() / "taken.xlsx").string(), false},
      {(Root() / "taken.xlsx").string() + "/", false},
      {(Root() / "missing" / "x.xlsx").string(), false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(CanReplaceFile(c.path), c.replaceable) << c.path;
  // The question must change nothing: the folder still stands and the old content is whole.
  EXPECT_TRUE(fs::is_directory(Root() / "taken.xlsx"));
  EXPECT_EQ(test::FileBytes(Root() / "locked.xlsx"), "old");

  // A folder that takes no new entry keeps its files (root ignores the bits).
  fs::create_directories(Root() / "shut");
  Touch(Root() / "shut" / "a.xlsx");
  fs::permissions(Root() / "shut", fs::perms::owner_read | fs::perms::owner_exec);
  if (::geteuid() != 0) {
    EXPECT_FALSE(CanReplaceFile((Root() / "shut" / "a.xlsx").string()));
  }
  // Without write permission the fixture could not delete the file inside.
  fs::permissions(Root() / "shut", fs::perms::owner_all);
}

TEST_F(FileIOTest, CopyReplacesTheTargetWhole) {
  Touch(Root() / "src", std::string(200000, 's'));
  Touch(Root() / "dst", "old");
  const OpenFolder root = OpenFolder::Open(Root().string());
  ASSERT_TRUE(CopyFileOverwrite(root, "src", root, "dst"));
  EXPECT_EQ(test::FileBytes(Root() / "dst"), std::string(200000, 's'));
  // The copies below fail for a missing source, a target name that climbs and a folder that could
  // not be opened; the target must keep its content each time.
  EXPECT_FALSE(CopyFileOverwrite(root, "missing", root, "dst"));
  EXPECT_FALSE(CopyFileOverwrite(root, "src", root, "../dst"));
  EXPECT_FALSE(CopyFileOverwrite(root, "src", OpenFolder::Open((Root() / "none").string()), "dst"));
  EXPECT_EQ(test::FileBytes(Root() / "dst"), std::string(200000, 's'));
  EXPECT_EQ(ListFolderFiles(Root().string()).size(), 2u);  // no temporary left behind
}

// A copy's source planted as a link, a second name or a pipe is refused at
// once: nothing of the file it leads to is copied, nor waited for.
TEST_F(FileIOTest, ACopyReadsNoSourceThatIsNotItsOwnFile) {
  enum class Kind { Link, HardLink, Pipe };
  Touch(Root() / "segredo", "fora");
  fs::permissions(Root() / "segredo", fs::perms::owner_read | fs::perms::owner_write);
  const OpenFolder root = OpenFolder::Open(Root().string());
  for (const Kind kind : {Kind::Link, Kind::HardLink, Kind::Pipe}) {
    SCOPED_TRACE(static_cast<int>(kind));
    const fs::path src = Root() / "origem", dst = Root() / "copia";
    switch (kind) {
      case Kind::Link: fs::create_symlink(Root() / "segredo", src); break;
      case Kind::HardLink: fs::create_hard_link(Root() / "segredo", src); break;
      // Nobody writes to this pipe, so a plain open for reading would wait forever and the test
      // would hang instead of failing.
      case Kind::Pipe: ASSERT_EQ(::mkfifo(src.c_str(), 0600), 0); break;
    }
    EXPECT_FALSE(CopyFileOverwrite(root, "origem", root, "copia"));
    EXPECT_FALSE(fs::exists(dst));
    fs::remove(src);
  }
  EXPECT_EQ(ListFolderFiles(Root().string()).size(), 1u);  // no temporary left behind
  // Its own file is copied with its own permissions, never wider.
  ASSERT_TRUE(CopyFileOverwrite(root, "segredo", root, "copia"));
  EXPECT_EQ(test::FileBytes(Root() / "copia"), "fora");
  // Mode 0600 as in the source; a copy made with the usual default could be read by others.
  EXPECT_EQ(fs::status(Root() / "copia").permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(FileIOTest, VolumeSerialAndFileDate) {
  const std::string serial = GetVolumeSerial(Root().string());
  EXPECT_TRUE(std::regex_match(serial, std::regex("[0-9A-F]{8}"))) << serial;
  // A path that does not exist gives eight zeros, which has the same shape as a real serial.
  EXPECT_EQ(GetVolumeSerial((Root() / "none").string()), "00000000");

  Touch(Root() / "dated");
  // 2020-10-20 14:03:07 UTC
  const auto when = std::chrono::file_clock::from_sys(std::chrono::sys_seconds{std::chrono::seconds{1603202587}});
  fs::last_write_time(Root() / "dated", when);
  const double serial2 = GetFileDateTime((Root() / "dated").string());
  // The hour expected is the UTC one.
  EXPECT_EQ(SplitDate(serial2).hour, 14);
  EXPECT_EQ(SplitDate(serial2).second, 7);
  // There are no short names here: an existing path comes back as it is and a missing one as an
  // empty string.
  EXPECT_EQ(GetShortPath((Root() / "dated").string()), (Root() / "dated").string());
  EXPECT_EQ(GetShortPath((Root() / "none").string()), "");
}

}  // namespace
}  // namespace vexor

namespace vexor {
namespace {

TEST_F(FileIOTest, KnownFoldersKeepFullUnicode) {
  const std::string data = (Root() / "dados de usuário ç€").string();
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  // The variable is read at the call, not remembered, and the folder need not exist: nothing has
  // created it. The fixture restores the variable afterwards.
  EXPECT_EQ(GetKnownFolderPath(3), data + "/");
  // 0 and 6 are codes without a folder and give an empty string.
  EXPECT_EQ(GetKnownFolderPath(0), "");
  EXPECT_EQ(GetKnownFolderPath(6), "");
  const std::string docs = GetKnownFolderPath(2);
  // The documents folder depends on the machine, so only its form is checked.
  EXPECT_TRUE(docs.empty() || docs.back() == '/');
}

}  // namespace
}  // namespace vexor
