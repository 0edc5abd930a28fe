// The hotel unit: its settings, its readings of an independently written
// export (full and incremental, by the data-source transport too), the month
// marks it keeps and its summary of a file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "comm/xConnectionFile.h"
#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "support/PeerSkip.h"
#include "units/framework/DatabaseSynchronize.h"
#include "units/framework/UnitTypes.h"
#include "units/hotel/FidelioStore.h"
#include "units/hotel/Unit_Fidelio.h"
#include "units/hotel/hotel_fixture.h"
#include "units/hotel/modUnit_Fidelio.h"

namespace vexor {
namespace {

using test::ExportRow;

// The values built by Day must follow this field order: date, capacity, occupation, then a text
// the tests never look at. The two numbers have five digits and no decimals.
constexpr const char* kCount = "EST_DATA D; EST_HU N(5,0); EST_ALUG N(5,0); NOTE C(4)";

// The numbers travel as text, because an ExportRow holds strings only. WriteExport turns them back
// into numbers and keeps the date as a string.
ExportRow Day(const char* date, int capacity, int occupation, bool deleted = false) {
  return {{date, std::to_string(capacity), std::to_string(occupation), "x"}, deleted};
}

// What the unit's two events delivered, written by the handlers that SetUp subscribes. Start and
// End hold the period of the last update only, while Count and Changed add up over the whole test.
struct Updated {
  double Start = 0, End = 0;
  int Count = 0, Changed = 0;
};

// Members are destroyed in reverse order, so the subscriptions go before the events they write to
// and before the unit they come from. The database comes first because SetUp takes the export's
// path from its folder and the unit loads from its file.
class HotelUnit : public ::testing::Test {
 protected:
  void SetUp() override {
    file = db.dir.path() / "export.dbf";
    // The blanks around the path are deliberate: the settings test expects DataSource to return it
    // without them. The last argument makes Put edit the row that HotelDatabase has already
    // written, so the unit still finds a single settings row.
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
  // The days come in the order in which the table returns its rows, and nothing is sorted here, so
  // a comparison with a list checks that order too.
  std::vector<double> Days() {
    std::vector<double> days;
    for (const auto& r : db.Rows("Dados")) days.push_back(r.at("Data").AsDate());
    return days;
  }
  // Marks keyed by month number. Two rows for the same month would fall together here, the later
  // one winning, so the map's size counts months and not rows.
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
  // The text of one day is seven bytes: three for the date, then capacity and occupation in two
  // bytes each, high byte first. So 120 ends up as 00 78 and 85 as 00 55.
  const ByteString text = FidelioMonthMarkText({{DateSerial(2020, 10, 20), 120, 85}});
  EXPECT_EQ(text, Bytes({0x0A, 0x14, 0x14, 0x00, 0x78, 0x00, 0x55}));
  EXPECT_EQ(FidelioMark(text), 49713);
  // Months are numbered from January 2000 as 0. December 2019 is 19 * 12 + 11 = 239, and month 1
  // is February 2000, which ends on the 29th because 2000 is a leap year.
  EXPECT_EQ(FidelioMonthOf(DateSerial(2000, 1, 1)), 0);
  EXPECT_EQ(FidelioMonthOf(DateSerial(2019, 12, 31)), 239);
  EXPECT_EQ(FidelioMonthLast(1), DateSerial(2000, 2, 29));
}

TEST(FidelioMarks, MonthTextOfAnyDays) {
  const double leap = DateSerial(2020, 2, 27), plain = DateSerial(2021, 2, 27), eve = DateSerial(2020, 12, 30);
  // The lists cross the end of February in a leap and in a plain year, cross a year's end, repeat
  // a day at another time, go backwards and jump ahead, and pass through serial 0. The text must
  // follow the given order and keep repeats.
  const std::vector<double> lists[] = {
      {leap, leap + 1, leap + 2, leap + 3, leap + 4},
      {plain, plain + 1, plain + 2, plain + 3},
      {eve, eve + 1, eve + 2, eve + 3},
      {leap, leap + 0.5, leap + 1, leap + 1.75, leap + 3},
      {leap + 5, leap + 2, leap + 2, leap + 40},
      {-3, -2, -1, 0, 1},
  };
  for (const auto& list : lists) {
    std::vector<FidelioDay> days;
    ByteString expected;
    for (const double d : list) {
      // Both values come from the size before the push, so the third day has capacity 2 and
      // occupation 302. Starting at 300 makes the occupation fill both of its bytes, which would
      // show a swapped byte order.
      days.push_back({d, static_cast<std::int32_t>(days.size()), 300 + static_cast<std::int32_t>(days.size())});
      // The expected text is put together day by day from the plain date conversion, so any list
      // must give the same bytes as its days taken one at a time.
      expected += CoerceDateToBytes(d);
      PutU16BE(expected, static_cast<std::uint16_t>(days.back().Capacity));
      PutU16BE(expected, static_cast<std::uint16_t>(days.back().Occupation));
    }
    EXPECT_EQ(FidelioMonthMarkText(days), expected) << list.front();
  }
}

// Whatever the rows already stored and the order of the reading, each month
// from the reading's first record to its newest is marked over the rows
// stored in it once the reading is in; a rebuild of the marks from "Dados"
// then marks every calendar month that holds a day the same way, and keeps
// every day, 2000-01-01 too.
TEST(FidelioStore, MarksAreThoseOfTheStoredRows) {
  const double jan = DateSerial(2021, 1, 1);
  // Consecutive days with capacity 100. The occupation changes from day to day, starting again at
  // 0 after 89, so a mark made over the wrong days is unlikely to match.
  const auto days = [](double first, int count) {
    std::vector<FidelioDay> d;
    for (int k = 0; k < count; ++k) d.push_back({first + k, 100, k % 90});
    return d;
  };
  // The cases are written in file order, but StoreFidelioReading takes the newest record first.
  // After the turn, front() is the file's last record and back() its first, whatever their dates.
  const auto newestFirst = [](std::vector<FidelioDay> inFileOrder) {
    std::reverse(inFileOrder.begin(), inFileOrder.end());
    return inFileOrder;
  };
  const struct {
    const char* what;
    std::vector<FidelioDay> stored, reading;  // the reading newest first
    bool pending;                             // the newest day's month left at -1
  } cases[] = {
      {"an empty store", {}, newestFirst(days(jan, 80)), false},
      {"stored days kept or replaced",
       {{jan + 3, 9, 9}, {jan + 10, 9, 9}, {jan + 40, 9, 9}, {jan + 100, 9, 9}},
       newestFirst([&] {
         auto d = days(jan + 5, 10);
         const auto feb = days(jan + 35, 11);
         d.insert(d.end(), feb.begin(), feb.end());
         return d;
       }()),
       false},
      {"unsorted with repeated days",
       {{jan + 1, 9, 9}},
       newestFirst(
           {{jan + 5, 1, 1}, {jan + 2, 1, 2}, {jan + 5, 1, 3}, {jan + 33, 1, 4}, {jan + 1, 1, 5}, {jan + 40, 1, 6}}),
       false},
      {"parts of days and days before 2000",
       {{jan + 2.5, 9, 9}, {jan + 31.25, 9, 9}},
       newestFirst({{DateSerial(1999, 12, 31), 1, 1}, {jan + 2, 1, 2}, {jan + 2.25, 1, 3}, {jan + 31.75, 1, 4}}),
       false},
      {"the newest before the first", {{jan + 50, 9, 9}}, newestFirst({{jan + 40, 1, 1}, {jan + 3, 1, 2}}), true},
      {"first and last days of months, and 2000's first day",
       {{DateSerial(2000, 1, 1), 9, 9}, {DateSerial(2020, 12, 31), 9, 8}},
       newestFirst({{jan, 1, 1}, {jan + 30, 1, 2}, {jan + 31, 1, 3}, {jan + 59, 1, 4}, {jan + 31 + 28, 1, 5}}),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::HotelDatabase db;
    // The stored rows go in before the reading. Their 9s differ from the reading's values, so a
    // row that was kept can be told from one that was replaced.
    for (const FidelioDay& d : c.stored)
      db.Put(kFidelioDays, {{"Data", d.Day}, {"Capacidade", d.Capacity}, {"Ocupação", d.Occupation}});
    auto dao = DaoDatabase::Open(db.Path());
    ASSERT_TRUE(dao);
    ASSERT_TRUE(StoreFidelioReading(*dao, c.reading));
    std::map<std::int32_t, std::int32_t> expected;
    // A first record before 2000 starts the range at month 0, as earlier months have no mark after
    // a reading. In the case with a day of 1999 the loop therefore runs from January 2000 to
    // February 2021 and expects marks only where rows exist.
    const std::int32_t from = std::max(0, FidelioMonthOf(c.reading.back().Day));
    const std::int32_t to = FidelioMonthOf(c.reading.front().Day);
    for (std::int32_t m = from; m <= to; ++m) {
      // The rows are read back from the store instead of being worked out from the case, so the
      // expected marks include stored days that the reading left alone.
      const auto rows = ReadFidelioDays(*dao, FidelioMonthFirst(m), FidelioMonthLast(m));
      ASSERT_TRUE(rows);
      // A month without rows must have no mark at all. The comparison of whole maps below also
      // fails on a mark that should not be there.
      if (!rows->empty()) expected[m] = FidelioMark(FidelioMonthMarkText(*rows));
    }
    // In this case the file's first record is of February, month 253, and its last of January,
    // month 252. The loop runs no turn, and January's -1 is the only mark expected, although
    // February holds rows.
    if (c.pending) expected[to] = -1;
    dao->Close();
    std::map<std::int32_t, std::int32_t> marks;
    for (const auto& r : db.Rows(kFidelioMarks)) marks[r.at("Mês").AsInt32()] = r.at("Sincronismo").AsInt32();
    EXPECT_EQ(marks, expected);

    // Every stored day under its calendar month.
    const auto before = db.Rows(kFidelioDays);
    // Here the months come from the rows themselves and not from the reading's range, so months
    // that the reading never touched are expected as well.
    std::map<std::int32_t, std::vector<FidelioDay>> months;
    for (const auto& r : before)
      months[FidelioMonthOf(r.at("Data").AsDate())].push_back(
          {r.at("Data").AsDate(), r.at("Capacidade").AsInt32(), r.at("Ocupação").AsInt32()});
    std::map<std::int32_t, std::int32_t> rebuilt;
    for (const auto& [m, rows] : months) rebuilt[m] = FidelioMark(FidelioMonthMarkText(rows));
    // Synchronizing the file with its schema rebuilds the marks. A month left at -1 must now have
    // the mark of its rows, since this comparison makes no exception for it.
    ASSERT_TRUE(DatabaseSynchronize(db.Path(), GetFidelioDatabaseSchema()).ok());
    marks.clear();
    for (const auto& r : db.Rows(kFidelioMarks)) marks[r.at("Mês").AsInt32()] = r.at("Sincronismo").AsInt32();
    EXPECT_EQ(marks, rebuilt) << "rebuilt";
    EXPECT_EQ(db.Rows(kFidelioDays), before) << "no day lost to the rebuild";
  }
}

TEST_F(HotelUnit, SettingsAndTheirRanges) {
  EXPECT_EQ(unit.Key(), "Fidelio-000042");
  EXPECT_EQ(unit.Id(true), CoerceLongToBytes(42));
  EXPECT_EQ(unit.DataSource(), file.string());
  EXPECT_EQ(unit.ConnPars().ConnType, ConnTypeDataSource);
  // Only the low 15 bits are kept: 40000 - 32768 = 7232, and -1, with all its bits set, becomes
  // 32767. The capacity can thus never turn negative.
  unit.Capacity(40000);
  EXPECT_EQ(unit.Capacity(), 7232);
  unit.Capacity(-1);
  EXPECT_EQ(unit.Capacity(), 32767);
  // A flag past the last one, 5, falls back to 0 and is not cut to 5.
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
  // The stored connection type is 3 again, which gave the data source above. With 128 as the third
  // argument the same setting yields the web server.
  ASSERT_TRUE(other.LoadSettings("000042", "", 128));
  EXPECT_EQ(other.ConnPars().ConnType, ConnTypeWebServer);
  EXPECT_FALSE(other.LoadSettings("000043", "", 0));
  EXPECT_FALSE(other.LoadSettings("../x", "", 0));
}

// The loader reads each file on a worker and hands the read to the unit it
// makes: the unit takes it only for its own file and Id, and then opens the
// file no second time.
TEST_F(HotelUnit, ALoadTakesWhatWasReadAheadForItsOwnFileAndIdOnly) {
  db.Put("Configurações gerais", {{"Identificação", "Lida antes"}, {"Capacidade", 120}}, false);
  const UnitTypeDescriptor* type = FindUnitType(Unit_Fidelio::kUnitType);
  ASSERT_NE(type, nullptr);
  ASSERT_NE(type->readSettings, nullptr);
  // Reads the settings from this unit's file under any Id. A result comes back even for 000043,
  // which has no row there, so a non-null read does not mean that the Id was found.
  const auto readFor = [&](const std::string& id) {
    auto dao = DaoDatabase::Open(db.Path());
    return dao ? type->readSettings(*dao, db.Path(), id) : nullptr;
  };
  const std::shared_ptr<const UnitSettingsRead> own = readFor("000042"), other = readFor("000043");
  ASSERT_NE(own, nullptr);
  ASSERT_NE(other, nullptr);
  // Changed after both reads were made, so the identification tells where a load got its settings:
  // "Lida antes" from the read, "Lida depois" from the file.
  db.Put("Configurações gerais", {{"Identificação", "Lida depois"}}, false);

  Unit_Fidelio notOwn;
  notOwn.SettingsRead(other);
  ASSERT_TRUE(notOwn.LoadSettings("000042", "", 0));
  EXPECT_EQ(notOwn.Identification(), "Lida depois");
  // A file without the Id's row loads nothing, read ahead or not.
  Unit_Fidelio missing;
  missing.SettingsRead(other);
  EXPECT_FALSE(missing.LoadSettings("000043", "", 0));

  // With the file moved away, a load that succeeds can only have used the read.
  std::filesystem::rename(db.Path(), db.Path() + ".away");
  Unit_Fidelio ahead;
  ahead.SettingsRead(own);
  ASSERT_TRUE(ahead.LoadSettings("000042", "", 0)) << ahead.LoadSettingsStatus().description();
  EXPECT_EQ(ahead.Identification(), "Lida antes");
  EXPECT_EQ(ahead.Capacity(), 120);
  EXPECT_EQ(ahead.DataSource(), file.string());
  EXPECT_EQ(ahead.DatabasePath(), db.Path());
  // A read is taken once: the next load reads the file, which is gone.
  EXPECT_FALSE(ahead.LoadSettings("000042", "", 0));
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
  // The current occupation is that of the last stored day, so it takes the 90 of the day's later
  // record and not the 81.
  EXPECT_EQ(unit.Current().CurrentOccupation, 90);
  const auto march = Marks();
  ASSERT_EQ(march.size(), 1u);
  // March 2021 is month 21 * 12 + 2 = 254. Its mark covers the two stored days with their final
  // values.
  EXPECT_EQ(march.at(254),
            FidelioMark(FidelioMonthMarkText({{DateSerial(2021, 3, 30), 120, 80}, {DateSerial(2021, 3, 31), 120, 90}})));

  // The same file again: not read. Rewritten with the newest day stored: nothing, no event.
  unit.ConnCheckDataSource(false);
  ASSERT_TRUE(Export({Day("2021-03-30", 120, 1), Day("2021-03-31", 120, 90)}));
  unit.ConnCheckDataSource(false);
  EXPECT_EQ(events.Count, 1);
  // The rewritten file has 1 for this day, but the 80 stays: an incremental reading does not go
  // back beyond the last stored day.
  EXPECT_EQ(db.Rows("Dados")[0].at("Ocupação").AsInt32(), 80);

  // Three new days, the first of them behind a dateless record: four rows
  // written (the last stored day again), from the last stored day to the newest.
  ASSERT_TRUE(Export({Day("2021-03-30", 120, 1), Day("2021-03-31", 120, 91), Day("2021-04-01", 120, 10),
                      Day("2021-04-02", 120, 11), {{"", "120", "50", "x"}}, Day("2021-04-03", 120, 12)}));
  unit.ConnCheckDataSource(false);
  EXPECT_EQ(events.Count, 2);
  EXPECT_EQ(events.Start, DateSerial(2021, 3, 31));
  EXPECT_EQ(events.End, DateSerial(2021, 4, 3));
  // Four rows were written but only three days are new, as 31 March replaces its own row: 2 + 3 =
  // 5.
  EXPECT_EQ(Days().size(), 5u);
  EXPECT_EQ(db.Rows("Dados")[0].at("Ocupação").AsInt32(), 80);
  EXPECT_EQ(db.Rows("Dados")[1].at("Ocupação").AsInt32(), 91);
  EXPECT_EQ(Marks().size(), 2u);
  // The last stored day went from 90 to 91, so the mark of March has to change even though April
  // received the new days.
  EXPECT_NE(Marks().at(254), march.at(254));
  EXPECT_EQ(unit.StoredLastDate(), DateSerial(2021, 4, 3));
}

TEST_F(HotelUnit, MarksAfterTheNewestMonthGoWhileRowsStay) {
  db.Put("Dados", {{"Data", DateSerial(2021, 5, 3)}, {"Capacidade", 10}, {"Ocupação", 1}});
  // Marks for March to June 2021, all with a value that can be recognized afterwards. The file's
  // newest day is in March, so 255 to 257 must go and 254 must be worked out again, while the row
  // of May remains.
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
  // Distinct values show which fields are passed through. Without an active record the dates and
  // occupations given are returned unchanged, while the record count comes from the file and
  // includes the two deleted records.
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
  // Deleted records count towards the total but are passed over at both ends: the first date is
  // that of the second record and the last date that of the third.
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
    // A dBASE header holds the record count from byte 4, lowest byte first. The file now claims
    // nine records and has one.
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
  // With the old write time back, the file looks the same as at the failed reading. It is read
  // only if that failure did not mark the file as already seen.
  std::filesystem::last_write_time(file, stamp);
  unit.ConnCheckDataSource(false);
  EXPECT_EQ(Days().size(), 1u);
}

// A reading the unit's file refused is kept: the next check stores it
// without reading the data file again (here gone meanwhile).
TEST_F(HotelUnit, AReadingTheFileRefusedIsStoredAtTheNextCheckWithoutReadingAgain) {
  if (!Export({Day("2021-03-02", 100, 50), Day("2021-03-03", 100, 51)})) VEXOR_SKIP_WITHOUT_PEER() << "python3-dbf";
  {
    auto dao = DaoDatabase::Open(db.Path());
    // Without its table the unit's file opens but cannot take the rows, so the reading succeeds
    // and only the storing fails.
    ASSERT_TRUE(dao->RenameTable("Dados", "fora").ok());
  }
  unit.ConnCheckDataSource(false);
  EXPECT_EQ(events.Count, 0);
  // Finding the text at position 0 checks that the message begins with it, whatever follows. No
  // event may be raised for days that were not stored.
  EXPECT_EQ(unit.ConnStoreFailure().rfind("leitura do arquivo de dados não gravada", 0), 0u) << unit.ConnStoreFailure();
  std::filesystem::remove(file);
  {
    auto dao = DaoDatabase::Open(db.Path());
    ASSERT_TRUE(dao->RenameTable("fora", "Dados").ok());
  }
  unit.ConnCheckDataSource(false);
  EXPECT_EQ(Days(), (std::vector<double>{DateSerial(2021, 3, 2), DateSerial(2021, 3, 3)}));
  // The event comes with the storing and not with the reading, so the delayed reading raises it
  // once, and the failure text is cleared.
  EXPECT_EQ(events.Count, 1);
  EXPECT_EQ(unit.ConnStoreFailure(), "");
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
  // These ticks only use up the pause, so the rewritten file goes unnoticed until the tick after
  // them.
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
  // A day outside the period, which must not reach the sums. The half day added to the end below
  // must not add a 31st entry either.
  db.Put("Dados", {{"Data", DateSerial(2021, 5, 1)}, {"Capacidade", 100}, {"Ocupação", 99}});
  const auto series = unit.SimulationGetVars1(DateSerial(2021, 4, 1), DateSerial(2021, 4, 30) + 0.5);
  ASSERT_TRUE(series);
  ASSERT_EQ(series->size(), 30u);
  const OccupancyVars2 s = Unit_Fidelio::SimulationGetVars2(*series);
  EXPECT_EQ(s.Days, 10);
  EXPECT_EQ(s.OccupationAcc, 500);
  // The ten days give 500 and the twenty missing ones count as full: (2000 + 500) / 30 = 83.333.
  EXPECT_NEAR(s.OccupationAveAttainable, 83.333, 1e-3);
}

}  // namespace
}  // namespace vexor
