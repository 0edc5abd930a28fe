// The hotel unit: its settings, its readings of an independently written
// export (full and incremental, by the data-source transport too), the month
// marks it keeps and its summary of a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "comm/xConnectionFile.h"
#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "support/PeerSkip.h"
#include "units/hotel/FidelioStore.h"
#include "units/hotel/Unit_Fidelio.h"
#include "units/hotel/hotel_fixture.h"

namespace vexor {
namespace {

using test::ExportRow;

constexpr const char* kCount = "EST_DATA D; EST_HU N(5,0); EST_ALUG N(5,0); NOTE C(4)";

ExportRow Day(const char* date, int capacity, int occupation, bool deleted = false) {
  return {{date, std::to_string(capacity), std::to_string(occupation), "x"}, deleted};
}

struct Updated {
  double Start = 0, End = 0;
  int Count = 0, Changed = 0;
};

class HotelUnit : public ::testing::Test {
 protected:
  void SetUp() override {
    file = db.dir.path() / "export.dbf";
    db.Put("Configurações gerais", {{"Fonte de dados", "  " + file.string() + " "}}, false);
    ASSERT_TRUE(unit.LoadSettings("000042", "", 0));
    unit.Locale(PtBrLocale());
    updated = unit.MemMassUpdated.Subscribe([this](double s, double e) {
      events.Start = s;
      events.End = e;
      ++events.Count;
    });
    changed = unit.MemMassChanged.Subscribe([this] { ++events.Changed; });
  }
  bool Export(const std::vector<ExportRow>& rows) {
    if (!test::WriteExport(file, kCount, rows)) return false;
    // Each rewrite is a new file to the unit, whatever the clock's resolution.
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() +
                                               std::chrono::seconds(++writes));
    return true;
  }
  std::vector<double> Days() {
    std::vector<double> days;
    for (const auto& r : db.Rows("Dados")) days.push_back(r.at("Data").AsDate());
    return days;
  }
  std::map<std::int32_t, std::int32_t> Marks() {
    std::map<std::int32_t, std::int32_t> marks;
    for (const auto& r : db.Rows("Sincronismos")) marks[r.at("Mês").AsInt32()] = r.at("Sincronismo").AsInt32();
    return marks;
  }

  test::HotelDatabase db;
  std::filesystem::path file;
  Unit_Fidelio unit;
  Updated events;
  ClassEvent<double, double>::Subscription updated;
  ClassEvent<>::Subscription changed;
  int writes = 0;
};

TEST(FidelioMarks, MonthMarkOfTheGivenDay) {
  const ByteString text = FidelioMonthMarkText({{DateSerial(2020, 10, 20), 120, 85}});
  EXPECT_EQ(text, Bytes({0x0A, 0x14, 0x14, 0x00, 0x78, 0x00, 0x55}));
  EXPECT_EQ(FidelioMark(text), 49713);
  EXPECT_EQ(FidelioMonthOf(DateSerial(2000, 1, 1)), 0);
  EXPECT_EQ(FidelioMonthOf(DateSerial(2019, 12, 31)), 239);
  EXPECT_EQ(FidelioMonthLast(1), DateSerial(2000, 2, 29));
}

TEST_F(HotelUnit, SettingsAndTheirRanges) {
  EXPECT_EQ(unit.Key(), "Fidelio-000042");
  EXPECT_EQ(unit.Id(true), CoerceLongToBytes(42));
  EXPECT_EQ(unit.DataSource(), file.string());
  EXPECT_EQ(unit.ConnPars().ConnType, ConnTypeDataSource);
  unit.Capacity(40000);
  EXPECT_EQ(unit.Capacity(), 7232);
  unit.Capacity(-1);
  EXPECT_EQ(unit.Capacity(), 32767);
  unit.Flag(6);
  EXPECT_EQ(unit.Flag(), 0);
  unit.Flag(5);
  EXPECT_EQ(unit.Flag(), 5);
  EXPECT_EQ(unit.MemMassName(), "");
  db.Put("Configurações gerais", {{"Conexão", 4}}, false);
  Unit_Fidelio other;
  ASSERT_TRUE(other.LoadSettings("000042", "", 0));
  EXPECT_EQ(other.ConnType(), 4);
  EXPECT_EQ(other.ConnPars().ConnType, ConnTypeWebServer);
  db.Put("Configurações gerais", {{"Conexão", 3}}, false);
  ASSERT_TRUE(other.LoadSettings("000042", "", 128));
  EXPECT_EQ(other.ConnPars().ConnType, ConnTypeWebServer);
  EXPECT_FALSE(other.LoadSettings("000043", "", 0));
  EXPECT_FALSE(other.LoadSettings("../x", "", 0));
}

TEST_F(HotelUnit, FullThenIncrementalReadings) {
  if (!Export({Day("2021-03-30", 120, 80), Day("2021-03-31", 120, 81), Day("2021-03-31", 120, 90),
               Day("2021-04-01", 120, 70, true)}))
    VEXOR_SKIP_WITHOUT_PEER() << "python3-dbf";
  unit.ConnCheckDataSource(false);
  // The deleted newest record is skipped; the later record of a day wins.
  EXPECT_EQ(Days(), (std::vector<double>{DateSerial(2021, 3, 30), DateSerial(2021, 3, 31)}));
  EXPECT_EQ(db.Rows("Dados")[1].at("Ocupação").AsInt32(), 90);
  EXPECT_EQ(events.Count, 1);
  EXPECT_EQ(events.Changed, 1);
  EXPECT_EQ(events.Start, DateSerial(2021, 3, 30));
  EXPECT_EQ(events.End, DateSerial(2021, 3, 31));
  EXPECT_EQ(unit.Current().CurrentOccupation, 90);
  const auto march = Marks();
  ASSERT_EQ(march.size(), 1u);
  EXPECT_EQ(march.at(254),
            FidelioMark(FidelioMonthMarkText({{DateSerial(2021, 3, 30), 120, 80}, {DateSerial(2021, 3, 31), 120, 90}})));

  // The same file again: not read. Rewritten with the newest day stored: nothing, no event.
  unit.ConnCheckDataSource(false);
  ASSERT_TRUE(Export({Day("2021-03-30", 120, 1), Day("2021-03-31", 120, 90)}));
  unit.ConnCheckDataSource(false);
  EXPECT_EQ(events.Count, 1);
  EXPECT_EQ(db.Rows("Dados")[0].at("Ocupação").AsInt32(), 80);

  // Three new days, the first of them behind a dateless record: four rows
  // written (the last stored day again), from the last stored day to the newest.
  ASSERT_TRUE(Export({Day("2021-03-30", 120, 1), Day("2021-03-31", 120, 91), Day("2021-04-01", 120, 10),
                      Day("2021-04-02", 120, 11), {{"", "120", "50", "x"}}, Day("2021-04-03", 120, 12)}));
  unit.ConnCheckDataSource(false);
  EXPECT_EQ(events.Count, 2);
  EXPECT_EQ(events.Start, DateSerial(2021, 3, 31));
  EXPECT_EQ(events.End, DateSerial(2021, 4, 3));
  EXPECT_EQ(Days().size(), 5u);
  EXPECT_EQ(db.Rows("Dados")[0].at("Ocupação").AsInt32(), 80);
  EXPECT_EQ(db.Rows("Dados")[1].at("Ocupação").AsInt32(), 91);
  EXPECT_EQ(Marks().size(), 2u);
  EXPECT_NE(Marks().at(254), march.at(254));
  EXPECT_EQ(unit.StoredLastDate(), DateSerial(2021, 4, 3));
}

TEST_F(HotelUnit, MarksAfterTheNewestMonthGoWhileRowsStay) {
  db.Put("Dados", {{"Data", DateSerial(2021, 5, 3)}, {"Capacidade", 10}, {"Ocupação", 1}});
  for (int m = 254; m <= 257; ++m) db.Put("Sincronismos", {{"Mês", m}, {"Sincronismo", 7}});
  if (!Export({Day("2021-03-02", 100, 50)})) VEXOR_SKIP_WITHOUT_PEER() << "python3-dbf";
  unit.ConnCheckDataSource(false);
  EXPECT_EQ(Marks().size(), 1u);
  EXPECT_NE(Marks().at(254), 7);
  EXPECT_EQ(Days().size(), 2u);
  EXPECT_EQ(unit.StoredLastDate(), DateSerial(2021, 5, 3));
}

TEST_F(HotelUnit, EmptyOrDeletedExportsStoreNothing) {
  if (!Export({})) VEXOR_SKIP_WITHOUT_PEER() << "python3-dbf";
  unit.ConnCheckDataSource(true);
  ASSERT_TRUE(Export({Day("2021-03-02", 100, 50, true), Day("2021-03-03", 100, 50, true)}));
  unit.ConnCheckDataSource(true);
  EXPECT_TRUE(Days().empty());
  EXPECT_EQ(events.Count, 0);
  FidelioSourceInfo given{1, 2, 3, 4, 5, 6};
  const auto info = unit.DataSourceGetInfo(given);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->RecordsCount, 2);
  EXPECT_EQ(info->FirstDate, 1);
  EXPECT_EQ(info->FirstOccupation, 2);
  EXPECT_EQ(info->LastDate, 3);
  EXPECT_EQ(info->LastOccupation, 4);
  std::filesystem::remove(file);
  EXPECT_FALSE(unit.DataSourceGetInfo(given));
}

TEST_F(HotelUnit, SummaryOfAFileForTheSetupPage) {
  if (!Export({Day("2021-03-01", 100, 50, true), Day("2021-03-02", 100, 51), Day("2021-03-09", 100, 59),
               Day("2021-03-10", 100, 60, true)}))
    VEXOR_SKIP_WITHOUT_PEER() << "python3-dbf";
  const auto info = unit.DataSourceGetInfo({});
  ASSERT_TRUE(info);
  EXPECT_EQ(info->RecordsCount, 4);
  EXPECT_EQ(info->FirstDate, DateSerial(2021, 3, 2));
  EXPECT_EQ(info->FirstOccupation, 51);
  EXPECT_EQ(info->LastDate, DateSerial(2021, 3, 9));
  EXPECT_EQ(info->LastOccupation, 59);
  EXPECT_GT(info->LastUpdate, DateSerial(2020, 1, 1));
}

TEST_F(HotelUnit, ALyingHeaderStoresNothingAndIsReadAgainLater) {
  if (!Export({Day("2021-03-02", 100, 50)})) VEXOR_SKIP_WITHOUT_PEER() << "python3-dbf";
  {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(4);
    f.put('\x09');
  }
  unit.ConnCheckDataSource(false);
  EXPECT_TRUE(Days().empty());
  EXPECT_EQ(events.Count, 0);
  EXPECT_FALSE(unit.DataSourceGetInfo({}));
  // Mended in place with the same write time: the next call reads it.
  const auto stamp = std::filesystem::last_write_time(file);
  {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(4);
    f.put('\x01');
  }
  std::filesystem::last_write_time(file, stamp);
  unit.ConnCheckDataSource(false);
  EXPECT_EQ(Days().size(), 1u);
}

TEST_F(HotelUnit, TheDataSourceTransportDrivesTheReading) {
  if (!Export({Day("2021-03-02", 100, 50)})) VEXOR_SKIP_WITHOUT_PEER() << "python3-dbf";
  xConnectionFile transport;
  transport.AddClient(unit);
  EXPECT_EQ(transport.Interval(), xConnectionFile::kStepMs);
  transport.Tick();
  EXPECT_EQ(Days().size(), 1u);
  EXPECT_EQ(events.Count, 1);
  // The pass ended: an hour before the next.
  EXPECT_EQ(transport.SkipCount(), xConnectionFile::kPauseSkips);
  ASSERT_TRUE(Export({Day("2021-03-02", 100, 50), Day("2021-03-03", 100, 52)}));
  for (int k = 0; k < xConnectionFile::kPauseSkips; ++k) transport.Tick();
  EXPECT_EQ(events.Count, 1);
  transport.Tick();
  EXPECT_EQ(events.Count, 2);
  EXPECT_EQ(Days().size(), 2u);
  transport.RemoveClient(unit);
}

TEST_F(HotelUnit, FullReadingPendingIsConsumedByTheNextCall) {
  db.Put("Configurações gerais", {{"Leitura completa", true}}, false);
  Unit_Fidelio other;
  ASSERT_TRUE(other.LoadSettings("000042", "", 0));
  EXPECT_TRUE(other.FullReadingPending());
  // The file is missing: the request is dropped all the same.
  other.ConnCheckDataSource(false);
  EXPECT_FALSE(other.FullReadingPending());
}

TEST_F(HotelUnit, SeriesFromTheStoredDays) {
  for (int d = 1; d <= 10; ++d)
    db.Put("Dados", {{"Data", DateSerial(2021, 4, d)}, {"Capacidade", 100}, {"Ocupação", 50}});
  db.Put("Dados", {{"Data", DateSerial(2021, 5, 1)}, {"Capacidade", 100}, {"Ocupação", 99}});
  const auto series = unit.SimulationGetVars1(DateSerial(2021, 4, 1), DateSerial(2021, 4, 30) + 0.5);
  ASSERT_TRUE(series);
  ASSERT_EQ(series->size(), 30u);
  const OccupancyVars2 s = Unit_Fidelio::SimulationGetVars2(*series);
  EXPECT_EQ(s.Days, 10);
  EXPECT_EQ(s.OccupationAcc, 500);
  EXPECT_NEAR(s.OccupationAveAttainable, 83.333, 1e-3);
}

}  // namespace
}  // namespace vexor
