// The ION meter's web records against layouts written here byte by byte.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "support/DataHome.h"
#include "support/ServerHeldDays.h"
#include "support/TempDir.h"
#include "units/ion/IonWebRecords.h"
#include "units/ion/IonWebStorage.h"
#include "units/ion/Unit_PM_ION.h"
#include "units/ion/ion_fixture.h"

namespace vexor {
namespace {

// Days count from kEpoch as day 0: 1 January 2020 is 7305, and 14 October lies 287 days later,
// which makes 7592. The tests build their stamps as kEpoch plus a day number.
constexpr std::int32_t kDay = 7592;  // 2020-10-14
const double kEpoch = DateSerial(2000, 1, 1);

// One row is 46 bytes: a 6-byte stamp, then ten 4-byte singles. The values climb by one from
// first, so Row(s, 5) holds 5 to 14 and a value read from the wrong place shows up as a wrong
// number.
ByteString Row(double stamp, float first = 1) {
  ByteString r = CoerceDateTimeToBytes(stamp);
  for (int q = 0; q < 10; ++q) r += CoerceSingleToBytes(first + static_cast<float>(q));
  return r;
}

TEST(IonWebRecords, DayAnswersAreReadWholeWhereverTheirRowsLie) {
  const ByteString date = CoerceDateTimeToBytes(DateSerial(2025, 6, 1));
  const double first = kEpoch + kDay + 150 / 86400.0;     // 00:02:30
  // A day's window is shifted by 150 seconds against the calendar day, so its last second is 149
  // seconds into the next one. Both ends are inclusive.
  const double last = kEpoch + kDay + 1 + 149 / 86400.0;  // 00:02:29 of the next day
  ByteString nan = Row(first + 0.5);
  // Offset 10 is the second value: 6 bytes of stamp and 4 of the first single come before it. The
  // stamp stays good, so the value alone gets the answer refused.
  nan.replace(10, 4, CoerceSingleToBytes(std::numeric_limits<float>::quiet_NaN()));
  ByteString many = date;
  // One row over the limit of 10,000. The stamps run one second apart and stay inside the day's
  // window, so only the count can cause the refusal.
  for (int i = 0; i < 10001; ++i) many += Row(first + i / 86400.0);
  const struct {
    const char* name;
    ByteString payload;
    // An empty optional means the whole answer is refused, while 0 means an answer that is
    // accepted and holds no rows. A server date alone is therefore valid, and an empty payload is
    // not.
    std::optional<std::size_t> rows;
  } cases[] = {
      {"no rows", date, 0},
      {"the window's edges", date + Row(first) + Row(last), 2},
      {"midnight belongs to the day before", date + Row(kEpoch + kDay + 1), 1},
      // Rows outside the window are read as any other, and stored by their date.
      {"one second before the window", date + Row(first - 1 / 86400.0) + Row(first), 2},
      {"one second after it", date + Row(last) + Row(last + 1 / 86400.0), 2},
      // The same row edited.
      {"a stamp twice", date + Row(first) + Row(first, 7), 2},
      {"a byte short", date + Row(first).substr(1), std::nullopt},
      {"a byte over", date + Row(first) + "x", std::nullopt},
      {"no server date", ByteString(), std::nullopt},
      {"a value not a number", date + nan, std::nullopt},
      {"more than 10,000 rows", many, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One bad row costs the whole answer; the good rows beside it are not handed back. Duplicates
    // are kept here too, so a stamp sent twice counts as two rows.
    const auto answer = ParseIonDayAnswer(c.payload);
    ASSERT_EQ(answer.has_value(), c.rows.has_value());
    if (!answer) continue;
    EXPECT_EQ(answer->ServerDate, DateSerial(2025, 6, 1));
    EXPECT_EQ(answer->Rows.size(), *c.rows);
  }
  const auto two = ParseIonDayAnswer(date + Row(first, 5) + Row(last));
  ASSERT_TRUE(two);
  EXPECT_EQ(two->Rows[0].Values[9], 14.0f);
  // The same rows travel back as a day body.
  const ByteString body = BuildIonDayBody("H", kDay, 0xABCD, two->Rows);
  // The upload body opens with the caller's prefix, then the day and its mark as words, then the
  // rows in the same 46-byte form. Unlike the answer, it carries no server date.
  EXPECT_EQ(body, ByteString("H") + CoerceWordToBytes(kDay) + CoerceWordToBytes(0xABCD) + Row(first, 5) + Row(last));
}

// A day's upload carries every row stamped on it and the rest of its mark's
// window (to 00:02:29 of the next day): the row of 00:00:04 goes up with the
// day it is stamped on and with the day before, whose mark covers it.
TEST(IonWebRecords, ADayUploadCarriesTheRowsStampedOnItAndItsMarkWindow) {
  test::TempDir dir;
  test::DataHome home(dir.path());
  ASSERT_TRUE(test::CreateIonDatabase("00000258", {{"Conexão", 2}}).ok());
  const IonWebTarget target{test::IonDatabasePath("00000258"), "00000258", true};
  // Stamps are given as seconds into a day: 4 is 00:00:04, 304 is 00:05:04, 149 the last second of
  // the previous day's window and 150 the first of the day's own.
  const auto at = [](std::int32_t day, int seconds) { return AddSeconds(kEpoch + day, seconds); };
  ASSERT_TRUE(StoreIonDayAnswer(target, kDay - 1, 1, {{at(kDay, 4), {}}}, std::nullopt).ok());
  // This answer does not list the row of 00:00:04 that the store before it left on kDay. The reads
  // below still expect that row, so storing a day must not drop rows its answer leaves out.
  ASSERT_TRUE(StoreIonDayAnswer(target, kDay, 2, {{at(kDay, 304), {}}, {at(kDay + 1, 4), {}}, {at(kDay + 1, 149), {}}},
                                std::nullopt)
                  .ok());
  ASSERT_TRUE(StoreIonDayAnswer(target, kDay + 1, 3, {{at(kDay + 1, 150), {}}}, std::nullopt).ok());
  const auto stamps = [&](std::int32_t day) {
    std::vector<double> out;
    const auto rows = ReadIonDayRows(target, day);
    EXPECT_TRUE(rows.ok());
    if (rows.ok())
      for (const IonDayRow& r : *rows) out.push_back(r.Stamp);
    return out;
  };
  EXPECT_EQ(stamps(kDay - 1), (std::vector<double>{at(kDay, 4)}));
  // The read spans the calendar day plus the tail of its window: from 00:00:04 on kDay to 00:02:29
  // on the next day. The row at 150 seconds is the first one left out.
  EXPECT_EQ(stamps(kDay), (std::vector<double>{at(kDay, 4), at(kDay, 304), at(kDay + 1, 4), at(kDay + 1, 149)}));
  // The rows at 4 and 149 seconds came in with kDay's answer, yet they belong here as well because
  // they are stamped on this day.
  EXPECT_EQ(stamps(kDay + 1), (std::vector<double>{at(kDay + 1, 4), at(kDay + 1, 149), at(kDay + 1, 150)}));
  EXPECT_EQ(test::IonStoredMarks(target.DatabasePath),
            (std::vector<std::array<std::int64_t, 2>>{{kDay - 1, 1}, {kDay, 2}, {kDay + 1, 3}}))
      << "a fed unit keeps the listed marks";
}

TEST(IonWebRecords, CurrentServerAndSyncRecordsByTheirOffsets) {
  IonWebCurrent d;
  d.Date = DateTimeSerial(2020, 10, 14, 10, 0, 7);
  // Each slot gets a value of its own, with halves here and whole numbers from 100 up in the
  // record, so a shifted offset cannot match by chance.
  for (std::size_t k = 0; k < kIonWebValues; ++k) d.Values[k] = static_cast<float>(k) + 0.5f;
  d.RecordDate = DateTimeSerial(2020, 10, 14, 10, 0, 0);
  for (std::size_t k = 0; k < kIonRecordValues; ++k) d.Record[k] = 100.0f + static_cast<float>(k);
  const ByteString record = BuildIonCurrentRecord(CoerceLongToBytes(258), d);
  ASSERT_EQ(record.size(), kIonCurrentRecordSize);
  // 258 is 1 * 256 + 2, high byte first. The explicit length is needed because the literal starts
  // with zero bytes, which would otherwise end it at once.
  EXPECT_EQ(record.substr(0, 4), ByteString("\0\0\x01\x02", 4));
  EXPECT_EQ(record.substr(4, 6), ByteString("\x0a\x0e\x14\x0a\x00\x07", 6));
  // The values start at offset 10, after the 4-byte number and the 6-byte date, so offset 82 is
  // index 18: 10 + 18 * 4. The record's date follows at 86 and its values at 92, which puts index
  // 9 at 128.
  EXPECT_EQ(record.substr(82, 4), CoerceSingleToBytes(18.5f)) << "the frequency at position 83";
  EXPECT_EQ(record.substr(86, 6), CoerceDateTimeToBytes(d.RecordDate));
  EXPECT_EQ(record.substr(128, 4), CoerceSingleToBytes(109.0f)) << "I3 at position 129";

  // The server record is the current record's body behind a stamp.
  const ByteString server = "xx" + CoerceDateTimeToBytes(DateSerial(2025, 6, 1)) + record.substr(4);
  const auto parsed = ParseIonServerRecord(server, 2);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->Stamp, DateSerial(2025, 6, 1));
  EXPECT_EQ(parsed->Data, d);
  EXPECT_FALSE(ParseIonServerRecord(server.substr(0, server.size() - 1), 2));
  ByteString infinite = server;
  // Past the 2 filler bytes, 12 skips the 6-byte stamp and the 6-byte date, so the infinity lands
  // on the first value.
  infinite.replace(2 + 12, 4, CoerceSingleToBytes(std::numeric_limits<float>::infinity()));
  EXPECT_FALSE(ParseIonServerRecord(infinite, 2));

  // Twenty bytes: a day and its mark, the previous day and its mark, each a 2-byte word, then two
  // 6-byte dates. The 19-byte cut at the end is thus one byte short.
  const ByteString sync = CoerceWordToBytes(7592) + CoerceWordToBytes(0x1111) + CoerceWordToBytes(7591) +
                          CoerceWordToBytes(0x2222) + CoerceDateTimeToBytes(DateSerial(2025, 5, 1)) +
                          CoerceDateTimeToBytes(DateSerial(2025, 5, 2));
  const auto s = ParseIonSyncRecord(sync, 0);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->LastDay, 7592);
  EXPECT_EQ(s->PreviousMark, 0x2222);
  EXPECT_EQ(s->Dates[kIonKindSettings], DateSerial(2025, 5, 1));
  EXPECT_EQ(s->Dates[kIonKindDays], DateSerial(2025, 5, 2));
  EXPECT_FALSE(ParseIonSyncRecord(sync.substr(0, 19), 0));
}

TEST(IonWebRecords, SettingsTravelWholeAndUnsafeFieldsAreRefused) {
  IonSettingsRecord r;
  r.Enabled = true;
  r.Identification = "Subestação";
  r.IpAddress = "10.0.0.1";
  r.Port = 40000;
  r.ModbusAddress = 7;
  // Delay and Timeout are above the limits checked further down. They must still survive the round
  // trip unchanged, since limiting is the job of CheckReceivedIonSettings and not of the parser.
  r.Baud = 19200;
  r.Delay = 5000000;
  r.Timeout = 100000;
  r.FullReading = true;
  r.PuVoltage = 127;
  r.Ymax = {250, 10, 1e6, 1};
  r.UnitCodes = {1, 0, 2, 1};
  r.Decimals = {1, 2, 3, 0};
  r.Exportation = {"", ",,,,,ABC123,XYZ789,,,", "", "True,,,,"};
  const auto body = BuildIonSettingsBody("", r);
  ASSERT_TRUE(body);
  const auto back = ParseIonSettings(*body);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, r);
  EXPECT_FALSE(ParseIonSettings(body->substr(0, body->size() - 1)));
  EXPECT_FALSE(ParseIonSettings(*body + "x")) << "more than its 40 fields";

  const websync::ExportationFolders folders{"/nonexistent/Exportados", ""};
  IonSettingsCheck ok = CheckReceivedIonSettings(r, folders);
  EXPECT_TRUE(ok.Refused.empty());
  EXPECT_EQ(ok.Values.Port, 40000) << "a port is taken whole";
  // Delay and Timeout are brought down to their ceilings, 5000000 to 3600000 and 100000 to 60000,
  // and are not reported as refused.
  EXPECT_EQ(ok.Values.Delay, 3600000);
  EXPECT_EQ(ok.Values.Timeout, 60000);

  const struct {
    const char* column;
    void (*spoil)(IonSettingsRecord&);
  } unsafe[] = {
      {"Endereço Modbus", [](IonSettingsRecord& v) { v.ModbusAddress = 0; }},
      {"Porta", [](IonSettingsRecord& v) { v.Port = 70000; }},
      {"Identificação", [](IonSettingsRecord& v) { v.Identification = "<b>"; }},
      {"Empresa", [](IonSettingsRecord& v) { v.Company = "a>b"; }},
      {"1 PU - tensões", [](IonSettingsRecord& v) { v.PuVoltage = std::nan(""); }},
      {"Cota máxima - demandas", [](IonSettingsRecord& v) { v.Ymax[2] = HUGE_VAL; }},
      {"Exportação - CCEE-XML", [](IonSettingsRecord& v) { v.Exportation[0] = ",,/etc,,,,,,"; }},
      {"Exportação - CCEE-TXT", [](IonSettingsRecord& v) { v.Exportation[1] = ",,,,,../x,Y,,,"; }},
      {"Exportação - XLS", [](IonSettingsRecord& v) { v.Exportation[2] = "True,,/tmp,,"; }},
      {"Exportação - TXT", [](IonSettingsRecord& v) { v.Exportation[3] = std::string("a\x01,,,,"); }},
  };
  // Each case spoils one field in a fresh copy of r, which passed the check above, so the single
  // column name expected can come only from that field.
  for (const auto& u : unsafe) {
    SCOPED_TRACE(u.column);
    IonSettingsRecord v = r;
    u.spoil(v);
    const IonSettingsCheck c = CheckReceivedIonSettings(v, folders);
    EXPECT_EQ(c.Refused, std::vector<std::string>{u.column});
  }
  // A byte field that does not fit is never cut: no body.
  IonSettingsRecord wide = r;
  // A byte ends at 255. Cut to its low byte, 256 would travel as 0, which is itself an accepted
  // code, so the receiver could not notice the change.
  wide.UnitCodes[0] = 256;
  EXPECT_FALSE(BuildIonSettingsBody("", wide));
}

// A server record: only a web-fed unit takes it, only when newer; current
// values dated before 2000 replace the stamp and values and raise nothing.
TEST(IonWebRecords, ServerRecordsReachOnlyAWebFedUnitAndOnlyNewerOnes) {
  test::TempDir dir;
  test::DataHome home(dir.path());
  // Builds a server record behind one filler byte. Dropping four bytes works only while an empty
  // number still fills its 4-byte field. The 2 passed with it below counts from one, whereas
  // ParseIonServerRecord counts its offset from zero.
  const auto record = [](double stamp, double date, double recordDate, float p1) {
    IonWebCurrent d;
    d.Date = date;
    d.Values[0] = p1;
    d.RecordDate = recordDate;
    d.Record[0] = 1500;
    return "x" + CoerceDateTimeToBytes(stamp) + BuildIonCurrentRecord("", d).substr(4);
  };
  // Midnight is the edge that matters: a record stamped 00:00:00 on the 14th belongs to the 13th,
  // so storing it completes day kDay - 1.
  const double at = DateTimeSerial(2020, 10, 14, 0, 0, 0);
  for (int conn : {0, 2}) {
    SCOPED_TRACE(conn);
    ASSERT_TRUE(test::CreateIonDatabase("00000258", {{"Conexão", conn}}).ok());
    Unit_PM_ION unit;
    ASSERT_TRUE(unit.LoadSettings("00000258", "", 0));
    test::IonEvents log;
    // The handler is added after LoadSettings, so the counts below cover only what the server
    // records raise.
    unit.EventHandlerAdd(log.handler, EventGroupData);
    unit.WebProcessServerRecords(record(DateSerial(2025, 6, 2), at + 0.1, at, 1000), 2);
    const std::string path = test::IonDatabasePath("00000258");
    if (conn == 0) {
      EXPECT_EQ(unit.CurrentValues()[ion::kP1], 0) << "a polled meter keeps its own readings";
      EXPECT_TRUE(test::IonStoredRows(path).empty());
      EXPECT_TRUE(log.events.empty());
      // The next pass creates a database under the same unit number, so this one has to go first.
      std::filesystem::remove(path);
      continue;
    }
    EXPECT_EQ(unit.CurrentValues()[ion::kP1], 1000);
    // A tenth of a day is 8640 seconds, 02:24:00 exactly, so the stamp's whole seconds lose
    // nothing and the clock can be compared for equality.
    EXPECT_EQ(unit.CurrentValues()[ion::kClock], at + 0.1);
    ASSERT_EQ(test::IonStoredRows(path).size(), 1u);
    EXPECT_EQ(test::IonStoredRows(path)[0][1], 1500);
    // Midnight closes the day before, held as the server's: a batch may have
    // skipped one of its records, and a forced send must not shorten it.
    EXPECT_EQ(test::IonStoredMarks(path).at(0)[0], kDay - 1);
    EXPECT_EQ(test::PeriodsHeldAsFed(path, "Medições - sincronismos"), std::vector<std::int32_t>{kDay - 1});
    EXPECT_EQ(log.Count(ObjectEventCode::RecordsStored), 1);
    EXPECT_EQ(log.Count(ObjectEventCode::CurrentValuesUpdated), 1);
    // The same stamp, and an older one, change nothing.
    unit.WebProcessServerRecords(record(DateSerial(2025, 6, 2), at + 0.2, at + 0.2, 2000), 2);
    // Both records carry later dates and the value 2000, so only the stamp can turn them away:
    // being newer is judged by the server's stamp and not by the readings' date.
    unit.WebProcessServerRecords(record(DateSerial(2025, 6, 1), at + 0.2, at + 0.2, 2000), 2);
    EXPECT_EQ(unit.CurrentValues()[ion::kP1], 1000);
    EXPECT_EQ(test::IonStoredRows(path).size(), 1u);
    // Values dated before 2000: taken, no event, the last record stays.
    unit.WebProcessServerRecords(record(DateSerial(2025, 6, 3), DateSerial(1999, 12, 30), at + 0.2, 3000), 2);
    EXPECT_EQ(unit.CurrentValues()[ion::kP1], 3000);
    // The record inside was dated later than the stored one and would have replaced it; the old
    // date on the current values is enough to hold it back.
    EXPECT_EQ(unit.LastRecordDate(), at);
    EXPECT_EQ(log.Count(ObjectEventCode::CurrentValuesUpdated), 1);
  }
}

}  // namespace
}  // namespace vexor
