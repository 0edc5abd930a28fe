/*
 * Checks the helpers that derive names, folders, captions, periods and list positions for units.
 * The type decides which form an id must have, and a malformed id yields no database name and an
 * empty folder list, so its text never becomes part of a path. CreateExportationFolders makes the
 * folders that GetExportationFolders lists, while RefusedExportationFolder names the element that
 * stands in the way. These folder tests work on a real temporary directory. The caption and key
 * tests use TestUnit, which has no id until LoadSettings has run.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/TempDir.h"
#include "test_unit_fixture.h"
#include "units/framework/modUnit.h"

namespace vexor {
namespace {

// Types 0 and -1 take six digits, a hyphen and a further number; 4 and 100 take six digits; 50, 62
// and 90 take eight; 61 takes either length. Type -3 wants six zeros, a hyphen and six digits.
// Type 1000 is refused even with eight good digits.
TEST(UnitId, FamilyForms) {
  struct {
    std::int32_t type;
    const char* id;
    bool valid;
  } cases[] = {
      {0, "012345-1", true},       {-1, "012345-4", true},    {3, "012345-", false},       {0, "012345", false},
      {0, "01234a-1", false},      {4, "012345", true},       {5, "01234", false},         {100, "000007", true},
      {62, "00004567", true},      {62, "0004567", false},    {50, "000045678", false},    {90, "0000456a", false},
      {61, "123456", true},        {61, "12345678", true},    {-3, "000000-000012", true}, {-3, "000001-000012", false},
      {-3, "000000-00001", false}, {62, "", false},           {62, "../../etc", false},    {62, "/etc/pas", false},
      {0, "../x/-1", false},       {1000, "00004567", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsValidUnitId(c.type, c.id), c.valid) << c.type << " " << c.id;
  }
}

TEST(UnitId, PathInsideFolder) {
  EXPECT_TRUE(PathInsideFolder("/data/", "/data/x.mdb"));
  EXPECT_TRUE(PathInsideFolder("/data", "/data/a/b"));
  EXPECT_FALSE(PathInsideFolder("/data/", "/data/../x.mdb"));
  EXPECT_FALSE(PathInsideFolder("/data/", "/etc/passwd"));
  // The folder does not count as being inside itself.
  EXPECT_FALSE(PathInsideFolder("/data/", "/data/"));
  // Whole path components must match: "/database" starts with the same letters as "/data" but is
  // another folder.
  EXPECT_FALSE(PathInsideFolder("/data/", "/database/x"));
  // Names that climb, stay or double a slash beneath the folder's own text.
  EXPECT_FALSE(PathInsideFolder("/data/", "/data/a/../../x"));
  // Dots are resolved before comparing. One ".." after "a" leads back to /data, so x still lies
  // inside, whereas two of them climb to /x.
  EXPECT_TRUE(PathInsideFolder("/data/", "/data/a/../x"));
  EXPECT_FALSE(PathInsideFolder("/data/", "/data/./"));
  EXPECT_TRUE(PathInsideFolder("/data/", "/data//x"));
  EXPECT_TRUE(PathInsideFolder("/data/", "/data/Kron-MultK 00000001/XLS/"));
  // The folder's own text is resolved too: "/a/b/../" is /a, which holds /a/x, while "/a/b/../.."
  // is the root above it.
  EXPECT_TRUE(PathInsideFolder("/a/b/../", "/a/b/../x"));
  EXPECT_FALSE(PathInsideFolder("/a/b/../", "/a/b/../.."));
}

TEST(GetUnitDatabaseName, NamesAndRefusals) {
  const std::string d = "/dados/";
  EXPECT_EQ(GetUnitDatabaseName(d, 0, "012345-1"), "/dados/012345.mdb");
  // The part after the hyphen is left out of the name, so ids 012345-1 and 012345-2 share one
  // database.
  EXPECT_EQ(GetUnitDatabaseName(d, 0, "012345-2"), "/dados/012345.mdb");
  EXPECT_EQ(GetUnitDatabaseName(d, 4, "012345"), "/dados/012345.mdb");
  EXPECT_EQ(GetUnitDatabaseName(d, 50, "00004567"), "/dados/00004567.mdb");
  EXPECT_EQ(GetUnitDatabaseName(d, 90, "00004567"), "/dados/Landis+Gyr-E34A-00004567.mdb");
  EXPECT_EQ(GetUnitDatabaseName(d, 100, "000007"), "/dados/Fidelio-000007.mdb");
  EXPECT_EQ(GetUnitDatabaseName(d, -3, "000000-000001"), "/dados/.mdb");
  // A malformed id gives no name at all, so a caller must test the result before opening anything.
  EXPECT_EQ(GetUnitDatabaseName(d, 62, "../../../etc/x"), std::nullopt);
  EXPECT_EQ(GetUnitDatabaseName(d, 50, "/etc/pas"), std::nullopt);
  EXPECT_EQ(GetUnitDatabaseName(d, 62, "1234567"), std::nullopt);
}

TEST(GetExportationFolders, CountsAndOrder) {
  const std::string e = "/exp/";
  auto f62 = GetExportationFolders(e, 62, "00004567");
  ASSERT_EQ(f62.size(), 3u);
  // The unit's own folder stands at index 0 and the format folders beneath it follow, each ending
  // in a slash.
  EXPECT_EQ(f62[0], "/exp/ABB-M1M30 00004567/");
  EXPECT_EQ(f62[2], "/exp/ABB-M1M30 00004567/TXT/");
  auto f50 = GetExportationFolders(e, 50, "00004567");
  ASSERT_EQ(f50.size(), 7u);
  EXPECT_EQ(f50[1], "/exp/Medidor 00004567/NBR14522-Público/");
  EXPECT_EQ(GetExportationFolders(e, 70, "00004567").size(), 5u);
  EXPECT_EQ(GetExportationFolders(e, 200, "00004567").size(), 5u);
  auto fv = GetExportationFolders(e, 0, "012345-1");
  ASSERT_EQ(fv.size(), 4u);
  EXPECT_EQ(fv[3], "/exp/Vexor 012345-1/Plug-in/");
  // A type without folders and an id of the wrong form both give an empty list, which a caller
  // can't tell apart.
  EXPECT_TRUE(GetExportationFolders(e, 1000, "00004567").empty());
  EXPECT_TRUE(GetExportationFolders(e, 62, "../00004567").empty());
}

TEST(CreateExportationFolders, CreatesMissingOnes) {
  test::TempDir dir;
  const std::string e = dir.path().string() + "/";
  // Only the unit's folder exists beforehand, so the call has to accept it and add the format
  // folders that are missing.
  std::filesystem::create_directories(dir / "Kron-MultK 00000001");
  EXPECT_TRUE(CreateExportationFolders(e, 32, "00000001"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "Kron-MultK 00000001" / "XLS"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "Kron-MultK 00000001" / "TXT"));
  // All there: found so again.
  EXPECT_TRUE(CreateExportationFolders(e, 32, "00000001"));
  // True means that no folder failed, not that one exists: the refused id gives an empty list and
  // the call succeeds without touching the disk.
  EXPECT_TRUE(CreateExportationFolders(e, 32, "../../x"));  // nothing to create
  EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path().parent_path() / "x"));
}

// A unit's folder or one of its format folders planted as a link, a file
// or a pipe is refused by its name before anything is made or written
// through it: the outside folder stays empty, and nothing waits on a pipe.
TEST(CreateExportationFolders, APlantedNameIsRefusedAndNothingLeadsOutside) {
  namespace fs = std::filesystem;
  enum class Kind { Link, File, Pipe };
  // The planted name is tried as the unit's own folder and one level deeper, as a format folder.
  for (const char* planted : {"Kron-MultK 00000007", "Kron-MultK 00000007/TXT"}) {
    for (const Kind kind : {Kind::Link, Kind::File, Kind::Pipe}) {
      SCOPED_TRACE(std::string(planted) + ", kind " + std::to_string(static_cast<int>(kind)));
      test::TempDir dir;
      const std::string e = (dir / "Exportados").string() + "/";
      fs::create_directories(dir / "Exportados" / "Kron-MultK 00000007");
      fs::create_directory(dir / "fora");
      const fs::path at = dir / "Exportados" / planted;
      // Clears the way when the planted name is the unit folder just created, which is still
      // empty. For the TXT case nothing is there yet, and remove just returns false.
      fs::remove(at);
      switch (kind) {
        case Kind::Link: fs::create_directory_symlink(dir / "fora", at); break;
        case Kind::File: std::ofstream(at) << "x"; break;
        // Opening a pipe normally blocks until its other end is opened, so code that opened this
        // name without looking first could hang the test.
        case Kind::Pipe: ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); break;
      }
      EXPECT_FALSE(CreateExportationFolders(e, 32, "00000007"));
      // The form that takes an already opened root must refuse the same names as the one that
      // reaches the root itself.
      EXPECT_FALSE(CreateExportationFolders(ReachExportationRoot(e), e, 32, "00000007"));
      for (const std::string& folder : GetExportationFolders(e, 32, "00000007")) {
        // Listed folders end in a slash and the planted path does not, so the planted folder
        // itself is one character longer and passes. With TXT planted, the unit folder and XLS are
        // skipped, as nothing blocks them.
        if (folder.size() <= at.string().size() || !folder.starts_with(at.string())) continue;
        // The answer is the element that blocks the way, not the folder asked for: with the unit
        // folder planted, asking about its TXT folder names the unit folder.
        EXPECT_EQ(RefusedExportationFolder(e, folder), at.string()) << folder;
      }
      EXPECT_TRUE(fs::is_empty(dir / "fora"));
      // symlink_status does not follow links, so this sees the planted item itself and shows it
      // was neither replaced nor removed.
      EXPECT_EQ(fs::symlink_status(at).type(), kind == Kind::Link   ? fs::file_type::symlink
                                               : kind == Kind::File ? fs::file_type::regular
                                                                    : fs::file_type::fifo);
    }
  }
  // Folders of its own, and a root the user reached through a link, are the unit's.
  test::TempDir dir;
  fs::create_directory(dir / "disco");
  // The root may be a link because the check covers only what lies beneath it.
  fs::create_directory_symlink(dir / "disco", dir / "Exportados");
  const std::string e = (dir / "Exportados").string() + "/";
  EXPECT_TRUE(CreateExportationFolders(e, 32, "00000007"));
  EXPECT_TRUE(fs::is_directory(dir / "disco" / "Kron-MultK 00000007" / "XLS"));
  // The same from the root reached once for many units.
  const OpenFolder root = ReachExportationRoot(e);
  EXPECT_TRUE(CreateExportationFolders(root, e, 32, "00000008"));
  EXPECT_TRUE(fs::is_directory(dir / "disco" / "Kron-MultK 00000008" / "TXT"));
  for (const std::string& folder : GetExportationFolders(e, 32, "00000007"))
    EXPECT_EQ(RefusedExportationFolder(e, folder), std::nullopt) << folder;
}

TEST(GetUnitMenuCaption, ShowIdAndAmpersands) {
  test::TestUnitRow row;
  // Menu text takes a single ampersand as the mark of an access key, so a literal one has to be
  // doubled.
  row.Identificacao = "P&D";
  test::TestUnit meter({{"123456", row}}, 61);
  ASSERT_TRUE(meter.LoadSettings("123456", "", 0));
  EXPECT_EQ(GetUnitMenuCaption(meter, false), "P&&D");
  EXPECT_EQ(GetUnitMenuCaption(meter, true), "123456       P&&D");
  test::TestUnit virt({{"000000-000001", row}}, -3);
  ASSERT_TRUE(virt.LoadSettings("000000-000001", "", 0));
  // For type -3 the caption shows a fixed pattern of hyphens where another unit shows its id.
  EXPECT_EQ(GetUnitMenuCaption(virt, true), "  -  -  -        P&&D");
}

TEST(GetMonthlyPeriods, Cases) {
  using P = std::vector<std::pair<double, double>>;
  const double a = DateTimeSerial(2026, 1, 15, 10, 0, 0), b = DateTimeSerial(2026, 1, 15, 12, 0, 0);
  EXPECT_EQ(GetMonthlyPeriods(a, b), (P{{a, b}}));
  const double s = DateSerial(2026, 1, 31), e = DateSerial(2026, 3, 1);
  // The span is cut at each first of the month. Because the end falls exactly on such a cut, 1
  // March, a last period of zero length follows, with the same date as start and end.
  EXPECT_EQ(
      GetMonthlyPeriods(s, e),
      (P{{s, DateSerial(2026, 2, 1)}, {DateSerial(2026, 2, 1), DateSerial(2026, 3, 1)}, {DateSerial(2026, 3, 1), e}}));
  // Reversed dates within one month come back as given, in a single period, and are not swapped.
  EXPECT_EQ(GetMonthlyPeriods(b, a), (P{{b, a}}));
  const double d = DateSerial(2026, 12, 20), j = DateSerial(2027, 1, 5);
  EXPECT_EQ(GetMonthlyPeriods(d, j).size(), 2u);
  // A zero at either end yields no periods.
  EXPECT_TRUE(GetMonthlyPeriods(0, b).empty());
  EXPECT_TRUE(GetMonthlyPeriods(a, 0).empty());
}

TEST(UnitIndexByKey, LastMatchCaseSensitive) {
  const test::TestUnitRow row;
  // u1 and u2 share an id and so a key. The search must return 1, the later of the two positions,
  // not 0.
  test::TestUnit u1({{"00000001", row}}), u2({{"00000001", row}}), u3({{"00000002", row}});
  ASSERT_TRUE(u1.LoadSettings("00000001", "", 0));
  ASSERT_TRUE(u2.LoadSettings("00000001", "", 0));
  ASSERT_TRUE(u3.LoadSettings("00000002", "", 0));
  Unit_* units[] = {&u1, &u2, &u3};
  EXPECT_EQ(UnitIndexByKey("Test-00000001", units), 1);
  EXPECT_EQ(UnitIndexByKey("Test-00000002", units), 2);
  EXPECT_EQ(UnitIndexByKey("test-00000001", units), -1);
  EXPECT_EQ(UnitIndexByKey("", units), -1);
}

TEST(SmallIconSize, Steps) {
  // Sizes go up to the next step, so 18 becomes 20 and 33 becomes 48, while a size that is a step
  // stays. Past the largest step the result is 0, not the nearest size.
  EXPECT_EQ(SmallIconSize(16), 16);
  EXPECT_EQ(SmallIconSize(18), 20);
  EXPECT_EQ(SmallIconSize(33), 48);
  EXPECT_EQ(SmallIconSize(128), 128);
  EXPECT_EQ(SmallIconSize(200), 0);
}

}  // namespace
}  // namespace vexor
