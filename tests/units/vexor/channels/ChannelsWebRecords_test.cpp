/*
 * Checks the byte layout of the channel records exchanged with the server, for both models, and
 * the session steps that decide which exchange comes next. Builders turn rows or settings into a
 * body behind a common head, and parsers take an answer that opens with the server's date instead,
 * so several tests make an answer by swapping the front of a built record. A builder given a value
 * too wide for its field yields no body, and a parser given a short record yields no result,
 * rather than a partial one. The session tests call the transition methods directly on a
 * WebSession with the channels' state table, with no network or database involved.
 */
#include "units/vexor/channels/ChannelsWebRecords.h"

#include <gtest/gtest.h>

#include <functional>

#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "units/framework/modSyncMarks.h"

namespace vexor {
namespace {

// The head is 1 + 16 + 4 = 21 bytes, and every offset below rests on that: day or month number at
// 21, mark at 23, rows from 25. The explicit lengths are needed because the last part holds zero
// bytes, at which a plain literal would end.
const std::string kHead = std::string("\x05", 1) + std::string(16, 'I') + std::string("\x00\x00\x12\x67", 4);

ChannelsDayRow FlowRow(double stamp, std::int32_t plus1, std::int32_t minus1) {
  ChannelsDayRow r;
  r.Stamp = stamp;
  r.Values[0] = plus1;
  r.Values[1] = minus1;
  return r;
}

TEST(ChannelsWebRecords, DayRecordVectors) {
  // 20 Oct 2020 14:15, "Tot+ 1" 1000, "Tot- 1" -1.
  const double stamp = DateSerial(2020, 10, 20) + TimeSerial(14, 15, 0);
  // One row gives 21 + 2 + 2 = 25 bytes of front and 38 of row: a 6-byte date and eight 4-byte
  // values.
  const auto body = BuildChannelsDayBody(kHead, 300, 0xBEEF, {FlowRow(stamp, 1000, -1)}, ChannelsModel::Flow);
  ASSERT_TRUE(body);
  ASSERT_EQ(body->size(), 25u + 38u);
  EXPECT_EQ(body->substr(21, 4), Bytes({0x01, 0x2C, 0xBE, 0xEF}));  // day 300, mark
  // 0A is month 10, the two 14s are day 20 and year 20, and 0E 0F 00 is 14:15:00. Then 1000 is 00
  // 00 03 E8 and -1 is four FF bytes, high byte first.
  EXPECT_EQ(body->substr(25, 14), Bytes({0x0A, 0x14, 0x14, 0x0E, 0x0F, 0x00, 0, 0, 0x03, 0xE8, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(BuildChannelsDayBody(kHead, 300, 1, {}, ChannelsModel::Flow)->size(), 25u);
  // HY: -1 as FF FF, 32767 as 7F FF; a value outside 16 bits is never cut.
  ChannelsDayRow hy;
  hy.Stamp = stamp;
  hy.Values[0] = -1;
  hy.Values[1] = 32767;
  const auto hyBody = BuildChannelsDayBody(kHead, 300, 1, {hy}, ChannelsModel::Quantities);
  ASSERT_TRUE(hyBody);
  // The row starts at 25 and its date takes six bytes, so the first two 16-bit values lie at 31
  // and 33.
  EXPECT_EQ(hyBody->substr(31, 4), Bytes({0xFF, 0xFF, 0x7F, 0xFF}));
  // The limit is the signed range: 40000 would fit 16 unsigned bits but read back as 40000 - 65536
  // = -25536. One such value refuses the whole body.
  hy.Values[2] = 40000;
  EXPECT_FALSE(BuildChannelsDayBody(kHead, 300, 1, {hy}, ChannelsModel::Quantities));
  // 96 rows of a day: 3,673 and 2,905 characters.
  std::vector<ChannelsDayRow> day;
  const std::int32_t d = SyncDayNumber(stamp);
  // The stamps run from 7.5 to 1432.5 minutes after the day's first instant, the middle of each
  // quarter hour, so rounding cannot push a row over the edge of the day.
  for (int i = 1; i <= 96; ++i) day.push_back(FlowRow(SyncDayFirst(d) + (i * 15 - 7.5) / 1440.0, i, 0));
  EXPECT_EQ(BuildChannelsDayBody(kHead, d, 1, day, ChannelsModel::Flow)->size(), 3673u);
  // The model passed in, not the row, sets the width: the same rows take 25 + 96 * 38 = 3673 bytes
  // as Flow and 25 + 96 * 30 = 2905 as Quantities, where a row is a 6-byte date and twelve 2-byte
  // values.
  EXPECT_EQ(BuildChannelsDayBody(kHead, d, 1, day, ChannelsModel::Quantities)->size(), 2905u);
}

TEST(ChannelsWebRecords, DayAnswersReadWholeOrRefused) {
  // Noon is used because it lies far from the edges of the day's window, which need not fall at
  // midnight.
  const std::int32_t day = SyncDayNumber(DateSerial(2025, 12, 13) + 0.5);
  const ByteString server = CoerceDateTimeToBytes(DateSerial(2025, 12, 14));
  // Builds a row as the server sends it, a date and then the model's count of values, each of four
  // bytes for Flow and two for Quantities.
  const auto rowAt = [](double stamp, ChannelsModel m) {
    ByteString r = CoerceDateTimeToBytes(stamp);
    for (std::size_t v = 0; v < ChannelsValueCount(m); ++v)
      r += m == ChannelsModel::Flow ? CoerceLongToBytes(-5) : CoerceIntegerToBytes(-1);
    return r;
  };
  for (ChannelsModel m : {ChannelsModel::Flow, ChannelsModel::Quantities}) {
    // Rows at the first and the last instant of the window are both valid.
    const ByteString good = server + rowAt(SyncDayFirst(day), m) + rowAt(SyncDayLast(day), m);
    const auto answer = ParseChannelsDayAnswer(good, m);
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->Rows.size(), 2u);
    EXPECT_EQ(answer->Rows[1].Values[0], m == ChannelsModel::Flow ? -5 : -1);
    EXPECT_TRUE(ParseChannelsDayAnswer(server, m)) << "a day without rows";
    // One missing byte refuses the answer as a whole; the complete first row is not returned on
    // its own.
    EXPECT_FALSE(ParseChannelsDayAnswer(good.substr(0, good.size() - 1), m)) << "short";
    // Rows of the days around are read as any other: they are stored by their date.
    for (double outside : {SyncDayLast(day) + 1 / 86400.0, SyncDayFirst(day) - 1 / 86400.0}) {
      const auto around = ParseChannelsDayAnswer(server + rowAt(outside, m), m);
      ASSERT_TRUE(around);
      // Compared in whole seconds, since the wire date holds nothing finer and a double need not
      // come back bit for bit.
      EXPECT_EQ(SerialToSeconds(around->Rows.at(0).Stamp), SerialToSeconds(outside));
    }
    ByteString many = server;
    // The loop runs to the limit inclusive, which makes one row more than the parser takes.
    for (std::size_t i = 0; i <= websync::kMaxWebRecords; ++i) many += rowAt(SyncDayFirst(day), m);
    EXPECT_FALSE(ParseChannelsDayAnswer(many, m)) << "10,001 rows";
  }
}

TEST(ChannelsWebRecords, MonthRecords) {
  // An interruption from 31 Jan 23:00 to 1 Feb 02:00 travels with January.
  const std::int32_t january = SyncMonthNumber(DateSerial(2024, 1, 15));
  const ChannelsMonthRow row{DateSerial(2024, 1, 31) + TimeSerial(23, 0, 0), DateSerial(2024, 2, 1) + TimeSerial(2, 0, 0)};
  // A month row is only its start and end, two 6-byte dates, hence 12 bytes after the 25 of the
  // front.
  const ByteString body = BuildChannelsMonthBody(kHead, january, 7, {row});
  EXPECT_EQ(body.size(), 25u + 12u);
  // Rows have the same form in both directions, so dropping the 25-byte front and putting a server
  // date before the rest gives a valid answer.
  const ByteString answer = CoerceDateTimeToBytes(DateSerial(2024, 3, 1)) + body.substr(25);
  const auto parsed = ParseChannelsMonthAnswer(answer);
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->Rows.size(), 1u);
  EXPECT_EQ(parsed->Rows[0], row);
  // The month is taken from the start alone; the end in February plays no part.
  EXPECT_EQ(SyncMonthNumber(row.Start), january);
  // 1 March 00:05 belongs to February.
  EXPECT_EQ(SyncMonthNumber(DateSerial(2024, 3, 1) + TimeSerial(0, 5, 0)), SyncMonthNumber(DateSerial(2024, 2, 10)));
}

// K2 is set to a nonzero value so that the round trip can show whether a model carries it, and the
// ç makes the stored text longer than the text on the wire.
ChannelsSettingsRecord SampleSettings() {
  ChannelsSettingsRecord r;
  r.Enabled = true;
  r.Identification = "Poço 3";
  r.IpAddress = "10.0.0.5";
  r.Port = 502;
  r.ModbusAddress = 7;
  r.Baud = 9600;
  r.AccessTime = TimeSerial(10, 0, 0);
  for (std::size_t n = 0; n < 4; ++n) {
    r.Channels[n].Identification = "Canal " + std::to_string(n);
    r.Channels[n].K1 = 0.5 + static_cast<double>(n);
    r.Channels[n].K2 = -1;
    r.Channels[n].Ymax = 100;
    r.Channels[n].UnitCode = 5;
    r.Channels[n].Decimals = 7;
  }
  return r;
}

TEST(ChannelsWebRecords, SettingsRecordSizesAndRoundTrip) {
  const ChannelsSettingsRecord r = SampleSettings();
  // The texts take 6 + 8 + 4 * 7 = 42 bytes on the wire, so the records are 186 bytes for Flow and
  // 218 for Quantities.
  std::size_t texts = r.Identification.size() - 1 /* ç is one byte */ + r.IpAddress.size();
  for (const auto& c : r.Channels) texts += c.Identification.size();
  for (ChannelsModel m : {ChannelsModel::Flow, ChannelsModel::Quantities}) {
    const auto body = BuildChannelsSettingsBody(kHead, r, m);
    ASSERT_TRUE(body);
    // The fixed parts differ by 32 bytes, eight for the K2 of each of the four channels, which
    // Flow does not send.
    EXPECT_EQ(body->size() - kHead.size(), (m == ChannelsModel::Flow ? 144u : 176u) + texts);
    auto parsed = ParseChannelsSettings(body->substr(kHead.size()), m);
    ASSERT_TRUE(parsed);
    ChannelsSettingsRecord expected = r;
    // What is not sent comes back as 0, not as the sender's -1.
    if (m == ChannelsModel::Flow)
      for (auto& c : expected.Channels) c.K2 = 0;
    EXPECT_EQ(*parsed, expected);
    EXPECT_TRUE(ParseChannelsSettings(body->substr(kHead.size()) + "tail", m)) << "bytes after the last channel";
    // Cut short between K1 and K2 of channel 3: nothing.
    EXPECT_FALSE(ParseChannelsSettings(body->substr(kHead.size(), body->size() - kHead.size() - 60), m));
  }
  ChannelsSettingsRecord wide = r;
  // 256 is the first value past one byte; cut down it would turn into unit 0, so no body is built.
  wide.Channels[2].UnitCode = 256;
  EXPECT_FALSE(BuildChannelsSettingsBody(kHead, wide, ChannelsModel::Flow)) << "never cut";
}

// Received values meet one of two fates. A number outside its limits is replaced by a permitted
// one and is not listed, while a value with no sensible replacement is named in Refused for the
// caller to leave out.
TEST(ChannelsWebRecords, ReceivedSettingsLimits) {
  ChannelsSettingsRecord r = SampleSettings();
  r.Port = 65535;
  r.Baud = 1234;
  r.Delay = 5000000;
  r.Timeout = 90000;
  r.Channels[1].Identification = "<script>";
  r.Channels[3].K1 = std::numeric_limits<double>::quiet_NaN();
  const ChannelsSettingsCheck c = CheckReceivedChannelsSettings(r, ChannelsModel::Flow);
  EXPECT_EQ(c.Values.Port, 65535);
  EXPECT_EQ(c.Values.Baud, 115200);
  EXPECT_EQ(c.Values.Delay, 3600000);
  EXPECT_EQ(c.Values.Timeout, 60000);
  // The names count channels from 1, so Channels[1] is "Canal 2" and Channels[3] is "Canal 4".
  EXPECT_EQ(c.Refused, (std::vector<std::string>{"Canal 2 - identificação", "Canal 4 - K"}));
  // A negative delay becomes the upper limit, 3600000, not 0.
  r.Delay = -1;
  EXPECT_EQ(CheckReceivedChannelsSettings(r, ChannelsModel::Flow).Values.Delay, 3600000);
  r.ModbusAddress = 0;
  EXPECT_FALSE(CheckReceivedChannelsSettings(r, ChannelsModel::Quantities).Accepted("Endereço Modbus"));
}

// The sample values differ between fields and channels, so a swapped or shifted field shows up as
// a wrong number.
TEST(ChannelsWebRecords, BatchRecords) {
  FlowCurrentRecord f;
  f.UnitClock = DateSerial(2024, 5, 6) + TimeSerial(7, 8, 9);
  f.ChannelStatus = {1, 2, 3, 4};
  f.DeltaPlus = {11, 21, 31, 41};
  f.DeltaMinus = {12, 22, 32, 42};
  f.TotalPlus = {13, 23, 33, 43};
  f.TotalMinus = {14, 24, 34, 44};
  f.LastRecordDate = DateSerial(2024, 5, 6) + TimeSerial(7, 0, 0);
  f.LastRecordTotalPlus = {100, 200, 300, 400};
  f.LastRecordTotalMinus = {1, 2, 3, 4};
  const ByteString local = BuildFlowLocalRecord("ABCD", f);
  ASSERT_EQ(local.size(), kFlowLocalRecordSize);
  // The offset is 4 bytes of prefix, 6 of clock and 4 of channel status. Plus and minus deltas
  // alternate by channel, so eight 4-byte values fill 14 to 45 and the totals begin at 46.
  EXPECT_EQ(GetU32BE(local, 14), 11u);   // value 1.1
  EXPECT_EQ(GetU32BE(local, 18), 12u);   // value 1.2
  EXPECT_EQ(GetU32BE(local, 46), 13u);   // value 1.3
  // The server's form has a 6-byte date where the local one has a 4-byte prefix; the rest is
  // equal.
  const ByteString server = CoerceDateTimeToBytes(DateSerial(2024, 5, 6) + TimeSerial(7, 9, 0)) + local.substr(4);
  // The second argument is where the record starts, here after two filler bytes. Below, starting
  // at 1 leaves the record one byte short, and it is refused.
  const auto back = ParseFlowServerRecord("xx" + server, 2);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Values.ChannelStatus, f.ChannelStatus);
  EXPECT_EQ(back->Values.DeltaMinus, f.DeltaMinus);
  EXPECT_EQ(back->Values.TotalPlus, f.TotalPlus);
  EXPECT_EQ(back->Values.LastRecordTotalMinus, f.LastRecordTotalMinus);
  EXPECT_DOUBLE_EQ(back->Values.LastRecordDate, f.LastRecordDate);
  EXPECT_FALSE(ParseFlowServerRecord(server, 1));

  QuantitiesCurrentRecord q{};
  q[1] = f.UnitClock;
  q[5] = -1;
  q[6] = 32767;
  q[21] = f.LastRecordDate;
  q[22] = -1;
  q[33] = 65534;
  const ByteString qLocal = BuildQuantitiesLocalRecord("ABCD", q);
  ASSERT_EQ(qLocal.size(), kQuantitiesLocalRecordSize);
  EXPECT_EQ(qLocal.substr(10, 4), Bytes({0xFF, 0xFF, 0x7F, 0xFF}));
  const auto qBack = ParseQuantitiesServerRecord(CoerceDateTimeToBytes(f.UnitClock) + qLocal.substr(4), 0);
  ASSERT_TRUE(qBack);
  EXPECT_EQ((*qBack).Values[5], -1) << "missing stays missing";
  EXPECT_EQ((*qBack).Values[6], 32767);
  EXPECT_EQ((*qBack).Values[22], -1);
  // 65534 comes back as itself and not as -2, though -1 still returns as -1; the day rows above
  // instead refuse anything over 32767.
  EXPECT_EQ((*qBack).Values[33], 65534);
  // Interval dates to the minute.
  const double base = DateSerial(2024, 5, 6);
  EXPECT_DOUBLE_EQ(IntervalDateToMinute(base + TimeSerial(10, 14, 30)), base + TimeSerial(10, 15, 0));
  EXPECT_DOUBLE_EQ(IntervalDateToMinute(base + TimeSerial(10, 14, 29)), base + TimeSerial(10, 14, 0));
}

TEST(ChannelsWebRecords, ProgressPrefixAndPages) {
  // The number is padded with zeros to six digits.
  EXPECT_EQ(ChannelsProgressPrefix(ChannelsModel::Quantities, 4711), "HY-004711");
  EXPECT_EQ(ChannelsProgressPrefix(ChannelsModel::Flow, 123456), "HX-123456");
  EXPECT_STREQ(ChannelsPage(ChannelsModel::Flow), "/Unit_Vexor_HX.asp");
  EXPECT_STREQ(ChannelsPage(ChannelsModel::Quantities), "/Unit_Vexor_HY.asp");
}

}  // namespace
}  // namespace vexor

namespace vexor {
namespace {

// Joins numbers into the packed form of a session's lists; it serves for the keys and for their
// marks alike.
ByteString Words(std::initializer_list<std::int32_t> keys) {
  ByteString out;
  for (auto k : keys) out += CoerceWordToBytes(k);
  return out;
}

// Each case puts a fresh session in one state, runs one step, and checks the new state, the sync
// date to be written and what is still pending.
TEST(ChannelsWebRecords, StateTransitions) {
  struct Case {
    const char* name;
    std::int32_t from;
    std::function<void(websync::WebSession&)> setup;
    std::function<std::optional<websync::SyncDateWrite>(websync::WebSession&)> step;
    std::int32_t to;
    // Empty means that the step gives no sync date to store.
    std::optional<double> syncDate;
    // Slot 0 is settings, 2 is days and 3 is months; 1 asks for a fetch from the server and 2 for
    // a send to it.
    std::array<std::int32_t, 5> pending;
  };
  // NextState yields no dates, so this wrapper returns an empty write to fit the signature of the
  // other steps.
  const auto next = [](websync::WebSession& s) {
    s.NextState();
    return std::optional<websync::SyncDateWrite>();
  };
  // Differs from all the session's ServerDates, so the expected date tells its source: 42 is the
  // date in the reply, 3 or 4 the one the session held.
  const double server = 42;
  // From state 0, settings go before days and days before months, and choosing leaves Pending as
  // it was; the reply or the list clears it. A fetch whose server date has changed, such as 99
  // against the held 3, abandons the remaining keys, stores no date and sets the kind pending
  // again, so that the next comparison starts from a new list.
  const std::vector<Case> cases = {
      {"0 -> 1 settings down", 0, [](auto& s) { s.Pending = {1, 0, 1, 1, 0}; }, next, 1, {}, {1, 0, 1, 1, 0}},
      {"0 -> 2 settings up", 0, [](auto& s) { s.Pending = {2, 0, 0, 0, 0}; }, next, 2, {}, {2, 0, 0, 0, 0}},
      {"0 -> 3 days", 0, [](auto& s) { s.Pending = {0, 0, 2, 1, 0}; }, next, 3, {}, {0, 0, 2, 1, 0}},
      {"0 -> 6 months", 0, [](auto& s) { s.Pending = {0, 0, 0, 1, 0}; }, next, 6, {}, {0, 0, 0, 1, 0}},
      {"0 stays", 0, [](auto&) {}, next, 0, {}, {}},
      {"1 -> 0", 1, [](auto& s) { s.Pending[0] = 1; }, [&](auto& s) { return s.ApplySettingsReply(server); }, 0,
       server, {}},
      {"2 -> 0", 2, [](auto& s) { s.Pending[0] = 2; }, [&](auto& s) { return s.ApplySettingsReply(server); }, 0,
       server, {}},
      {"3 -> 4", 3, [](auto& s) { s.Pending[2] = 1; },
       [](auto& s) { return s.ApplySyncList(2, {Words({5}), Words({1}), {}}); }, 4, {}, {}},
      {"3 -> 5", 3, [](auto& s) { s.Pending[2] = 2; },
       [](auto& s) { return s.ApplySyncList(2, {Words({5}), Words({1}), {}}); }, 5, {}, {}},
      {"3 -> 0 nothing differs", 3, [](auto& s) { s.Pending[2] = 1; },
       [](auto& s) { return s.ApplySyncList(2, {}); }, 0, 3, {}},
      {"6 -> 7", 6, [](auto& s) { s.Pending[3] = 1; },
       [](auto& s) { return s.ApplySyncList(3, {Words({5}), Words({1}), {}}); }, 7, {}, {}},
      {"6 -> 8", 6, [](auto& s) { s.Pending[3] = 2; },
       [](auto& s) { return s.ApplySyncList(3, {Words({5}), Words({1}), {}}); }, 8, {}, {}},
      {"6 -> 0", 6, [](auto& s) { s.Pending[3] = 2; }, [](auto& s) { return s.ApplySyncList(3, {}); }, 0, 4, {}},
      {"4 stays with days left", 4, [](auto& s) { s.Lists = {Words({5, 6}), Words({1, 2}), {}}; },
       [](auto& s) { return s.ApplyGet(2, 3, 10); }, 4, {}, {}},
      {"4 -> 0 last day", 4, [](auto& s) { s.Lists = {Words({5}), Words({1}), {}}; },
       [](auto& s) { return s.ApplyGet(2, 3, 10); }, 0, 3, {}},
      {"4 -> 0 server date moved, days armed again", 4, [](auto& s) { s.Lists = {Words({5, 6}), Words({1, 2}), {}}; },
       [](auto& s) { return s.ApplyGet(2, 99, 10); }, 0, {}, {0, 0, 1, 0, 0}},
      {"7 -> 0 last month", 7, [](auto& s) { s.Lists = {Words({5}), Words({1}), {}}; },
       [](auto& s) { return s.ApplyGet(3, 4, 10); }, 0, 4, {}},
      {"7 -> 0 server date moved", 7, [](auto& s) { s.Lists = {Words({5}), Words({1}), {}}; },
       [](auto& s) { return s.ApplyGet(3, 98, 10); }, 0, {}, {0, 0, 0, 1, 0}},
      {"5 stays", 5, [](auto& s) { s.Lists = {Words({5, 6}), Words({1, 2}), {}}; },
       [&](auto& s) { return s.ApplyUpload(2, server); }, 5, {}, {}},
      {"5 -> 0", 5, [](auto& s) { s.Lists = {Words({5}), Words({1}), {}}; },
       [&](auto& s) { return s.ApplyUpload(2, server); }, 0, server, {}},
      {"8 -> 0", 8, [](auto& s) { s.Lists = {Words({5}), Words({1}), {}}; },
       [&](auto& s) { return s.ApplyUpload(3, server); }, 0, server, {}},
  };
  for (const Case& c : cases) {
    websync::WebSession s(ChannelsStates());
    s.AutoSync = {true, true};
    s.WebFed = true;
    s.Permissions = {1, 1, 1, 1, 0, 0};
    s.ServerDates = {1, 2, 3, 4, 0};
    s.State = c.from;
    // Runs after the common values are set, so a case can override them.
    c.setup(s);
    const auto dates = c.step(s);
    EXPECT_EQ(s.State, c.to) << c.name;
    // A step may return no write at all or a write without a sync date; both count here as no
    // date.
    EXPECT_EQ(dates && dates->SyncDate ? std::optional<double>(*dates->SyncDate) : std::nullopt, c.syncDate)
        << c.name;
    EXPECT_EQ(s.Pending, c.pending) << c.name;
  }
  // A list that ends a kind stores its date as the sync and the start date.
  websync::WebSession s(ChannelsStates());
  s.ServerDates[2] = 7;
  s.Pending[2] = 1;
  const auto dates = s.ApplySyncList(2, {});
  ASSERT_TRUE(dates);
  EXPECT_EQ(dates->StartDate, 7);
  // Day gets start the next comparison at the day's window; uploads at 00:00.
  s.Lists = {Words({9478, 9479}), Words({1, 2}), {}};
  s.ServerDates[2] = 3;
  // The date passed, 3, must equal ServerDates[2], or the fetch would be abandoned as in the
  // table. This call also uses up key 9478, so the upload on the next line deals with 9479; the
  // two cannot be swapped.
  EXPECT_EQ(s.ApplyGet(2, 3, SyncDayFirst(9478))->StartDate, SyncDayFirst(9478));
  EXPECT_DOUBLE_EQ(*s.ApplyUpload(2, 3)->StartDate, DateSerial(2025, 12, 14));
}

TEST(ChannelsWebRecords, ReceivedBooleansAreTrueOnlyForOne) {
  ChannelsSettingsRecord r = SampleSettings();
  // With an empty head the record starts at byte 0, which is the Enabled flag.
  ByteString body = *BuildChannelsSettingsBody("", r, ChannelsModel::Flow);
  body[0] = 2;  // "Habilitado"
  const auto parsed = ParseChannelsSettings(body, ChannelsModel::Flow);
  ASSERT_TRUE(parsed);
  // The sample has Enabled set, so the false comes from the byte 2, which is read as not true
  // without refusing the record.
  EXPECT_FALSE(parsed->Enabled);
}

}  // namespace
}  // namespace vexor
