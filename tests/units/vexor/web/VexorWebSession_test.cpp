/*
 * Drives one web synchronization session through its states without a server or a database, by
 * calling its steps directly and reading the fields they change. Dates and permissions decide what
 * stands in Pending for a kind: 0 nothing, 1 get, 2 send. NextState leaves state 0 for the first
 * pending kind, and the Apply steps take a server's answer, work through the key lists and lead
 * back to 0 when the kind is finished or has to start over. The date a step hands back marks a
 * finished kind, so the table checks it beside the state.
 */
#include "units/vexor/web/VexorWebSession.h"

#include <gtest/gtest.h>

#include <functional>

#include "comm/IWebClient_.h"
#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "units/vexor/web/web_keys.h"

namespace vexor::web {
namespace {

// A session with nothing pending whose four permissions all start in 2020 and whose forced values
// are 0, so each test changes only the permission it is about.
WebSession Permitted(bool webFed) {
  WebSession s;
  s.AutoSync = {true, true};
  s.WebFed = webFed;
  s.Permissions = {
      DateSerial(2020, 1, 1), DateSerial(2020, 1, 1), DateSerial(2020, 1, 1), DateSerial(2020, 1, 1), 0, 0};
  // Each kind gets its own date, kind k holding k + 1, so a sync date taken from the wrong kind
  // shows: kind 1 must give back 2 and kind 2 must give back 3.
  s.ServerDates = {1, 2, 3, 4, 5};
  return s;
}

TEST(VexorWebSession, OperationTable) {
  for (std::int32_t state = 0; state < 15; ++state) EXPECT_EQ(OperationOf(state).State, state);
  EXPECT_EQ(OperationOf(0).Operation, WebOperationCode::Nothing);
  EXPECT_EQ(OperationOf(7).Operation, WebOperationCode::Synchronize);
  EXPECT_EQ(OperationOf(8).Operation, WebOperationCode::Download);
  EXPECT_EQ(OperationOf(13).Operation, WebOperationCode::Upload);
  EXPECT_EQ(OperationOf(6).Operation, WebOperationCode::Delete);
  EXPECT_STREQ(OperationOf(4).Progress, "  Obtendo configurações de  ");
  EXPECT_STREQ(OperationOf(11).Progress, "  Sincronizando interrupções ...");
  // An unknown state falls back to the entry of state 0 instead of reading past the table.
  EXPECT_EQ(OperationOf(99).State, 0);
}

// Each case starts a fresh session in `from`, prepares only the fields its step reads, and runs
// one step. An empty `syncDate` means the step must not hand back a date, which matters most where
// the kind is unfinished: a date stored too early would make it look synchronized.
TEST(VexorWebSession, Transitions) {
  struct Case {
    const char* name;
    std::int32_t from;
    std::function<void(WebSession&)> setup;
    std::function<std::optional<SyncDateWrite>(WebSession&)> step;
    std::int32_t to;
    std::optional<double> syncDate;
  };
  const double server = 42;
  const std::vector<Case> cases = {
      {"0 -> 1 get general",
       0,
       [](auto& s) {
         s.Pending = {1, 1, 1, 1, 0};
       },
       [](auto& s) {
         s.NextState();
         return std::optional<SyncDateWrite>();
       },
       1,
       {}},
      {"0 -> 7 first pending kind",
       0,
       [](auto& s) {
         // The lowest pending kind wins: kinds 0 and 1 are idle, so kind 2 is taken before kind 3
         // and its list state is 7.
         s.Pending = {0, 0, 2, 1, 0};
       },
       [](auto& s) {
         s.NextState();
         return std::optional<SyncDateWrite>();
       },
       7,
       {}},
      {"0 stays without pending",
       0,
       [](auto&) {},
       [](auto& s) {
         s.NextState();
         return std::optional<SyncDateWrite>();
       },
       0,
       {}},
      {"2 -> 0", 2, [](auto& s) { s.Pending[0] = 2; }, [&](auto& s) { return s.ApplySettingsReply(server); }, 0,
       server},
      {"7 -> 8 keys to get",
       7,
       [](auto& s) { s.Pending[2] = 1; },
       [](auto& s) {
         return s.ApplySyncList(2, {test::Keys({5}), test::Keys({1}), {}});
       },
       8,
       {}},
      {"7 -> 9 keys to send",
       7,
       [](auto& s) { s.Pending[2] = 2; },
       [](auto& s) {
         // The same first two lists as in the case before, but with direction 2 the keys are sent,
         // and the key to delete waits until the sending is over.
         return s.ApplySyncList(2, {test::Keys({5}), test::Keys({1}), test::Keys({6})});
       },
       9,
       {}},
      {"11 -> 14 only deletes",
       11,
       [](auto& s) { s.Pending[3] = 2; },
       [](auto& s) {
         return s.ApplySyncList(3, {{}, {}, test::Keys({6})});
       },
       14,
       {}},
      {"3 -> 0 nothing to do", 3, [](auto& s) { s.Pending[1] = 1; }, [](auto& s) { return s.ApplySyncList(1, {}); }, 0,
       2},
      {"7 get, deletes only: 0 after the local deletion", 7, [](auto& s) { s.Pending[2] = 1; },
       [](auto& s) {
         // When getting, the keys to delete concern the local file, so no request is due for them.
         // The session returns to 0 only once the caller reports the deletion through
         // LocalDeletesDone, which then yields the date of kind 2, 3.
         s.ApplySyncList(2, {{}, {}, test::Keys({6})});
         return s.LocalDeletesDone(2);
       },
       0, 3},
      {"8 stays with more keys",
       8,
       [](auto& s) {
         s.Lists = {test::Keys({5, 6}), test::Keys({1, 2}), {}};
       },
       [](auto& s) { return s.ApplyGet(2, 3, 10); },
       8,
       {}},
      {"8 -> 0 last key", 8,
       [](auto& s) {
         s.Lists = {test::Keys({5}), test::Keys({1}), {}};
       },
       [](auto& s) { return s.ApplyGet(2, 3, 10); }, 0, 3},
      {"8 -> 0 server changed meanwhile",
       8,
       [](auto& s) {
         // The lists are those of the case that stays in 8, but the answer carries date 99 where
         // the session holds 3 for kind 2. The remaining keys belong to an outdated list, so the
         // kind starts over and no date is stored.
         s.Lists = {test::Keys({5, 6}), test::Keys({1, 2}), {}};
       },
       [](auto& s) { return s.ApplyGet(2, 99, 10); },
       0,
       {}},
      {"9 -> 10 last sent, deletes left",
       9,
       [](auto& s) {
         s.Lists = {test::Keys({5}), test::Keys({1}), test::Keys({7})};
       },
       [&](auto& s) { return s.ApplyUpload(2, server); },
       10,
       {}},
      {"13 -> 0 last sent", 13,
       [](auto& s) {
         s.Lists = {test::Keys({5}), test::Keys({1}), {}};
       },
       [&](auto& s) { return s.ApplyUpload(3, server); }, 0, server},
      {"10 stays with more days",
       10,
       [](auto& s) {
         // In state 10 one answer settles a single day, so the second key keeps the state; state 6
         // in the next case clears its whole list with one answer.
         s.Lists.Delete = test::Keys({5, 6});
       },
       [&](auto& s) { return s.ApplyDelete(2, server); },
       10,
       {}},
      {"6 -> 0 whole list at once", 6, [](auto& s) { s.Lists.Delete = ByteString(18, 'd'); },
       [&](auto& s) { return s.ApplyDelete(1, server); }, 0, server},
  };
  for (const Case& c : cases) {
    WebSession s = Permitted(false);
    s.State = c.from;
    c.setup(s);
    const auto write = c.step(s);
    EXPECT_EQ(s.State, c.to) << c.name;
    // A step that returns no write and a write without a date count as the same result here.
    EXPECT_EQ(write && write->SyncDate ? write->SyncDate : std::nullopt, c.syncDate) << c.name;
  }
}

// Kinds 0 and 1 follow the settings permissions, kinds 2 and 3 the data permissions. Kind 4 has
// server date 0 and stays idle throughout.
TEST(VexorWebSession, PendingKindsFollowPermissions) {
  ServerSyncRecord record;
  record.Dates = {DateSerial(2021, 1, 1), 7, 8, 9, 0};
  WebSession polled = Permitted(false);
  polled.ApplyServerSyncs(record, false);
  EXPECT_EQ(polled.Pending, (std::array<std::int32_t, 5>{2, 2, 2, 2, 0}));
  WebSession fed = Permitted(true);
  // Without the read permission a fed unit drops kinds 2 and 3, while the settings kinds are still
  // fetched.
  fed.Permissions.DataRead = 0;
  fed.ApplyServerSyncs(record, false);
  EXPECT_EQ(fed.Pending, (std::array<std::int32_t, 5>{1, 1, 0, 0, 0}));
  WebSession early = Permitted(false);
  early.Permissions.SettingsWrite = DateSerial(2022, 1, 1);  // later than the server's date of kind 0
  early.Permissions.ForcedData = 3;                          // disables the data group
  early.ApplyServerSyncs(record, false);
  EXPECT_EQ(early.Pending, (std::array<std::int32_t, 5>{0, 2, 0, 0, 0}));
  WebSession equal = Permitted(false);
  // With equal dates nothing would be pending; the flag passed as true makes kind 2 pending by
  // itself, because its day marks can differ under the same date.
  equal.LocalDates = record.Dates;
  equal.ApplyServerSyncs(record, true);
  EXPECT_EQ(equal.Pending, (std::array<std::int32_t, 5>{0, 0, 2, 0, 0})) << "day marks differ";
}

TEST(VexorWebSession, RestartLooksAtPermissionsOfNow) {
  WebSession s = Permitted(true);
  s.State = 8;
  s.Lists = {test::Keys({5, 6}), test::Keys({1, 2}), {}};
  // The answer below carries a changed date and so forces a restart. Pending must be worked out
  // again from the present permissions, or the session would go on asking for data it may no
  // longer read.
  s.Permissions.DataRead = 0;  // revoked meanwhile
  EXPECT_FALSE(s.ApplyGet(2, 99, 10));
  EXPECT_EQ(s.State, 0);
  EXPECT_EQ(s.Pending[2], 0);
  EXPECT_EQ(s.Lists.Get, test::Keys({5, 6})) << "the lists stay";
  EXPECT_FALSE(s.Requested());
}

TEST(VexorWebSession, SyncRecord) {
  // Two bytes of padding, four words and five dates of 6 bytes make 2 + 8 + 30 = 40 bytes. Read
  // from offset 2 the record ends exactly at the end of the data; from offset 3 it is one byte
  // short and must be refused.
  ByteString data = "xx" + test::Keys({7000, 0xABCD, 6999, 1});
  for (int k = 0; k < 5; ++k) data += CoerceDateTimeToBytes(DateSerial(2020, 1, 1 + k));
  const auto r = ParseServerSyncRecord(data, 2);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->LastDay, 7000);
  // The mark is above 32767, so this also checks that the word is read as unsigned.
  EXPECT_EQ(r->LastMark, 0xABCD);
  EXPECT_DOUBLE_EQ(r->Dates[4], DateSerial(2020, 1, 5));
  EXPECT_FALSE(ParseServerSyncRecord(data, 3));
  EXPECT_FALSE(ParseServerSyncRecord(data, 1000));
  // Kind 3 counts months from January 2000: 14 is one year and two months, March 2001. Kind 2
  // counts days from 2000-01-01, so key 1 is the second of January.
  EXPECT_DOUBLE_EQ(ItemDateOfKey(3, 14), DateSerial(2001, 3, 1));
  EXPECT_DOUBLE_EQ(ItemDateOfKey(2, 1), DateSerial(2000, 1, 2));
}

}  // namespace
}  // namespace vexor::web

namespace vexor::web {
namespace {

TEST(VexorWebSession, ServerAddressOnlyOnTheConfiguredSchemeAndHost) {
  const std::string configured = "https://central.example.com/vexor";
  struct Case {
    const char* offered;
    bool accepted;
  };
  // The path may differ and the host's letter case does not matter, but the scheme must be the
  // same and the host must match to its end: a comparison by prefix would accept the fifth
  // address.
  for (const Case& c : {Case{"https://central.example.com/other", true}, Case{"https://CENTRAL.example.com", true},
                        Case{"http://central.example.com/vexor", false}, Case{"https://evil.example.com/vexor", false},
                        Case{"https://central.example.com.evil.net/", false}, Case{"ftp://central.example.com", false},
                        Case{"", false}}) {
    EXPECT_EQ(ServerUrlAccepted(configured, c.offered), c.accepted) << c.offered;
  }
  // With no configured address there is nothing to match, so even a well-formed one is refused.
  EXPECT_FALSE(ServerUrlAccepted("", "https://central.example.com"));
}

}  // namespace
}  // namespace vexor::web
