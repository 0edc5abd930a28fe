// The meter's measurement exportation: the text of each layout checked byte
// for byte, the workbook read back by an independent reader, the target
// replaced only by a complete file, and the unit as the panel's source.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/AppSettings.h"
#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "support/CommandOutput.h"
#include "support/DataHome.h"
#include "support/SourcePath.h"
#include "support/TempDir.h"
#include "units/modbus/ModbusMeterSources.h"
#include "units/modbus/meter_fixture.h"
#include "units/modbus/modUnit_ABB_IDM96.h"
#include "units/modbus/modUnit_ABB_M1M30.h"
#include "units/modbus/modUnit_Kron_MultK.h"
#include "units/modbus/modUnit_Schneider_PM1200.h"
#include "units/modbus/modUnit_Weg_MMW03.h"
#include "units/vexor/Unit_Vexor.h"

namespace vexor {
namespace {

// Feeds one small set of stored meter totals through the export code and compares what lands on
// disk with golden text, with cells read by openpyxl, or with a second export. Some tests turn
// Rows() into a load profile and write it directly; others store the same rows in a meter's
// database and let the unit read them back, so a difference between the two paths shows up in the
// bytes. Output goes to the fixture's temporary folder, while the golden copies sit beside the
// test's source. Changing a row or the period therefore changes the golden files and the expected
// workbook together.
const double kDay = DateSerial(2020, 10, 1);
// Dates are counted in days, so minutes are divided by 1440: At(120) is kDay + 1/12, which is
// 02:00.
double At(int minutes) { return kDay + minutes / 1440.0; }

// Binary mode keeps the "\r\n" line ends as written, which the byte-for-byte comparisons need. A
// file that cannot be opened reads as an empty string.
std::string Read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Readings every quarter hour but 00:45, 01:00 and 01:45: a run of two
// estimated intervals and the "ER" after it, then a last run that ends the
// period (00:00 to 02:00).
std::vector<MeterRow> Rows() {
  std::vector<MeterRow> rows;
  for (int q : {0, 1, 2, 5, 6, 8}) {
    // Totals are running counts in Wh, 25000 more per quarter hour: q = 1 gives 1025000, shown as
    // 1025 kWh in the workbook. The extra 5 on the last reading makes the energy across the final
    // gap 50005, so its two intervals cannot share it in whole Wh.
    const double e = 1000000 + q * 25000.0 + (q == 8 ? 5 : 0);
    // The totals stand in the order Ep+, Ep-, Eq+, Eq-, the same order in which the tests below
    // name the database fields. The small Ep- count makes the way directions are combined visible
    // in the results.
    rows.push_back({At(15 * q), {e, 10.0 * q, 400000 + q * 12000.0, 0}});
  }
  // A reading 20 s late keeps its own time as the interval's end.
  rows[1].Date += 20.0 / 86400;
  return rows;
}

// The profile the direct writers receive. It adds the two energy directions, so it can be compared
// with a unit's own export only if that unit combines them likewise or the negative energies are
// zero.
std::vector<double> ExportedProfile(double end = At(120)) {
  return LoadProfile(kDay, end, Rows(), ModbusEnergyCombination::DirectionsAdded);
}

// The file against its golden copy, byte for byte (VEXOR_UPDATE_GOLDEN=1 rewrites it).
void ExpectGoldenBytes(const std::string& name, const std::string& bytes) {
  const auto path = test::TestSourceDir(__FILE__) / "golden" / name;
  // In rewriting mode the function returns before any comparison, so such a run proves nothing
  // about the output; the new files have to be checked by eye.
  if (const char* u = std::getenv("VEXOR_UPDATE_GOLDEN"); u != nullptr && std::string(u) == "1") {
    std::ofstream(path, std::ios::binary) << bytes;
    return;
  }
  // A missing golden file is a failure of its own, reported with its path. The assertion leaves
  // only this helper, so the caller's loop goes on to the next layout.
  ASSERT_TRUE(std::filesystem::exists(path)) << path;
  EXPECT_EQ(bytes, Read(path)) << name;
}

// Gives each test a temporary folder of its own and fixed date formats.
class MeterExport : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before each test so that no result depends on formats left by an earlier one. The
    // workbook is still expected to show dd/mm/yy cells and a sheet title with dashes, not these
    // dotted forms.
    DateFormatLong = "dd.mm.yyyy";
    DateFormatShort = "dd.mm.yy";
  }
  std::string Python(const std::string& script, const std::filesystem::path& file) {
    // The stream is a temporary, destroyed at the end of the statement, so the script is flushed
    // and closed before the interpreter starts.
    std::ofstream(dir.path() / "read.py") << script;
    return test::RunCommand("/usr/bin/python3 '" + (dir.path() / "read.py").string() + "' '" + file.string() + "'")
        .Text;
  }
  test::TempDir dir;
};

// Writes the eight combinations of the three choices over the same m.txt, so each pass also
// replaces the previous file. The digits of a golden name are merge, start/end and insert in that
// order: export_101.txt has the date and time merged and the missing intervals inserted.
TEST_F(MeterExport, TextOfEachLayout) {
  const std::vector<double> profile = ExportedProfile();
  for (int merge = 0; merge < 2; ++merge)
    for (int startEnd = 0; startEnd < 2; ++startEnd)
      for (int insert = 0; insert < 2; ++insert) {
        const ExportationChoice c{.MergeDateTime = merge == 1, .StartEnd = startEnd == 1, .InsertMissing = insert == 1};
        const auto file = dir.path() / "m.txt";
        std::string error;
        ASSERT_EQ(WriteMeterExport(profile, file.string(), 1, kDay, At(120), c, error), 0) << error;
        ExpectGoldenBytes("export_" + std::to_string(merge) + std::to_string(startEnd) + std::to_string(insert) + ".txt",
                          Read(file));
      }
  // An empty period: the header and its line break.
  const std::string empty = MeterExportText({}, kDay, At(120), {});
  // The default choice gives the plain layout of 14 columns, with date and time apart and no start
  // or end.
  EXPECT_EQ(empty,
            "Data\tHorário\tTipo\tTot Ep+ [kWh]\tTot Ep- [kWh]\tTot Eq+ [kvarh]\tTot Eq- [kvarh]\tEpt [kWh]\tEqt "
            "[kvarh]\tP [kW]\tQ [kvar]\tS [kVA]\tFP\tCorr [kvar]\r\n");
}

// Reads the workbook with openpyxl, so values, number formats, alignment, colours and widths are
// judged by code that shares nothing with the writer.
TEST_F(MeterExport, WorkbookReadBack) {
  // A month's period with the first two hours stored.
  const double end = DateSerial(2020, 11, 1);
  const std::vector<double> profile = ExportedProfile(end);
  const auto xlsx = dir.path() / "m.xlsx";
  std::string error;
  // Format 0 is the workbook and 1 the text file. Start and end add two columns to the plain 14,
  // hence the 16 expected below.
  ASSERT_EQ(WriteMeterExport(profile, xlsx.string(), 0, kDay, end, {.StartEnd = true, .InsertMissing = true}, error), 0)
      << error;
  const std::string out = Python(
      "import sys, openpyxl\n"
      "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
      "print(ws.title, ws.max_row, ws.max_column)\n"
      "print([c.value for c in ws[1]])\n"
      "print(all(c.font.b for c in ws[1]), {c.alignment.horizontal for c in ws[1]})\n"
      "print(ws['A3'].value, ws['A3'].number_format, ws['B3'].value, ws['B3'].number_format, "
      "ws['B3'].alignment.horizontal)\n"
      "print(ws['C4'].value, ws['C4'].number_format, ws['D4'].value, ws['E4'].value, ws['E4'].alignment.horizontal)\n"
      "print(ws['F3'].value, ws['F3'].number_format, ws['F3'].alignment.horizontal, ws['O3'].value, "
      "ws['P3'].value, ws['P3'].number_format, ws['P3'].alignment.horizontal)\n"
      "red = lambda c: c.font.color is not None and c.font.color.rgb == 'FFFF0000'\n"
      "print([r for r in range(3, ws.max_row + 1) if red(ws.cell(r, 1)) and red(ws.cell(r, 16))])\n"
      "print([ws.cell(r, 5).value for r in range(3, ws.max_row + 1)])\n"
      "print([round(ws.column_dimensions[k].width) for k in 'ABCEP'])\n",
      xlsx);
  // Data starts at row 3 and stops at row 10, the 02:00 interval, though the period runs for a
  // month. Rows 5, 6, 7, 9 and 10 are the red E and ER ones. The late reading makes the first
  // interval 920 s long: 25.010 kWh and 12 kvarh give 97.87 kW and 46.96 kvar, a power factor of
  // 0.90159, and 46.96 - 97.87 × tan(acos 0.92) = 5.266 kvar of correction. With 900 s the
  // correction would be 5.383.
  EXPECT_EQ(out,
            "01-10-20 00.00 - 01-11-20 00.00 10 16\n"
            "['Data', 'Horário', 'Início', 'Término', 'Tipo', 'Tot Ep+ [kWh]', 'Tot Ep- [kWh]', 'Tot Eq+ [kvarh]', "
            "'Tot Eq- [kvarh]', 'Ept [kWh]', 'Eqt [kvarh]', 'P [kW]', 'Q [kvar]', 'S [kVA]', 'FP', 'Corr [kvar]']\n"
            "True {'center'}\n"
            "2020-10-01 00:00:00 dd/mm/yy 00:15:00 hh:mm center\n"
            "2020-10-01 00:15:20 dd/mm/yy hh:mm:ss 2020-10-01 00:30:00 R center\n"
            "1025 #,###,##0.000 center 0.9015905508572025 5.266113708279729 General None\n"
            "[5, 6, 7, 9, 10]\n"
            "['R', 'R', 'E', 'E', 'ER', 'R', 'E', 'ER']\n"
            "[10, 10, 18, 7, 17]\n")
      << out;
}

TEST_F(MeterExport, TargetReplacedOnlyWhenComplete) {
  const auto txt = dir.path() / "m.txt";
  std::ofstream(txt) << "antes";
  std::string error;
  // One flag per choice, in the order merge, start/end, insert missing. The two-flag list in the
  // first call below is too short and is refused.
  const ExportationOptions three{false, false, false};
  Unit_ABB_M1M30 unit;
  // Refused before anything is read: the old file stays.
  EXPECT_EQ(unit.ExportationSource().Export(txt.string(), 1, kDay, At(120), {false, false}, error), -4);
  // Format 2 is neither the workbook nor the text file and gets the same -4 as a bad option list.
  EXPECT_EQ(unit.ExportationSource().Export(txt.string(), 2, kDay, At(120), three, error), -4);
  EXPECT_EQ(unit.ExportationSource().Export(txt.string(), 1, kDay, At(120), three, error), -4);  // no database
  EXPECT_NE(error.find("não puderam ser lidas"), std::string::npos) << "the period named, not written empty: " << error;
  EXPECT_EQ(Read(txt), "antes");
  // A read-only target is replaced.
  ASSERT_EQ(::chmod(txt.c_str(), 0444), 0);
  // At mode 0444 an ordinary user cannot write straight through the old file, so success here
  // means more than opening the target and overwriting it.
  ASSERT_EQ(WriteMeterExport(ExportedProfile(), txt.string(), 1, kDay, At(120), {}, error), 0) << error;
  EXPECT_EQ(Read(txt).substr(0, 4), "Data");
  // A folder in the target's place cannot be replaced.
  std::filesystem::create_directory(dir.path() / "pasta.txt");
  // The unit still has no database, yet the answer is -1 and not the -4 seen above: the target is
  // found unusable before the records are asked for.
  EXPECT_EQ(unit.ExportationSource().Export((dir.path() / "pasta.txt").string(), 1, kDay, At(120), three, error), -1);
}

// Follows the whole path from stored records to file: database, LoadSettings, then the source's
// Export, compared with a direct write of the same rows.
TEST_F(MeterExport, UnitAsTheSource) {
  test::DataHome home{dir.path()};
  ASSERT_TRUE(home.ready);
  ASSERT_TRUE(test::CreateMeterDatabase("00000258", {}).ok());
  {
    // The inner scope releases the recordset and the database before the unit loads its settings
    // from the same meter.
    auto db = DaoDatabase::Open(test::MeterDatabasePath("00000258"));
    auto rs = db->OpenRecordset("Medições");
    for (const MeterRow& r : Rows()) {
      ASSERT_TRUE(rs->AddNew().ok());
      ASSERT_TRUE(rs->SetField("Data", DaoValue(r.Date)).ok());
      const char* names[] = {"Tot Ep+", "Tot Ep-", "Tot Eq+", "Tot Eq-"};
      for (std::size_t k = 0; k < 4; ++k) ASSERT_TRUE(rs->SetField(names[k], DaoValue(r.Totals[k])).ok());
      // AddNew only opens a new record; Update is what stores it with the fields set in between.
      ASSERT_TRUE(rs->Update().ok());
    }
  }
  Unit_ABB_M1M30 unit;
  ASSERT_TRUE(unit.LoadSettings("00000258", "", 0));
  IExportation_& source = unit.ExportationSource();
  EXPECT_EQ(source.Id(), "ABB-M1M30-00000258");
  EXPECT_EQ(source.GetExportationOptions(), 15);
  EXPECT_EQ(source.GetIntervals(), (std::vector<std::int32_t>{15, 30, 60, 180, 360, 720, 1440}));
  const auto txt = dir.path() / "u.txt";
  std::string error;
  ASSERT_EQ(source.Export(txt.string(), 1, kDay, At(120), {false, false, true}, error), 0) << error;
  std::string direct;
  // Direct writing takes the choice as named fields, and InsertMissing here matches the third flag
  // given to the source above.
  ASSERT_EQ(WriteMeterExport(ExportedProfile(), (dir.path() / "d.txt").string(), 1, kDay, At(120),
                             {.InsertMissing = true}, direct),
            0);
  EXPECT_EQ(Read(txt), Read(dir.path() / "d.txt"));
  // The graph's loaded day is left alone.
  EXPECT_EQ(unit.VarsLoads(), 0);
}

// Equal records give the IDM96, the MultK and the MMW03 byte-equal text
// files (their directions combine apart, so the rows carry no negative energy).
TEST_F(MeterExport, EachModelWritesTheSameText) {
  test::DataHome home{dir.path()};
  ASSERT_TRUE(home.ready);
  // The IDM96 belongs to the registrar's first meter, "001234-1", so the registrar is loaded first
  // and stays alive until the test ends.
  const test::LoadedRegistrarMeter registrar("001234-1");
  ASSERT_TRUE(registrar.ready);
  Unit_ABB_IDM96 idm96;
  Unit_Kron_MultK multk;
  Unit_Weg_MMW03 mmw03;
  const std::pair<ModbusMeterUnit*, const char*> units[] = {
      {&idm96, "001234"}, {&multk, "00004711"}, {&mmw03, "00000081"}};
  std::vector<std::string> texts;
  for (const auto& [unit, id] : units) {
    const ModbusMeterModel& model = unit->Model();
    ASSERT_TRUE(test::CreateMeterDatabase(id, {}, model).ok());
    {
      auto db = DaoDatabase::Open(test::MeterDatabasePath(id, model));
      auto rs = db->OpenRecordset("Medições");
      for (const MeterRow& r : Rows()) {
        ASSERT_TRUE(rs->AddNew().ok());
        ASSERT_TRUE(rs->SetField("Data", DaoValue(r.Date)).ok());
        const char* names[] = {"Tot Ep+", "Tot Ep-", "Tot Eq+", "Tot Eq-"};
        // With the negative totals at zero, adding or subtracting directions gives the same
        // energy. The original rows would part the models: the first interval would be 25010 Wh
        // added and 24990 Wh subtracted.
        const double totals[] = {r.Totals[0], 0, r.Totals[2], 0};
        for (std::size_t k = 0; k < 4; ++k) ASSERT_TRUE(rs->SetField(names[k], DaoValue(totals[k])).ok());
        ASSERT_TRUE(rs->Update().ok());
      }
    }
    ASSERT_TRUE(unit->LoadSettings(id, "001234-1", 0));
    EXPECT_EQ(unit->ExportationSource().Id(), std::string(model.Name) + "-" + id);
    const auto txt = dir.path() / (std::string(id) + ".txt");
    std::string error;
    ASSERT_EQ(unit->ExportationSource().Export(txt.string(), 1, kDay, At(120), {false, false, true}, error), 0)
        << error;
    texts.push_back(Read(txt));
  }
  // Three empty files would also be equal, so the comparison counts only once there is text.
  ASSERT_FALSE(texts[0].empty());
  EXPECT_EQ(texts[0], texts[1]);
  EXPECT_EQ(texts[0], texts[2]);
}

// The PM1200 as the panel's source writes the core's layouts byte for byte:
// 14, 13, 16 and 15 columns (plain, merged, with start and end, both).
TEST_F(MeterExport, PM1200WritesTheCoresLayouts) {
  test::DataHome home{dir.path()};
  ASSERT_TRUE(home.ready);
  ASSERT_TRUE(test::CreateMeterDatabase("00001200", {}, kSchneiderPM1200Model).ok());
  {
    auto db = DaoDatabase::Open(test::MeterDatabasePath("00001200", kSchneiderPM1200Model));
    auto rs = db->OpenRecordset("Medições");
    for (const MeterRow& r : Rows()) {
      ASSERT_TRUE(rs->AddNew().ok());
      ASSERT_TRUE(rs->SetField("Data", DaoValue(r.Date)).ok());
      const char* names[] = {"Tot Ep+", "Tot Ep-", "Tot Eq+", "Tot Eq-"};
      for (std::size_t k = 0; k < 4; ++k) ASSERT_TRUE(rs->SetField(names[k], DaoValue(r.Totals[k])).ok());
      ASSERT_TRUE(rs->Update().ok());
    }
  }
  Unit_Schneider_PM1200 unit;
  ASSERT_TRUE(unit.LoadSettings("00001200", "", 0));
  IExportation_& source = unit.ExportationSource();
  EXPECT_EQ(source.Id(), "Schneider-PM1200-00001200");
  for (int merge = 0; merge < 2; ++merge)
    for (int startEnd = 0; startEnd < 2; ++startEnd)
      for (int insert = 0; insert < 2; ++insert) {
        const ExportationChoice c{.MergeDateTime = merge == 1, .StartEnd = startEnd == 1, .InsertMissing = insert == 1};
        const auto txt = dir.path() / "pm1200.txt";
        std::string error;
        // BuildExportationOptions turns the named choice into the flag list that Export takes,
        // guided by the options the source itself declares.
        ASSERT_EQ(source.Export(txt.string(), 1, kDay, At(120), BuildExportationOptions(source.GetExportationOptions(), c),
                                error),
                  0)
            << error;
        const std::string text = Read(txt);
        const std::string header = text.substr(0, text.find('\r'));
        // Columns are the header's tabs plus one. Merging joins date and time into one column and
        // start/end adds two, so both together give 14 - 1 + 2 = 15; inserting missing intervals
        // changes rows, not columns.
        EXPECT_EQ(std::count(header.begin(), header.end(), '\t') + 1, 14 - merge + 2 * startEnd) << header;
        ExpectGoldenBytes("export_" + std::to_string(merge) + std::to_string(startEnd) + std::to_string(insert) + ".txt",
                          text);
      }
}

}  // namespace
}  // namespace vexor
