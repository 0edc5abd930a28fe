// The one writer of received periods stores what the server holds, whatever
// the unit's mode, and leaves out only what cannot be a reading.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/ByteString.h"
#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/DaoTableDef.h"
#include "support/TempDir.h"
#include "units/framework/ServerHeldPeriods.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/modSyncMarks.h"
#include "units/websync/WebReceived.h"
#include "units/websync/WebRows.h"
#include "units/websync/WebSyncKeys.h"

namespace vexor::webrows {
namespace {

constexpr double kSecond = 1.0 / 86400.0;
constexpr double kQuarter = 900.0 / 86400.0;

DaoTableDef Table(const char* name, DaoFieldDef key, DaoFieldDef value) {
  DaoTableDef def;
  def.name = name;
  def.fields = {std::move(key), std::move(value)};
  def.keyFieldCount = 1;
  return def;
}

struct Held {
  long long rows = 0;
  std::optional<std::int32_t> mark;
};

class ReceivedPeriodTest : public ::testing::Test {
 protected:
  // A new file: a data table with one row of the day's window already held, and its mark.
  void MakeFile() {
    path_ = (dir_.path() / ("u" + std::to_string(files_++) + ".mdb")).string();
    ASSERT_TRUE(DaoDatabase::Create(path_).ok());
    DaoResult<DaoDatabase> db = DaoDatabase::Open(path_);
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(
        db->CreateTable(Table("Dados", DaoFieldDef("Data", DaoType::Date), DaoFieldDef("Valor", DaoType::Long))).ok());
    ASSERT_TRUE(
        db->CreateTable(Table("Marcas", DaoFieldDef("Dia", DaoType::Long), DaoFieldDef("Sincronismo", DaoType::Long)))
            .ok());
    DaoResult<DaoRecordset> data = db->OpenRecordset("Dados");
    ASSERT_TRUE(data.ok());
    ASSERT_TRUE(data->AddNew().ok());
    ASSERT_TRUE(data->SetField(0, Slot(0)).ok());
    ASSERT_TRUE(data->SetField(1, 7).ok());
    ASSERT_TRUE(data->Update().ok());
    DaoResult<DaoRecordset> marks = db->OpenRecordset("Marcas");
    ASSERT_TRUE(marks.ok());
    ASSERT_TRUE(marks->AddNew().ok());
    ASSERT_TRUE(marks->SetField(0, kDay).ok());
    ASSERT_TRUE(marks->SetField(1, 1234).ok());
    ASSERT_TRUE(marks->Update().ok());
  }

  // The k-th quarter hour of the day's window (0: 00:15, 95: midnight).
  static double Slot(int k) { return SyncDayFirst(kDay) + 450.0 * kSecond + k * kQuarter; }

  // Every row stored with the value 9.
  DaoStatus Store(ReceivedPeriod p, const std::vector<double>& stamps, bool webFed) {
    std::vector<std::pair<double, int>> rows;
    for (const double stamp : stamps) rows.emplace_back(stamp, 9);
    return StoreValues(std::move(p), rows, webFed);
  }

  DaoStatus StoreValues(ReceivedPeriod p, const std::vector<std::pair<double, int>>& rows, bool webFed) {
    p.Rows = rows.size();
    p.Stamp = [&](std::size_t r) { return rows[r].first; };
    p.Fields = [&](DaoRecordset& rs, std::size_t r) { return rs.SetField(1, rows[r].second); };
    return InTransaction(path_, [&](DaoDatabase& db) -> DaoStatus {
      DaoResult<DaoRecordset> data = db.OpenRecordset("Dados");
      if (!data) return data.status();
      DaoResult<DaoRecordset> marks = db.OpenRecordset("Marcas");
      if (!marks) return marks.status();
      return StoreReceivedPeriod(db, *data, *marks, p, webFed);
    });
  }

  // The value of the row at a stamp; 0 when there is none.
  int ValueAt(double stamp) {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(path_, {.readOnly = true});
    EXPECT_TRUE(db.ok());
    DaoResult<DaoRecordset> data = db->OpenRecordset("Dados");
    EXPECT_TRUE(data.ok());
    EXPECT_TRUE(data->Seek(DaoSeek::Equal, {stamp}).ok());
    return data->NoMatch() ? 0 : data->Field(1)->AsInt32();
  }

  std::vector<ServerHeldPeriod> HeldPeriods() {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(path_, {.readOnly = true});
    EXPECT_TRUE(db.ok());
    DaoResult<std::vector<ServerHeldPeriod>> held = ReadServerHeld(*db, "Marcas", 0);
    EXPECT_TRUE(held.ok());
    return held.ok() ? *held : std::vector<ServerHeldPeriod>{};
  }

  Held Read(std::int32_t day) {
    Held h;
    DaoResult<DaoDatabase> db = DaoDatabase::Open(path_, {.readOnly = true});
    EXPECT_TRUE(db.ok());
    h.rows = *db->RecordCount("Dados");
    DaoResult<DaoRecordset> marks = db->OpenRecordset("Marcas");
    EXPECT_TRUE(marks.ok());
    EXPECT_TRUE(marks->Seek(DaoSeek::Equal, {DaoValue(day)}).ok());
    if (!marks->NoMatch()) h.mark = marks->Field(1)->AsInt32();
    return h;
  }

  static inline const std::int32_t kDay = SyncDayNumber(DateSerial(2025, 6, 9) + 0.5);
  test::TempDir dir_;
  int files_ = 0;
  std::string path_;
};

// What the server holds is stored as it comes, in every mode: rows outside
// the window, a stamp twice (the same row edited), more rows than intervals,
// an empty day, the last day two-digit years carry. Only a row whose date
// cannot be a reading is left out, alone; only a period past those years is
// refused whole.
TEST_F(ReceivedPeriodTest, WhatTheServerHoldsIsStoredAndOnlyWhatCannotBeIsLeftOut) {
  std::vector<double> whole;
  for (int k = 0; k < 96; ++k) whole.push_back(Slot(k));
  const auto with = [&](std::vector<double> extra) {
    std::vector<double> v = whole;
    v.insert(v.end(), extra.begin(), extra.end());
    return v;
  };
  const std::int32_t listed = 0x4242;
  const std::int32_t lastDay = SyncDayNumber(DateSerial(2099, 12, 31) + 0.5);
  const std::int32_t dayPast2099 = lastDay + 1;
  struct Case {
    const char* name;
    std::int32_t day;
    std::vector<double> stamps;
    bool refused;
  } cases[] = {
      {"the whole day", kDay, whole, false},
      {"the window's edges", kDay, {SyncDayFirst(kDay), SyncDayLast(kDay)}, false},
      {"a row one second before the window", kDay, with({SyncDayFirst(kDay) - kSecond}), false},
      {"a row of the next day at 02:00", kDay, with({std::floor(SyncDayLast(kDay)) + 2.0 / 24}), false},
      {"a stamp twice", kDay, {Slot(3), Slot(4), Slot(3)}, false},
      {"more rows than quarter hours", kDay, with({Slot(10) + 60 * kSecond}), false},
      {"no row", kDay, {}, false},
      // A server's 1998 row reads 2098 off the two-digit year; a wire month 23 is no date.
      {"a row a century away", kDay, {Slot(1), DateTimeSerial(2098, 6, 9, 10, 0, 0)}, false},
      {"a row that is no date", kDay, {Slot(1), websync::kImpossibleDate}, false},
      {"the last day two-digit years carry", lastDay, {}, false},
      {"a day past them", dayPast2099, {Slot(0) + (dayPast2099 - kDay)}, true},
  };
  for (const bool webFed : {false, true}) {
    for (const bool keepHeld : {false, true}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (webFed ? ", fed" : ", polled") + (keepHeld ? ", restoring" : ""));
        MakeFile();
        const Held before = Read(c.day);
        ReceivedPeriod p = ReceivedSyncPeriod(websync::kKindMeasurements, c.day, listed);
        p.KeepHeld = keepHeld;
        const DaoStatus s = Store(p, c.stamps, webFed);
        if (c.refused) {
          EXPECT_TRUE(IsRefusedPeriod(s)) << s.description();
          EXPECT_FALSE(s.description().empty());
          const Held after = Read(c.day);
          EXPECT_EQ(after.rows, before.rows) << "nothing stored";
          EXPECT_EQ(after.mark, before.mark) << "the mark untouched";
          continue;
        }
        ASSERT_TRUE(s.ok()) << s.description();
        // The file's own row of the window stays, except where the server's copy is the file's.
        std::set<double> expected;
        for (double stamp : c.stamps)
          if (websync::PossibleReceivedDate(stamp)) expected.insert(stamp);
        const bool ownRowInWindow = c.day == kDay;
        if (!ownRowInWindow || keepHeld || !webFed) expected.insert(Slot(0));
        EXPECT_EQ(Read(c.day).rows, static_cast<long long>(expected.size()));
        const Held after = Read(c.day);
        ASSERT_TRUE(after.mark.has_value());
        // The server's empty day comes back as that day, under its own mark.
        if ((webFed && !keepHeld) || (c.day == lastDay && keepHeld)) {
          EXPECT_EQ(*after.mark, listed);
        }
      }
    }
  }
}

// What came from the server is in step with it: the period keeps the listed
// mark unless the file then holds more than the server's copy (the device's
// row the server lacks, or holds otherwise while restoring); a stamp twice
// is the same row changed, its last record stored in every mode; a copy the
// window cannot hold as the server does (a row left out, merged, or stamped
// in another day's window) is held back from sends under the listed mark,
// and a day filled only by another's row is held as the server's alone,
// until a copy stored whole lets them go.
TEST_F(ReceivedPeriodTest, WhatCameFromTheServerKeepsItsMarkAndIsHeldWhereTheFileCannotHoldIt) {
  const std::int32_t listed = 0x4242;
  const double nextDay = std::floor(SyncDayLast(kDay)) + 2.0 / 24;
  enum Mode { Polled, Restoring, Fed };
  struct Case {
    const char* name;
    std::vector<std::pair<double, int>> rows;
    std::array<bool, 3> listedMark;  // by mode
    std::array<int, 3> slot0;        // the value at the file's own stamp (0: gone)
    bool held;
  } cases[] = {
      {"the file's row as the server holds it", {{Slot(0), 7}, {Slot(1), 9}}, {true, true, true}, {7, 7, 7}, false},
      {"the server lacks the file's row", {{Slot(1), 9}}, {false, false, true}, {7, 7, 0}, false},
      {"the server holds the file's row otherwise", {{Slot(0), 5}}, {true, false, true}, {5, 7, 5}, false},
      {"a stamp twice", {{Slot(0), 7}, {Slot(2), 5}, {Slot(2), 6}}, {true, true, true}, {7, 7, 7}, true},
      {"a row that is no date", {{Slot(0), 7}, {websync::kImpossibleDate, 3}}, {true, true, true}, {7, 7, 7}, true},
      {"a row in the next day's window", {{Slot(0), 7}, {nextDay, 4}}, {true, true, true}, {7, 7, 7}, true},
  };
  for (const Mode mode : {Polled, Restoring, Fed}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (mode == Polled ? ", polled" : mode == Fed ? ", fed" : ", restoring"));
      MakeFile();
      ReceivedPeriod p = ReceivedSyncPeriod(websync::kKindMeasurements, kDay, listed);
      p.KeepHeld = mode == Restoring;
      ASSERT_TRUE(StoreValues(p, c.rows, mode == Fed).ok());
      const auto m = static_cast<std::size_t>(mode);
      const Held after = Read(kDay);
      ASSERT_TRUE(after.mark.has_value());
      EXPECT_EQ(*after.mark == listed, c.listedMark[m]) << *after.mark;
      EXPECT_EQ(ValueAt(Slot(0)), c.slot0[m]);
      if (std::string(c.name) == "a stamp twice") {
        EXPECT_EQ(ValueAt(Slot(2)), 6) << "the last record";
      }
      DaoResult<std::vector<websync::SyncPair>> marks = ReadMarks(path_, "Marcas", websync::kKindMeasurements, 0);
      ASSERT_TRUE(marks.ok());
      ASSERT_EQ(marks->size(), 1u);
      EXPECT_EQ(marks->front().Held, c.held ? listed : websync::kNotHeld);
      const std::vector<ServerHeldPeriod> held = HeldPeriods();
      const bool outside = std::string(c.name) == "a row in the next day's window";
      ASSERT_EQ(held.size(), (c.held ? 1u : 0u) + (outside ? 1u : 0u));
      if (outside) {
        EXPECT_EQ(held.back().Period, kDay + 1);
        EXPECT_TRUE(held.back().Alone);
        EXPECT_FALSE(held.front().Alone);
        EXPECT_EQ(Read(kDay + 1).mark, std::nullopt) << "the next day's mark is left alone";
      }
      if (!c.held) continue;
      // The server's copy, stored whole, lets the day go.
      ASSERT_TRUE(StoreValues(p, {{Slot(0), 7}}, mode == Fed).ok());
      EXPECT_EQ(HeldPeriods().size(), outside ? 1u : 0u);
    }
  }
}

// A copy the file keeps as the server sent it goes back whole: the day is
// not held back, and its send carries every record of the server's copy in
// its order (a row that is no date, a stamp's first reading, a row of the
// next day's window, as sent; the device's reading of a stamp in place of
// the server's), the file's rows of other stamps beside them in date order,
// and never a row the server sent under another day.
TEST_F(ReceivedPeriodTest, ASendOfACopyKeptAsSentCarriesEveryRecordTheServerHeld) {
  const std::int32_t listed = 0x4242;
  const double nextDay = std::floor(SyncDayLast(kDay)) + 2.0 / 24;
  const auto record = [](double stamp, int value) {
    const ByteString date =
        std::isnan(stamp) ? ByteString("\x17\x0F\x19\x00\x00\x00", 6) : CoerceDateTimeToBytes(stamp);
    return date + ByteString(1, static_cast<char>(value));
  };
  const ByteString head = "HEAD" + ByteString(4, '\0');
  // The send as the unit builds it from the file's rows of the day's window.
  const auto body = [&]() -> DaoResult<ByteString> {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(path_, {.readOnly = true});
    if (!db) return db.status();
    DaoResult<DaoRecordset> data = db->OpenRecordset("Dados");
    if (!data) return data.status();
    ByteString b = head;
    if (DaoStatus s = data->Seek(DaoSeek::GreaterEqual, {SyncDayFirst(kDay)}); !s) return s;
    for (; !data->Eof() && data->Field(0)->AsDate() <= SyncDayLast(kDay); (void)data->MoveNext())
      b += record(data->Field(0)->AsDate(), data->Field(1)->AsInt32());
    return WithServerCopy(path_, nullptr, "Marcas", kDay, b, {head.size(), 7, 6});
  };
  enum Mode { Polled, Restoring, Fed };
  struct Case {
    const char* name;
    std::vector<std::pair<double, int>> rows;
    std::size_t deviceAfter;  // the server's records before the device's reading of 00:30
  } cases[] = {
      {"a stamp twice", {{Slot(0), 7}, {Slot(2), 5}, {Slot(2), 6}}, 1},
      {"a row that is no date", {{Slot(0), 7}, {websync::kImpossibleDate, 3}, {Slot(4), 2}}, 2},
      {"a row in the next day's window", {{Slot(0), 7}, {nextDay, 4}}, 1},
  };
  for (const Mode mode : {Polled, Restoring, Fed}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (mode == Polled ? ", polled" : mode == Fed ? ", fed" : ", restoring"));
      MakeFile();
      // The day before, as the server holds it: one row stamped in this day's window.
      ReceivedPeriod before = ReceivedSyncPeriod(websync::kKindMeasurements, kDay - 1, 0x1111);
      const std::vector<std::pair<double, int>> beforeRows{{Slot(0) - 1, 1}, {Slot(6), 8}};
      std::vector<ByteString> beforeSent;
      for (const auto& [stamp, value] : beforeRows) beforeSent.push_back(record(stamp, value));
      before.Wire = [&](std::size_t r) -> std::string_view { return beforeSent[r]; };
      ASSERT_TRUE(StoreValues(before, beforeRows, mode == Fed).ok());
      ReceivedPeriod p = ReceivedSyncPeriod(websync::kKindMeasurements, kDay, listed);
      p.KeepHeld = mode == Restoring;
      std::vector<ByteString> sent;
      for (const auto& [stamp, value] : c.rows) sent.push_back(record(stamp, value));
      p.Wire = [&](std::size_t r) -> std::string_view { return sent[r]; };
      ASSERT_TRUE(StoreValues(p, c.rows, mode == Fed).ok());
      DaoResult<std::vector<websync::SyncPair>> marks = ReadMarks(path_, "Marcas", websync::kKindMeasurements, kDay);
      ASSERT_TRUE(marks.ok());
      ASSERT_FALSE(marks->empty());
      EXPECT_EQ(marks->front().Held, websync::kNotHeld) << "a copy kept whole need not wait";
      // The device gives two readings the server lacks, one before the
      // server's rows, and another reading of the first stamp.
      for (const auto& [stamp, value] : std::vector<std::pair<double, int>>{
               {Slot(1), 11}, {Slot(0) - 2 * kSecond, 11}, {Slot(0), 12}}) {
        DaoResult<DaoDatabase> db = DaoDatabase::Open(path_);
        ASSERT_TRUE(db.ok());
        DaoResult<DaoRecordset> data = db->OpenRecordset("Dados");
        ASSERT_TRUE(EditOrAdd(*data, stamp).ok());
        ASSERT_TRUE(data->SetField(0, stamp).ok());
        ASSERT_TRUE(data->SetField(1, value).ok());
        ASSERT_TRUE(data->Update().ok());
      }
      DaoResult<ByteString> whole = body();
      ASSERT_TRUE(whole.ok()) << whole.status().description();
      ByteString expected = head + record(Slot(0) - 2 * kSecond, 11);
      for (std::size_t r = 0; r < sent.size(); ++r) {
        expected += r == 0 ? record(Slot(0), 12) : sent[r];
        if (r + 1 == c.deviceAfter) expected += record(Slot(1), 11);
      }
      EXPECT_EQ(*whole, expected)
          << "every record the server sent, the device's in its place and beside them, not the other day's row";
    }
  }
}

TEST(WireDates, PartsOutOfTheirRangeAreNoDateNeverAnother) {
  const auto at = [](std::vector<int> b) {
    ByteString s;
    for (int v : b) s.push_back(static_cast<char>(v));
    return websync::WireDateTimeAt(s, 0);
  };
  EXPECT_EQ(at({3, 15, 21, 10, 30, 5}), DateTimeSerial(2021, 3, 15, 10, 30, 5));
  EXPECT_EQ(at({12, 31, 99, 23, 59, 59}), DateTimeSerial(2099, 12, 31, 23, 59, 59));
  EXPECT_EQ(at({2, 29, 24, 0, 0, 0}), DateSerial(2024, 2, 29));
  EXPECT_EQ(at({12, 30, 99, 0, 0, 0}), DateSerial(1999, 12, 30)) << "day 0 as it travels";
  for (const std::vector<int>& b : std::vector<std::vector<int>>{{23, 2, 24, 0, 5, 0},
                                                                 {0, 2, 24, 0, 0, 0},
                                                                 {2, 30, 24, 0, 0, 0},
                                                                 {2, 29, 25, 0, 0, 0},
                                                                 {4, 31, 24, 0, 0, 0},
                                                                 {5, 0, 24, 0, 0, 0},
                                                                 {5, 1, 24, 24, 0, 0},
                                                                 {5, 1, 24, 10, 60, 0},
                                                                 {5, 1, 24, 10, 0, 60},
                                                                 {5, 1, 100, 0, 0, 0}}) {
    const auto d = at(b);
    ASSERT_TRUE(d.has_value());
    EXPECT_TRUE(std::isnan(*d)) << b[0] << "/" << b[1] << "/" << b[2] << " " << b[3] << ":" << b[4] << ":" << b[5];
    EXPECT_FALSE(websync::PossibleReceivedDate(*d));
  }
  EXPECT_FALSE(at({1, 1, 2}).has_value()) << "short";
  const double now = DateSerial(2026, 12, 18);
  EXPECT_TRUE(websync::PossibleReceivedDate(DateSerial(2027, 6, 1), now));
  EXPECT_FALSE(websync::PossibleReceivedDate(DateSerial(2098, 5, 4), now)) << "1998 a century off";
}

}  // namespace
}  // namespace vexor::webrows

namespace vexor::webrows {
namespace {

// A refused row is named by the date the server sent, never in a century
// the wire's two-digit year does not carry; a kind by its words.
TEST(WebReceivedTexts, RefusedRowsAndListsAreToldAsTheServerHoldsThem) {
  const struct {
    double stamp;
    const char* said;
  } cases[] = {
      {DateTimeSerial(2098, 5, 5, 10, 15, 0), "1 registro recusado (data de 1998.05.05 10:15:00, "},
      {std::nan(""), "1 registro recusado (data impossível, "},
  };
  for (const auto& c : cases) {
    const std::string text = RefusedStampsText(1, [&](std::size_t) { return c.stamp; });
    EXPECT_EQ(text.rfind(c.said, 0), 0u) << text;
    EXPECT_EQ(text.find("2098"), std::string::npos) << text;
  }
  EXPECT_EQ(RefusedStampsText(2, [](std::size_t) { return Now(); }), "");

  EXPECT_EQ(SyncListText(websync::kKindMeasurements, kSyncKindWords), "lista de sincronismo de medições");
  EXPECT_EQ(SyncListText(websync::kKindInterruptions, kSyncKindWords), "lista de sincronismo de interrupções");
  const char* const meterWords[] = {"configurações gerais", "faturamentos", "medições"};
  EXPECT_EQ(SyncListText(1, meterWords), "lista de sincronismo de faturamentos");
  // A kind the unit has no words for is still told, not dropped.
  EXPECT_EQ(SyncListText(7, meterWords), "lista de sincronismo 7");
}

// An answer refused for its size alone says so; one that does not read says
// that, and neither ends with a second stop.
TEST(WebReceivedTexts, AnAnswerOnlyTooLargeIsToldTooLarge) {
  const std::size_t row = 22;
  const struct {
    ByteString payload;
    const char* said;
  } cases[] = {
      {ByteString(6 + row * 10001, '\0'),
       "medições recebidas grandes demais (10001 registros; no máximo 10000); recusadas."},
      {ByteString(6 + row * 10000, '\0'), "medições recebidas ilegíveis; recusadas."},
      {ByteString(6 + row * 10001 + 1, '\0'), "medições recebidas ilegíveis; recusadas."},
      {ByteString(3, '\0'), "medições recebidas ilegíveis; recusadas."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(websync::ReceivedRefusedText("medições recebidas", true, c.payload, row), c.said) << c.payload.size();
  EXPECT_EQ(websync::ReceivedRefusedText("registros recebidos", false, ByteString(6 + 7 * 20000, '\0'), 7),
            "registros recebidos grandes demais (20000 registros; no máximo 10000); recusados.");
  // Past the byte bound with few but large records.
  EXPECT_TRUE(websync::RecordsBeyondLimit(ByteString(6 + 200 * 6000, '\0'), 200));
}

}  // namespace
}  // namespace vexor::webrows
