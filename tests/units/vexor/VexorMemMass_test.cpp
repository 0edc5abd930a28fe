// Storing registrar images and intervals into the unit database with their marks.
#include "units/vexor/VexorMemMass.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "memmass_fixture.h"
#include "support/TempDir.h"
#include "units/framework/DatabaseSynchronize.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modSyncMarks.h"
#include "units/vexor/MemMassDecoder.h"
#include "units/vexor/modUnit_Vexor.h"

namespace vexor {
namespace {

using test::MemMassImageBuilder;

// Checks that registrar memory images and single current records reach the unit database as packed
// rows, with one mark per day of measurements or month of interruptions that matches those rows.
// The fixture creates a database file; an image builder supplies the bytes, DecodeMemMass gives
// the expected rows and MemMassStore writes them. Packed and Marks then read the tables back over
// their own connections, and MarksFromRows recomputes the marks from the rows for comparison.
// Other tests cover repeated, blank, undecodable and failing stores, the connection settings, and
// a store killed while it runs.
const double kVexorMemMassDay = DateSerial(2024, 5, 10);
constexpr const char* kUnitId = "000042-1";

// Gives a test its own database with the rows of two units in the general settings. Store always
// writes as kUnitId, so the second unit's row shows whether a store strays beyond its own unit.
class VexorMemMassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(DatabaseCreate(path_, GetVexorDatabaseSchema(false)).ok());
    auto db = DaoDatabase::Open(path_);
    ASSERT_TRUE(db.ok());
    auto rs = db->OpenRecordset("Configurações gerais");
    ASSERT_TRUE(rs.ok());
    for (const char* id : {kUnitId, "000042-2"}) {
      ASSERT_TRUE(rs->AddNew().ok());
      ASSERT_TRUE(rs->SetField("Id", id).ok());
      // A nonzero start value tells a store that resets the date to 0 from one that never touched
      // it.
      ASSERT_TRUE(rs->SetField("Sincronismo - interrupções", 45000.0).ok());
      ASSERT_TRUE(rs->Update().ok());
    }
  }

  MemMassStoreResult Store(const ByteString& image, std::int32_t unitType = 0) {
    return MemMassStore({path_, kUnitId, unitType, 0}, image);
  }

  // Every row of a table packed as the marks pack it, in key order.
  ByteString Packed(const std::string& table) {
    auto db = DaoDatabase::Open(path_);
    EXPECT_TRUE(db.ok());
    auto rs = db->OpenRecordset(table);
    EXPECT_TRUE(rs.ok());
    ByteString all, row;
    while (!rs->Eof()) {
      EXPECT_TRUE(PackSyncRow(*rs, row).ok());
      all += row;
      EXPECT_TRUE(rs->MoveNext().ok());
    }
    return all;
  }

  // Key -> "Sincronismo" of a mark table.
  std::map<std::int32_t, std::int32_t> Marks(const std::string& table) {
    auto db = DaoDatabase::Open(path_);
    auto rs = db->OpenRecordset(table);
    std::map<std::int32_t, std::int32_t> m;
    while (!rs->Eof()) {
      // Fields are read by position because the helper serves both the day tables, whose key is
      // "Dia", and the month table.
      m[rs->Field(0)->AsInt32()] = rs->Field(1)->AsInt32();
      EXPECT_TRUE(rs->MoveNext().ok());
    }
    return m;
  }

  double InterruptionsSyncDate(const std::string& id = kUnitId) {
    auto db = DaoDatabase::Open(path_);
    auto rs = db->OpenRecordset("Configurações gerais");
    // Finds the row by unit id, so a test can look at the unit that was stored and at its
    // neighbour separately.
    EXPECT_TRUE(rs->Seek(DaoSeek::Equal, {id}).ok());
    return rs->Field("Sincronismo - interrupções")->AsDate();
  }

  // Marks as a rebuild from the stored rows computes them, day by day.
  std::map<std::int32_t, std::int32_t> MarksFromRows(const std::string& packed, std::size_t rowBytes, bool months) {
    // The builder groups rows into days or months by the date at the start of each row. The
    // position passed for it counts from 1: with 15-byte rows the second starts at offset 15 and
    // is read from position 16.
    SyncMarkBuilder b(months ? kSyncMonths : kSyncDays);
    for (std::size_t at = 0; at < packed.size(); at += rowBytes)
      EXPECT_TRUE(b.Add(*CoerceBytesToDateTime(packed, static_cast<int>(at) + 1), packed.substr(at, rowBytes)));
    // Must come after the last row and before Marks is read, since no later row arrives to show
    // that the last period is over.
    b.Finish();
    std::map<std::int32_t, std::int32_t> m;
    for (const SyncMark& s : b.Marks()) m[s.Period] = s.Mark;
    return m;
  }

  test::TempDir dir_;
  // Declared after dir_ because its initializer uses dir_, and members are initialized in
  // declaration order.
  std::string path_ = (dir_ / "000042.mdb").string();
};

// Two days of meter 1 (the first from 00:03, off the quarter hour), a day of
// meter 3 and three interruptions, one of them on the first of March at 00:05.
MemMassImageBuilder SampleImage(std::uint8_t seed = 0) {
  MemMassImageBuilder b(0);
  b.Day(DateSerial(2024, 2, 29)).Interval(1, 3, {1, 2, 3, 4, 5, 6});
  b.QuarterHours(1, DateSerial(2024, 2, 29), seed);
  b.Start(DateTimeSerial(2024, 3, 1, 0, 5, 0)).End(DateTimeSerial(2024, 3, 1, 0, 9, 0));
  b.QuarterHours(1, DateSerial(2024, 3, 1), seed).QuarterHours(3, DateSerial(2024, 3, 1), seed);
  b.Start(DateTimeSerial(2024, 3, 2, 10, 0, 0)).SsuDate(DateTimeSerial(2024, 3, 2, 10, 0, 1));
  b.SsuOctets({9, 8, 7, 6, 5, 4}).End(DateTimeSerial(2024, 3, 2, 10, 30, 0));
  // Gives the third month group: the interruption of 1 March 00:05 counts for February, that of 2
  // March for March and this one for April.
  b.Start(DateTimeSerial(2024, 4, 3, 1, 0, 0)).End(DateTimeSerial(2024, 4, 3, 2, 0, 0));
  return b;
}

TEST_F(VexorMemMassTest, StoresExactlyTheDecodedRowsWithTheirMarks) {
  const ByteString image = SampleImage().Image();
  // The decoder's rows are the expected contents, so this test checks the storing and not the
  // decoding.
  const MemMassDecoded d = DecodeMemMass(image, 0, 0);
  const MemMassStoreResult r = Store(image);
  ASSERT_TRUE(r.Status.ok()) << r.Status.description();
  // The period covers measurements and interruptions together: it starts at the 00:03 interval and
  // ends with the last interruption, a month after the last measurement at 00:00 on 2 March.
  EXPECT_EQ(r.Period[0], DateTimeSerial(2024, 2, 29, 0, 3, 0));
  EXPECT_EQ(r.Period[1], DateTimeSerial(2024, 4, 3, 2, 0, 0));

  // The 00:03 row of 29 February belongs to the 28th; the 96 rows from 00:15
  // to the next 00:00 make one day each.
  EXPECT_EQ(Packed("Medidor 1 - medições"), d.Meters[0].Rows);
  EXPECT_EQ(Packed("Medidor 3 - medições"), d.Meters[2].Rows);
  EXPECT_EQ(Packed("Medidor 2 - medições"), "");
  // Noon is used because a day's window does not start at midnight; midnight of the 28th would
  // still count for the 27th.
  const std::int32_t feb28 = SyncDayNumber(DateSerial(2024, 2, 28) + 0.5);
  const auto marks1 = Marks("Medidor 1 - sincronismos");
  // One mark for the lone 00:03 row on the 28th, one for the 29th and one for 1 March.
  ASSERT_EQ(marks1.size(), 3u);
  EXPECT_EQ(marks1, MarksFromRows(d.Meters[0].Rows, 15, false));
  // Skips the 15 bytes of the 00:03 row and takes the next 96 rows, 1440 bytes, which are the
  // whole of 29 February.
  EXPECT_EQ(marks1.at(feb28 + 1), SyncMarkOf(std::string_view(d.Meters[0].Rows).substr(15, 96 * 15)));
  EXPECT_EQ(Marks("Medidor 3 - sincronismos").size(), 1u);
  EXPECT_TRUE(Marks("Medidor 2 - sincronismos").empty());
  // Three days of meter 1 and one of meter 3.
  EXPECT_EQ(r.DaysWritten, 4);

  EXPECT_EQ(Packed("Interrupções"), d.Interruptions.Rows);
  const auto months = Marks("Interrupções - sincronismos");
  // Months are numbered from January 2000 as 0, so February 2024 is 24 * 12 + 1 = 289.
  const std::int32_t february = 24 * 12 + 1;
  ASSERT_EQ(months.size(), 3u);
  // 1 March 00:05 falls into February's window, alone.
  EXPECT_EQ(months.at(february), SyncMarkOf(std::string_view(d.Interruptions.Rows).substr(0, 24)));
  EXPECT_EQ(months, MarksFromRows(d.Interruptions.Rows, 24, true));
  EXPECT_EQ(r.MonthsWritten, 3);
  // Storing interruptions resets this date for the stored unit only; the other unit in the same
  // file keeps its value.
  EXPECT_EQ(InterruptionsSyncDate(), 0);
  EXPECT_EQ(InterruptionsSyncDate("000042-2"), 45000.0);

  auto period = MemMassGetStoredPeriod(path_, 1);
  ASSERT_TRUE(period.ok() && period->has_value());
  EXPECT_EQ((**period)[0], DateTimeSerial(2024, 2, 29, 0, 3, 0));
  EXPECT_EQ((**period)[1], DateSerial(2024, 3, 2));
  // A meter without rows is a success with an empty value, so callers must check both levels
  // before using the period.
  auto none = MemMassGetStoredPeriod(path_, 4);
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());
}

TEST_F(VexorMemMassTest, SameImageTwiceWritesNothingAndAChangedDayOnlyThatDay) {
  ASSERT_TRUE(Store(SampleImage().Image()).Status.ok());
  const auto marksBefore = Marks("Medidor 1 - sincronismos");
  const auto monthsBefore = Marks("Interrupções - sincronismos");
  const ByteString tableBefore = Packed("Medidor 1 - medições");

  const MemMassStoreResult again = Store(SampleImage().Image());
  ASSERT_TRUE(again.Status.ok());
  // The marks already agree with the image, so no group is rewritten. The period is still
  // reported, because it describes the image and not what was written.
  EXPECT_EQ(again.DaysWritten, 0);
  EXPECT_EQ(again.MonthsWritten, 0);
  EXPECT_EQ(again.Period[1], DateTimeSerial(2024, 4, 3, 2, 0, 0));

  // One octet of one record of 1 March on meter 1 differs.
  MemMassImageBuilder changed(0);
  changed.Day(DateSerial(2024, 2, 29)).Interval(1, 3, {1, 2, 3, 4, 5, 6});
  changed.QuarterHours(1, DateSerial(2024, 2, 29));
  changed.Start(DateTimeSerial(2024, 3, 1, 0, 5, 0)).End(DateTimeSerial(2024, 3, 1, 0, 9, 0));
  changed.Day(DateSerial(2024, 3, 1));
  for (int q = 1; q <= 96; ++q) {
    const auto v = static_cast<std::uint8_t>(q);
    // These octets repeat what QuarterHours writes with seed 0, except in the record of minute 40
    // * 15 = 600, or 10:00, whose last octet is 10 instead of 9. If the builder's pattern changes,
    // this list must follow, or more than one record will differ.
    changed.Interval(1, q * 15,
                     {v, static_cast<std::uint8_t>(v + 1), 0, 7, 1, static_cast<std::uint8_t>(q == 40 ? 10 : 9)});
  }
  const MemMassStoreResult third = Store(changed.Image());
  ASSERT_TRUE(third.Status.ok());
  EXPECT_EQ(third.DaysWritten, 1);
  // This image has no interruptions after 1 March. Their absence must not delete the stored ones,
  // so the month marks compared at the end stay as they were.
  EXPECT_EQ(third.MonthsWritten, 0);
  const auto marksAfter = Marks("Medidor 1 - sincronismos");
  const std::int32_t mar1 = SyncDayNumber(DateSerial(2024, 3, 1) + 0.5);
  for (const auto& [day, mark] : marksBefore) {
    if (day == mar1)
      EXPECT_NE(marksAfter.at(day), mark);
    else
      EXPECT_EQ(marksAfter.at(day), mark) << day;
  }
  const ByteString tableAfter = Packed("Medidor 1 - medições");
  ASSERT_EQ(tableAfter.size(), tableBefore.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < tableAfter.size(); ++i) differing += tableAfter[i] != tableBefore[i];
  EXPECT_EQ(differing, 2u);  // the octet and its check octet
  EXPECT_EQ(Marks("Interrupções - sincronismos"), monthsBefore);
}

TEST_F(VexorMemMassTest, MarksAgreeWithTheRebuildSoLaterDownloadsWriteNothing) {
  ASSERT_TRUE(Store(SampleImage().Image()).Status.ok());
  const auto days = Marks("Medidor 1 - sincronismos");
  const auto months = Marks("Interrupções - sincronismos");
  // Rebuilding must arrive at the marks the store wrote. If the two computed them differently, the
  // next store would find a mismatch and write unchanged days again.
  ASSERT_TRUE(DatabaseSynchronize(path_, GetVexorDatabaseSchema(false)).ok());
  EXPECT_EQ(Marks("Medidor 1 - sincronismos"), days);
  EXPECT_EQ(Marks("Interrupções - sincronismos"), months);
  const MemMassStoreResult again = Store(SampleImage().Image());
  ASSERT_TRUE(again.Status.ok());
  EXPECT_EQ(again.DaysWritten, 0);
  EXPECT_EQ(again.MonthsWritten, 0);
}

TEST_F(VexorMemMassTest, EmptyImagesTouchNothing) {
  // Memory filled with either value holds no records. That is a success with a zero period, and
  // the interruptions date is not reset either.
  for (char fill : {'\0', '\xFF'}) {
    const MemMassStoreResult r = Store(ByteString(128000, fill));
    EXPECT_TRUE(r.Status.ok());
    EXPECT_EQ(r.Period[0], 0);
    EXPECT_EQ(r.DaysWritten + r.MonthsWritten, 0);
  }
  EXPECT_EQ(InterruptionsSyncDate(), 45000.0);
}

TEST_F(VexorMemMassTest, DatesFrom2030OnAreStored) {
  MemMassImageBuilder b(0);
  // The two days straddle the point where the usual two-digit year window, 1930 to 2029, falls
  // back a century. The second day must stay in 2030, with its last interval ending at 00:00 on 2
  // January.
  b.QuarterHours(1, DateSerial(2029, 12, 31)).QuarterHours(1, DateSerial(2030, 1, 1));
  const MemMassStoreResult r = Store(b.Image());
  ASSERT_TRUE(r.Status.ok()) << r.Status.description();
  EXPECT_EQ(r.Period[0], DateTimeSerial(2029, 12, 31, 0, 15, 0));
  EXPECT_EQ(r.Period[1], DateSerial(2030, 1, 2));
  EXPECT_EQ(Packed("Medidor 1 - medições").size(), 2 * 96 * kPackedIntervalRowBytes);
}

TEST_F(VexorMemMassTest, RecordsThatDecodeToNothingAreAFailure) {
  MemMassImageBuilder b(0);
  b.Raw(Bytes({0x80, 0, 24, 13, 1, 0, 0, 0}));  // a day marker of month 13
  // These intervals follow a marker without a valid date, so they cannot be placed on any day.
  b.Interval(1, 15, {1, 2, 3, 4, 5, 6}).Interval(1, 30, {1, 2, 3, 4, 5, 6});
  const MemMassStoreResult r = Store(b.Image());
  // Unlike a blank image, this one has records. Reporting success with no rows would hide that
  // they were lost.
  EXPECT_FALSE(r.Status.ok());
  EXPECT_EQ(r.Period[0], 0);
  EXPECT_EQ(Packed("Medidor 1 - medições"), "");
}

TEST_F(VexorMemMassTest, AFailedStoreLeavesNothingAndSaysSo) {
  {
    auto db = DaoDatabase::Open(path_);
    // Without this table the store fails partway, which is what puts the rollback to the test.
    ASSERT_TRUE(db->DeleteTable("Medidor 3 - sincronismos").ok());
  }
  const MemMassStoreResult r = Store(SampleImage().Image());
  EXPECT_FALSE(r.Status.ok());
  EXPECT_EQ(r.Status.number(), kDaoErrTableNotFound);
  // Meter 1 was written before meter 3 failed: rolled back with the rest.
  EXPECT_EQ(Packed("Medidor 1 - medições"), "");
  EXPECT_TRUE(Marks("Medidor 1 - sincronismos").empty());
  // The date reset belongs to the same all-or-nothing store, so it must not survive the failure.
  EXPECT_EQ(InterruptionsSyncDate(), 45000.0);

  const MemMassStoreResult missing = MemMassStore({(dir_ / "nada.mdb").string(), kUnitId, 0, 0}, SampleImage().Image());
  EXPECT_EQ(missing.Status.number(), kDaoErrFileNotFound);
}

TEST_F(VexorMemMassTest, DayWritersKeepOtherRowsAndCoverTheWholeDay) {
  auto db = DaoDatabase::Open(path_);
  auto meas = db->OpenRecordset("Medidor 2 - medições");
  auto marks = db->OpenRecordset("Medidor 2 - sincronismos");
  MemMassImageBuilder b(0);
  b.QuarterHours(2, kVexorMemMassDay);
  const MemMassDecoded d = DecodeMemMass(b.Image(), 0, 0);
  const std::string_view rows = d.Meters[1].Rows;
  ASSERT_EQ(rows.size(), 96u * 15);

  // A first row with a zero date writes nothing at all.
  ASSERT_TRUE(StoreMeasurementsDay(*meas, *marks, ByteString(15, '\0') + ByteString(rows.substr(0, 15))).ok());
  EXPECT_EQ(*meas->RecordCount(), 0);
  EXPECT_EQ(*marks->RecordCount(), 0);

  // The caller owns the recordsets and the transaction. The calls before and after this block show
  // that the writer also works without one.
  ASSERT_TRUE(db->BeginTrans().ok());
  ASSERT_TRUE(StoreMeasurementsDay(*meas, *marks, rows).ok());
  ASSERT_TRUE(db->CommitTrans().ok());
  // Rewriting two rows, one of them changed, keeps the other 94.
  ByteString two(rows.substr(30 * 15, 30));
  // The two rows are the 31st and 32nd of the day, ending at 07:45 and 08:00. Byte 14 is the last
  // of the first row, the same byte as offset 30 * 15 + 14 = 464 of the whole day.
  two[14] = '\x07';
  ASSERT_TRUE(StoreMeasurementsDay(*meas, *marks, two).ok());
  EXPECT_EQ(*meas->RecordCount(), 96);
  ByteString expected(rows);
  expected[30 * 15 + 14] = '\x07';
  EXPECT_EQ(*marks->RecordCount(), 1);
  ASSERT_TRUE(marks->MoveFirst().ok());
  EXPECT_EQ(marks->Field("Dia")->AsInt32(), SyncDayNumber(kVexorMemMassDay + 0.5));
  // The mark must cover all 96 rows as they now stand, not just the two passed in.
  EXPECT_EQ(marks->Field("Sincronismo")->AsInt32(), SyncMarkOf(expected));
}

// The stored mark is the Modbus CRC with its first frame byte as the high byte:
// CRC 0x5749 of "abc" is stored as 0x4957.
TEST(VexorMemMassMark, PublishedVector) { EXPECT_EQ(SyncMarkOf("abc"), 18775); }

// A day's window runs from 00:07:30 to 00:07:29 of the next day. The cases sit on both sides of
// that limit: 00:07:29 on the 11th still belongs to the 10th, and one second later the 11th
// begins.
TEST_F(VexorMemMassTest, CurrentRecordGoesToTheDayOfItsWindow) {
  struct Case {
    double interval;
    double windowStart;
  };
  const Case cases[] = {
      {DateTimeSerial(2024, 5, 11, 0, 0, 0), DateTimeSerial(2024, 5, 10, 0, 7, 30)},
      {DateTimeSerial(2024, 5, 11, 0, 7, 29), DateTimeSerial(2024, 5, 10, 0, 7, 30)},
      {DateTimeSerial(2024, 5, 11, 0, 7, 30), DateTimeSerial(2024, 5, 11, 0, 7, 30)},
      {DateTimeSerial(2024, 5, 11, 23, 45, 0), DateTimeSerial(2024, 5, 11, 0, 7, 30)},
  };
  for (const Case& c : cases) {
    auto w = MemMassStoreCurrentRecord(path_, 2, c.interval, {0, 1, 2, 3, 4, 5, 6, 7, 255});
    ASSERT_TRUE(w.ok()) << w.status().description();
    // Compared to the second, because dates are floating-point day counts and sums of them need
    // not match bit for bit.
    EXPECT_TRUE(SameSecond((*w)[0], c.windowStart));
    EXPECT_TRUE(SameSecond((*w)[1], AddSeconds(c.windowStart, 86399)));
  }
  EXPECT_EQ(Packed("Medidor 2 - medições").size(), 4u * 15);
  // Two records fall into each window, so four rows make two day marks, and the second record of a
  // day must update the mark left by the first.
  EXPECT_EQ(Marks("Medidor 2 - sincronismos").size(), 2u);
  EXPECT_EQ(Marks("Medidor 2 - sincronismos"), MarksFromRows(Packed("Medidor 2 - medições"), 15, false));
  // An octet out of range is refused, not folded.
  EXPECT_FALSE(MemMassStoreCurrentRecord(path_, 2, kVexorMemMassDay, {0, 0, 0, 0, 0, 0, 0, 0, 256}).ok());
}

TEST_F(VexorMemMassTest, ConnectionSettingsByKind) {
  struct Case {
    std::int32_t kind;
    // Columns this kind of connection must set; the others have to keep what they held before.
    std::vector<std::string> written;
  };
  const Case cases[] = {
      {ConnTypeSerial, {"Porta", "Baud"}},
      {ConnTypeTcpClient, {"Endereço IP", "Porta"}},
      {ConnTypeTcpServer, {"Endereço IP", "Porta"}},
      {ConnTypeModem, {"Porta", "Baud", "Número de telefone"}},
      {ConnTypeWebServer, {}},
      {ConnTypeDataSource, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Removes the previous kind's file so that SetUp can create a new one and no column carries
    // over from one case to the next.
    std::filesystem::remove(path_);
    SetUp();
    {
      auto db = DaoDatabase::Open(path_);
      auto rs = db->OpenRecordset("Configurações gerais");
      while (!rs->Eof()) {
        ASSERT_TRUE(rs->Edit().ok());
        // Known fillers that differ from the new settings, so an untouched column can be told from
        // a written one.
        ASSERT_TRUE(rs->SetField("Porta", 1).ok() && rs->SetField("Baud", 1).ok());
        ASSERT_TRUE(rs->SetField("Endereço IP", "x").ok() && rs->SetField("Número de telefone", "x").ok());
        ASSERT_TRUE(rs->Update().ok());
        ASSERT_TRUE(rs->MoveNext().ok());
      }
    }
    cConnPars p;
    p.ConnType = c.kind;
    p.Address = 7;
    // Above 32767, so the port must survive storage without being cut to a signed 16-bit number.
    p.Port = 40000;
    p.Baudrate = 19200;
    p.IpAddress = "10.0.0.9";
    p.PhoneNumber = "0215551234";
    ASSERT_TRUE(MemMassUpdateConnSettings(path_, p).ok());
    auto db = DaoDatabase::Open(path_);
    auto rs = db->OpenRecordset("Configurações gerais");
    int rows = 0;
    const auto has = [&](const char* f) { return std::find(c.written.begin(), c.written.end(), f) != c.written.end(); };
    for (; !rs->Eof(); (void)rs->MoveNext(), ++rows) {
      // The kind and the Modbus address are written for all kinds, even those with no columns of
      // their own.
      EXPECT_EQ(rs->Field("Conexão")->AsInt32(), c.kind);
      EXPECT_EQ(rs->Field("Endereço Modbus")->AsInt32(), 7);
      EXPECT_EQ(rs->Field("Porta")->AsInt32(), has("Porta") ? 40000 : 1);
      EXPECT_EQ(rs->Field("Baud")->AsInt32(), has("Baud") ? 19200 : 1);
      EXPECT_EQ(rs->Field("Endereço IP")->AsText(), has("Endereço IP") ? "10.0.0.9" : "x");
      EXPECT_EQ(rs->Field("Número de telefone")->AsText(), has("Número de telefone") ? "0215551234" : "x");
    }
    // Connection settings apply to both units in the file, unlike the interruptions date, which is
    // kept per unit.
    EXPECT_EQ(rows, 2);
  }
}

// A store killed at any moment leaves an openable database whose days are
// whole (every mark matches its rows), and the next store completes it.
TEST_F(VexorMemMassTest, KilledStoreLeavesWholeGroupsAndTheNextPassCompletes) {
  // Two full images with the same days and different values, so each pass writes.
  std::array<ByteString, 2> images;
  // The same day gets seed d in one image and d + 50 in the other, so its rows differ between
  // them.
  for (std::size_t k = 0; k < 2; ++k) {
    MemMassImageBuilder b(0);
    // A call is allowed up to 97 records, a day marker and 96 intervals, and is skipped once that
    // could pass 16000. At 97 each, 164 calls fit, 15908 records, which is 41 days of four meters.
    for (int day = 0; day < 160; ++day)
      for (int m = 1; m <= 4; ++m)
        if (b.RecordCount() + 97 <= 16000)
          b.QuarterHours(m, DateSerial(2023, 1, 1) + day, static_cast<std::uint8_t>(k * 50 + day));
    images[k] = b.Image();
  }
  // The database is not recreated between delays, so each round starts from whatever the previous
  // kill left behind.
  for (int delayMs : {0, 20, 60, 150}) {
    SCOPED_TRACE(delayMs);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      // Tells the parent that the child is running, so the delay is counted from just before the
      // first store. The child leaves through _exit so that it does not run the test program's own
      // exit handling.
      if (write(fds[1], "x", 1) != 1) _exit(2);
      // Alternating the images gives each pass something to write. The loop ends only by the kill
      // or by a failed store, which exits with 3.
      for (std::size_t k = 0;; k ^= 1)
        if (!MemMassStore({path_, kUnitId, 0, 0}, images[k]).Status.ok()) _exit(3);
    }
    // With the parent's write end closed, the read below returns 0 instead of blocking forever if
    // the child dies before writing.
    close(fds[1]);
    char c = 0;
    ASSERT_EQ(read(fds[0], &c, 1), 1);
    close(fds[0]);
    if (delayMs) usleep(static_cast<useconds_t>(delayMs) * 1000);
    kill(pid, SIGKILL);
    int status = 0;
    // Waits until the child is really gone before the file is opened, so nothing is still writing
    // to it.
    waitpid(pid, &status, 0);
    // A child that ended by itself had a failed write or store, and the message shows its exit
    // code.
    ASSERT_TRUE(WIFSIGNALED(status)) << WEXITSTATUS(status);

    auto db = DaoDatabase::Open(path_, {.verify = true});
    ASSERT_TRUE(db.ok()) << db.status().description();
    db->Close();
    // A day may hold the rows of either image, depending on when the kill came, but its mark must
    // fit the rows beside it.
    for (int m = 1; m <= 4; ++m)
      EXPECT_EQ(Marks(VexorDayMarksTable(m)), MarksFromRows(Packed(VexorMeasurementsTable(m)), 15, false)) << m;
  }
  // Both images cover the same days, so after this pass no row of the other image may remain and
  // the tables equal the decoded rows exactly.
  const MemMassStoreResult r = Store(images[0]);
  ASSERT_TRUE(r.Status.ok());
  const MemMassDecoded d = DecodeMemMass(images[0], 0, 0);
  for (int m = 1; m <= 4; ++m)
    EXPECT_EQ(Packed(VexorMeasurementsTable(m)), d.Meters[static_cast<std::size_t>(m - 1)].Rows) << m;
  EXPECT_EQ(Store(images[0]).DaysWritten, 0);
}

}  // namespace
}  // namespace vexor
