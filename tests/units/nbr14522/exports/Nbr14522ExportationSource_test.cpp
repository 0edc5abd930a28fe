// The exportation interface of the NBR 14522 unit: the interval table of the
// current billing's channels as text and workbook, and its edges.
#include "units/nbr14522/exports/Nbr14522ExportationSource.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/AppSettings.h"
#include "common/CodePage.h"
#include "common/DaySerial.h"
#include "support/GoldenText.h"
#include "support/SourcePath.h"
#include "support/UnreadWords.h"
#include "units/nbr14522/Unit_NBR14522.h"
#include "units/nbr14522/exports/exports_fixture.h"

namespace vexor::nbr14522 {
namespace {

namespace fs = std::filesystem;
using test::Hex;

const double kNbr14522ExportationSourceDay = DateSerial(2020, 3, 15);

ExportationOptions Options(bool merge, bool insert, std::int32_t interval) {
  return BuildExportationOptions(Nbr14522ExportationSource::kOptions, {merge, false, false, insert, interval});
}

class Nbr14522IntervalTable : public ::testing::Test {
 protected:
  void SetUp() override {
    DateFormatLong = "dd.mm.yyyy";
    DateFormatShort = "dd.mm.yy";
    // Group 0: Ep+ (ratio 2/1), Va min, Ia; group 1: voltage max, a denominator 0, a code not listed.
    auto g0 = test::Parameters(0x21, {0x01, 0x39, 0x20}, 0, {{128, test::Bcd(2, 3)}});
    auto g1 = test::Parameters(0x21, {0x36, 0x01, 0x99}, 0, {{137, test::Bcd(0, 3)}});
    cache.Put("Faturamento atual", {{"Início", kNbr14522ExportationSourceDay - 1},
                                    {"Término", kNbr14522ExportationSourceDay + 1},
                                    {"Comando 21 (01-02-03)", Hex(g0)},
                                    {"Comando 21 (04-05-06)", Hex(g1)}});
    // Group 0 from 00:05 to 00:45 without 00:20; group 1 only at 00:05 and 00:10.
    for (int i : {0, 1, 2, 4, 5, 6, 7, 8})
      cache.Counters(0, kNbr14522ExportationSourceDay + i / 288.0, 1, [i](int) {
        return std::array<std::int32_t, 3>{10 + i, 100 - i, 4};
      });
    cache.Counters(1, kNbr14522ExportationSourceDay, 2, [](int i) { return std::array<std::int32_t, 3>{7 - i, 1, 1}; });
  }
  std::int32_t Export(const std::string& name, std::int32_t type, bool merge, bool insert, std::int32_t interval,
                      double start = kNbr14522ExportationSourceDay,
                      double end = kNbr14522ExportationSourceDay + 45.0 / 1440) {
    return ExportIntervalTable(cache.Path(), (cache.dir / name).string(), type, start, end,
                               Options(merge, insert, interval), error);
  }
  test::ExportCache cache{1, 10, 5};
  std::string error;
};

TEST_F(Nbr14522IntervalTable, ChannelHeadersFactorsAndKinds) {
  const auto t =
      ChannelTable({Hex(test::Parameters(0x21, {0x01, 0x39, 0x20}, 0, {{128, test::Bcd(2, 3)}}))}, 10, 5, 15);
  EXPECT_EQ(t[0].Header, "Ep+ [Wh]");
  EXPECT_EQ(t[0].Factor, 2 * 10 * 5);
  EXPECT_EQ(t[1].Header, "Va min [V]");
  EXPECT_EQ(t[1].Factor, 10 * 12);
  EXPECT_EQ(t[1].Kind, ChannelKind::Minimum);
  EXPECT_EQ(t[2].Header, "Ia [A]");
  EXPECT_EQ(t[2].Factor, 5 * 4);
  EXPECT_EQ(t[3].Header, "");
}

TEST_F(Nbr14522IntervalTable, TextRowsOf15Minutes) {
  ASSERT_EQ(Export("t.txt", 1, false, false, 15), 0) << error;
  const std::string text = Win1252ToUtf8(test::ReadFile((cache.dir / "t.txt").string()));
  std::string header = "Data\tHorário\tEp+ [Wh]\tVa min [V]\tIa [A]\tVa max [V]\t\t";
  for (int c = 6; c < 21; ++c) header += "\t";
  std::string zeros;
  for (int c = 6; c < 21; ++c) zeros += "\t0";
  // 00:15: 10+11+12 Ep+ × 100, the lowest Va × 120, 3 × 4 Ia × 20; group 1's
  // max of 7 and 6 × 120; its denominator-0 channel and unlisted code empty
  // headed, 0. No row without a record of group 0.
  EXPECT_EQ(text, header + "\r\n" + "\r\n15/03/2020\t00:15:00\t3300\t11760\t240\t840\t0\t0" + zeros +
                      "\r\n15/03/2020\t00:30:00\t2900\t11400\t160\t0\t0\t0" + zeros +
                      "\r\n15/03/2020\t00:45:00\t5100\t11040\t240\t0\t0\t0" + zeros);
}

TEST_F(Nbr14522IntervalTable, WorkbookRedRunsPerGroupReadByOpenpyxl) {
  ASSERT_EQ(Export("t.xlsx", 0, true, true, 15), 0) << error;
  const test::Run read = test::Python("xlsx_reader.py", "'" + (cache.dir / "t.xlsx").string() + "'");
  ASSERT_EQ(read.Status, 0) << read.Out;
  // Red per group: group 0 short of its 00:20 record at 00:30, group 1 short
  // at 00:15, the groups without records red throughout (first and last red column).
  EXPECT_NE(read.Out.find("header Data|Ep+ [Wh]|Va min [V]|Ia [A]|Va max [V]|||"), std::string::npos) << read.Out;
  EXPECT_NE(read.Out.find("second True\nrows 3\n"), std::string::npos) << read.Out;
  EXPECT_NE(read.Out.find("3 3300 [11760, 240, 840] E:V\n"), std::string::npos) << read.Out;
  EXPECT_NE(read.Out.find("4 2900 [11400, 160, 0] B:V\n"), std::string::npos) << read.Out;
}

TEST_F(Nbr14522IntervalTable, EdgesAndRefusals) {
  // A stamp at the start is outside; with 5-minute intervals and a start
  // just before a mark, the stamp at that mark has no interval: skipped.
  ASSERT_EQ(Export("a.txt", 1, true, false, 5, kNbr14522ExportationSourceDay + 1.0 / 288 - 10.0 / 86400,
                   kNbr14522ExportationSourceDay + 3.0 / 288),
            0)
      << error;
  const std::string a = test::ReadFile((cache.dir / "a.txt").string());
  EXPECT_EQ(std::count(a.begin(), a.end(), '\n'), 3);  // header, empty line, 00:10 and 00:15
  EXPECT_NE(a.find("\r\n15/03/2020 00:10:00\t1100\t"), std::string::npos);
  EXPECT_EQ(Export("b.txt", 2, false, false, 15), ExportationStatus::Failed);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ExportIntervalTable("/nonexistent.mdb", (cache.dir / "c.txt").string(), 1, kNbr14522ExportationSourceDay,
                                kNbr14522ExportationSourceDay + 1, Options(false, false, 15), error),
            ExportationStatus::Failed);
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(fs::exists(cache.dir / "c.txt"));
}

// The unit as the source: a file it cannot read names the period and why
// rather than writing a table of zeros.
TEST_F(Nbr14522IntervalTable, TheUnitAsTheSourceNamesAPeriodItCouldNotRead) {
  Unit_NBR14522 unit;
  unit.MemMassName((cache.dir / "nada.mdb").string());
  EXPECT_EQ(Nbr14522ExportationSource(unit).Export((cache.dir / "d.txt").string(), 1, kNbr14522ExportationSourceDay,
                                                   kNbr14522ExportationSourceDay + 1, Options(false, true, 15), error),
            ExportationStatus::Failed);
  EXPECT_NE(error.find(test::UnreadPeriodWords(kNbr14522ExportationSourceDay, kNbr14522ExportationSourceDay + 1)),
            std::string::npos)
      << error;
  EXPECT_FALSE(fs::exists(cache.dir / "d.txt"));
}

}  // namespace
}  // namespace vexor::nbr14522
