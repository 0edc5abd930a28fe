// The condominium meter's web records: its settings record byte for byte, the
// checks of received settings, and its three-total records on the meters'
// shared codecs.
#include <gtest/gtest.h>

#include <cmath>

#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "support/TempDir.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modSyncMarks.h"
#include "units/meters/MeterWebStorage.h"
#include "units/nbr14522/E34aWebRecords.h"
#include "units/nbr14522/modUnit_LandisGyr_E34A.h"

namespace vexor {
namespace {

// Checks the E34A web codecs on bytes in memory, and the day rows also through a real database
// file. Head gives the 21 bytes that open a request: one for the state, sixteen for the
// installation and four for the serial. Builders put their fields after such a head, while parsers
// expect an answer without it, so the tests cut or replace those leading bytes before parsing
// back. Sample is the valid settings record that the settings tests start from and alter one point
// at a time.
ByteString Head(int state) {
  return *websync::RequestHead(static_cast<std::uint8_t>(state), "INSTALACAO-00042", CoerceLongToBytes(12345678));
}

E34aSettingsRecord Sample() {
  E34aSettingsRecord r;
  r.Enabled = true;
  r.Identification = "Casa 12";
  r.Seal = "L-0042";
  r.Port = 502;
  // A time of day is a fraction of a day: 13:05:30 is 47,130 s of 86,400.
  r.AccessTime = (13 * 3600 + 5 * 60 + 30) / 86400.0;
  r.ModbusAddress = 1;
  r.Baud = 9600;
  r.Ymin = {1.5, 0, 0};
  r.Ymax = {100, 1, 5000};
  r.UnitCodes = {1, 0, 1};
  r.Decimals = {2, 3, 1};
  return r;
}

bool Holds(std::string_view bytes, std::string_view what) { return bytes.find(what) != std::string_view::npos; }

TEST(E34aWebRecords, SettingsRecordByteForByte) {
  const ByteString head = Head(2);
  const auto body = BuildE34aSettingsBody(head, Sample());
  ASSERT_TRUE(body);
  // Empty master, enabled, then the seven characters of the name.
  EXPECT_EQ(body->substr(21, 10), ByteString("\x00\x01\x07", 3) + "Casa 12");
  // The eight bytes are an IEEE double with the high byte first. The explicit length matters,
  // since a plain literal would end at the first zero byte.
  EXPECT_TRUE(Holds(*body, ByteString("\x3F\xF8\x00\x00\x00\x00\x00\x00", 8))) << "1.5 as eight bytes";
  EXPECT_TRUE(Holds(*body, ByteString("\x0D\x05\x1E", 3))) << "13:05:30";
  EXPECT_TRUE(Holds(*body, ByteString("\x06L-0042", 7))) << "the seal travels";
  // The last 6 bytes: three unit codes, three decimals.
  EXPECT_EQ(body->substr(body->size() - 6), ByteString("\x01\x00\x01\x02\x03\x01", 6));

  const auto back = ParseE34aSettings(body->substr(head.size()));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, Sample());
  // Cuts of one byte, of six and of all but the last byte: a truncated record must give no result
  // instead of a partly filled one.
  for (std::size_t cut : {std::size_t{1}, std::size_t{6}, body->size() - head.size() - 1})
    EXPECT_FALSE(ParseE34aSettings(body->substr(head.size(), cut))) << cut;

  E34aSettingsRecord wide = Sample();
  // A text travels behind a one-byte length, which holds at most 255. With 256 characters the
  // builder must fail instead of shortening the seal.
  wide.Seal = std::string(256, 'x');
  EXPECT_FALSE(BuildE34aSettingsBody(head, wide)) << "never cut";
}

TEST(E34aWebRecords, ReceivedSettingsChecked) {
  // Stands in for the look-up of registrars and knows a single id, so a master passes only when it
  // is 00000042.
  const auto registrar = [](const std::string& id) { return id == "00000042"; };
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*change)(E34aSettingsRecord&);
    const char* refused;  // nullptr: every field taken
  };
  const Case cases[] = {
      {"sound", [](E34aSettingsRecord&) {}, nullptr},
      {"registrar master", [](E34aSettingsRecord& r) { r.MasterId = "00000042"; }, nullptr},
      {"unknown master", [](E34aSettingsRecord& r) { r.MasterId = "00000043"; }, "Id master"},
      {"port 70000", [](E34aSettingsRecord& r) { r.Port = 70000; }, "Porta"},
      {"tagged seal", [](E34aSettingsRecord& r) { r.Seal = "<b>"; }, "Lacre"},
      {"long seal", [](E34aSettingsRecord& r) { r.Seal = std::string(51, 's'); }, "Lacre"},
      {"tagged name", [](E34aSettingsRecord& r) { r.Identification = "Casa <12>"; }, "Identificação"},
      {"limit", [](E34aSettingsRecord& r) { r.Ymax[2] = std::nan(""); }, "Cota máxima - consumos"},
  };
  for (const Case& c : cases) {
    E34aSettingsRecord r = Sample();
    c.change(r);
    const E34aSettingsCheck check = CheckReceivedE34aSettings(r, registrar);
    if (c.refused == nullptr) {
      EXPECT_TRUE(check.Refused.empty()) << c.name;
    } else {
      // Comparing the whole list also shows that one bad field does not get its neighbours
      // refused.
      EXPECT_EQ(check.Refused, std::vector<std::string>{c.refused}) << c.name;
    }
  }
  E34aSettingsRecord r = Sample();
  // These two values are replaced, not kept as received: the baud 1234 becomes 9600 and the delay
  // of 4,000,000 comes down to 3,600,000.
  r.Baud = 1234;
  r.Delay = 4000000;
  const E34aSettingsCheck check = CheckReceivedE34aSettings(r, registrar);
  EXPECT_EQ(check.Values.Baud, 9600);
  EXPECT_EQ(check.Values.Delay, 3600000);
}

TEST(E34aWebRecords, ThreeTotalRecords) {
  const MeterWebPage page = E34aWebPage();
  EXPECT_EQ(MeterCurrentRecordSize(page.Totals), kE34aCurrentRecordSize);
  EXPECT_EQ(MeterServerRecordSize(page.Totals), kE34aServerRecordSize);

  MeterCurrentData d;
  d.ReadingDate = DateTimeSerial(2020, 3, 2, 10, 14, 30);
  // The fourth total stays zero because this page carries three. The comparison with the parsed
  // data below relies on it.
  d.ReadingTotals = {99999990, 12, 3, 0};
  d.RecordDate = DateTimeSerial(2020, 3, 2, 10, 0, 0);
  d.RecordTotals = {99999980, 11, 2, 0};
  const ByteString current = BuildMeterCurrentRecord("ABCD", d, page.Totals);
  ASSERT_EQ(current.size(), kE34aCurrentRecordSize);
  // An answer opens with a date where the request has its four-byte key, so those four bytes are
  // swapped and the rest is parsed unchanged.
  const auto server = ParseMeterServerRecord(CoerceDateTimeToBytes(d.ReadingDate) + current.substr(4), 0, page.Totals);
  ASSERT_TRUE(server);
  EXPECT_EQ(server->Data, d);
  EXPECT_FALSE(ParseMeterServerRecord(current.substr(0, 41), 0, page.Totals));

  // Day rows of 18 bytes: stamp and three totals.
  const std::int32_t day = 7365;
  const std::vector<MeterDayRow> rows{{SyncDayFirst(day), {1, 2, 3, 0}}, {SyncDayLast(day), {4, 5, 6, 0}}};
  const ByteString body = BuildMeterDayBody(Head(9), day, 0x1234, rows, page.Totals);
  // 21 bytes of head, 4 more before the rows and two rows of 18 make 61. The answer below
  // therefore takes the rows from byte 25 and puts a date in front.
  EXPECT_EQ(body.size(), 21u + 4 + 2 * 18);
  const ByteString answer = CoerceDateTimeToBytes(SyncDayFirst(day)) + body.substr(25);
  const auto parsed = ParseMeterDayAnswer(answer, page.Totals);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->Rows, rows);
  // Four more bytes make 40 bytes of rows, which 18 does not divide, so the answer is refused as a
  // whole.
  EXPECT_FALSE(ParseMeterDayAnswer(answer + ByteString(4, '\0'), page.Totals)) << "a four-total row";

  // A bill of 100 characters travels in 131.
  const auto bill = BuildMeterBillingBody(Head(5), MeterBilling{d.RecordDate, std::string(100, 'f'), 7});
  ASSERT_TRUE(bill);
  EXPECT_EQ(bill->size(), 131u);
}

// A day's upload carries every row stamped on it and the rest of its mark's
// window (to 00:07:29 of the next day), so that a row 4 s past midnight goes
// up with the day whose mark covers it as well as with its own.
TEST(E34aWebRecords, ADayUploadCarriesTheRowsStampedOnItAndItsMarkWindow) {
  test::TempDir dir;
  const std::string path = (dir.path() / "e34a.mdb").string();
  ASSERT_TRUE(DatabaseCreate(path, GetLandisGyrE34ADatabaseSchema()).ok());
  const MeterWebTarget target{path, "12345678", true, MeterTotalsStorage::LongHalfEven, E34aTotalColumns()};
  const std::int32_t day = 7365;
  // Seconds count from midnight of day d: 449 is 00:07:29 and 450 is 00:07:30, the first second
  // outside the window of the day before.
  const auto at = [&](std::int32_t d, int seconds) { return AddSeconds(kSyncEpochSerial + d, seconds); };
  // Each answer holds what its day's upload carries: midnight is the day before's.
  const std::vector<std::pair<std::int32_t, std::vector<double>>> answers{
      {day - 1, {at(day, 0)}}, {day, {at(day, 4), at(day + 1, 4), at(day + 1, 449)}}, {day + 1, {at(day + 1, 450)}}};
  for (const auto& [d, stamps] : answers) {
    std::vector<MeterDayRow> received;
    for (double stamp : stamps) received.push_back({stamp, {1, 2, 3, 0}});
    ASSERT_TRUE(StoreMeterDayAnswer(target, d, 7, received, std::nullopt).ok());
  }
  const auto rows = ReadMeterDayRows(target, day);
  ASSERT_TRUE(rows.ok());
  std::vector<double> sent;
  for (const MeterDayRow& r : *rows) sent.push_back(r.Stamp);
  // The day's own midnight and the next day's 00:07:30 are left out, being stored with the
  // neighbouring days. The order is by stamp.
  EXPECT_EQ(sent, (std::vector<double>{at(day, 4), at(day + 1, 4), at(day + 1, 449)}));
}

}  // namespace
}  // namespace vexor
