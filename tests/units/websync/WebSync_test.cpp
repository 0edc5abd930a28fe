#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "comm/IWebClient_.h"
#include "comm/WebManager.h"
#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "common/moduleCRC16.h"
#include "support/TempDir.h"
#include "units/framework/modSyncMarks.h"
#include "units/websync/WebRestoreFile.h"
#include "units/websync/WebRows.h"
#include "units/websync/WebSyncKeys.h"
#include "units/websync/WebSyncPage.h"
#include "units/websync/WebSyncSession.h"
#include "units/websync/WebSyncSettings.h"

namespace vexor::websync {
namespace {

ByteString Words(std::initializer_list<std::int32_t> keys) {
  ByteString out;
  for (auto k : keys) out += CoerceWordToBytes(k);
  return out;
}

// A unit with settings, days and months and no delete states.
constexpr std::array<StateRow, 9> kThreeKinds{{
    {0, WebOperationCode::Nothing, "", -1, StepRole::None},
    {1, WebOperationCode::Download, "", 0, StepRole::SettingsGet},
    {2, WebOperationCode::Upload, "", 0, StepRole::SettingsSend},
    {3, WebOperationCode::Synchronize, "", 2, StepRole::List},
    {4, WebOperationCode::Download, "", 2, StepRole::Get},
    {5, WebOperationCode::Upload, "", 2, StepRole::Send},
    {6, WebOperationCode::Synchronize, "", 3, StepRole::List},
    {7, WebOperationCode::Download, "", 3, StepRole::Get},
    {8, WebOperationCode::Upload, "", 3, StepRole::Send},
}};

// A hotel: settings and months, its marks those of the months.
constexpr std::array<StateRow, 7> kMonthsOnly{{
    {0, WebOperationCode::Nothing, "", -1, StepRole::None},
    {1, WebOperationCode::Download, "", 0, StepRole::SettingsGet},
    {2, WebOperationCode::Upload, "", 0, StepRole::SettingsSend},
    {3, WebOperationCode::Synchronize, "", 3, StepRole::List},
    {4, WebOperationCode::Download, "", 3, StepRole::Get},
    {5, WebOperationCode::Upload, "", 3, StepRole::Send},
    {6, WebOperationCode::Delete, "", 3, StepRole::Delete},
}};

TEST(WebSyncKeys, RequestHeadTakesClientIdsOfFourOrFiveBytes) {
  const std::string installation(16, 'I');
  EXPECT_EQ(RequestHead(3, installation, "ABCD")->size(), 21u);
  EXPECT_EQ(RequestHead(3, installation, "ABCDE")->size(), 22u);
  EXPECT_EQ(RequestHead(3, installation, "ABCD")->front(), '\x03');
  EXPECT_FALSE(RequestHead(3, installation, "ABC"));
  EXPECT_FALSE(RequestHead(3, installation, "ABCDEF"));
  EXPECT_FALSE(RequestHead(3, "short", "ABCD"));
}

TEST(WebSyncKeys, AnswerOverTheLimitIsRefusedUnread) {
  const ByteString head = *RequestHead(1, std::string(16, 'I'), "ABCD");
  const auto sealed = [](ByteString a) { return a + Crc16ModbusString(std::string_view(a).substr(2)); };
  const ByteString answer = sealed(Words({7}) + head + std::string(kMaxWebAnswerBytes + 1, 'x'));
  EXPECT_TRUE(AnswerTooLarge(answer, head.size()));
  EXPECT_FALSE(CheckSessionAnswer(answer, head));
  // The same envelope with a payload at the limit passes.
  const ByteString small = sealed(Words({7}) + head + std::string(kMaxWebAnswerBytes, 'x'));
  const auto ok = CheckSessionAnswer(small, head);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->Statistics, 7);
  EXPECT_EQ(ok->Data.size(), kMaxWebAnswerBytes);
}

TEST(WebSyncKeys, ListComparisonPerKeyFormAndDirection) {
  const double permission = DateSerial(2000, 1, 11);  // day 10, month 0
  const double seconds = DateSerial(2000, 1, 11);
  struct Case {
    const char* name;
    int kind;
    int direction;
    std::vector<SyncPair> local, server;
    std::vector<std::int64_t> get, marks, del;
  };
  const std::int64_t s0 = DateTimeKey(seconds), s1 = DateTimeKey(seconds + 0.25), s2 = DateTimeKey(seconds + 1);
  const std::vector<Case> cases = {
      {"day down: missing and differing, local extra to delete",
       2,
       1,
       {{9, 1}, {10, 1}, {11, 5}, {13, 1}},
       {{10, 1}, {11, 6}, {12, 7}},
       {11, 12},
       {6, 7},
       {13}},
      {"day up: our marks, the server's extra to delete",
       2,
       2,
       {{10, 1}, {11, 5}, {14, 2}},
       {{11, 6}, {12, 7}},
       {10, 11, 14},
       {1, 5, 2},
       {12}},
      {"day keys before the permission never listed", 2, 1, {{3, 1}}, {{4, 2}, {10, 3}}, {10}, {3}, {}},
      {"month down", 3, 1, {{0, 1}}, {{0, 2}, {1, 3}}, {0, 1}, {2, 3}, {}},
      {"month up, equal marks", 3, 2, {{0, 2}, {1, 3}}, {{0, 2}, {1, 3}}, {}, {}, {}},
      {"date keys up", 1, 2, {{s0, 1}, {s1, 2}}, {{s1, 2}, {s2, 9}}, {s0}, {1}, {s2}},
      {"direction 0 lists nothing", 2, 0, {{10, 1}}, {{11, 1}}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    const TransferLists lists = WebSyncListsCompare(c.local, c.server, c.kind, c.direction, permission);
    ByteString get, marks, del;
    for (auto k : c.get) get += EncodeKey(c.kind, k);
    for (auto m : c.marks) marks += CoerceWordToBytes(static_cast<std::int32_t>(m));
    for (auto k : c.del) del += EncodeKey(c.kind, k);
    EXPECT_EQ(lists.Get, get) << c.name;
    EXPECT_EQ(lists.Marks, marks) << c.name;
    EXPECT_EQ(lists.Delete, del) << c.name;
  }
  // A permission of 0 lists nothing, in both directions.
  for (int direction : {1, 2}) {
    const TransferLists none = WebSyncListsCompare({{10, 1}}, {{11, 2}}, 2, direction, 0);
    EXPECT_TRUE(none.Get.empty() && none.Delete.empty()) << direction;
  }
}

TEST(WebSyncKeys, KeyFormsTravel) {
  EXPECT_EQ(EncodeKey(2, 300), Bytes({0x01, 0x2C}));
  EXPECT_EQ(KeySize(3), 2u);
  EXPECT_EQ(KeySize(1), 6u);
  EXPECT_EQ(HeadKey(Words({9478, 1}), 2), 9478);
  EXPECT_FALSE(HeadKey("\x01", 2));
  const auto list = ParseSyncList(Words({5, 12, 7, 10, 3}), 2);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->First, 5);
  ASSERT_EQ(list->Pairs.size(), 2u);
  EXPECT_EQ(list->Pairs[0].Key, 10);  // put in key order
  EXPECT_FALSE(ParseSyncList(Words({5, 12, 7, 12, 3}), 2)) << "a key listed twice";
  EXPECT_FALSE(ParseSyncList(Words({5, 12}) + "x", 2));
}

TEST(WebSyncSession, UnitWithoutDeleteStatesDeletesNothing) {
  WebSession s(kThreeKinds);
  s.AutoSync = {true, true};
  s.WebFed = true;
  s.Permissions = {1, 1, 1, 1, 0, 0};
  s.Pending = {0, 0, 1, 1, 0};
  EXPECT_EQ(s.NextState(), 3);
  EXPECT_FALSE(s.ApplySyncList(2, {Words({5}), Words({1}), Words({6})}));
  EXPECT_EQ(s.State, 4);
  EXPECT_TRUE(s.Lists.Delete.empty());
  // Only deletions: the kind is done and takes the server's date.
  s.State = 6;
  s.ServerDates[3] = 44;
  const auto dates = s.ApplySyncList(3, {{}, {}, Words({6})});
  ASSERT_TRUE(dates);
  EXPECT_EQ(dates->SyncDate, 44);
  EXPECT_EQ(s.State, 0);
  // Upload with only the server's extras: nothing to send, nothing deleted there.
  s.Pending[2] = 2;
  EXPECT_TRUE(s.ApplySyncList(2, {{}, {}, Words({7})}));
  EXPECT_EQ(s.State, 0);
}

TEST(WebSyncSession, BatchRecordMarksOnlyTheKindsOfTheTable) {
  WebSession s(kThreeKinds);
  s.AutoSync = {true, true};
  s.Permissions = {1, 1, 1, 1, 0, 0};
  ServerSyncRecord r;
  r.Dates = {5, 6, 7, 8, 0};
  s.ApplyServerSyncs(r, false);
  EXPECT_EQ(s.Pending, (std::array<std::int32_t, 5>{2, 0, 2, 2, 0}));
  EXPECT_TRUE(s.Requested());
}

// The server's two newest days and marks against the unit's own, by the
// unit's direction: the one rule every family's batch record goes through,
// the hotel's months (its own kind) as much as the days.
TEST(WebSyncSession, DayMarksOfABatchRecordMakeMeasurementsPending) {
  enum Unit { Sends, Fed, ForcedDownload, FedForcedUpload, HotelSends, HotelFed };
  struct Case {
    const char* name;
    std::int32_t a, markA, b, markB;
    std::optional<std::vector<SyncPair>> local;  // nothing: unreadable
    Unit unit;
    bool pending;
  };
  const std::vector<SyncPair> same{{10, 1}, {11, 2}};
  const std::vector<SyncPair> newer{{10, 1}, {11, 2}, {12, 3}};
  const std::vector<SyncPair> months{{251, 6}, {252, 7}, {253, 8}, {254, 9}};
  const Case cases[] = {
      {"server and unit without days", 0, 0, 0, 0, std::vector<SyncPair>{}, Sends, false},
      {"server without days, a local day", 0, 0, 0, 0, std::vector<SyncPair>{{10, 1}}, Sends, true},
      {"server without days, fed", 0, 0, 0, 0, std::vector<SyncPair>{{10, 1}}, Fed, false},
      {"both newest alike", 11, 2, 10, 1, same, Sends, false},
      {"both newest alike, fed", 11, 2, 10, 1, same, Fed, false},
      {"a day after the server's newest", 11, 2, 10, 1, newer, Sends, true},
      {"a day after the server's newest, fed", 11, 2, 10, 1, newer, Fed, false},
      {"a day after the server's newest, download forced", 11, 2, 10, 1, newer, ForcedDownload, false},
      {"a day after the server's newest, fed, upload forced", 11, 2, 10, 1, newer, FedForcedUpload, false},
      {"newest mark differs", 11, 3, 10, 1, same, Sends, true},
      {"newest mark differs, fed", 11, 3, 10, 1, same, Fed, true},
      {"previous day differs", 11, 2, 9, 1, same, Sends, true},
      {"only the server's newest held", 11, 2, 10, 1, std::vector<SyncPair>{{11, 2}}, Fed, true},
      {"the server's newest not held", 11, 2, 10, 1, std::vector<SyncPair>{}, Fed, true},
      {"unreadable marks", 11, 2, 10, 1, std::nullopt, Sends, true},
      {"unreadable marks, fed", 11, 2, 10, 1, std::nullopt, Fed, true},
      {"hotel: months after the server's newest", 252, 7, 251, 6, months, HotelSends, true},
      {"hotel: months after the server's newest, fed", 252, 7, 251, 6, months, HotelFed, false},
      {"hotel: server without months", 0, 0, 0, 0, months, HotelSends, true},
      {"hotel: server without months, fed", 0, 0, 0, 0, months, HotelFed, false},
      {"hotel: newest months alike", 254, 9, 253, 8, months, HotelSends, false},
      {"hotel: newest mark differs, fed", 254, 1, 253, 8, months, HotelFed, true},
  };
  for (const Case& c : cases) {
    const bool hotel = c.unit == HotelSends || c.unit == HotelFed;
    const int kind = hotel ? kKindInterruptions : kKindMeasurements;
    WebSession s(hotel ? StateTable(kMonthsOnly) : StateTable(kThreeKinds), kind);
    s.AutoSync = {true, true};
    s.Permissions = {1, 1, 1, 1, 0, 0};
    s.WebFed = c.unit == Fed || c.unit == FedForcedUpload || c.unit == HotelFed;
    if (c.unit == ForcedDownload) s.Permissions.ForcedData = 1;
    if (c.unit == FedForcedUpload) s.Permissions.ForcedData = 2;
    ServerSyncRecord r{c.a, c.markA, c.b, c.markB, {}};
    r.Dates = s.LocalDates;
    const auto why = s.ApplyServerSyncs(r, [&](std::int64_t from) -> DaoResult<std::vector<SyncPair>> {
      if (!c.local) return DaoStatus(kDaoErrDiskIo, "erro de disco");
      std::vector<SyncPair> out;
      for (const SyncPair& p : *c.local)
        if (p.Key >= from) out.push_back(p);
      return out;
    });
    EXPECT_EQ(s.Pending[static_cast<std::size_t>(kind)] != 0, c.pending) << c.name;
    EXPECT_EQ(s.Pending[static_cast<std::size_t>(kKindMeasurements + kKindInterruptions - kind)], 0) << c.name;
    EXPECT_EQ(why.has_value(), !c.local.has_value()) << c.name;
  }
}

// A list that finds none of the new days to send (the server would not take
// them) is asked again at once when the unit's days change, else once the
// wait has passed.
TEST(WebSyncSession, NewDaysNothingWasSentOfAreAskedAgainOnlyWhenTheyChange) {
  WebSession s(kThreeKinds);
  s.AutoSync = {true, true};
  s.Permissions = {1, 1, 1, 1, 0, 0};
  double now = 0;
  s.Clock = [&now] { return now; };
  std::vector<SyncPair> local{{10, 1}, {11, 2}, {12, 3}};
  ServerSyncRecord r{11, 2, 10, 1, {}};
  const auto batch = [&] {
    s.Pending = {};
    (void)s.ApplyServerSyncs(r, [&](std::int64_t) -> DaoResult<std::vector<SyncPair>> { return local; });
    return s.Pending[2];
  };
  ASSERT_EQ(batch(), 2);
  (void)s.ApplySyncList(2, {});
  EXPECT_EQ(batch(), 0) << "the same days";
  local[2].Mark = 4;
  EXPECT_EQ(batch(), 0) << "a new row of the same day";
  s.Permissions.DataWrite = 2;
  EXPECT_EQ(batch(), 2) << "another write permission";
  (void)s.ApplySyncList(2, {});
  EXPECT_EQ(batch(), 0);
  local.push_back({13, 1});
  EXPECT_EQ(batch(), 2) << "a new day";
  // A list that finds a day to send: the same state asks nothing more while
  // the day goes up, nor once the kind ended on a refused reply; the server
  // showing the day is a new state.
  (void)s.ApplySyncList(2, {Words({13}), Words({1}), {}});
  ASSERT_EQ(s.State, 5);
  EXPECT_EQ(batch(), 0) << "a record while the day goes up";
  s.EndKind(2);
  EXPECT_EQ(batch(), 0) << "the upload refused";
  r.Dates[2] = 9;
  EXPECT_EQ(batch(), 0) << "the server's date alone";
  now = kListRetryFirstMs - 1;
  EXPECT_EQ(batch(), 0) << "within the wait";
  now = kListRetryFirstMs;
  EXPECT_EQ(batch(), 2) << "the refused day once the wait passed";
  (void)s.ApplySyncList(2, {Words({13}), Words({1}), {}});
  s.EndKind(2);
  now += 2 * kListRetryFirstMs - 1;
  EXPECT_EQ(batch(), 0) << "refused again: a wait twice as long";
  now += 1;
  EXPECT_EQ(batch(), 2);
  (void)s.ApplySyncList(2, {Words({13}), Words({1}), {}});
  s.EndKind(2);
  local.push_back({14, 1});
  EXPECT_EQ(batch(), 2) << "another new day";
}

// A unit sending its days to a model server, a batch at a time: one that
// keeps what it is sent, one that refuses every day (its answer is not a
// date), one that refuses only the first, and one that answers with a date
// but never shows the day in its record.
struct DaysProbe {
  enum Server { Keeps, Refuses, RefusesOnce, KeepsNothing };
  explicit DaysProbe(Server m) : model(m) {
    s.AutoSync = {true, true};
    s.Permissions = {1, 1, 1, DateSerial(2000, 1, 1), 0, 0};
    s.Clock = [this] { return now; };
  }
  DaysProbe(const DaysProbe&) = delete;
  DaysProbe& operator=(const DaysProbe&) = delete;

  Server model;
  WebSession s{kThreeKinds};
  std::vector<SyncPair> local{{10, 1}, {11, 2}, {12, 3}};
  std::map<std::int64_t, std::int32_t> held;
  double serverDate = 0, clock = 100, now = 0;
  int refusals = 0;
  int lists = 0;
  std::vector<std::int64_t> sent;

  // One batch record and the session it starts.
  void Cycle() {
    lists = 0;
    sent.clear();
    ServerSyncRecord r;
    auto newest = held.rbegin();
    if (newest != held.rend()) r.LastDay = static_cast<std::int32_t>(newest->first), r.LastMark = newest->second;
    if (newest != held.rend() && ++newest != held.rend())
      r.PreviousDay = static_cast<std::int32_t>(newest->first), r.PreviousMark = newest->second;
    r.Dates[2] = serverDate;
    (void)s.ApplyServerSyncs(r, [&](std::int64_t from) -> DaoResult<std::vector<SyncPair>> {
      std::vector<SyncPair> out;
      for (const SyncPair& p : local)
        if (p.Key >= from) out.push_back(p);
      return out;
    });
    while (s.NextState() != 0) {
      if (s.Row(s.State).Role == StepRole::List) {
        ++lists;
        std::vector<SyncPair> server;
        for (const auto& [day, mark] : held) server.push_back({day, mark});
        (void)s.ApplySyncList(2, WebSyncListsCompare(local, server, 2, 2, s.Permission(2, 2)));
        continue;
      }
      ASSERT_EQ(s.Row(s.State).Role, StepRole::Send);
      sent.push_back(*HeadKey(s.Lists.Get, 2));
      if (model == Refuses || (model == RefusesOnce && refusals == 0)) {
        ++refusals;
        s.EndKind(2);
        continue;
      }
      clock += 1;
      if (model != KeepsNothing) {
        held[sent.back()] = GetU16BE(s.Lists.Marks, 0);
        serverDate = clock;
      }
      (void)s.ApplyUpload(2, clock);
    }
  }
  [[nodiscard]] int Uploads() const { return static_cast<int>(sent.size()); }
  [[nodiscard]] bool ServerHoldsTheUnitsDays() const {
    std::map<std::int64_t, std::int32_t> own;
    for (const SyncPair& p : local) own[p.Key] = p.Mark;
    return own == held;
  }
};

// Batches at one instant: each state of the unit's days asks at most one
// list and sends its days once.
TEST(WebSyncSession, NoServerAnswerMakesTheSameDaysGoUpAgain) {
  for (const DaysProbe::Server model : {DaysProbe::Keeps, DaysProbe::Refuses, DaysProbe::KeepsNothing}) {
    DaysProbe p(model);
    const int name = static_cast<int>(model);
    p.Cycle();
    EXPECT_EQ(p.lists, 1) << name;
    EXPECT_EQ(p.Uploads(), model == DaysProbe::Refuses ? 1 : 3) << name;
    for (int n = 0; n < 3; ++n) {
      p.Cycle();
      EXPECT_EQ(p.lists + p.Uploads(), 0) << name << " cycle " << n;
    }
    p.local.push_back({13, 1});
    p.Cycle();
    EXPECT_EQ(p.lists, 1) << name;
    EXPECT_EQ(p.Uploads(), model == DaysProbe::KeepsNothing ? 4 : 1) << name;
    p.Cycle();
    EXPECT_EQ(p.lists + p.Uploads(), 0) << name;
    // A repair sets the local date back to zero: the next batch starts over,
    // once (a unit whose date never left zero has nothing to start over).
    p.s.LocalDates[2] = 0;
    p.Cycle();
    EXPECT_EQ(p.lists, model == DaysProbe::Refuses ? 0 : 1) << name;
    EXPECT_EQ(p.Uploads(), model == DaysProbe::KeepsNothing ? 4 : 0) << name;
    p.Cycle();
    EXPECT_EQ(p.lists + p.Uploads(), 0) << name;
  }
}

// A batch a minute for a day, a new row of the newest day every quarter hour
// and a new day at noon. A refused day goes up again within the wait; a day
// the server loses goes up again within the wait; a server that keeps
// nothing or refuses everything is asked at waits that double up to the
// longest, never at every batch; a server that keeps its days ends the day
// holding every row of the unit.
TEST(WebSyncSession, ARefusedOrLostDayGoesUpAgainWithinAGrowingWait) {
  constexpr int kMinute = 60000;
  constexpr int kLost = 6 * 60 + 7, kNoon = 12 * 60;
  for (const DaysProbe::Server model :
       {DaysProbe::Keeps, DaysProbe::Refuses, DaysProbe::RefusesOnce, DaysProbe::KeepsNothing}) {
    const int name = static_cast<int>(model);
    DaysProbe p(model);
    std::vector<int> listed;  // the minutes of the lists
    std::optional<int> lostBackAt;
    for (int minute = 0; minute < 24 * 60; ++minute) {
      p.now = static_cast<double>(minute) * kMinute;
      if (minute > 0 && minute % 15 == 0) ++p.local.back().Mark;
      if (minute == kNoon) p.local.push_back({13, 1});
      if (model == DaysProbe::Keeps && minute == kLost) {
        // The server loses a day older than its two newest: only its date moves.
        p.held.erase(10);
        p.serverDate += 0.5;
      }
      p.Cycle();
      ASSERT_LE(p.lists, 1) << name << " minute " << minute;
      if (p.lists == 0) continue;
      listed.push_back(minute);
      if (model == DaysProbe::Keeps && minute >= kLost && !lostBackAt &&
          std::find(p.sent.begin(), p.sent.end(), 10) != p.sent.end())
        lostBackAt = minute;
      if (model == DaysProbe::RefusesOnce && listed.size() == 2) {
        EXPECT_EQ(minute, 5) << "the refused day within the first wait";
        EXPECT_TRUE(p.ServerHoldsTheUnitsDays());
      }
    }
    ASSERT_GE(listed.size(), 2u) << name;
    if (model == DaysProbe::Keeps || model == DaysProbe::RefusesOnce) {
      EXPECT_TRUE(p.ServerHoldsTheUnitsDays()) << name;
      // A list at every new row of the server's newest day, no more.
      EXPECT_LE(listed.size(), 24u * 4u + 2u) << name;
    }
    if (model == DaysProbe::Keeps) {
      ASSERT_TRUE(lostBackAt) << name;
      EXPECT_LE(*lostBackAt - kLost, static_cast<int>(kListRetryFirstMs / kMinute)) << name;
    }
    if (model == DaysProbe::Refuses || model == DaysProbe::KeepsNothing) {
      // Between the lists of the same days the waits double up to the
      // longest; the new day at noon asks at once and starts them over.
      int wait = static_cast<int>(kListRetryFirstMs / kMinute);
      for (std::size_t i = 1; i < listed.size(); ++i) {
        if (listed[i] == kNoon) {
          wait = static_cast<int>(kListRetryFirstMs / kMinute);
          continue;
        }
        EXPECT_EQ(listed[i] - listed[i - 1], wait) << name << " list " << i;
        wait = std::min(2 * wait, static_cast<int>(kListRetryLongestMs / kMinute));
      }
      EXPECT_TRUE(std::find(listed.begin(), listed.end(), kNoon) != listed.end()) << name;
    }
  }
}

// A registrar's kinds: settings, dated rows, days and months, each with its
// list, get, send and delete.
constexpr std::array<StateRow, 15> kRegistrarLike{{
    {0, WebOperationCode::Nothing, "", -1, StepRole::None},
    {1, WebOperationCode::Download, "", 0, StepRole::SettingsGet},
    {2, WebOperationCode::Upload, "", 0, StepRole::SettingsSend},
    {3, WebOperationCode::Synchronize, "", 1, StepRole::List},
    {4, WebOperationCode::Download, "", 1, StepRole::Get},
    {5, WebOperationCode::Upload, "", 1, StepRole::Send},
    {6, WebOperationCode::Delete, "", 1, StepRole::Delete},
    {7, WebOperationCode::Synchronize, "", 2, StepRole::List},
    {8, WebOperationCode::Download, "", 2, StepRole::Get},
    {9, WebOperationCode::Upload, "", 2, StepRole::Send},
    {10, WebOperationCode::Delete, "", 2, StepRole::Delete},
    {11, WebOperationCode::Synchronize, "", 3, StepRole::List},
    {12, WebOperationCode::Download, "", 3, StepRole::Get},
    {13, WebOperationCode::Upload, "", 3, StepRole::Send},
    {14, WebOperationCode::Delete, "", 3, StepRole::Delete},
}};

// What a sync record does to a unit that owes its file a restore: a polled
// unit only reads, every kind the table has, whatever the dates and the
// forced direction say (without the read permission it still lists, to learn
// what it must not write over); a unit fed by the server, or one the server
// holds nothing of, completes at once and follows the ordinary rules.
TEST(WebSyncSession, ARestoreOnlyReadsEveryKindOrCompletesAtOnce) {
  enum Unit { Polled, PolledGeneralLost, Fed, PolledForcedSend, PolledNoDataRead };
  struct Case {
    const char* name;
    Unit unit;
    bool serverHolds;
    std::array<std::int32_t, 5> pending;
    bool restoring;
  };
  const Case cases[] = {
      {"polled", Polled, true, {0, 1, 1, 1, 0}, true},
      {"polled, general settings lost", PolledGeneralLost, true, {1, 1, 1, 1, 0}, true},
      {"polled, upload forced", PolledForcedSend, true, {0, 1, 1, 1, 0}, true},
      {"polled, data write only", PolledNoDataRead, true, {0, 1, 1, 1, 0}, true},
      // Completed at once, then the ordinary rules with the dates at zero: sends.
      {"polled, server holds nothing", Polled, false, {0, 0, 2, 0, 0}, false},
      {"fed", Fed, true, {1, 1, 1, 1, 0}, false},
  };
  for (const Case& c : cases) {
    WebSession s(kRegistrarLike);
    s.AutoSync = {true, true};
    s.Permissions = {1, 1, c.unit == PolledNoDataRead ? 0.0 : 1.0, 1, 0, c.unit == PolledForcedSend ? 2 : 0};
    s.WebFed = c.unit == Fed;
    s.LocalDates = {3, 4, 5, 6, 0};
    s.BeginRestore(c.unit == PolledGeneralLost);
    ServerSyncRecord r{};
    // The general settings' date is a real one: an earlier one holds none.
    if (c.serverHolds) r = {11, 2, 10, 1, {kSyncEpochSerial + 7, 8, 9, 10, 0}};
    const std::vector<SyncPair> local{{10, 1}, {11, 2}};
    const auto why = s.ApplyServerSyncs(r, [&](std::int64_t) -> DaoResult<std::vector<SyncPair>> { return local; });
    EXPECT_EQ(s.Pending, c.pending) << c.name;
    EXPECT_EQ(s.Restore.Active, c.restoring) << c.name;
    EXPECT_EQ(s.Restore.Ended, !c.restoring) << c.name;
    EXPECT_FALSE(why.has_value()) << c.name;
    if (!c.restoring) {
      EXPECT_EQ(s.LocalDates, (std::array<double, 5>{3, 0, 0, 0, 0})) << c.name;
    }
  }
}

// A unit fed by the server that a forced direction makes send a group reads
// what the server holds first, as a polled one does: sending at once from a
// file that lost data would shorten or delete the server's copy. One that
// only downloads completes at once. Either way the ordinary rules follow.
TEST(WebSyncSession, AFedUnitMadeToSendRestoresBeforeSending) {
  for (const std::int32_t forcedSettings : {0, 1, 2}) {
    for (const std::int32_t forcedData : {0, 1, 2}) {
      SCOPED_TRACE(::testing::Message() << "forced settings " << forcedSettings << ", data " << forcedData);
      WebSession s(kRegistrarLike);
      s.AutoSync = {true, true};
      s.Permissions = {1, 1, 1, 1, forcedSettings, forcedData};
      s.WebFed = true;
      s.LocalDates = {3, 4, 5, 6, 0};
      s.BeginRestore(false);
      const ServerSyncRecord r{11, 2, 10, 1, {7, 8, 9, 10, 0}};
      const std::vector<SyncPair> local{{10, 1}};
      (void)s.ApplyServerSyncs(r, [&](std::int64_t) -> DaoResult<std::vector<SyncPair>> { return local; });
      const bool sends = forcedSettings == 2 || forcedData == 2;
      EXPECT_EQ(s.Restore.Active, sends);
      if (sends) {
        EXPECT_EQ(s.Pending, (std::array<std::int32_t, 5>{0, 1, 1, 1, 0})) << "only reads";
        // The server holds nothing the file lacks: each kind's list ends it.
        for (const int kind : {1, 2, 3}) {
          ASSERT_EQ(s.Row(s.NextState()).Kind, kind);
          (void)s.ApplySyncList(kind, s.CompareLists(kind, {{10, 1}}, {{10, 1}}));
        }
        EXPECT_FALSE(s.Restore.Active);
      }
      EXPECT_TRUE(s.Restore.Ended);
      const std::int32_t settings = forcedSettings == 2 ? 2 : 1, data = forcedData == 2 ? 2 : 1;
      EXPECT_EQ(s.Pending, (std::array<std::int32_t, 5>{settings, settings, data, data, 0})) << "then as ever";
    }
  }
}

// Runs a restore over every kind of the registrar's table against a server
// that lists `server` for `kind` and nothing for the others; a get of a key
// in `refused` is refused by the unit. Returns after the restore.
struct RestoreRun {
  int kind = 2;
  std::vector<SyncPair> local, server;
  std::vector<std::int64_t> refused;
  std::vector<std::string> said;

  void Run(WebSession& s) {
    const ServerSyncRecord r{1, 1, 0, 0, {7, 8, 9, 10, 0}};
    const LocalDayMarksFn noMarks = [](std::int64_t) -> DaoResult<std::vector<SyncPair>> {
      return std::vector<SyncPair>{};
    };
    (void)s.ApplyServerSyncs(r, noMarks);
    for (int turn = 0; s.Restore.Active && turn < 50; ++turn) {
      const StateRow& row = s.Row(s.NextState());
      const bool ours = row.Kind == kind;
      if (row.Role == StepRole::List) {
        (void)s.ApplySyncList(row.Kind, s.CompareLists(row.Kind, ours ? local : std::vector<SyncPair>{},
                                                       ours ? server : std::vector<SyncPair>{}));
      } else if (row.Role == StepRole::Get) {
        const auto key = HeadKey(s.Lists.Get, row.Kind);
        ASSERT_TRUE(key);
        if (std::find(refused.begin(), refused.end(), *key) != refused.end()) {
          std::string line;
          ASSERT_TRUE(s.PutAsideKey(row.Kind, "medições recebidas ilegíveis; recusadas.", line));
          said.push_back(line);
        } else {
          (void)s.ApplyGet(row.Kind, s.ServerDates[static_cast<std::size_t>(row.Kind)], 0);
        }
      } else {
        FAIL() << "a restore only lists and gets; state " << row.State;
      }
    }
    ASSERT_FALSE(s.Restore.Active) << "the restore ends";
  }
};

// After a loss a unit writes to the server only what it read back and what
// is newer than anything the server held: a period below the read
// permission, one the unit refused, or anything at all without the read
// permission, is neither sent nor deleted there, and the unit says which.
// A restore that read everything back leaves the comparison as it ever was,
// also when the permissions later split.
TEST(WebSyncSession, AfterALossOnlyWhatWasReadBackOrIsNewerIsWritten) {
  const auto day = [](int d) { return DateSerial(2000, 1, 1 + d); };
  const std::int64_t t = DateTimeKey(DateSerial(2020, 1, 1));
  struct Case {
    const char* name;
    int kind;
    double read, write;
    std::vector<SyncPair> server, localBefore;
    std::vector<std::int64_t> refused;
    std::vector<std::int64_t> got;  // what the restore asked for
    // Then: the file's keys after the restore and the readings since, and
    // what a send of them writes on the server.
    std::vector<SyncPair> localAfter;
    std::vector<std::int64_t> sent, deleted;
    const char* unreadText;  // nullptr: nothing held back
  };
  const Case cases[] = {
      {"days, read from a later day than write",
       2,
       day(20),
       day(10),
       {{12, 1}, {15, 1}, {20, 1}, {25, 1}},
       {{12, 9}, {25, 9}},
       {},
       {20, 25},
       {{12, 9}, {20, 1}, {25, 3}, {30, 5}},
       {25, 30},
       {},
       "dias anteriores a 2000.01.21, a permissão de leitura no servidor"},
      {"days, write only",
       2,
       0,
       day(10),
       {{12, 1}, {15, 1}, {20, 1}, {25, 1}},
       {{12, 9}, {25, 9}},
       {},
       {},
       {{12, 9}, {25, 9}, {26, 5}, {30, 5}},
       {26, 30},
       {},
       "dias sem permissão de leitura no servidor"},
      {"days, one refused",
       2,
       day(10),
       day(10),
       {{12, 1}, {20, 1}, {25, 1}},
       {},
       {20},
       {12, 20, 25},
       {{12, 1}, {25, 1}, {26, 5}},
       {26},
       {},
       "dia 2000.01.21 recusado (medições recebidas ilegíveis)"},
      {"dated rows, read from later than write",
       1,
       DateTimeOfKey(t),
       day(10),
       {{t - 86400, 1}, {t, 1}},
       {{t - 86400, 9}},
       {},
       {t},
       {{t - 86400, 9}, {t, 1}, {t + 86400, 3}},
       {t + 86400},
       {},
       "configurações datadas anteriores a 2020.01.01 00:00:00, a permissão de leitura no servidor"},
      {"days, all read back: compared as ever",
       2,
       day(10),
       day(10),
       {{12, 1}, {20, 1}},
       {{12, 9}},
       {},
       {12, 20},
       {{12, 4}, {25, 5}},
       {12, 25},
       {20},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WebSession s(kRegistrarLike);
    s.AutoSync = {true, true};
    s.Permissions = {c.read, c.write, c.read, c.write, 0, 0};
    s.BeginRestore(false);
    RestoreRun run{c.kind, c.localBefore, c.server, c.refused, {}};
    s.Clock = [] { return 0.0; };
    run.Run(s);
    if (HasFatalFailure()) return;
    EXPECT_EQ(s.Restore.Keys[static_cast<std::size_t>(c.kind)],
              static_cast<std::int32_t>(c.got.size() - c.refused.size()));
    EXPECT_EQ(run.said.size(), c.refused.size());
    EXPECT_EQ(s.UnreadText(), c.unreadText ? c.unreadText : "");
    ASSERT_EQ(s.Pending[static_cast<std::size_t>(c.kind)], 2) << "the follow-on sends";
    const TransferLists send = s.CompareLists(c.kind, c.localAfter, c.server);
    ByteString sent, deleted;
    for (const std::int64_t k : c.sent) sent += EncodeKey(c.kind, k);
    for (const std::int64_t k : c.deleted) deleted += EncodeKey(c.kind, k);
    EXPECT_EQ(send.Get, sent);
    EXPECT_EQ(send.Delete, deleted);
    EXPECT_EQ(send.Marks.size(), 2 * c.sent.size());
  }
}

// A unit that never lost anything writes as it ever did when its permissions
// split: a send deletes on the server, from the write permission on, what its
// file lacks, below the read permission too.
TEST(WebSyncSession, ANeverLostUnitDeletesFromItsWritePermissionAsEver) {
  const auto day = [](int d) { return DateSerial(2000, 1, 1 + d); };
  WebSession s(kRegistrarLike);
  s.AutoSync = {true, true};
  s.Permissions = {day(20), day(10), day(20), day(10), 0, 0};
  s.Pending[2] = 2;
  const TransferLists send = s.CompareLists(2, {{12, 9}, {25, 9}, {30, 5}}, {{12, 1}, {15, 1}, {20, 1}, {25, 1}});
  EXPECT_EQ(send.Get, EncodeKey(2, 12) + EncodeKey(2, 25) + EncodeKey(2, 30));
  EXPECT_EQ(send.Delete, EncodeKey(2, 15) + EncodeKey(2, 20));
}

// General settings the file lost, on a server that does not let them be
// read: the file's own are never sent over the server's; once the read
// permission comes, they are got back first.
TEST(WebSyncSession, LostGeneralSettingsTheUnitCannotReadAreNotSent) {
  WebSession s(kRegistrarLike);
  s.AutoSync = {true, true};
  const double y2k = DateSerial(2000, 1, 1);
  s.Permissions = {0, y2k, y2k, y2k, 0, 0};
  s.BeginRestore(true);
  RestoreRun run{2, {}, {}, {}, {}};
  run.Run(s);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(s.Pending[0], 0) << "the server's differ, and stay as they are";
  EXPECT_EQ(s.UnreadText(), "configurações gerais sem permissão de leitura no servidor");
  s.Pending = {};
  s.Permissions.SettingsRead = y2k;
  // The server's general settings, dated after the permission.
  const ServerSyncRecord r{1, 1, 0, 0, {DateSerial(2024, 1, 1), 8, 9, 10, 0}};
  const LocalDayMarksFn none = [](std::int64_t) -> DaoResult<std::vector<SyncPair>> { return std::vector<SyncPair>{}; };
  (void)s.ApplyServerSyncs(r, none);
  EXPECT_TRUE(s.Restore.Active);
  EXPECT_EQ(s.Pending[0], 1) << "got back";
  EXPECT_EQ(s.NextState(), 1);
  (void)s.ApplySettingsReply(7);
  EXPECT_EQ(s.UnreadText(), "");
}

// General settings the user typed since the loss (a Salvar of the lost
// unit's page, a new unit typed in the setup) are kept over the server's
// copy by the restore; their date then stays the user's, so the next session
// sends them instead of taking the server's older copy as current.
TEST(WebSyncSession, GeneralSettingsTheUserTypedGoUpAfterTheRestore) {
  struct Case {
    const char* name;
    bool typed, fedForcedToSend;
  };
  for (const Case& c : {Case{"nothing typed", false, false}, Case{"typed columns kept", true, false},
                        Case{"fed, forced to send, typed", true, true}}) {
    SCOPED_TRACE(c.name);
    const bool typed = c.typed;
    WebSession s(kRegistrarLike);
    s.AutoSync = {true, true};
    s.Permissions = {1, 1, 1, 1, c.fedForcedToSend ? 2 : 0, 0};
    s.WebFed = c.fedForcedToSend;
    s.LocalDates = {0, 4, 5, 6, 0};  // a Salvar leaves the general settings' date at 0
    s.BeginRestore(true);
    if (typed) s.Restore.KeptGeneral = {"Identificação", "Porta"};
    const double general = kSyncEpochSerial + 7;
    const ServerSyncRecord r{11, 2, 10, 1, {general, 8, 9, 10, 0}};
    const std::vector<SyncPair> local{{10, 1}, {11, 2}};
    const LocalDayMarksFn marks = [&](std::int64_t) -> DaoResult<std::vector<SyncPair>> { return local; };
    (void)s.ApplyServerSyncs(r, marks);
    ASSERT_TRUE(s.Restore.Active);
    for (int turn = 0; s.Restore.Active && turn < 20; ++turn) {
      const StateRow& row = s.Row(s.NextState());
      if (row.Role == StepRole::SettingsGet) {
        const auto dates = s.ApplySettingsReply(general);
        ASSERT_TRUE(dates && dates->SyncDate);
        EXPECT_EQ(*dates->SyncDate, typed ? 0.0 : general) << "the date stored";
      } else {
        ASSERT_EQ(row.Role, StepRole::List) << row.State;
        (void)s.ApplySyncList(row.Kind, s.CompareLists(row.Kind, {}, {}));
      }
    }
    ASSERT_FALSE(s.Restore.Active);
    s.Pending = {};
    (void)s.ApplyServerSyncs(r, marks);
    EXPECT_EQ(s.Pending[0], typed ? 2 : 0) << "what the user typed goes up; the server's copy is not sent back";
  }
}

// A restore that read everything back holds nothing back for good: when the
// read permission later starts after the write permission, the keys between
// them that the unit lacks are deleted on the server as the comparison says.
TEST(WebSyncSession, ACoveredLossLeavesTheComparisonAsItWas) {
  WebSession s(kRegistrarLike);
  s.AutoSync = {true, true};
  const double from = DateSerial(2000, 1, 11);
  s.Permissions = {from, from, from, from, 0, 0};
  s.BeginRestore(false);
  RestoreRun run{2, {}, {{12, 1}}, {}, {}};
  run.Run(s);
  ASSERT_FALSE(HasFatalFailure());
  s.Permissions.DataRead = DateSerial(2000, 1, 21);
  s.Pending[2] = 2;
  EXPECT_EQ(s.CompareLists(2, {{12, 1}}, {{12, 1}, {15, 1}, {20, 1}}).Delete, Words({15, 20}));
}

// What a session takes from its unit's file: the restore still owed, and
// what an earlier restore could not read back (kept by the restore's end,
// with the reason the start-up box shows); a covered restore keeps nothing.
TEST(WebRowsRestore, ASessionLoadsWhatItsFileSaysOfTheRestore) {
  test::TempDir dir;
  const std::string path = (dir.path() / "u.mdb").string();
  ASSERT_TRUE(DaoDatabase::Create(path).ok());
  {
    // The units' settings table, without their rows: the dates stay in memory.
    DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
    ASSERT_TRUE(db.ok());
    DaoTableDef settings;
    settings.name = "Configurações gerais";
    settings.fields = {DaoFieldDef("Id", DaoType::Text, 50)};
    ASSERT_TRUE(db->CreateTable(settings).ok());
  }
  const auto loaded = [&](const std::string& unitId) {
    WebSession s(kRegistrarLike);
    EXPECT_TRUE(webrows::LoadRestore(path, unitId, s).ok());
    return s;
  };
  EXPECT_FALSE(loaded("U-1").Restore.Active) << "a file that never lost anything";
  ASSERT_TRUE(MarkServerRestore(path, RestoreCause::Repair).ok());
  EXPECT_TRUE(loaded("U-1").Restore.Active);

  // U-1 restores with a day refused and the days before the read permission unread.
  WebSession s = loaded("U-1");
  s.AutoSync = {true, true};
  s.Permissions = {1, 1, DateSerial(2000, 1, 11), 1, 0, 0};
  RestoreRun run{2, {}, {{5, 1}, {12, 1}, {13, 1}}, {12}, {}};
  run.Run(s);
  ASSERT_FALSE(HasFatalFailure());
  {
    const DaoStatus ended = webrows::EndRestore(path, nullptr, "U-1", s);
    ASSERT_TRUE(ended.ok()) << ended.description();
  }

  const WebSession again = loaded("U-1");
  EXPECT_FALSE(again.Restore.Active);
  EXPECT_EQ(again.Restore.Unread[2], s.Restore.Unread[2]) << "what was held back outlives the run";
  EXPECT_FALSE(again.Writable(2, 5));
  EXPECT_FALSE(again.Writable(2, 12));
  EXPECT_TRUE(again.Writable(2, 13));
  EXPECT_TRUE(again.Writable(2, 14));
  EXPECT_TRUE(loaded("U-2").Restore.Active) << "each unit of the file its own";
  {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(path, {.readOnly = true});
    ASSERT_TRUE(db.ok());
    EXPECT_EQ(ReadUnitRestore(*db, "U-1")->NotRun,
              "não lidos do servidor: dias anteriores a 2000.01.11, a permissão de leitura no servidor; dia "
              "2000.01.13 recusado (medições recebidas ilegíveis)");
  }

  {
    // A layout upgrade's new file takes it along.
    const std::string upgraded = (dir.path() / "v2.mdb").string();
    ASSERT_TRUE(DaoDatabase::Create(upgraded).ok());
    DaoResult<DaoDatabase> to = DaoDatabase::Open(upgraded);
    ASSERT_TRUE(to.ok());
    ASSERT_TRUE(CopyServerRestore(path, *to).ok());
    const auto copied = ReadUnreadPeriods(*to, "U-1");
    ASSERT_TRUE(copied.ok());
    ASSERT_EQ(copied->size(), 1u);
    EXPECT_EQ(copied->front(), *s.Restore.Unread[2]);
  }

  // Read back whole at last: nothing is held back any more.
  s.Permissions.DataRead = DateSerial(2000, 1, 1);
  s.BeginRestore(false);
  RestoreRun whole{2, {{13, 1}}, {{5, 1}, {12, 1}, {13, 1}}, {}, {}};
  whole.Run(s);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(s.UnreadText(), "");
  ASSERT_TRUE(webrows::EndRestore(path, nullptr, "U-1", s).ok());
  EXPECT_TRUE(loaded("U-1").Writable(2, 5));
}

// A session reads its file's restore state once, and only when nothing handed
// it over. While the file cannot be read no sync record is applied: neither a
// whole restore nor a send on a guess, and the next record tries again.
TEST(WebRowsRestore, AFileThatCannotBeReadIsTriedAgainAtTheNextRecord) {
  for (const bool owed : {false, true}) {
    SCOPED_TRACE(owed ? "restore owed" : "nothing owed");
    test::TempDir dir;
    const std::string path = (dir.path() / "u.mdb").string();
    ASSERT_TRUE(DaoDatabase::Create(path).ok());
    if (owed) {
      ASSERT_TRUE(MarkServerRestore(path, RestoreCause::Repair).ok());
    }
    std::vector<std::string> log;
    const auto said = [&log](const std::string& line) { log.push_back(line); };
    WebSession s(kRegistrarLike);
    {
      DaoResult<DaoDatabase> held = DaoDatabase::Open(path, {.exclusive = true});
      ASSERT_TRUE(held.ok());
      ASSERT_TRUE(ReadFileRestore(*held).ok());
      for (int record = 0; record < 3; ++record)
        EXPECT_FALSE(webrows::RestoreStateReady(path, "U-1", s, nullptr, said));
      EXPECT_FALSE(s.Restore.Active);
      EXPECT_FALSE(s.Requested());
    }
    EXPECT_TRUE(webrows::RestoreStateReady(path, "U-1", s, nullptr, said));
    EXPECT_EQ(s.Restore.Active, owed);
    ASSERT_EQ(log.size(), 2u) << ::testing::PrintToString(log);
    EXPECT_EQ(log[0].rfind("restauração do servidor ilegível (", 0), 0u) << log[0];
    EXPECT_EQ(log[1], "restauração do servidor lida após 3 registros de sincronismo ignorados.");
    // Once read, the session keeps it: its own restore and a repair's change it.
    ASSERT_TRUE(std::filesystem::remove(path));
    EXPECT_TRUE(webrows::RestoreStateReady(path, "U-1", s, nullptr, said));
    EXPECT_EQ(s.Restore.Active, owed);
  }
  // Handed over by the loader's check: the file is not read at all.
  WebSession s(kRegistrarLike);
  webrows::TakeRestore(FileRestore{.Pending = true}, UnitRestore{.Done = true, .UnreadRead = true}, "U-1", s);
  EXPECT_TRUE(webrows::RestoreStateReady("/nonexistent/u.mdb", "U-1", s, nullptr, {}));
  EXPECT_FALSE(s.Restore.Active);
}

// A unit the server has a record of but never set a date for: its dates
// travel as the zero date, which the wire reads back in 1999; the server
// holds nothing to restore, so the unit sends at once.
TEST(WebSyncSession, DatesTheServerNeverSetHoldNothingToRestore) {
  WebSession s(kRegistrarLike);
  s.AutoSync = {true, true};
  s.Permissions = {1, 1, 1, 1, 0, 0};
  s.BeginRestore(false);
  const double never = CoerceBytesToDateTime(CoerceDateTimeToBytes(0), 1).value_or(-1);
  ASSERT_GT(never, 0);
  const ServerSyncRecord r{0, 0, 0, 0, {never, never, never, never, never}};
  const std::vector<SyncPair> local{{10, 1}};
  (void)s.ApplyServerSyncs(r, [&](std::int64_t) -> DaoResult<std::vector<SyncPair>> { return local; });
  EXPECT_FALSE(s.Restore.Active);
  EXPECT_TRUE(s.Restore.Ended);
  EXPECT_EQ(s.Pending[2], 2) << "its days go up";
}

// A whole restore against a server that holds more than the file: only what
// the file lacks or holds otherwise comes, a dated row the file holds stays,
// nothing is deleted or sent; a move of the server's data starts a kind again
// as a read; at the end the dates are zero, so the next record sends the union.
// A restore whose list of days is refused is not done: the days are listed
// again at the next record, and nothing ends it meanwhile.
TEST(WebSyncSession, ARestoreWhoseDayListIsRefusedIsNotDone) {
  WebSession s(kRegistrarLike);
  s.AutoSync = {true, true};
  const double y2k = DateSerial(2000, 1, 1);
  s.Permissions = {y2k, y2k, y2k, y2k, 0, 0};
  s.BeginRestore(false);
  const ServerSyncRecord r{12, 6, 11, 2, {7, 8, 9, 10, 0}};
  const LocalDayMarksFn noMarks = [](std::int64_t) -> DaoResult<std::vector<SyncPair>> {
    return std::vector<SyncPair>{};
  };
  ASSERT_FALSE(s.ApplyServerSyncs(r, noMarks));
  ASSERT_EQ(s.NextState(), 3);
  EXPECT_FALSE(s.ApplySyncList(1, s.CompareLists(1, {}, {})));
  ASSERT_EQ(s.NextState(), 7);
  std::string said;
  EXPECT_FALSE(s.PutAsideKey(2, "grande demais", said)) << "a list is no key to put aside";
  s.EndKind(2);
  ASSERT_EQ(s.NextState(), 11);
  EXPECT_FALSE(s.ApplySyncList(3, s.CompareLists(3, {}, {})));
  EXPECT_TRUE(s.Restore.Active) << "the days were never listed";
  EXPECT_FALSE(s.Restore.Ended);
  ASSERT_FALSE(s.ApplyServerSyncs(r, noMarks));
  EXPECT_EQ(s.Pending[2], 1) << "listed again";
  EXPECT_TRUE(s.Restore.Active);
}

TEST(WebSyncSession, ARestoreGetsWhatTheFileLacksThenTheUnionGoesUp) {
  WebSession s(kRegistrarLike);
  s.AutoSync = {true, true};
  const double y2k = DateSerial(2000, 1, 1);
  s.Permissions = {y2k, y2k, y2k, y2k, 0, 0};
  s.LocalDates = {3, 4, 5, 6, 0};
  s.StartDates = {0, 4, 5, 6, 0};
  s.BeginRestore(false);
  const ServerSyncRecord r{12, 6, 11, 2, {7, 8, 9, 10, 0}};
  const LocalDayMarksFn noMarks = [](std::int64_t) -> DaoResult<std::vector<SyncPair>> {
    return std::vector<SyncPair>{};
  };
  ASSERT_FALSE(s.ApplyServerSyncs(r, noMarks));
  EXPECT_EQ(s.StartDates, (std::array<double, 5>{0, 0, 0, 0, 0})) << "each list from the start";

  // Dated rows: 1000 held otherwise (stays), 2000 lacking.
  ASSERT_EQ(s.NextState(), 3);
  const std::int64_t held = DateTimeKey(DateSerial(2020, 1, 1)), lacking = held + 86400, localOnly = held + 2 * 86400;
  TransferLists lists = s.CompareLists(1, {{held, 9}, {localOnly, 4}}, {{held, 7}, {lacking, 8}});
  EXPECT_EQ(lists.Get, EncodeKey(1, lacking));
  EXPECT_TRUE(lists.Delete.empty());
  EXPECT_FALSE(s.ApplySyncList(1, lists));
  ASSERT_EQ(s.State, 4);
  EXPECT_TRUE(s.ApplyGet(1, 8, 0.5));
  EXPECT_EQ(s.State, 0);

  // Days: 10 alike, 11 lacking, 12 held otherwise, 13 the file's alone.
  ASSERT_EQ(s.NextState(), 7);
  lists = s.CompareLists(2, {{10, 1}, {12, 5}, {13, 3}}, {{10, 1}, {11, 2}, {12, 6}});
  EXPECT_EQ(lists.Get, Words({11, 12}));
  EXPECT_TRUE(lists.Delete.empty());
  // Even a plain comparison's deletions are dropped.
  EXPECT_FALSE(s.ApplySyncList(2, WebSyncListsCompare({{13, 3}}, {{11, 2}, {12, 6}}, 2, 1, y2k)));
  EXPECT_TRUE(s.Lists.Delete.empty());
  ASSERT_EQ(s.State, 8);
  // The server's data moved: the kind starts again, as a read.
  EXPECT_FALSE(s.ApplyGet(2, 99, 1));
  EXPECT_EQ(s.Pending[2], 1);
  ASSERT_EQ(s.NextState(), 7);
  EXPECT_FALSE(s.ApplySyncList(2, {Words({11, 12}), Words({2, 6}), {}}));
  EXPECT_TRUE(s.ApplyGet(2, 99, 1));
  EXPECT_TRUE(s.ApplyGet(2, 99, 2));
  EXPECT_TRUE(s.Restore.Active) << "the months are still to come";

  // Months: one lacking, its get the restore's last reply.
  ASSERT_EQ(s.NextState(), 11);
  EXPECT_FALSE(s.ApplySyncList(3, s.CompareLists(3, {}, {{5, 1}})));
  const auto last = s.ApplyGet(3, 10, 3);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->SyncDate, 0);
  EXPECT_EQ(last->StartDate, 0);
  EXPECT_FALSE(s.Restore.Active);
  EXPECT_TRUE(s.Restore.Ended);
  EXPECT_EQ(s.UnreadText(), "") << "everything read back";
  EXPECT_EQ(s.RestoredCounts(), (RestoreCounts{.Days = 2, .Months = 1, .DatedSettings = 1}));
  EXPECT_EQ(s.LocalDates, (std::array<double, 5>{3, 0, 0, 0, 0}));
  EXPECT_EQ(s.Restore.DaysBack, (std::vector<double>{11 + kSyncEpochSerial, 12 + kSyncEpochSerial}))
      << "the days that came back, no longer named as lost";
  // In the same session every data kind goes up (the general settings were
  // not part of the restore), and so at the next record.
  EXPECT_EQ(s.Pending, (std::array<std::int32_t, 5>{0, 2, 2, 2, 0}));
  s.Pending = {};
  (void)s.ApplyServerSyncs(r, noMarks);
  EXPECT_EQ(s.Pending, (std::array<std::int32_t, 5>{0, 2, 2, 2, 0}));
}

// A server whose two newest days move while the unit's stay as they were
// (it took what was sent, or lost one of them) is asked once at once; a
// record that keeps moving is asked again only as the wait allows.
TEST(WebSyncSession, AServersMovingRecordIsAskedOnceAtOnceThenWithinTheWait) {
  WebSession s(kThreeKinds);
  s.AutoSync = {true, true};
  s.Permissions = {1, 1, 1, 1, 0, 0};
  double now = 0;
  s.Clock = [&now] { return now; };
  const std::vector<SyncPair> local{{10, 1}, {11, 2}, {12, 3}};
  int lists = 0;
  const auto batch = [&](std::int32_t lastMark) {
    s.Pending = {};
    const ServerSyncRecord r{12, lastMark, 11, 2, {}};
    (void)s.ApplyServerSyncs(r, [&](std::int64_t) -> DaoResult<std::vector<SyncPair>> { return local; });
    if (s.Pending[2] == 0) return;
    ++lists;
    (void)s.ApplySyncList(2, {});
  };
  batch(7);
  EXPECT_EQ(lists, 1);
  for (int n = 0; n < 10; ++n) batch(n % 2 == 0 ? 8 : 7);
  EXPECT_EQ(lists, 2) << "a moving record: once at once, then it waits";
  now = kListRetryFirstMs;
  batch(8);
  EXPECT_EQ(lists, 3) << "the wait passed";
  batch(3);
  EXPECT_EQ(lists, 3) << "the server shows the unit's day: nothing differs";
}

// Outside a restore a period whose answer the unit refused is put aside
// alone: the kind's other periods are got at once, the kind's list start
// stays at it, no record asks it before its own wait, and then a list of its
// kind alone asks it and nothing else that is in step.
TEST(WebSyncSession, APeriodPutAsideWaitsAloneIsListedAgainFromItAndForgottenOnceTheServerDropsIt) {
  WebSession s(kThreeKinds);
  s.AutoSync = {true, true};
  const double y2k = DateSerial(2000, 1, 1);
  s.Permissions = {y2k, y2k, y2k, y2k, 0, 0};
  s.WebFed = true;
  s.LocalDates[0] = 7;
  double now = 0;
  s.Clock = [&now] { return now; };
  const std::vector<SyncPair> server{{10, 1}, {11, 1}, {12, 1}};
  std::vector<SyncPair> local;
  const auto record = [&] {
    const ServerSyncRecord r{12, 1, 11, 1, {7, 8, 9, 10, 0}};
    (void)s.ApplyServerSyncs(r, [&](std::int64_t) -> DaoResult<std::vector<SyncPair>> { return local; });
  };
  record();
  ASSERT_EQ(s.Pending, (std::array<std::int32_t, 5>{0, 0, 1, 1, 0}));
  ASSERT_EQ(s.NextState(), 3);
  (void)s.ApplySyncList(2, s.CompareLists(2, local, server));
  ASSERT_EQ(s.State, 4);
  std::string said;
  ASSERT_TRUE(s.PutAsideKey(2, "medições recebidas ilegíveis; recusadas.", said));
  EXPECT_EQ(said,
            "dia 2000.01.11 recebido do servidor recusado: medições recebidas ilegíveis. Pedido de novo em "
            "5 min; os demais seguem.");
  EXPECT_EQ(s.PutAside.Count, 1);
  EXPECT_EQ(s.State, 4) << "the next day of the kind";
  for (const std::int64_t day : {11, 12}) {
    ASSERT_EQ(HeadKey(s.Lists.Get, 2), day);
    const auto dates = s.ApplyGet(2, 9, ItemDateOfKey(2, day));
    ASSERT_TRUE(dates);
    EXPECT_EQ(dates->StartDate, ItemDateOfKey(2, 10)) << "the start stays at the day put aside";
    local.push_back({day, 1});
  }
  EXPECT_EQ(s.State, 0);
  (void)s.ApplySyncList(3, s.CompareLists(3, {}, {}));
  EXPECT_FALSE(s.Requested());

  // Within its wait: not asked, whatever lists its kind.
  now = kListRetryFirstMs - 1;
  record();
  EXPECT_FALSE(s.Requested());
  s.Pending[2] = 1;
  EXPECT_TRUE(s.CompareLists(2, local, server).Get.empty());
  s.Pending[2] = 0;

  // Its wait passed: its kind alone, from it.
  now = kListRetryFirstMs;
  record();
  EXPECT_EQ(s.Pending, (std::array<std::int32_t, 5>{0, 0, 1, 0, 0}));
  EXPECT_LE(s.StartDates[2], ItemDateOfKey(2, 10));
  EXPECT_EQ(s.CompareLists(2, local, server).Get, EncodeKey(2, 10));

  // The server drops it: forgotten, so its kind is not asked at every record.
  ASSERT_EQ(s.NextState(), 3);
  (void)s.ApplySyncList(2, s.CompareLists(2, local, {{11, 1}, {12, 1}}));
  EXPECT_FALSE(s.Requested());
  now = 10 * kListRetryLongestMs;
  record();
  EXPECT_FALSE(s.Requested());
}

TEST(WebSyncSession, RecordOfThreeDatesAfterTheMarks) {
  ByteString data = "z" + Words({7000, 0xABCD, 6999, 1});
  for (int k = 0; k < 3; ++k) data += CoerceDateTimeToBytes(DateSerial(2020, 1, 1 + k));
  const std::array<int, 3> kinds{0, 2, 3};
  const auto r = ParseServerSyncRecord(data, 1, 8, kinds);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->PreviousDay, 6999);
  EXPECT_DOUBLE_EQ(r->Dates[0], DateSerial(2020, 1, 1));
  EXPECT_DOUBLE_EQ(r->Dates[1], 0);
  EXPECT_DOUBLE_EQ(r->Dates[3], DateSerial(2020, 1, 3));
  EXPECT_FALSE(ParseServerSyncRecord(data, 2, 8, kinds));
}

TEST(WebSyncSettings, HeadChecks) {
  struct Case {
    const char* name;
    std::function<void(SettingsHead&)> set;
    const char* refused;  // nullptr: accepted
  };
  const std::vector<Case> cases = {
      {"port 65535 whole", [](auto& h) { h.Port = 65535; }, nullptr},
      {"port 0", [](auto& h) { h.Port = 0; }, "Porta"},
      {"address 0", [](auto& h) { h.ModbusAddress = 0; }, "Endereço Modbus"},
      {"access mode 40", [](auto& h) { h.AccessMode = 40; }, "Modo de acesso"},
      {"time out of range", [](auto& h) { h.AccessTime = -1; }, "Horário de acesso"},
      {"dial string", [](auto& h) { h.PhoneNumber = "12;rm"; }, "Número de telefone"},
      {"ip with blank", [](auto& h) { h.IpAddress = "10.0.0.1 x"; }, "Endereço IP"},
      {"name with <", [](auto& h) { h.Identification = "<b>"; }, "Identificação"},
      {"name too long", [](auto& h) { h.Company = std::string(101, 'a'); }, "Empresa"},
      {"control in email", [](auto& h) { h.Email = "a\nb"; }, "Email"},
  };
  for (const Case& c : cases) {
    SettingsHead h;
    h.Port = 502;
    h.ModbusAddress = 1;
    h.Baud = 9600;
    c.set(h);
    std::vector<std::string> refused;
    CheckSettingsHead(h, refused);
    if (c.refused == nullptr)
      EXPECT_TRUE(refused.empty()) << c.name;
    else
      EXPECT_EQ(refused, std::vector<std::string>{c.refused}) << c.name;
  }
  SettingsHead limits;
  limits.Port = 1;
  limits.ModbusAddress = 1;
  limits.Baud = 1234;
  limits.Delay = -1;
  limits.Timeout = 90000;
  std::vector<std::string> refused;
  CheckSettingsHead(limits, refused);
  EXPECT_EQ(limits.Baud, 115200);
  EXPECT_EQ(limits.Delay, 3600000);
  EXPECT_EQ(limits.Timeout, 60000);
}

// A unit whose bodies are given per state (none: it cannot be built) and
// whose handler ends the session.
struct Host : PageHost {
  std::map<std::int32_t, std::optional<ByteString>> Bodies;
  std::vector<std::string> Lines;
  WebSession* Session = nullptr;
  int Idle = 0;

  void WebLog(const std::string& line) const override { const_cast<Host*>(this)->Lines.push_back(line); }
  std::optional<ByteString> WebBuildBody(std::int32_t state, const ByteString& head, std::string& date) override {
    const auto body = Bodies.find(state);
    if (body == Bodies.end() || !body->second) return std::nullopt;
    if (state == 3) date = "03.2019";
    return head + *body->second;
  }
  bool WebDispatch(std::int32_t state, const ByteString& payload) override {
    if (Dispatch) return Dispatch(state, payload);
    Session->EndKind(Session->Row(state).Kind);
    return true;
  }
  std::function<bool(std::int32_t, const ByteString&)> Dispatch;
  std::string WebProgressPrefix() const override { return "U-1"; }
  void WebSessionIdle() override { ++Idle; }
  void WebFileDamaged(const DaoStatus&) override { ++Damaged; }
  int Damaged = 0;
};

struct Turn {
  ByteString Request;
  std::string Url, Status;
  std::int32_t Operation = -1;
};

class PageLoopTest : public ::testing::Test {
 protected:
  PageLoopTest() {
    context_.InstallationId = std::string(16, 'I');
    context_.VersionText = "/v1";
    host_.Session = &session_;
    // Settings to get, then days to compare.
    session_.Pending = {1, 0, 1, 0, 0};
  }

  Turn Next(UnbuiltBody unbuilt) {
    Turn t;
    Loop(unbuilt).NextRequest(t.Request, t.Url, "http://server", t.Status, t.Operation);
    return t;
  }
  PageLoop Loop(UnbuiltBody unbuilt = UnbuiltBody::EndKind) {
    return PageLoop(host_, session_,
                    {.Context = &context_, .ClientId = "ABCD", .Page = "/Unit.asp", .Unbuilt = unbuilt});
  }
  ByteString Answer(std::int32_t state, const ByteString& payload) const {
    const ByteString a = CoerceWordToBytes(7) +
                         *RequestHead(static_cast<std::uint8_t>(state), context_.InstallationId, "ABCD") + payload;
    return a + Crc16ModbusString(std::string_view(a).substr(2));
  }

  WebManagerContext context_;
  WebSession session_{kThreeKinds};
  Host host_;
};

TEST_F(PageLoopTest, AnUnbuiltBodyEndsItsKindOrIsBuiltAgainNextTurn) {
  host_.Bodies = {{1, std::nullopt}, {3, ByteString("x")}};
  const Turn ended = Next(UnbuiltBody::EndKind);
  EXPECT_EQ(ended.Url, "http://server/v1/Unit.asp");
  EXPECT_EQ(session_.State, 3) << "the next pending kind";
  EXPECT_EQ(session_.Pending[0], 0);
  EXPECT_EQ(ended.Operation, WebOperationCode::Synchronize);
  EXPECT_EQ(ended.Status, "U-103.2019 ...");
  EXPECT_EQ(ended.Request.substr(0, 1), "\x03");
  ASSERT_EQ(host_.Lines.size(), 1u);
  EXPECT_EQ(host_.Lines[0],
            "a operação 1 não pôde ser montada (banco de dados ilegível ou valor que não cabe na mensagem); a "
            "sincronização deste tipo foi encerrada.");

  session_ = WebSession(kThreeKinds);
  session_.Pending = {1, 0, 1, 0, 0};
  host_.Lines.clear();
  const Turn kept = Next(UnbuiltBody::KeepState);
  EXPECT_EQ(session_.State, 1);
  EXPECT_EQ(session_.Pending[0], 1);
  EXPECT_TRUE(kept.Request.empty()) << "an empty request sends nothing";
  EXPECT_TRUE(kept.Status.empty());
  EXPECT_EQ(kept.Operation, WebOperationCode::Nothing);
  EXPECT_EQ(host_.Lines, std::vector<std::string>{"a operação 1 não pôde ser montada (banco de dados ilegível ou "
                                                  "valor que não cabe na mensagem)."});
  host_.Bodies[1] = ByteString();
  const Turn again = Next(UnbuiltBody::KeepState);
  EXPECT_EQ(again.Operation, WebOperationCode::Download);

  EXPECT_EQ(again.Request, *RequestHead(1, context_.InstallationId, "ABCD"));
  EXPECT_EQ(host_.Idle, 0) << "the session still runs";
}

TEST_F(PageLoopTest, TheUnitIsLeftAloneOnlyWhenItsSessionHasNothingLeft) {
  host_.Bodies = {{1, ByteString()}, {3, ByteString()}};
  (void)Next(UnbuiltBody::EndKind);
  ASSERT_EQ(session_.State, 1);
  // Applied, with the days still pending: the session goes on.
  bool error = true;
  Loop().ProcessResponse(Answer(1, ""), error);
  EXPECT_FALSE(error);
  EXPECT_EQ(host_.Idle, 0);

  (void)Next(UnbuiltBody::EndKind);
  ASSERT_EQ(session_.State, 3);
  // Refused unread: the running kind ends, and with it the session.
  Loop().ProcessResponse(Answer(3, std::string(kMaxWebAnswerBytes + 1, 'x')), error);
  EXPECT_TRUE(error);
  EXPECT_FALSE(session_.Requested());
  EXPECT_EQ(host_.Idle, 1);
  ASSERT_FALSE(host_.Lines.empty());
  EXPECT_EQ(host_.Lines.back(), std::string("resposta do servidor grande demais; recusada.") + kKindEndedText);

  const Turn none = Next(UnbuiltBody::EndKind);
  EXPECT_TRUE(none.Request.empty());
  EXPECT_EQ(host_.Idle, 2);
}

// An answer the unit could not apply because its own file is damaged costs
// the unit (its repair), not the queue: the exchange is no failure, so the
// other units keep their pace. Any other failure to apply it still is one.
TEST_F(PageLoopTest, TheUnitsOwnDamagedFileIsNoFailedExchange) {
  struct Case {
    int number;
    bool failed;
  };
  for (const Case c : {Case{kDaoErrUnrecognisedFormat, false}, Case{kDaoErrLocked, true}}) {
    SCOPED_TRACE(c.number);
    session_ = WebSession(kThreeKinds);
    session_.Pending = {1, 0, 1, 0, 0};
    host_.Damaged = 0;
    host_.Bodies = {{1, ByteString()}, {3, ByteString()}};
    host_.Dispatch = [&](std::int32_t, const ByteString&) {
      (void)Loop().OwnFileFailed(DaoStatus(c.number, "arquivo"));
      return false;
    };
    (void)Next(UnbuiltBody::EndKind);
    ASSERT_EQ(session_.State, 1);
    bool error = false;
    Loop().ProcessResponse(Answer(1, ""), error);
    EXPECT_EQ(error, c.failed);
    EXPECT_EQ(host_.Damaged, c.failed ? 0 : 1);
  }
  host_.Dispatch = {};
}

// Whether the server lets the unit read, as a session learns it at a sync
// record, is kept in the unit's file: a reader then names the refusal and
// waits no more, the same after a restart; a later session allowed to read
// clears it. A session that has not had its permissions yet changes nothing.
TEST_F(PageLoopTest, TheReadPermissionASessionLearnsIsKeptInTheUnitsFile) {
  test::TempDir dir;
  const std::string path = (dir.path() / "u.mdb").string();
  ASSERT_TRUE(DaoDatabase::Create(path).ok());
  ASSERT_TRUE(MarkServerRestore(path, RestoreCause::Repair, {"Medições"}).ok());
  const double y2k = DateSerial(2000, 1, 1);
  const LocalDayMarksFn noMarks = [](std::int64_t) -> DaoResult<std::vector<SyncPair>> {
    return std::vector<SyncPair>{};
  };
  const ServerSyncRecord record{11, 2, 10, 1, {kSyncEpochSerial + 7, 8, 9, 10, 0}};
  struct Case {
    const char* name;
    WebPermissions permissions;
    bool awaited;
    const char* why;
  };
  const Case cases[] = {
      {"not answered yet", {}, true, ""},
      {"reading refused", {y2k, y2k, 0, y2k, 0, 0}, false, "sem permissão de leitura"},
      {"not answered in the next run", {}, false, "sem permissão de leitura"},
      {"reading allowed", {y2k, y2k, y2k, y2k, 0, 0}, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each a session of its own, as after a restart.
    session_ = WebSession(kRegistrarLike);
    session_.AutoSync = {true, true};
    session_.Permissions = c.permissions;
    Loop().ApplySyncRecord(record, path, "U-1", nullptr, noMarks);
    const ReadingsLoss loss = *ReadReadingsLoss(path, "U-1", {});
    EXPECT_EQ(loss.Awaited, c.awaited);
    EXPECT_EQ(loss.WhyNot, c.why);
    EXPECT_FALSE(loss.Lost.empty());
  }
}

// Puts a key and mark in a list kept in key order.
void Put(std::vector<SyncPair>& list, SyncPair p) {
  auto at =
      std::lower_bound(list.begin(), list.end(), p.Key, [](const SyncPair& q, std::int64_t k) { return q.Key < k; });
  if (at != list.end() && at->Key == p.Key)
    *at = p;
  else
    list.insert(at, p);
}

// A restore through the page loop, against a server that holds days 11 and
// 12 and no month, where the unit refuses every answer for day 11: each kind
// is listed once in the session (the follow-on compares with the restore's
// own lists), day 12 comes back, day 11 is held back alone and named, the
// unit's new day goes up, and day 11 is asked again only as its growing wait
// allows, named once the wait is the longest.
TEST_F(PageLoopTest, ARestoreListsEachKindOnceAndARefusedDayWaitsAlone) {
  session_ = WebSession(kThreeKinds);
  session_.AutoSync = {true, true};
  const double y2k = DateSerial(2000, 1, 1);
  session_.Permissions = {y2k, y2k, y2k, y2k, 0, 0};
  session_.LocalDates[0] = 7;  // the general settings are alike
  double now = 0;
  session_.Clock = [&now] { return now; };
  session_.BeginRestore(false);
  std::vector<SyncPair> server{{11, 1}, {12, 1}};
  std::vector<SyncPair> local;
  std::map<std::int32_t, int> asked;
  std::vector<std::int64_t> sent;
  host_.Bodies = {{3, ByteString()}, {4, ByteString()}, {5, ByteString()}, {6, ByteString()}, {8, ByteString()}};
  host_.Dispatch = [&](std::int32_t state, const ByteString&) {
    const StateRow& row = session_.Row(state);
    const auto k = static_cast<std::size_t>(row.Kind);
    switch (row.Role) {
      case StepRole::List:
        (void)session_.ApplySyncList(row.Kind,
                                     session_.CompareLists(row.Kind, row.Kind == 2 ? local : std::vector<SyncPair>{},
                                                           row.Kind == 2 ? server : std::vector<SyncPair>{}));
        return true;
      case StepRole::Get:
        if (HeadKey(session_.Lists.Get, 2) == 11) {
          Loop().EndKind(2, "medições recebidas ilegíveis; recusadas.");
          return false;
        }
        Put(local, {12, 1});
        (void)session_.ApplyGet(2, session_.ServerDates[k], 0);
        return true;
      default:
        sent.push_back(*HeadKey(session_.Lists.Get, row.Kind));
        Put(server, {sent.back(), 5});
        (void)session_.ApplyUpload(row.Kind, 9);
        return true;
    }
  };
  const auto record = [&] {
    const ServerSyncRecord r{12, 1, 11, 1, {7, 8, 9, 10, 0}};
    (void)session_.ApplyServerSyncs(r, [&](std::int64_t) -> DaoResult<std::vector<SyncPair>> { return local; });
    Loop().EndRestoreIfDone();
    for (int turn = 0; turn < 20; ++turn) {
      const Turn t = Next(UnbuiltBody::EndKind);
      if (t.Operation == WebOperationCode::Nothing) return;
      ++asked[static_cast<unsigned char>(t.Request[0])];
      bool error = false;
      Loop().ProcessResponse(Answer(static_cast<unsigned char>(t.Request[0]), ""), error);
      EXPECT_FALSE(error) << "request " << static_cast<int>(t.Request[0]);
    }
    FAIL() << "the session does not end";
  };
  local = {{13, 5}};  // a day the device gave after the loss
  record();
  EXPECT_EQ(asked, (std::map<std::int32_t, int>{{3, 1}, {4, 2}, {5, 1}, {6, 1}})) << "each list once";
  EXPECT_EQ(sent, std::vector<std::int64_t>{13}) << "the new day alone goes up";
  EXPECT_FALSE(session_.Writable(2, 11));
  ASSERT_FALSE(host_.Lines.empty());
  EXPECT_NE(host_.Lines.front().find("dia 2000.01.12 não restaurado do servidor: medições recebidas ilegíveis. "
                                     "Pedido de novo em 5 min"),
            std::string::npos)
      << host_.Lines.front();
  EXPECT_NE(host_.Lines.back().find("Não lidos do servidor: dia 2000.01.12 recusado"), std::string::npos)
      << host_.Lines.back();

  // Ten hours of records, one a minute: day 11 is asked only as its wait grows.
  int named = 0;
  asked.clear();
  for (now = 60000; now <= 10 * 60 * 60000.0; now += 60000) {
    host_.Lines.clear();
    record();
    for (const std::string& line : host_.Lines) {
      named += line.find("fica de fora") != std::string::npos;
      // A retry round that brings nothing back says only the refusal it met,
      // never the whole restore line again.
      EXPECT_EQ(line.find("restauração do servidor"), std::string::npos) << line;
      EXPECT_EQ(line.find("recusadas."), std::string::npos) << line;
    }
  }
  // Asked again after 5, 10, 20, 40, 80, 160 and 240 minutes, each time by
  // a list of its own kind alone, and never as a failed exchange.
  EXPECT_EQ(asked[4], 7);
  EXPECT_EQ(asked[6], 0) << "the months are not listed again for it";
  EXPECT_EQ(named, 1) << "named once the wait is the longest";
  EXPECT_EQ(sent, std::vector<std::int64_t>{13}) << "day 11 is never written on the server";
}

}  // namespace
}  // namespace vexor::websync
