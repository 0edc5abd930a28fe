// The meters' web records against the message tables: encodings,
// lengths, the settings record and its checks, the day and billing payloads.
#include <gtest/gtest.h>

#include <cmath>

#include "comm/IWebClient_.h"
#include "common/CodePage.h"
#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "units/framework/modSyncMarks.h"
#include "units/meters/MeterWebRecords.h"

namespace vexor {
namespace {

// Sixteen characters, so a request head is 1 + 16 + 4 = 21 bytes. The substr(21) calls and the 21
// in the size checks below rest on this length.
const std::string kInstallation = "INSTALACAO-00042";

// Builds the head from a state number, the installation and client Id 258. The optional is
// dereferenced unchecked, so kInstallation must stay a text RequestHead accepts.
ByteString Head(int state) {
  return *websync::RequestHead(static_cast<std::uint8_t>(state), kInstallation, CoerceLongToBytes(258));
}

// A record every check accepts, with non-default values in most fields so that a swapped or
// dropped field shows in a round trip. The refusal cases each spoil one field of it, so a value
// here that a check refuses would break them all.
ModbusSettingsRecord SampleSettings() {
  ModbusSettingsRecord r;
  r.Enabled = true;
  r.Identification = "Bloco B — Medição";
  r.Company = "Condomínio";
  r.Connection = 1;
  r.Protocol = 3;
  r.IpAddress = "10.0.0.5";
  r.Port = 502;
  r.AccessMode = 2;
  r.AccessTime = 0.5;
  r.ModbusAddress = 7;
  r.Baud = 19200;
  r.Delay = 10;
  r.Timeout = 400;
  r.K = 1;
  r.Kv = 2;
  r.Ki = 3;
  r.Ymin = {0, 0.5, 0, 100, 0};
  r.Ymax = {100, 1, 50, 250, 80};
  r.UnitCodes = {1, 1, 1, 0, 0};
  r.Decimals = {0, 2, 1, 1, 3};
  r.PuVoltage = 220;
  r.PuCurrent = 5;
  return r;
}

TEST(MeterWebRecords, VectorsOfTheMessageTables) {
  // Date serial 0 is 30 December 1899: month 12, day 30, two-digit year 99, then the time as three
  // zero bytes.
  EXPECT_EQ(CoerceDateTimeToBytes(0), Bytes({0x0C, 0x1E, 0x63, 0, 0, 0}));
  EXPECT_EQ(CoerceLongToBytes(258), Bytes({0, 0, 1, 2}));
  ByteString total;
  PutWebTotal(total, 2500.5, MeterWebTotals::Single);
  EXPECT_EQ(total, Bytes({0x45, 0x1C, 0x48, 0x00}));
  // 2500.5 has an exact single-precision form, so plain equality holds after the round trip.
  EXPECT_EQ(WebTotalAt(total, 0, MeterWebTotals::Single), 2500.5);
  ByteString integer;
  PutWebTotal(integer, 2500.5, MeterWebTotals::Int32);
  // 0x09C4 is 2500; rounding the half upwards would give 2501, 0x09C5.
  EXPECT_EQ(integer, Bytes({0, 0, 0x09, 0xC4})) << "half to even";
  // State 9's head: code 9, installation, client Id.
  EXPECT_EQ(Head(9), ByteString(1, '\x09') + kInstallation + Bytes({0, 0, 1, 2}));
  // Day 7598 travels as 1D AE.
  const ByteString day = BuildMeterDayBody(Head(9), 7598, 0x1234, {}, MeterWebTotals::Single);
  EXPECT_EQ(day.substr(21), Bytes({0x1D, 0xAE, 0x12, 0x34}));
  // The 21-byte head, two bytes of day and two of mark, with no row count after them.
  EXPECT_EQ(day.size(), 25u) << "an empty day";
  std::vector<MeterDayRow> rows;
  // A day's window opens at 00:07:30, so taking 7.5 minutes off puts the rows on the quarter
  // hours, from 00:15 to midnight at the day's end.
  for (int q = 1; q <= 96; ++q) rows.push_back({SyncDayFirst(7598) + q / 96.0 - 7.5 / 1440, {1, 2, 3, 4}});
  // 25 bytes before the rows, then 96 rows of 22: a 6-byte stamp and four 4-byte totals, 25 + 2112
  // = 2137.
  EXPECT_EQ(BuildMeterDayBody(Head(9), 7598, 1, rows, MeterWebTotals::Single).size(), 2137u) << "a full day";
  // With no billing the builder still succeeds and returns the head alone.
  EXPECT_EQ(BuildMeterBillingBody(Head(5), std::nullopt)->size(), 21u) << "a billing the unit lacks";
}

TEST(MeterWebRecords, StateTableOfThePage) {
  const websync::StateTable t = MeterWebStates();
  ASSERT_EQ(t.size(), 10u);
  struct Row {
    int Operation;
    int Kind;
    websync::StepRole Role;
    const char* Progress;
  };
  using R = websync::StepRole;
  // One row per state, in state order. An operation number repeats across kinds, so only the pair
  // identifies a step: operation 3 reads settings, a billing or a day for kinds 0, 1 and 2. Only
  // kind 1 has a delete step. States 2, 5 and 9 are the sends whose heads the other tests build.
  const Row expected[] = {
      {0, -1, R::None, ""},
      {3, 0, R::SettingsGet, "  Obtendo configurações gerais ..."},
      {4, 0, R::SettingsSend, "  Enviando configurações gerais ..."},
      {2, 1, R::List, "  Sincronizando faturamentos ..."},
      {3, 1, R::Get, "  Obtendo faturamento de  "},
      {4, 1, R::Send, "  Enviando faturamento de  "},
      {5, 1, R::Delete, "  Excluindo faturamentos ..."},
      {2, 2, R::List, "  Sincronizando medições ..."},
      {3, 2, R::Get, "  Obtendo medições de  "},
      {4, 2, R::Send, "  Enviando medições de  "},
  };
  for (std::size_t s = 0; s < t.size(); ++s) {
    // The table is indexed by state, so each entry has to sit at its own number.
    EXPECT_EQ(t[s].State, static_cast<std::int32_t>(s));
    EXPECT_EQ(t[s].Operation, expected[s].Operation) << s;
    EXPECT_EQ(t[s].Kind, expected[s].Kind) << s;
    EXPECT_EQ(t[s].Role, expected[s].Role) << s;
    EXPECT_STREQ(t[s].Progress, expected[s].Progress) << s;
  }
}

TEST(MeterWebRecords, SettingsRecordRoundTripsAtItsLength) {
  const ModbusSettingsRecord r = SampleSettings();
  const auto body = BuildMeterSettingsBody(Head(2), r);
  ASSERT_TRUE(body);
  // The dash and the accented letters take two or three bytes each in the UTF-8 literal, so
  // Identification.size() would give 21 here, not 17.
  const std::size_t texts = 17 /* one byte a character in Windows-1252 */ + 10 + 8;
  // 161 bytes are what the record takes besides the characters of its texts: 21 + 161 + 35 = 217.
  EXPECT_EQ(body->size(), 21 + 161 + texts);
  const auto back = ParseMeterSettings(body->substr(21));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, r);
  // Bytes after the last field are ignored; one short refuses the whole record.
  EXPECT_TRUE(ParseMeterSettings(body->substr(21) + "zz"));
  // The count is one less than the 196 bytes that follow the head, so the record lacks just its
  // last byte.
  EXPECT_FALSE(ParseMeterSettings(body->substr(21, body->size() - 22)));
  EXPECT_FALSE(ParseMeterSettings(""));
  // A byte field that does not fit is never sent cut.
  ModbusSettingsRecord wide = r;
  // 300 needs more than one byte; cut to its low byte it would travel as 44.
  wide.UnitCodes[2] = 300;
  EXPECT_FALSE(BuildMeterSettingsBody(Head(2), wide));
}

TEST(MeterWebRecords, ReceivedSettingsChecks) {
  struct Case {
    const char* Name;
    // A plain function pointer, so the edits in the table must be lambdas without captures.
    void (*Edit)(ModbusSettingsRecord&);
    const char* Refused;  // nullptr: every field taken
  };
  // Each edit must trip one check only, because the refused list is compared whole. Port 40000 is
  // there because it would turn negative in a signed 16-bit field.
  const Case cases[] = {
      {"port 40000 is a port", [](ModbusSettingsRecord& r) { r.Port = 40000; }, nullptr},
      {"port 0", [](ModbusSettingsRecord& r) { r.Port = 0; }, "Porta"},
      {"port 70000", [](ModbusSettingsRecord& r) { r.Port = 70000; }, "Porta"},
      {"broadcast address", [](ModbusSettingsRecord& r) { r.ModbusAddress = 0; }, "Endereço Modbus"},
      {"access mode 40", [](ModbusSettingsRecord& r) { r.AccessMode = 40; }, "Modo de acesso"},
      {"phone with letters", [](ModbusSettingsRecord& r) { r.PhoneNumber = "0800 DIAL;rm"; }, "Número de telefone"},
      {"blank in the address", [](ModbusSettingsRecord& r) { r.IpAddress = "10.0.0.5 -x"; }, "Endereço IP"},
      {"control in the address", [](ModbusSettingsRecord& r) { r.IpAddress = "10.0.0.5\n"; }, "Endereço IP"},
      {"tag in the name", [](ModbusSettingsRecord& r) { r.Identification = "<b>x"; }, "Identificação"},
      {"tag in the company", [](ModbusSettingsRecord& r) { r.Company = "a>b"; }, "Empresa"},
      {"control in the e-mail", [](ModbusSettingsRecord& r) { r.Email = "a\x01@b"; }, "Email"},
      {"name over its size", [](ModbusSettingsRecord& r) { r.Identification = std::string(101, 'a'); },
       "Identificação"},
      {"time out of range", [](ModbusSettingsRecord& r) { r.AccessTime = -1; }, "Horário de acesso"},
      {"factor not a number", [](ModbusSettingsRecord& r) { r.Kv = std::nan(""); }, "Kv"},
  };
  for (const Case& c : cases) {
    // A fresh sample for each case, so that no edit carries over to the next.
    ModbusSettingsRecord r = SampleSettings();
    c.Edit(r);
    const ModbusSettingsCheck check = CheckReceivedMeterSettings(r);
    if (c.Refused == nullptr) {
      EXPECT_TRUE(check.Refused.empty()) << c.Name;
    } else {
      EXPECT_EQ(check.Refused, std::vector<std::string>{c.Refused}) << c.Name;
    }
  }
  // Brought into range rather than refused.
  ModbusSettingsRecord r = SampleSettings();
  r.Baud = 12345;
  r.Delay = -1;  // FF FF FF FF
  r.Timeout = 70000;
  const ModbusSettingsCheck check = CheckReceivedMeterSettings(r);
  EXPECT_TRUE(check.Refused.empty());
  // A rate outside the accepted ones becomes 9600, not the nearest one.
  EXPECT_EQ(check.Values.Baud, 9600);
  // -1 lands on the upper limit rather than the lower, as its four FF bytes do when read as an
  // unsigned number.
  EXPECT_EQ(check.Values.Delay, 3600000);
  EXPECT_EQ(check.Values.Timeout, 60000);
}

TEST(MeterWebRecords, DayAnswerIsReadWholeWithEveryRowItCarries) {
  const std::int32_t day = 8900;
  const double served = DateSerial(2025, 6, 1);
  // One 22-byte wire row whose totals are v, v + 1, v + 2 and v + 3, so a total read from the
  // wrong place shows.
  const auto record = [](double stamp, float v) {
    ByteString r = CoerceDateTimeToBytes(stamp);
    for (int t = 0; t < 4; ++t) PutWebTotal(r, v + static_cast<float>(t), MeterWebTotals::Single);
    return r;
  };
  const ByteString first = record(SyncDayFirst(day), 10), last = record(SyncDayLast(day), 20);
  // An answer is the server's date in 6 bytes and then whole rows, with no count; this one is 6 +
  // 2 * 22 = 50 bytes.
  const ByteString good = CoerceDateTimeToBytes(served) + first + last;
  const auto a = ParseMeterDayAnswer(good, MeterWebTotals::Single);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->ServerDate, served);
  ASSERT_EQ(a->Rows.size(), 2u);
  EXPECT_EQ(a->Rows[1].Totals[3], 23);
  EXPECT_TRUE(ParseMeterDayAnswer(CoerceDateTimeToBytes(served), MeterWebTotals::Single)) << "no rows";
  // 00:07:29 belongs to the day before, one second past the window to the
  // next day: both read as the others, to be stored by their dates.
  const ByteString before = record(SyncDayFirst(day) - 1.0 / 86400, 1),
                   after = record(SyncDayLast(day) + 1.0 / 86400, 1);
  const auto mixed =
      ParseMeterDayAnswer(CoerceDateTimeToBytes(served) + before + first + after + last, MeterWebTotals::Single);
  ASSERT_TRUE(mixed);
  ASSERT_EQ(mixed->Rows.size(), 4u);
  // Compared in whole seconds, since the wire carries no fraction and a day fraction need not come
  // back as the same double. Rows keep their wire order, so 0 is the early one and 2 the late one.
  EXPECT_EQ(SerialToSeconds(mixed->Rows[0].Stamp), SerialToSeconds(SyncDayFirst(day)) - 1);
  EXPECT_EQ(SerialToSeconds(mixed->Rows[2].Stamp), SerialToSeconds(SyncDayLast(day)) + 1);
  // 49, 51 and 0 bytes: none is 6 plus a multiple of 22.
  const ByteString refused[] = {
      good.substr(0, good.size() - 1),  // cut
      good + "x",                       // long
      "",
  };
  for (const ByteString& p : refused) EXPECT_FALSE(ParseMeterDayAnswer(p, MeterWebTotals::Single)) << p.size();
  ByteString many = CoerceDateTimeToBytes(served);
  // The length is still 6 plus a multiple of 22, so only the limit on the number of records can
  // refuse this answer.
  for (int i = 0; i < 10001; ++i) many += record(day + kSyncEpochSerial + 0.5, 1);
  EXPECT_FALSE(ParseMeterDayAnswer(many, MeterWebTotals::Single)) << "over 10,000 records";
}

TEST(MeterWebRecords, BillingAnswerOfTheDateAskedAtItsExactLength) {
  const double served = DateSerial(2025, 6, 1), b = DateTimeSerial(2025, 5, 31, 23, 59, 59);
  // Each accented letter is two bytes in UTF-8 and one in Windows-1252: 38 bytes here, 36 on the
  // wire. The length field must count the wire bytes.
  const ByteString text = "<Início>2025.05.01 00:00:00</Início>";
  const ByteString wire = Utf8ToWin1252(text);
  // Server date, billing date, a two-byte text length with the high byte first, the text and a
  // two-byte mark: 16 bytes and the text.
  const auto payload = [&](const ByteString& t, double date) {
    return CoerceDateTimeToBytes(served) + CoerceDateTimeToBytes(date) +
           Bytes({static_cast<int>(t.size() >> 8), static_cast<int>(t.size() & 0xFF)}) + t + Bytes({0xAB, 0xCD});
  };
  const std::int64_t key = websync::DateTimeKey(b);
  const auto a = ParseMeterBillingAnswer(payload(wire, b), key);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->Billing.Text, text);
  // A mark above 0x7FFF must come back positive, not sign-extended.
  EXPECT_EQ(a->Billing.Mark, 0xABCD);
  EXPECT_EQ(a->ServerDate, served);
  EXPECT_FALSE(ParseMeterBillingAnswer(payload(wire, b) + "x", key));
  // 15 + 36 = 51 of 52 bytes, which cuts the mark in half although the text is whole.
  EXPECT_FALSE(ParseMeterBillingAnswer(payload(wire, b).substr(0, 15 + wire.size()), key));
  // Well formed but dated a day later, so the key alone refuses it; otherwise the text could be
  // stored under the wrong billing.
  EXPECT_FALSE(ParseMeterBillingAnswer(payload(wire, b + 1), key)) << "another billing";
  // The upload carries the text in Windows-1252, one byte a character.
  // Named in full: this program's billing tests call their fixture MeterBilling.
  const auto body = BuildMeterBillingBody(Head(5), vexor::MeterBilling{b, text, 0x1234});
  ASSERT_TRUE(body);
  EXPECT_EQ(body->size(), 21 + 6 + 2 + wire.size() + 2);
  // The length travels in two bytes, where 65536 would wrap to 0.
  EXPECT_FALSE(BuildMeterBillingBody(Head(5), vexor::MeterBilling{b, std::string(65536, 'a'), 0}))
      << "over 65,535 bytes";
}

TEST(MeterWebRecords, BatchRecords) {
  // The latest reading and the last quarter-hour row, each a date with its four totals. The record
  // is 4 bytes of Id and two groups of 22, 48 in all.
  MeterCurrentData d{
      DateTimeSerial(2025, 6, 1, 10, 3, 0), {1000, 0, 500, 0}, DateTimeSerial(2025, 6, 1, 10, 0, 0), {990, 0, 495, 0}};
  const ByteString local = BuildMeterCurrentRecord(CoerceLongToBytes(258), d, MeterWebTotals::Single);
  ASSERT_EQ(local.size(), kMeterCurrentRecordSize);
  EXPECT_EQ(local.substr(0, 4), Bytes({0, 0, 1, 2}));
  // The server record is the stamp and the local record without its Id.
  const double stamp = DateTimeSerial(2025, 6, 1, 10, 4, 0);
  const ByteString server = CoerceDateTimeToBytes(stamp) + local.substr(4);
  // The three leading bytes and the offset 3 show that parsing starts at the given position, as it
  // must when records follow one another in a batch reply.
  const auto r = ParseMeterServerRecord("pad" + server, 3, MeterWebTotals::Single);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Stamp, stamp);
  EXPECT_EQ(r->Data, d);
  // A server record is 6 + 44 = 50 bytes, so this is one short.
  EXPECT_FALSE(ParseMeterServerRecord(server.substr(0, 49), 0, MeterWebTotals::Single));
  // Last day 7598 with mark 5, the day before it, 7597, with mark 6, then three dates: 8 + 3 * 6 =
  // 26 bytes.
  const ByteString sync = Bytes({0x1D, 0xAE, 0, 5, 0x1D, 0xAD, 0, 6}) + CoerceDateTimeToBytes(stamp) +
                          CoerceDateTimeToBytes(0) + CoerceDateTimeToBytes(stamp + 1);
  const auto s = ParseMeterSyncRecord(sync, 0);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->LastDay, 7598);
  EXPECT_EQ(s->PreviousMark, 6);
  EXPECT_EQ(s->Dates[0], stamp);
  EXPECT_EQ(s->Dates[2], stamp + 1);
  EXPECT_FALSE(ParseMeterSyncRecord(sync.substr(0, 25), 0));
}

}  // namespace
}  // namespace vexor
