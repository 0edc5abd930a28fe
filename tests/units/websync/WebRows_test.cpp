// The one writer of received periods refuses an answer that cannot be the
// period asked, whatever the unit's mode, before anything of it is stored.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/DaoTableDef.h"
#include "support/TempDir.h"
#include "units/framework/modSyncMarks.h"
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

  DaoStatus Store(ReceivedPeriod p, const std::vector<double>& stamps, bool webFed) {
    p.Rows = stamps.size();
    p.Stamp = [&](std::size_t r) { return stamps[r]; };
    p.Fields = [](DaoRecordset& rs, std::size_t) { return rs.SetField(1, 9); };
    return InTransaction(path_, [&](DaoDatabase& db) -> DaoStatus {
      DaoResult<DaoRecordset> data = db.OpenRecordset("Dados");
      if (!data) return data.status();
      DaoResult<DaoRecordset> marks = db.OpenRecordset("Marcas");
      if (!marks) return marks.status();
      return StoreReceivedPeriod(*data, *marks, p, webFed);
    });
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

TEST_F(ReceivedPeriodTest, AnAnswerThatCannotBeThePeriodAskedIsRefusedWholeInEveryMode) {
  std::vector<double> whole;
  for (int k = 0; k < 96; ++k) whole.push_back(Slot(k));
  const auto with = [&](std::vector<double> extra) {
    std::vector<double> v = whole;
    v.insert(v.end(), extra.begin(), extra.end());
    return v;
  };
  const std::int32_t listed = 0x4242;
  const std::int32_t emptyMark = SyncMarkOf({});
  const std::int32_t dayPast2099 = SyncDayNumber(DateSerial(2100, 1, 2) + 0.5);
  struct Case {
    const char* name;
    std::int32_t day;
    std::int32_t listedMark;
    std::vector<double> stamps;
    bool carried;  // a meter's day: its upload also carries the rows just after midnight
    int refused;   // 0 never, 1 always, 2 restoring only
  } cases[] = {
      {"the whole day", kDay, listed, whole, false, false},
      {"the window's edges", kDay, listed, {SyncDayFirst(kDay), SyncDayLast(kDay)}, false, false},
      {"a row one second before the window", kDay, listed, with({SyncDayFirst(kDay) - kSecond}), false, true},
      {"a row one second after it", kDay, listed, with({SyncDayLast(kDay) + kSecond}), false, true},
      // A server's 1998 row reads 2098 off the two-digit year: never in a day of now.
      {"a row a century away", kDay, listed, {DateTimeSerial(2098, 6, 9, 10, 0, 0)}, false, true},
      {"a stamp twice", kDay, listed, {Slot(3), Slot(4), Slot(3)}, false, true},
      {"more rows than quarter hours", kDay, listed, with({Slot(10) + 60 * kSecond}), false, true},
      // Outside a restore the server's empty day is taken as it is.
      {"no row for a day listed with rows", kDay, listed, {}, false, 2},
      {"no row for a day listed empty", kDay, emptyMark, {}, false, false},
      {"a day past what two-digit years carry", dayPast2099, listed, {Slot(0) + (dayPast2099 - kDay)}, false, true},
      {"just after midnight, carried by a meter's day",
       kDay,
       listed,
       {SyncDayFirst(kDay) - 400 * kSecond},
       true,
       false},
      {"midnight itself is the day before's", kDay, listed, {SyncDayFirst(kDay) - 450 * kSecond}, true, true},
  };
  for (const bool webFed : {false, true}) {
    for (const bool keepHeld : {false, true}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (webFed ? ", fed" : ", polled") + (keepHeld ? ", restoring" : ""));
        MakeFile();
        const Held before = Read(c.day);
        ReceivedPeriod p = ReceivedSyncPeriod(websync::kKindMeasurements, c.day, c.listedMark);
        p.KeepHeld = keepHeld;
        if (c.carried) {
          p.CarriedFirst = SyncDayUploadFirst(c.day);
          p.CarriedLast = SyncDayUploadLast(c.day);
        }
        const DaoStatus s = Store(p, c.stamps, webFed);
        if (c.refused == 1 || (c.refused == 2 && keepHeld)) {
          EXPECT_TRUE(IsRefusedPeriod(s)) << s.description();
          EXPECT_FALSE(s.description().empty());
          const Held after = Read(c.day);
          EXPECT_EQ(after.rows, before.rows) << "nothing stored";
          EXPECT_EQ(after.mark, before.mark) << "the mark untouched";
        } else {
          EXPECT_TRUE(s.ok()) << s.description();
          EXPECT_TRUE(Read(c.day).mark.has_value());
        }
      }
    }
  }
}

}  // namespace
}  // namespace vexor::webrows
