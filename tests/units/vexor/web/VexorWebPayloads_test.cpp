/*
 * Builds the request bodies of the web synchronisation, feeds their bytes back through the answer
 * parsers and compares lists of keys and marks. Requests start with a 22-byte head, while data
 * answers start with a 6-byte server date, so the round trips cut off the former and put the
 * latter in front. Marks show whether two sides hold the same data under a key; the comparison
 * turns the differences into keys to transfer, their marks and keys to delete. Keys are day
 * numbers, month numbers or date-times, depending on the kind of list.
 */
#include "units/vexor/web/VexorWebPayloads.h"

#include <gtest/gtest.h>

#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "support/UnitTypesRegistered.h"
#include "units/framework/UnitTypes.h"
#include "units/framework/modSyncMarks.h"
#include "units/vexor/settings/record/MeterSettingsRecord.h"
#include "units/vexor/settings/record/MeterSettingsText.h"
#include "units/vexor/web/web_keys.h"

namespace vexor::web {
namespace {

const ByteString kInstallation = "ABCDEFGHIJKLMNOP";
// The explicit length is needed because the first byte is zero; without it the string would end
// there and be empty.
const ByteString kClient("\x00\x03\x20\x10\x02", 5);

// One operation byte, 16 of installation and 5 of client make the 22 bytes cut off by the substr
// calls below. The result is dereferenced untested, so both constants must keep their lengths.
ByteString Head(std::uint8_t op) { return *RequestHead(op, kInstallation, kClient); }

ByteString Word(std::int32_t v) { return CoerceWordToBytes(v); }

// Day of 2020-03-01 and its neighbours.
const std::int32_t kDay = static_cast<std::int32_t>(DateSerial(2020, 3, 1) - kSyncEpochSerial);
// Months count from January 2000 as 0, so March 2020 is 20 * 12 + 2 = 242.
const std::int32_t kMonth = (2020 - 2000) * 12 + 2;

// One interval as it travels: 6 bytes of date-time and 9 octets, 15 bytes in all.
ByteString IntervalBytes(double stamp, std::uint8_t fill = 7) {
  return CoerceDateTimeToBytes(stamp) + ByteString(9, static_cast<char>(fill));
}

// One interruption as it travels: three date-times and 6 octets, 24 bytes. The second date-time is
// the end, 0.01 day or 14.4 minutes after the start.
ByteString InterruptionBytes(double start) {
  return CoerceDateTimeToBytes(start) + CoerceDateTimeToBytes(start + 0.01) + CoerceDateTimeToBytes(start) +
         ByteString("\x01\x02\x03\x04\x05\x06", 6);
}

const ByteString kServerDate = CoerceDateTimeToBytes(DateTimeSerial(2026, 12, 14, 10, 0, 0));

TEST(VexorWebPayloads, HeadOfARegistrarMeterAndDateZero) {
  // 204816 is 0x032010, written as four bytes with the high one first (00 03 20 10); the 2 after
  // the dash is the fifth byte.
  EXPECT_EQ(UnitWebClientId(3, "204816-2"), kClient);
  const ByteString head = Head(2);
  ASSERT_EQ(head.size(), kRequestHeadSize);
  EXPECT_EQ(head, ByteString("\x02", 1) + kInstallation + kClient);
  // Serial 0 is 30 December 1899, which travels as month 12, day 30 and year 99, followed by a
  // zero time.
  EXPECT_EQ(BuildSyncListBody(Head(7), 0).substr(22), ByteString("\x0C\x1E\x63\x00\x00\x00", 6));
  EXPECT_FALSE(RequestHead(2, "short", kClient));
}

TEST(VexorWebPayloads, RowsOutsideTheWindowAskedAreReadAsAnyOther) {
  // Stored by their date wherever they fall: a window check here refused the
  // whole answer, and the same day was asked for at every cycle.
  const double d = DateSerial(2020, 3, 1), next = DateSerial(2020, 3, 2), nextMonth = DateSerial(2020, 4, 1);
  // The stamps fall on both sides of 00:07:30 on 1 and 2 March, with one five days later. The same
  // stamps moved by 31 days serve for the month answer.
  for (double stamp : {d + TimeSerial(0, 7, 30), next + TimeSerial(0, 7, 29), next + TimeSerial(0, 7, 30),
                       d + TimeSerial(0, 7, 29), d + 5}) {
    const auto day = ParseDayAnswer(kServerDate + IntervalBytes(stamp));
    ASSERT_TRUE(day) << stamp;
    // Keys are compared instead of doubles, since a stamp rebuilt from its bytes may differ in the
    // last bits.
    EXPECT_EQ(DateTimeKey(day->Records.at(0).Stamp), DateTimeKey(stamp));
    const auto month = ParseMonthAnswer(kServerDate + InterruptionBytes(stamp + 31));
    ASSERT_TRUE(month) << stamp;
    EXPECT_EQ(DateTimeKey(month->Records.at(0).Start), DateTimeKey(stamp + 31));
  }
  EXPECT_TRUE(ParseMonthAnswer(kServerDate + InterruptionBytes(nextMonth + TimeSerial(0, 7, 30))));
}

TEST(VexorWebPayloads, AnswersOfWrongSizeOrTooManyRecordsAreRefused) {
  const double stamp = DateSerial(2020, 3, 1) + TimeSerial(12, 0, 0);
  // Exactly kMaxWebRecords intervals, the largest answer still taken. One more record of the same
  // form is refused whole, not cut down to the limit.
  ByteString many = kServerDate;
  for (std::size_t k = 0; k < kMaxWebRecords; ++k) many += IntervalBytes(stamp);
  ASSERT_TRUE(ParseDayAnswer(many));
  EXPECT_EQ(ParseDayAnswer(many)->Records.size(), kMaxWebRecords);
  ByteString tooMany = many + IntervalBytes(stamp);
  ByteString months = kServerDate;
  for (std::size_t k = 0; k <= kMaxWebRecords; ++k) months += InterruptionBytes(stamp);
  struct Case {
    const char* what;
    bool accepted;
  };
  EXPECT_FALSE(ParseDayAnswer(tooMany)) << "10001 records";
  EXPECT_FALSE(ParseMonthAnswer(months)) << "10001 interruptions";
  EXPECT_FALSE(ParseDayAnswer(kServerDate + IntervalBytes(stamp) + "x"));
  EXPECT_FALSE(ParseDayAnswer(kServerDate.substr(0, 5)));
  EXPECT_FALSE(ParseMonthAnswer(kServerDate + InterruptionBytes(stamp).substr(1)));
  EXPECT_FALSE(ParseDayAnswer(ByteString(kMaxWebAnswerBytes + 1, '\0')));
  EXPECT_FALSE(ParseSyncList(ByteString(kMaxWebAnswerBytes + 2, '\0'), kKindMeasurements));
  EXPECT_TRUE(ParseServerDate(kServerDate));
  EXPECT_FALSE(ParseServerDate(kServerDate + "x"));
  EXPECT_FALSE(ParseServerDate(""));
}

TEST(VexorWebPayloads, SyncListsAreExactAndKeyOrdered) {
  const ByteString start = Word(100);
  EXPECT_TRUE(ParseSyncList(start, kKindMeasurements));
  EXPECT_FALSE(ParseSyncList(start + "abc", kKindMeasurements));
  EXPECT_FALSE(ParseSyncList("x", kKindInterruptions));
  // After the first word come pairs of key and mark, two bytes each. They are sent here as 9 then
  // 3 and must come out sorted, so mark 90 of key 9 ends up second.
  const auto list = ParseSyncList(start + Word(9) + Word(90) + Word(3) + Word(30), kKindInterruptions);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->First, 100);
  ASSERT_EQ(list->Pairs.size(), 2u);
  EXPECT_EQ(list->Pairs[0].Key, 3);
  EXPECT_EQ(list->Pairs[1].Mark, 90);
  EXPECT_FALSE(ParseSyncList(start + Word(9) + Word(1) + Word(9) + Word(2), kKindMeasurements)) << "key twice";
  const ByteString date = CoerceDateTimeToBytes(DateTimeSerial(2021, 5, 6, 7, 8, 9));
  // In a list of settings the leading value and the keys are 6-byte date-times, so a pair takes 8
  // bytes; the mark remains a two-byte word.
  const auto settings = ParseSyncList(date + date + Word(0xBEEF), kKindMeasSettings);
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->Pairs[0].Key, DateTimeKey(DateTimeSerial(2021, 5, 6, 7, 8, 9)));
  EXPECT_EQ(settings->Pairs[0].Mark, 0xBEEF);
  EXPECT_FALSE(ParseSyncList(date + date + Word(1) + "x", kKindMeasSettings));
}

std::vector<SyncPair> Pairs(std::initializer_list<SyncPair> p) { return p; }

TEST(VexorWebPayloads, ListComparison) {
  // Only keys from the permission's day or month on take part. With limit 5, keys 1 and 2 are left
  // alone, 5 has differing marks, 6 is equal, 7 is only on the server and 8 only local.
  const double permission = DateSerial(2000, 1, 1) + 5;  // day 5, month 0
  const auto local = Pairs({{2, 20}, {5, 50}, {6, 60}, {8, 80}});
  const auto server = Pairs({{1, 10}, {5, 51}, {6, 60}, {7, 70}});
  struct Case {
    const char* name;
    int kind, direction;
    double permission;
    std::vector<SyncPair> local, server;
    ByteString get, marks, del;
  };
  // Direction 1 gets from the server: it asks for 5 and 7 with the server's marks 51 and 70, and
  // deletes the local 8. Direction 2 sends: Get then holds 5 and 8 with the local marks 50 and 80,
  // and 7 is to be deleted. For months the same permission gives limit 0, so keys 1 and 2 count
  // too.
  const std::vector<Case> cases = {
      {"get: differing and missing from the limit on; local extras deleted", kKindMeasurements, 1, permission, local,
       server, test::Keys({5, 7}), test::Keys({51, 70}), test::Keys({8})},
      {"send: local marks; server extras deleted", kKindMeasurements, 2, permission, local, server, test::Keys({5, 8}),
       test::Keys({50, 80}), test::Keys({7})},
      {"empty server list, get: every local day from the limit deleted",
       kKindMeasurements,
       1,
       permission,
       local,
       {},
       {},
       {},
       test::Keys({5, 6, 8})},
      {"empty server list, send: every local day from the limit sent",
       kKindMeasurements,
       2,
       permission,
       local,
       {},
       test::Keys({5, 6, 8}),
       test::Keys({50, 60, 80}),
       {}},
      {"no permission, days", kKindMeasurements, 1, 0, local, server, {}, {}, {}},
      {"no permission, months", kKindInterruptions, 2, 0, local, server, {}, {}, {}},
      {"no permission, settings dates", kKindMeasSettings, 1, 0, local, server, {}, {}, {}},
      {"direction 0", kKindMeasurements, 0, permission, local, server, {}, {}, {}},
      {"a permission inside month 0 admits it whole", kKindInterruptions, 1, permission, local, server,
       test::Keys({1, 5, 7}), test::Keys({10, 51, 70}), test::Keys({2, 8})},
      {"marks compare on their low 16 bits",
       kKindMeasurements,
       1,
       permission,
       Pairs({{5, 0x10005}}),
       Pairs({{5, 5}}),
       {},
       {},
       {}},
  };
  for (const Case& c : cases) {
    const TransferLists lists = WebSyncListsCompare(c.local, c.server, c.kind, c.direction, c.permission);
    EXPECT_EQ(lists.Get, c.get) << c.name;
    EXPECT_EQ(lists.Marks, c.marks) << c.name;
    EXPECT_EQ(lists.Delete, c.del) << c.name;
  }
  // Settings dates travel as date-times.
  const double a = DateTimeSerial(2021, 1, 1, 0, 0, 0), b = DateTimeSerial(2022, 1, 1, 0, 0, 0);
  // The local row of 2021 and the server's of 2022 both lie after the permission, so getting asks
  // for the second and deletes the first.
  const TransferLists dates =
      WebSyncListsCompare({{DateTimeKey(a), 1}}, {{DateTimeKey(b), 2}}, kKindMeasSettings, 1, DateSerial(2020, 1, 1));
  EXPECT_EQ(dates.Get, CoerceDateTimeToBytes(b));
  EXPECT_EQ(dates.Delete, CoerceDateTimeToBytes(a));
  EXPECT_EQ(HeadKey(dates.Get, kKindMeasSettings), DateTimeKey(b));
}

TEST(VexorWebPayloads, MeasurementsSyncDiffers) {
  const auto days = Pairs({{10, 1}, {11, 2}});
  struct Case {
    std::vector<SyncPair> local;
    std::int32_t lastDay, lastMark, prevDay, prevMark;
    bool differs;
  };
  // The call agrees only when the local list matches both given days and their marks. The rows
  // break this one way at a time: a newer last day, another last mark, another previous day, a
  // missing previous day and an empty list. An empty list against zeros counts as equal.
  for (const Case& c : std::vector<Case>{{{}, 0, 0, 0, 0, false},
                                         {days, 11, 2, 10, 1, false},
                                         {days, 12, 2, 11, 2, true},
                                         {days, 11, 3, 10, 1, true},
                                         {days, 11, 2, 9, 1, true},
                                         {{{11, 2}}, 11, 2, 10, 1, true},
                                         {{}, 11, 2, 10, 1, true}}) {
    EXPECT_EQ(MeasurementsSyncDiffers(c.local, c.lastDay, c.lastMark, c.prevDay, c.prevMark), c.differs)
        << c.lastDay << " " << c.lastMark << " " << c.prevDay;
  }
}

TEST(VexorWebPayloads, BodiesOfDaysAndMonths) {
  EXPECT_EQ(BuildMeasurementsBody(Head(9), kDay, 0x1234, {}), Head(9) + Word(kDay) + Word(0x1234));
  // With no records the body is the head, a two-byte key and a two-byte mark: 22 + 2 + 2 = 26.
  EXPECT_EQ(BuildMeasurementsBody(Head(9), kDay, 1, {}).size(), 26u);
  EXPECT_EQ(BuildInterruptionsBody(Head(13), kMonth, 1, {}).size(), 26u);
  const double stamp = DateSerial(2020, 3, 1) + TimeSerial(0, 15, 0);
  IntervalRecord r{stamp, {1, 2, 3, 4, 5, 6, 7, 8, 9}};
  const ByteString day = BuildMeasurementsBody(Head(9), kDay, 1, {r, r});
  ASSERT_EQ(day.size(), 26u + 30u);
  // Dropping those 26 bytes leaves the bare records, which have the same form in a request as in
  // an answer after the server date.
  const auto back = ParseDayAnswer(kServerDate + day.substr(26));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->Records.size(), 2u);
  EXPECT_EQ(back->Records[1].Octets, r.Octets);
  EXPECT_EQ(DateTimeKey(back->Records[1].Stamp), DateTimeKey(stamp));
  InterruptionRecord i{stamp, stamp + 1.5, stamp, {1, 2, 3, 4, 5, 6}};
  const ByteString month = BuildInterruptionsBody(Head(13), kMonth, 1, {i});
  const auto months = ParseMonthAnswer(kServerDate + month.substr(26));
  ASSERT_TRUE(months);
  EXPECT_EQ(DateTimeKey(months->Records[0].End), DateTimeKey(stamp + 1.5)) << "ends in the next month";
  EXPECT_EQ(months->Records[0].Octets, i.Octets);
  // Operation 6 carries every date at once.
  EXPECT_EQ(BuildKeyBody(Head(6), ByteString(18, 'd')).size(), 40u);
}

TEST(VexorWebPayloads, MeasurementSettingsRows) {
  const double date = DateTimeSerial(2021, 5, 6, 7, 8, 9);
  // The text comes from a real settings record because the parser checks it; an arbitrary string
  // would be refused, as the last case shows.
  const std::string text = *SettingsRecordToText(NewMeterSettingsRecord(DateSerial(2021, 5, 6)));
  const auto body = BuildMeasSettingsBody(Head(5), date, text, 0xABCD);
  ASSERT_TRUE(body);
  EXPECT_EQ(BuildMeasSettingsBody(Head(5), std::nullopt, text, 1), Head(5)) << "a row gone: the head alone";
  // 65536 characters is one more than a 16-bit count can hold; no body is built, so the text is
  // never cut.
  EXPECT_FALSE(BuildMeasSettingsBody(Head(5), date, std::string(65536, 'a'), 1));
  const ByteString answer = kServerDate + body->substr(22);
  const auto read = ParseMeasSettingsAnswer(answer, DateTimeKey(date));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->Text, text);
  EXPECT_EQ(read->Mark, 0xABCD);
  EXPECT_FALSE(ParseMeasSettingsAnswer(answer, DateTimeKey(date) + 1)) << "another row than asked";
  EXPECT_FALSE(ParseMeasSettingsAnswer(answer + "x", DateTimeKey(date)));
  EXPECT_FALSE(ParseMeasSettingsAnswer(answer.substr(0, answer.size() - 1), DateTimeKey(date)));
  // The builder codes this text without judging it. Date and mark are in order, so the refusal
  // comes from the text alone.
  const ByteString forged = *BuildMeasSettingsBody(Head(5), date, "<x>1</x>\r\n", 1);
  EXPECT_FALSE(ParseMeasSettingsAnswer(kServerDate + forged.substr(22), DateTimeKey(date))) << "strict text check";
}

}  // namespace
}  // namespace vexor::web
