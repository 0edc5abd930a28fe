// A registrar meter's exchange with the central server, driven request by
// request against the central-server fixture: the operation sequence, refused
// and late replies, each fault a reply can carry, and what the unit database
// holds afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>

#include "comm/web_fakes.h"
#include "comm/xWebServices.h"
#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "common/LocaleFormat.h"
#include "platform/DaoDatabase.h"
#include "platform/SystemFolders.h"
#include "support/LogLines.h"
#include "support/TempDir.h"
#include "support/UnitFileCut.h"
#include "units/framework/DatabaseSynchronize.h"
#include "units/framework/ServerRestore.h"
#include "units/framework/UnitTypes.h"
#include "units/framework/UnreadReadings.h"
#include "units/vexor/VexorMemMass.h"
#include "units/vexor/VexorSettingsReader.h"
#include "units/vexor/VexorWebStorage.h"
#include "units/vexor/modUnit_Vexor.h"
#include "units/websync/WebRows.h"
#include "web_unit_fixture.h"

namespace vexor {
namespace {

using test::CentralServer;
using test::WebUnitRig;

const std::string kUnitVexorWebId = "204816-2";
const ByteString kUnitVexorWebClientId("\x00\x03\x20\x10\x02", 5);
const double kUnitVexorWebPermission = DateSerial(2020, 1, 1);
const std::int32_t kUnitVexorWebDay = static_cast<std::int32_t>(DateSerial(2024, 5, 14) - kSyncEpochSerial);
const std::int32_t kMonth = (2024 - 2000) * 12 + 4;  // May 2024

class UnitWeb : public ::testing::Test {
 public:
  void SetUp() override { folder = std::make_unique<test::DataFolderScope>(dir.path(), "a"); }
  std::string Path() const { return DataFolder() + "204816.mdb"; }
  // A unit over a new database; conn 2 is fed by the web server.
  void Make(std::int32_t connType) {
    test::CreateRegistrarDatabase(Path(), kUnitVexorWebId, connType);
    ASSERT_TRUE(rig.Load(kUnitVexorWebId)) << rig.Unit->LoadSettingsStatus().description();
    server.Clock = DateSerial(2024, 6, 1);
    server.Clients[kUnitVexorWebClientId];
  }
  test::CentralClientStore& Store() { return server.Clients[kUnitVexorWebClientId]; }
  // One batch and exchange so that both sides start in step (a date 0 comes
  // back from the wire as 1999-12-30).
  void Settle() {
    rig.Batch(server);
    EXPECT_EQ(rig.Exchange(server), 0);
    server.Operations.clear();
  }
  // A unit in a folder of its own, in step with a server that then holds
  // FillServer's rows.
  void FreshUnit(const std::string& folderName, std::int32_t connType) {
    folder.reset();
    folder = std::make_unique<test::DataFolderScope>(dir.path(), folderName);
    server = CentralServer();
    rig = WebUnitRig();
    Make(connType);
    rig.Permit(1, kUnitVexorWebPermission);
    Settle();
    FillServer();
  }
  void FreshFedUnit(const std::string& folderName) { FreshUnit(folderName, 2); }
  // The unit and another (its own id on the server) in step with a server
  // that then holds FillServer's rows for each; both batched for the queue.
  void SettleBeside(WebUnitRig& other, const ByteString& otherId) {
    rig.Permit(1, kUnitVexorWebPermission);
    other.Permit(1, kUnitVexorWebPermission);
    Settle();
    other.Batch(server);
    EXPECT_EQ(other.Exchange(server), 0);
    FillServer();
    server.Clients[otherId] = Store();
    rig.Batch(server);
    other.Batch(server);
  }
  // One session: a batch and every request it leads to (up to 60), with
  // atEveryRequest checked after each; its first fatal failure ends it.
  void Session(const std::function<void()>& atEveryRequest) {
    server.Operations.clear();
    rig.Batch(server);
    for (int turn = 0; turn < 60; ++turn) {
      if (rig.Step(server)) break;
      atEveryRequest();
      if (HasFatalFailure()) return;
    }
  }
  // One batch and the exchange it leads to; the operations the server got.
  std::vector<int> Cycle() {
    server.Operations.clear();
    rig.Batch(server);
    EXPECT_EQ(rig.Exchange(server), 0);
    return server.Operations;
  }
  // Requests and replies until the unit's next request is `state`.
  bool StepTo(std::int32_t state) {
    const auto next = [&] {
      const web::WebSession& s = rig.Unit->WebSessionState();
      if (s.State != 0) return s.State;
      for (int k = 0; k < 4; ++k)
        if (s.Pending[static_cast<std::size_t>(k)] != 0) return k == 0 ? s.Pending[0] : 4 * k - 1;
      return 0;
    };
    for (int turn = 0; turn < 40 && next() != state; ++turn)
      if (rig.Step(server)) return false;
    return next() == state;
  }
  // A polled unit whose first session sent two whole days of its device's.
  void TwoWholeDaysUp() {
    Make(0);
    rig.Permit(2, kUnitVexorWebPermission);
    Settle();
    test::SeedDay(Path(), 2, kUnitVexorWebDay, 96, 1);
    test::SeedDay(Path(), 2, kUnitVexorWebDay + 1, 96, 2);
    (void)Cycle();
    ASSERT_EQ(Store().Days.size(), 2u);
  }
  // Both days gone from the unit's file, the file mended as a repair leaves
  // it, and the unit loaded from it again.
  void LoseBothDaysAndReload() {
    {
      auto db = DaoDatabase::Open(Path());
      ASSERT_TRUE(db.ok());
      auto rs = db->OpenRecordset(VexorMeasurementsTable(2));
      ASSERT_TRUE(rs.ok());
      ASSERT_TRUE(
          webrows::DeleteWindow(*rs, SyncDayFirst(kUnitVexorWebDay), SyncDayLast(kUnitVexorWebDay + 1), {}).ok());
    }
    ASSERT_TRUE(DatabaseSynchronizeAfterRepair(Path(), GetVexorDatabaseSchema(false)).ok());
    rig = WebUnitRig();
    ASSERT_TRUE(rig.Load(kUnitVexorWebId));
  }
  // The server's date as the unit reads it.
  double Wire(double date) const { return *test::WireDateAt(test::WireDate(date), 0); }
  VexorWebTarget Target() const { return {Path(), kUnitVexorWebId, 2, rig.Unit->HTTPConnType()}; }
  // Server rows: two days, two settings rows, one month, dates stamped.
  void FillServer() {
    for (std::int32_t d : {kUnitVexorWebDay, kUnitVexorWebDay + 1}) {
      ByteString records;
      for (int q = 1; q <= 4; ++q)
        records += test::WireDate(kSyncEpochSerial + d + q / 96.0) + ByteString(9, static_cast<char>(q + d % 7));
      Store().Days[d] = {records, 100 + d % 50};
    }
    Store().Settings[SerialToSeconds(DateSerial(2024, 1, 1))] = {"<a>1</a>", 11};
    Store().Settings[SerialToSeconds(DateSerial(2024, 3, 1))] = {"<a>2</a>", 12};
    const double start = DateTimeSerial(2024, 5, 3, 10, 0, 0);
    Store().Months[kMonth] = {
        test::WireDate(start) + test::WireDate(start + 0.01) + test::WireDate(start) + ByteString("\1\2\3\4\5\6"), 77};
    Store().Dates = {server.Clock, server.Clock, server.Clock, server.Clock, 0};
  }

  test::TempDir dir;
  std::unique_ptr<test::DataFolderScope> folder;
  WebUnitRig rig;
  CentralServer server;
};

TEST_F(UnitWeb, RequestsCarryTheHeaderAndTheDocumentedBodies) {
  Make(0);
  rig.Permit(2, kUnitVexorWebPermission);
  Settle();
  // A day mark without rows travels as the 26-byte empty body.
  {
    auto db = DaoDatabase::Open(Path());
    auto rs = db->OpenRecordset("Medidor 2 - sincronismos");
    ASSERT_TRUE(rs->AddNew().ok());
    ASSERT_TRUE(rs->SetField("Dia", kUnitVexorWebDay).ok());
    ASSERT_TRUE(rs->SetField("Sincronismo", 5).ok());
    ASSERT_TRUE(rs->Update().ok());
  }
  Store().Dates[2] = server.Clock;
  rig.Batch(server);
  ASSERT_EQ(rig.Unit->WebSessionState().Pending[2], 2);
  ByteString request;
  std::string url, status;
  std::int32_t op = -1;
  rig.Unit->WebGetNextRequest(request, url, status, op);
  ASSERT_EQ(rig.Unit->SyncStartDates()[2], 0);
  EXPECT_EQ(request,
            "\x07" + test::kInstallationId + kUnitVexorWebClientId + ByteString("\x0C\x1E\x63\x00\x00\x00", 6));
  EXPECT_EQ(url, test::kServerUrl + "0.0.162/Unit_Vexor.asp");
  EXPECT_EQ(status, "204816-2  Sincronizando medições ...");
  EXPECT_EQ(op, WebOperationCode::Synchronize);
  // Asking again without a reply gives the same request.
  ByteString again;
  rig.Unit->WebGetNextRequest(again, url, status, op);
  EXPECT_EQ(again, request);
  EXPECT_FALSE(rig.Step(server));
  rig.Unit->WebGetNextRequest(request, url, status, op);
  ASSERT_EQ(request.size(), 26u);
  EXPECT_EQ(request.substr(22), test::WireWord(kUnitVexorWebDay) + test::WireWord(5));
  EXPECT_EQ(status, "204816-2  Enviando medições de  14/05/2024 ...");
  EXPECT_EQ(op, WebOperationCode::Upload);
}

TEST_F(UnitWeb, SettingsRowsTheServerLacksAreDeletedThereWithOneRequest) {
  Make(0);
  rig.Permit(2, kUnitVexorWebPermission);
  Settle();
  FillServer();
  Store().Days.clear();
  Store().Months.clear();
  Store().Settings[SerialToSeconds(DateSerial(2024, 4, 1))] = {"<a>3</a>", 13};
  Store().Dates = {0, server.Clock, 0, 0, 0};
  rig.Batch(server);
  rig.Exchange(server);
  EXPECT_EQ(server.Operations, (std::vector<int>{3, 6}));
  EXPECT_TRUE(Store().Settings.empty());
  EXPECT_FALSE(rig.Unit->WebServicesRequested());
}

// One row per path through the state table: who is the source, what each side
// holds, and the operations that follow one batch.
struct TransitionCase {
  const char* name;
  std::int32_t connType;
  std::int32_t forced;
  std::function<void(UnitWeb&)> setup;
  std::vector<int> operations;
};

TEST_F(UnitWeb, TransitionsFollowTheOperationTable) {
  const std::vector<TransitionCase> cases{
      {"send general", 0, 2, [](UnitWeb& t) { t.Store().Dates[0] = t.server.Clock; }, {2}},
      {"get general, server has no row", 2, 1, [](UnitWeb& t) { t.Store().Dates[0] = t.server.Clock; }, {1}},
      {"send days, one to delete there",
       0,
       2,
       [](UnitWeb& t) {
         test::SeedDay(t.Path(), 2, kUnitVexorWebDay, 3, 1);
         test::SeedDay(t.Path(), 2, kUnitVexorWebDay + 1, 3, 2);
         t.Store().Days[kUnitVexorWebDay + 5] = {ByteString(), 9};
         t.Store().Dates[2] = t.server.Clock;
       },
       {7, 9, 9, 10}},
      {"get everything", 2, 1, [](UnitWeb& t) { t.FillServer(); }, {1, 3, 4, 4, 7, 8, 8, 11, 12}},
      {"get with only local deletions",
       2,
       1,
       [](UnitWeb& t) {
         test::SeedDay(t.Path(), 2, kUnitVexorWebDay, 3, 1);
         t.Store().Dates[2] = t.server.Clock;
       },
       {7}},
      {"send interruptions, one month to delete there",
       0,
       2,
       [](UnitWeb& t) {
         test::SeedInterruption(t.Path(), DateTimeSerial(2024, 5, 3, 10, 0, 0), DateTimeSerial(2024, 5, 3, 11, 0, 0));
         t.Store().Months[kMonth + 1] = {ByteString(), 3};
         t.Store().Dates[3] = t.server.Clock;
       },
       {11, 13, 14}},
      {"data group disabled by its forced value", 2, 3, [](UnitWeb& t) { t.FillServer(); }, {}},
  };
  int n = 0;
  for (const TransitionCase& c : cases) {
    SCOPED_TRACE(c.name);
    folder.reset();
    folder = std::make_unique<test::DataFolderScope>(dir.path(), "case" + std::to_string(n++));
    server = CentralServer();
    rig = WebUnitRig();
    Make(c.connType);
    rig.Permit(c.forced, kUnitVexorWebPermission);
    if (c.forced == 3) {
      // Settings may still go; only the data group is off.
      web::WebPermissions p = rig.Unit->HTTPServerPermissions();
      p.ForcedSettings = 1;
      rig.Unit->HTTPServerPermissions(p);
    }
    Settle();
    c.setup(*this);
    rig.Batch(server);
    EXPECT_EQ(rig.Exchange(server), 0);
    std::vector<int> ops = server.Operations;
    if (c.forced == 3) std::erase_if(ops, [](int op) { return op < 7; });
    EXPECT_EQ(ops, c.operations);
    EXPECT_EQ(rig.Unit->WebSessionState().State, 0);
    EXPECT_FALSE(rig.Unit->WebServicesRequested());
    if (c.forced != 3) {
      for (std::size_t k = 0; k < 4; ++k) {
        if (Store().Dates[k] >= kUnitVexorWebPermission) {
          EXPECT_EQ(rig.Unit->LocalSyncDates()[k], Wire(Store().Dates[k])) << k;
        }
      }
    }
    // The next batch finds nothing to do.
    server.Operations.clear();
    rig.Batch(server);
    EXPECT_FALSE(rig.Unit->WebServicesRequested());
  }
}

// A day as the server holds it: four quarter hours of the day, and any
// further records after them as they are.
ByteString ServerDay(std::int32_t day, char octets, const ByteString& more = {}) {
  ByteString records;
  for (int q = 1; q <= 4; ++q) records += test::WireDate(kSyncEpochSerial + day + q / 96.0) + ByteString(9, octets);
  return records + more;
}

// Whether two copies of the server's days hold the same days and records
// (a day the unit sent again as it was may come with the unit's own mark).
bool SameRows(const std::map<std::int32_t, std::pair<ByteString, std::int32_t>>& a,
              const std::map<std::int32_t, std::pair<ByteString, std::int32_t>>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const auto& x, const auto& y) { return x.first == y.first && x.second.first == y.second.first; });
}

// A day restored from the server's answer, one of whose rows has a date that
// cannot be a reading: the file keeps the rest under the server's mark and
// sends nothing of it while nothing changes, and the server's day keeps every
// record it held at every request of the sessions after. Once the device
// gives the day with its own readings and one the server lacks (its
// midnight), the day goes up with the device's readings in place of the
// server's, the impossible row as the server sent it, and the midnight
// beside them: never shorter; the marks rebuilt change nothing there. The
// unit's later days go up as ever.
TEST_F(UnitWeb, ARestoredDayWithAnImpossibleRowNeverGoesBackShorter) {
  ASSERT_NO_FATAL_FAILURE(TwoWholeDaysUp());
  // The server's copy of the first day: its midnight row of wire month 23.
  ByteString& rows = Store().Days.at(kUnitVexorWebDay).first;
  ASSERT_EQ(rows.size(), 96 * 15u);
  rows = rows.substr(0, 95 * 15) + ByteString("\x17\x0F\x18\x00\x00\x00", 6) + rows.substr(95 * 15 + 6);
  const auto before = Store().Days;
  ASSERT_NO_FATAL_FAILURE(LoseBothDaysAndReload());
  rig.Permit(2, kUnitVexorWebPermission);
  rig.Log.clear();
  const auto sessions = [&](const char* when, const ByteString& after) {
    for (int cycle = 1; cycle <= 3; ++cycle) {
      SCOPED_TRACE(std::string(when) + ", session " + std::to_string(cycle));
      ASSERT_NO_FATAL_FAILURE(Session([&] {
        const ByteString& now = Store().Days.at(kUnitVexorWebDay).first;
        ASSERT_TRUE(now == before.at(kUnitVexorWebDay).first || now == after) << "at every request";
      }));
      EXPECT_EQ(std::count(server.Operations.begin(), server.Operations.end(), 10), 0) << "nothing deleted";
      EXPECT_EQ(Store().Days.at(kUnitVexorWebDay).first, after);
      EXPECT_TRUE(Store().Days.at(kUnitVexorWebDay + 1) == before.at(kUnitVexorWebDay + 1));
    }
  };
  const ByteString held = before.at(kUnitVexorWebDay).first;
  sessions("restored", held);
  EXPECT_TRUE(Store().Days.at(kUnitVexorWebDay) == before.at(kUnitVexorWebDay)) << "not sent";
  EXPECT_EQ(ReadDayRecords(Target(), kUnitVexorWebDay)->size(), 95u) << "the impossible row left out alone";
  EXPECT_EQ(ReadDayRecords(Target(), kUnitVexorWebDay + 1)->size(), 96u);
  EXPECT_EQ(test::LinesSaying(rig.Log, "1 registro recusado"), 1) << ::testing::PrintToString(rig.Log);
  // The device gives the day with readings of its own; then the marks are rebuilt.
  test::SeedDay(Path(), 2, kUnitVexorWebDay, 96, 9);
  ByteString device;
  for (int q = 1; q <= 96; ++q) {
    device += test::WireDate(kSyncEpochSerial + kUnitVexorWebDay + q / 96.0);
    for (int o = 0; o < 9; ++o) device.push_back(static_cast<char>(9 + q + o));
  }
  // The device's readings in place of the server's, the server's impossible row, the device's midnight.
  const ByteString withMidnight = device.substr(0, 95 * 15) + held.substr(95 * 15) + device.substr(95 * 15);
  sessions("the device's readings", withMidnight);
  rig.Unit->MemMassSynchronize({}, "");
  ASSERT_TRUE(rig.Unit->MemMassSynchronizeStatus().ok());
  sessions("marks rebuilt", withMidnight);
  test::SeedDay(Path(), 2, kUnitVexorWebDay + 2, 96, 3);
  (void)Cycle();
  ASSERT_TRUE(Store().Days.contains(kUnitVexorWebDay + 2));
  EXPECT_EQ(Store().Days.at(kUnitVexorWebDay + 2).first.size(), 96 * 15u) << "a day of the unit's own goes up";
  EXPECT_EQ(Store().Days.at(kUnitVexorWebDay).first, withMidnight);
}

// A restore whose day answers are refused at every asking puts each day
// aside and ends with what it stored, as a meter's does: no day counted, the
// record naming them instead of the unit whole again, and a reader of those
// days naming them as lost.
TEST_F(UnitWeb, ARestoreWhoseDayAnswersAreRefusedNamesThoseDays) {
  ASSERT_NO_FATAL_FAILURE(TwoWholeDaysUp());
  ASSERT_NO_FATAL_FAILURE(LoseBothDaysAndReload());
  rig.Permit(2, kUnitVexorWebPermission);
  rig.Log.clear();
  server.Fault = "too-many";
  server.FaultEveryTime = true;
  for (int cycle = 0; cycle < 3; ++cycle) (void)Cycle();
  EXPECT_GE(server.FaultsServed, 2);
  EXPECT_EQ(test::LinesSaying(rig.Log, "restauração do servidor concluída: nada a recuperar do servidor. Não lidos do "
                                       "servidor: dia "),
            1)
      << ::testing::PrintToString(rig.Log);
  EXPECT_EQ(test::LinesSaying(rig.Log, "completos de novo"), 0);
  EXPECT_TRUE(ReadDayRecords(Target(), kUnitVexorWebDay)->empty());
  EXPECT_EQ(Store().Days.at(kUnitVexorWebDay).first.size(), 96 * 15u) << "nothing shortened on the server";
  auto db = DaoDatabase::Open(Path(), {.readOnly = true});
  ASSERT_TRUE(db.ok());
  const UnitRestore row = *ReadUnitRestore(*db, kUnitVexorWebId);
  EXPECT_TRUE(row.Done);
  EXPECT_EQ(row.Restored.Days, 0);
  EXPECT_NE(row.NotRun.find("recusado"), std::string::npos) << row.NotRun;
  const double first = kSyncEpochSerial + kUnitVexorWebDay;
  const MissingReadings missing = LostReadingsOf(*rig.Unit, first, first + 2, std::vector<double>{});
  EXPECT_EQ(missing.Refusal, "");
  EXPECT_NE(missing.Note.find("sem medições de " + FormatGeneralDate(first) + " a " + FormatGeneralDate(first + 1)),
            std::string::npos)
      << missing.Note;
}

// A fed unit, once fed as ever or restoring a file, then forced to send its
// data: the server's day of 100 records, its last four stamps written twice
// (a clock stepped back), is stored one row per stamp, the last record of a
// stamp winning in both paths, and its records stay on the server as they
// were through every session: not sent while in step, sent back whole (under
// the unit's mark) once the marks are rebuilt.
TEST_F(UnitWeb, AFedUnitForcedToSendLeavesTheServersRepeatedStampsThere) {
  const std::int32_t crowded = kUnitVexorWebDay + 5;
  for (const bool restoring : {false, true}) {
    SCOPED_TRACE(restoring ? "restoring" : "fed");
    FreshFedUnit(restoring ? "restoring" : "fed");
    ByteString records;
    for (int q = 1; q <= 96; ++q) records += test::WireDate(kSyncEpochSerial + crowded + q / 96.0) + ByteString(9, '\3');
    for (int q = 93; q <= 96; ++q) records += test::WireDate(kSyncEpochSerial + crowded + q / 96.0) + ByteString(9, '\4');
    Store().Days[crowded] = {records, 0x1234};
    Store().Dates[2] = server.Clock = AddSeconds(server.Clock, 60);
    if (restoring) {
      ASSERT_TRUE(MarkServerRestore(Path(), RestoreCause::Repair, {}, false).ok());
      rig = WebUnitRig();
      ASSERT_TRUE(rig.Load(kUnitVexorWebId));
    } else {
      (void)Cycle();
    }
    rig.Permit(2, kUnitVexorWebPermission);
    const auto before = Store().Days;
    for (int round = 0; round < 2; ++round) {
      for (int cycle = 1; cycle <= 3; ++cycle) {
        SCOPED_TRACE("round " + std::to_string(round) + ", session " + std::to_string(cycle));
        ASSERT_NO_FATAL_FAILURE(Session(
            [&] { ASSERT_EQ(Store().Days.at(crowded).first, before.at(crowded).first) << "at every request"; }));
        if (round == 0) {
          EXPECT_TRUE(Store().Days.at(crowded) == before.at(crowded)) << "not sent";
        }
        EXPECT_TRUE(SameRows(Store().Days, before)) << "the other days as they were";
      }
      const auto day = ReadDayRecords(Target(), crowded);
      ASSERT_TRUE(day);
      ASSERT_EQ(day->size(), 96u);
      EXPECT_EQ(day->back().Octets[0], 4) << "the stamp's last record";
      EXPECT_EQ(day->front().Octets[0], 3);
      rig.Unit->MemMassSynchronize({}, "");
      ASSERT_TRUE(rig.Unit->MemMassSynchronizeStatus().ok());
    }
  }
}

// A server day holding a row stamped in the next day's window, which the
// server does not list: the row is stored by its stamp, and neither a polled
// unit nor a fed one sends that next day (it holds only the server's row) nor
// the day itself shorter, in any session, marks rebuilt or not. A day the
// device gives goes up as ever.
TEST_F(UnitWeb, ARowTheServerFiledUnderAnotherDayMakesNoDayOfItsOwn) {
  const std::int32_t day = kUnitVexorWebDay + 20;
  const ByteString foreign = test::WireDate(kSyncEpochSerial + day + 1 + 2.0 / 24) + ByteString(9, '\7');
  for (const bool fed : {false, true}) {
    SCOPED_TRACE(fed ? "fed" : "polled");
    if (fed)
      FreshFedUnit("foreign fed");
    else
      FreshUnit("foreign polled", 0);
    Store().Days[day] = {ServerDay(day, '\5', foreign), 0x2345};
    Store().Dates[2] = server.Clock = AddSeconds(server.Clock, 60);
    (void)Cycle();
    ASSERT_EQ(ReadDayRecords(Target(), day)->size(), 4u);
    ASSERT_EQ(ReadDayRecords(Target(), day + 1)->size(), 1u) << "stored by its stamp";
    rig.Permit(2, kUnitVexorWebPermission);
    const auto before = Store().Days;
    for (int round = 0; round < 2; ++round) {
      for (int cycle = 1; cycle <= 3; ++cycle) {
        SCOPED_TRACE("round " + std::to_string(round) + ", session " + std::to_string(cycle));
        ASSERT_NO_FATAL_FAILURE(Session([&] {
          ASSERT_FALSE(Store().Days.contains(day + 1)) << "at every request";
          ASSERT_EQ(Store().Days.at(day).first, before.at(day).first);
        }));
        EXPECT_TRUE(SameRows(Store().Days, before)) << "no row twice, none lost";
      }
      rig.Unit->MemMassSynchronize({}, "");
      ASSERT_TRUE(rig.Unit->MemMassSynchronizeStatus().ok());
    }
    if (fed) continue;
    test::SeedDay(Path(), 2, day + 3, 96, 4);
    (void)Cycle();
    ASSERT_TRUE(Store().Days.contains(day + 3));
    EXPECT_EQ(Store().Days.at(day + 3).first.size(), 96 * 15u);
    EXPECT_FALSE(Store().Days.contains(day + 1));
    // The device then gives the next day's first hour: that day goes up with
    // the device's rows alone, the server's row of it staying under its day.
    test::SeedDay(Path(), 2, day + 1, 4, 6);
    for (int cycle = 1; cycle <= 2; ++cycle) (void)Cycle();
    ASSERT_TRUE(Store().Days.contains(day + 1));
    const ByteString& next = Store().Days.at(day + 1).first;
    EXPECT_EQ(next.size(), 4 * 15u) << "the device's rows only";
    EXPECT_EQ(next.find(foreign.substr(0, 6)), ByteString::npos) << "the server's row not twice";
    EXPECT_EQ(Store().Days.at(day).first, before.at(day).first);
  }
}

}  // namespace
}  // namespace vexor

namespace vexor {
namespace {

// A general settings record written from the record table.
struct GeneralBytes {
  std::string identification = "Novo nome", ip = "10.0.0.9", phone = "", xls, txt, plugIn;
  std::int32_t port = 502, modbus = 7, accessMode = 1, baud = 1234, delay = 4000000;
  std::uint32_t timeout = 0x80000000u | 70000u;
  std::array<int, 3> accessTime{6, 30, 0};
  int fullReading = 2;

  ByteString Bytes() const {
    const auto text = [](const std::string& t) { return ByteString(1, static_cast<char>(t.size())) + t; };
    const auto longBytes = [](std::uint32_t v) {
      return ByteString{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                        static_cast<char>(v)};
    };
    ByteString b;
    b += '\1';
    b += text(identification) + text("ACME") + text("Ana") + text("ana@acme") + text("5555");
    b += '\2';  // Conexão: never applied
    b += '\0';
    b += text(ip) + longBytes(static_cast<std::uint32_t>(port)) + text(phone);
    b += static_cast<char>(accessMode);
    for (int v : accessTime) b += static_cast<char>(v);
    b += static_cast<char>(modbus);
    b +=
        longBytes(static_cast<std::uint32_t>(baud)) + longBytes(static_cast<std::uint32_t>(delay)) + longBytes(timeout);
    b += static_cast<char>(fullReading);
    for (int i = 0; i < 6; ++i) b += CoerceDoubleToBytes(100.0 * (i + 1));
    b += ByteString("\5\2\1\4\1\2", 6);
    b += text(xls) + text(txt) + text(plugIn);
    return b;
  }
};

DaoValue FieldOf(const std::string& path, const std::string& field) {
  auto db = DaoDatabase::Open(path);
  auto rs = db->OpenRecordset("Configurações gerais");
  EXPECT_TRUE(rs->Seek(DaoSeek::Equal, {kUnitVexorWebId}).ok());
  return *rs->Field(field);
}

TEST_F(UnitWeb, ReceivedGeneralSettingsApplyFieldByFieldAndRefuseUnsafeValues) {
  Make(2);
  rig.Permit(1, kUnitVexorWebPermission);
  Settle();
  const std::string exportFolder = ExportFolder();
  std::filesystem::create_directories(PluginFolder());
  std::ofstream(PluginFolder() + "relatorio.vxp") << "x";
  GeneralBytes unsafe;
  unsafe.port = 0;
  unsafe.modbus = 0;
  unsafe.accessMode = 40;
  unsafe.accessTime = {25, 0, 0};
  unsafe.phone = "12;reboot";
  unsafe.ip = "10.0.0.9 x";
  unsafe.xls = "True,True,/etc/,False,";
  unsafe.txt = "True,True," + exportFolder + "copias/,False,";
  unsafe.plugIn = "True,False,,False,,../../bin/sh.vxp,,0";
  GeneralBytes safe;
  safe.port = 65535;
  safe.plugIn = "True,False,,False,,relatorio.vxp,,0";
  struct Case {
    const char* name;
    GeneralBytes record;
    std::vector<std::string> refused;
  } cases[] = {
      {"unsafe",
       unsafe,
       {"Endereço IP", "Porta", "Número de telefone", "Modo de acesso", "Horário de acesso", "Endereço Modbus",
        "Exportação - XLS", "Exportação - Plug-in"}},
      {"safe", safe, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = [&](const char* f) { return FieldOf(Path(), f); };
    const DaoValue port = before("Porta"), modbus = before("Endereço Modbus"), plug = before("Exportação - Plug-in");
    const std::int32_t runningPort = rig.Unit->ConnPars().Port;
    server.Fault = "general";
    server.UnsafeGeneral = c.record.Bytes();
    Store().Dates[0] = server.Clock = AddSeconds(server.Clock, 60);
    rig.Log.clear();
    rig.Batch(server);
    EXPECT_EQ(rig.Exchange(server), 0);
    EXPECT_EQ(server.FaultsServed, c.name == std::string("unsafe") ? 1 : 2);
    EXPECT_EQ(rig.Unit->Identification(), "Novo nome");
    EXPECT_EQ(FieldOf(Path(), "Empresa").AsText(), "ACME");
    EXPECT_EQ(rig.Unit->UserCompany, "ACME");
    // Received limits: the whole Long, the top bit dropped before the limit.
    EXPECT_EQ(rig.Unit->ConnPars().Baudrate, 115200);
    EXPECT_EQ(rig.Unit->ConnPars().Delay, 3600000);
    EXPECT_EQ(rig.Unit->ConnPars().Timeout, 60000);
    EXPECT_FALSE(rig.Unit->MemMassFullReading());
    EXPECT_EQ(FieldOf(Path(), "Conexão").AsInt32(), 2);
    EXPECT_EQ(rig.Unit->LocalSyncDates()[0], Wire(Store().Dates[0]));
    std::vector<std::string> refusedLogged;
    for (const std::string& line : rig.Log)
      if (line.find("recusado") != std::string::npos) refusedLogged.push_back(line);
    ASSERT_EQ(refusedLogged.size(), c.refused.size());
    for (std::size_t i = 0; i < c.refused.size(); ++i) {
      EXPECT_NE(refusedLogged[i].find("204816-2"), std::string::npos);
      EXPECT_NE(refusedLogged[i].find("\"" + c.refused[i] + "\""), std::string::npos) << refusedLogged[i];
    }
    for (const std::string& line : rig.Log) EXPECT_EQ(line.find(test::kInstallationId), std::string::npos);
    if (c.refused.empty()) {
      EXPECT_EQ(rig.Unit->ConnPars().Port, 65535);
      EXPECT_EQ(FieldOf(Path(), "Porta").AsInt32(), 65535);
      EXPECT_EQ(FieldOf(Path(), "Exportação - Plug-in").AsText(), safe.plugIn);
    } else {
      EXPECT_EQ(rig.Unit->ConnPars().Port, runningPort);
      EXPECT_EQ(FieldOf(Path(), "Porta").AsInt32(), port.AsInt32());
      EXPECT_EQ(FieldOf(Path(), "Endereço Modbus").AsInt32(), modbus.AsInt32());
      EXPECT_EQ(rig.Unit->ConnPars().Address, modbus.AsInt32());
      EXPECT_EQ(FieldOf(Path(), "Exportação - Plug-in").IsNull(), plug.IsNull());
      EXPECT_EQ(FieldOf(Path(), "Exportação - TXT").AsText(), unsafe.txt);
    }
  }
}

// A registrar meter whose file lost its general settings, written back by a
// Salvar that stated the name and port, restores the rest from the server
// before it sends them (a fed unit forced to send restores first): what the
// user typed stays in the file and the running unit, and an empty answer
// never renames the unit.
TEST_F(UnitWeb, ARestoreOfLostGeneralSettingsKeepsWhatTheUserTyped) {
  for (const bool held : {true, false}) {
    SCOPED_TRACE(held ? "held" : "empty answer");
    folder.reset();
    folder = std::make_unique<test::DataFolderScope>(dir.path(), held ? "held" : "empty");
    server = CentralServer();
    rig = WebUnitRig();
    Make(2);
    {
      auto db = DaoDatabase::Open(Path());
      ASSERT_TRUE(db.ok());
      ASSERT_TRUE(DaoRunInTransaction(*db, [](DaoDatabase& d) -> DaoStatus {
                    auto rs = d.OpenRecordset("Configurações gerais");
                    if (!rs) return rs.status();
                    if (DaoStatus s = rs->Seek(DaoSeek::Equal, {kUnitVexorWebId}); !s) return s;
                    if (DaoStatus s = rs->Edit(); !s) return s;
                    if (DaoStatus s = rs->SetField("Identificação", "Loja Gama 2"); !s) return s;
                    if (DaoStatus s = rs->SetField("Porta", 4); !s) return s;
                    if (DaoStatus s = rs->SetField("Empresa", ""); !s) return s;
                    if (DaoStatus s = rs->Update(); !s) return s;
                    if (DaoStatus s = MarkServerRestore(d, RestoreCause::Repair, {"Configurações gerais"}, true); !s)
                      return s;
                    return StateGeneralSettings(d, kUnitVexorWebId, {"Identificação", "Porta"});
                  }).ok());
    }
    ASSERT_TRUE(rig.Load(kUnitVexorWebId));
    GeneralBytes copy;
    copy.identification = "Loja Gama";
    copy.port = 2;
    Store().General = held ? copy.Bytes() : ByteString();
    Store().Dates = {server.Clock, server.Clock, server.Clock, server.Clock, 0};
    rig.Permit(2, kUnitVexorWebPermission);
    rig.Batch(server);
    EXPECT_EQ(rig.Exchange(server), 0);
    EXPECT_EQ(std::count(server.Operations.begin(), server.Operations.end(), 1), 1)
        << ::testing::PrintToString(server.Operations);
    EXPECT_EQ(FieldOf(Path(), "Identificação").AsText(), "Loja Gama 2");
    EXPECT_EQ(FieldOf(Path(), "Porta").AsInt32(), 4);
    EXPECT_EQ(rig.Unit->Identification(), "Loja Gama 2");
    EXPECT_EQ(rig.Unit->ConnPars().Port, 4);
    if (held) {
      EXPECT_EQ(FieldOf(Path(), "Empresa").AsText(), "ACME") << "what the user did not set comes back";
      EXPECT_EQ(rig.Unit->UserCompany, "ACME");
    }
    auto db = DaoDatabase::Open(Path(), {.readOnly = true});
    ASSERT_TRUE(db.ok());
    const DaoResult<UnitRestore> restore = ReadUnitRestore(*db, kUnitVexorWebId);
    ASSERT_TRUE(restore.ok());
    EXPECT_TRUE(restore->Done);
    EXPECT_EQ(restore->Restored.GeneralSettings, held ? 1 : 0) << "an empty answer brought nothing back";
  }
}

// A received name the setup window would refuse to save is not taken: the
// unit keeps its name, the rest of the record applies, one line says why.
TEST_F(UnitWeb, AReceivedNameWithAngleBracketsKeepsTheUnitsName) {
  Make(2);
  rig.Permit(1, kUnitVexorWebPermission);
  Settle();
  const std::string name = rig.Unit->Identification();
  GeneralBytes tagged;
  tagged.identification = "<Loja 1>";
  server.Fault = "general";
  server.UnsafeGeneral = tagged.Bytes();
  Store().Dates[0] = server.Clock = AddSeconds(server.Clock, 60);
  rig.Log.clear();
  rig.Batch(server);
  EXPECT_EQ(rig.Exchange(server), 0);
  EXPECT_EQ(server.FaultsServed, 1);
  EXPECT_EQ(rig.Unit->Identification(), name);
  EXPECT_EQ(FieldOf(Path(), "Identificação").AsText(), name);
  EXPECT_EQ(rig.Unit->UserCompany, "ACME");
  EXPECT_EQ(FieldOf(Path(), "Empresa").AsText(), "ACME");
  ASSERT_EQ(rig.Log.size(), 1u);
  EXPECT_NE(rig.Log[0].find("\"Identificação\""), std::string::npos) << rig.Log[0];
}

// A copy folder the user chose outside the exportation folder goes up with
// the settings and comes back with every sync: kept as it is, with no line in
// the log. A changed one is still refused.
TEST_F(UnitWeb, AnExportationStringComingBackUnchangedIsKept) {
  Make(2);
  rig.Permit(1, kUnitVexorWebPermission);
  Settle();
  const std::string own = "True,True,/srv/copias/,False,";
  {
    auto db = DaoDatabase::Open(Path());
    auto rs = db->OpenRecordset("Configurações gerais");
    ASSERT_TRUE(rs->Seek(DaoSeek::Equal, {kUnitVexorWebId}).ok());
    ASSERT_TRUE(rs->Edit().ok());
    ASSERT_TRUE(rs->SetField("Exportação - TXT", own).ok());
    ASSERT_TRUE(rs->Update().ok());
  }
  struct Case {
    std::string txt;
    bool refused;
  } cases[] = {{own, false}, {"True,True,/srv/outra/,False,", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.txt);
    GeneralBytes echoed;
    echoed.txt = c.txt;
    server.Fault = "general";
    server.UnsafeGeneral = echoed.Bytes();
    Store().Dates[0] = server.Clock = AddSeconds(server.Clock, 60);
    rig.Log.clear();
    rig.Batch(server);
    EXPECT_EQ(rig.Exchange(server), 0);
    EXPECT_EQ(FieldOf(Path(), "Exportação - TXT").AsText(), own);
    EXPECT_EQ(FieldOf(Path(), "Porta").AsInt32(), 502);  // the rest of the record applies
    ASSERT_EQ(rig.Log.size(), c.refused ? 1u : 0u);
    if (c.refused) {
      EXPECT_NE(rig.Log[0].find("\"Exportação - TXT\""), std::string::npos) << rig.Log[0];
    }
  }
}

// Every reply fault of an envelope or a list leaves the database and the
// dates as they were. A faulty envelope keeps the state and its request goes
// again; a refused list would come back the same, so it ends its kind until
// the next batch and says why in the log.
struct ReplyFault {
  const char* name;
  std::int32_t state;  // the request the fault answers
  const char* serverFault;
  std::function<void(ByteString& reply)> edit;
};

TEST_F(UnitWeb, RefusedRepliesChangeNothing) {
  const std::vector<ReplyFault> faults{
      {"list naming a key twice", 7, "duplicate", nullptr},
      {"list of odd length", 11, "list-odd", nullptr},
      {"Error! text", 8, "", [](ByteString& r) { r = "Error! Unidade desconhecida"; }},
      {"empty", 8, "", [](ByteString& r) { r.clear(); }},
      {"bad CRC", 8, "", [](ByteString& r) { r.back() = static_cast<char>(r.back() ^ 1); }},
      {"late reply of the list request", 8, "", [](ByteString& r) { r[2] = '\x07'; }},
  };
  int n = 0;
  for (const ReplyFault& f : faults) {
    SCOPED_TRACE(f.name);
    FreshFedUnit("fault" + std::to_string(n++));
    rig.Batch(server);
    ASSERT_TRUE(StepTo(f.state));
    ByteString request;
    std::string url, status;
    std::int32_t op = 0;
    rig.Unit->WebGetNextRequest(request, url, status, op);
    const std::string before = test::SqliteDump(Path());
    ASSERT_NE(before.find("CREATE TABLE"), std::string::npos);
    const web::WebSession session = rig.Unit->WebSessionState();
    const std::size_t logged = rig.Log.size();
    server.Fault = f.serverFault;
    ByteString reply = test::Envelope(request.substr(0, 22), server.Data(url, request));
    if (f.edit) f.edit(reply);
    bool error = false;
    rig.Unit->WebProcessResponse(reply, error);
    EXPECT_TRUE(error);
    EXPECT_EQ(test::SqliteDump(Path()), before);
    const web::WebSession& after = rig.Unit->WebSessionState();
    EXPECT_EQ(after.LocalDates, session.LocalDates);
    EXPECT_EQ(after.StartDates, session.StartDates);
    EXPECT_EQ(after.ServerDates, session.ServerDates);
    const bool contentRefused = !f.edit;
    if (contentRefused) {
      const auto kind = static_cast<std::size_t>(web::OperationOf(f.state).Kind);
      EXPECT_EQ(server.FaultsServed, 1);
      EXPECT_EQ(after.State, 0);
      EXPECT_EQ(after.Pending[kind], 0);
      EXPECT_TRUE(after.Lists.Get.empty());
      EXPECT_TRUE(after.Lists.Delete.empty());
      ASSERT_EQ(rig.Log.size(), logged + 1);
      EXPECT_NE(rig.Log.back().find("encerrada"), std::string::npos) << rig.Log.back();
      // The other kinds go on; the next batch asks for the ended one again.
      EXPECT_EQ(rig.Exchange(server), 0);
      rig.Batch(server);
    } else {
      EXPECT_EQ(after.State, session.State);
      EXPECT_EQ(after.Lists.Get, session.Lists.Get);
      EXPECT_EQ(after.Lists.Marks, session.Lists.Marks);
    }
    // The exchange ends in step.
    EXPECT_EQ(rig.Exchange(server), 0);
    EXPECT_EQ(rig.Unit->LocalSyncDates()[2], Wire(Store().Dates[2]));
    EXPECT_EQ(ReadDayRecords(Target(), kUnitVexorWebDay)->size(), 4u);
  }
}

// A get whose answer the unit refuses puts that period aside alone: the
// exchange counts as done (no data error for the queue), the kind's next
// period is stored at once, the refusal is logged once by the period, and
// the period is not asked again before its own wait; the list start stays
// at it so that a later list still names it.
TEST_F(UnitWeb, ARefusedGetPutsItsPeriodAsideAndTheKindGoesOn) {
  struct Case {
    const char* name;
    std::int32_t state;
    const char* fault;
    const char* named;  // the period in the log
    const char* why;    // and why it was refused
  } cases[] = {
      {"settings row of another date", 4, "wrong-key", "configuração de 2024.01.01 00:00:00", "de outra data"},
      {"day one byte short", 8, "short", "dia 2024.05.14", "medições recebidas ilegíveis."},
      // The day's own four rows and the 10001 the fault adds.
      {"more than 10000 records", 8, "too-many", "dia 2024.05.14",
       "medições recebidas grandes demais (10005 registros; no máximo 10000)."},
      {"answer over 1 MiB", 8, "oversize", "dia 2024.05.14", "grande demais"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshFedUnit("aside" + std::to_string(n++));
    rig.Batch(server);
    ASSERT_TRUE(StepTo(c.state));
    server.Fault = c.fault;
    rig.Log.clear();
    EXPECT_FALSE(rig.Step(server)) << "no data error";
    EXPECT_EQ(server.FaultsServed, 1);
    EXPECT_EQ(rig.Unit->WebSessionState().State, c.state) << "the next period of the kind";
    EXPECT_EQ(rig.Exchange(server), 0);
    ASSERT_EQ(rig.Log.size(), 1u);
    EXPECT_NE(rig.Log[0].find(c.named), std::string::npos) << rig.Log[0];
    EXPECT_NE(rig.Log[0].find(c.why), std::string::npos) << rig.Log[0];
    const int kind = web::OperationOf(c.state).Kind;
    if (kind == web::kKindMeasurements) {
      EXPECT_TRUE(ReadDayRecords(Target(), kUnitVexorWebDay)->empty());
      EXPECT_EQ(ReadDayRecords(Target(), kUnitVexorWebDay + 1)->size(), 4u);
      EXPECT_EQ(rig.Unit->WebSessionState().StartDates[2], kSyncEpochSerial + kUnitVexorWebDay)
          << "listed again from it";
    } else {
      EXPECT_FALSE(*ReadMeasSettingsRow(Target(), SerialToSeconds(DateSerial(2024, 1, 1))));
      EXPECT_TRUE(*ReadMeasSettingsRow(Target(), SerialToSeconds(DateSerial(2024, 3, 1))));
    }
    EXPECT_EQ(ReadMonthRecords(Target(), kMonth)->size(), 1u) << "the other kinds went on";
    // Within its wait the period is not asked again, whatever the batches say.
    server.Operations.clear();
    rig.Batch(server);
    EXPECT_EQ(rig.Exchange(server), 0);
    EXPECT_EQ(std::count(server.Operations.begin(), server.Operations.end(), c.state), 0);
    EXPECT_EQ(rig.Log.size(), 1u);
  }
}

// A fed unit stores what the server holds as the server holds it, whatever
// its answers carry at every asking: a row outside the day asked, a stamp
// twice (the same row edited), a day without a row with its mark, a dated
// setting of any date up to the present;
// only what cannot be is left out, that row or key alone, logged once for its
// period, and never sent. Each day is asked once, however often the server's
// date moves, and the unit is then in step.
TEST_F(UnitWeb, AFedUnitStoresWhatTheServerHoldsAndLeavesOutOnlyWhatCannotBe) {
  struct Case {
    const char* fault;
    std::size_t outside;  // rows in the windows after the days asked
    const char* refused;  // said once for each day; nullptr: no row refused
    const char* keys;     // the settings list's refusal, said once
  } cases[] = {
      {"outside-day", 3, nullptr, "1 registro datado listado"},
      {"century-day", 1, "1 registro recusado", "1 registro datado listado"},
      {"impossible-row", 1, "1 registro recusado", "1 registro datado listado"},
      {"century-day,impossible-row", 1, "2 registros recusados", "1 registro datado listado"},
      {"impossible-key", 1, nullptr, "2 registros datados listados"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    FreshFedUnit("stored" + std::to_string(n++));
    const double later = kSyncEpochSerial + kUnitVexorWebDay + 3 + 2.0 / 24;  // 02:00, a day the server does not list
    const double first = kSyncEpochSerial + kUnitVexorWebDay + 1 / 96.0;
    Store().Days[kUnitVexorWebDay].first +=
        test::WireDate(later) + ByteString(9, '\5') + test::WireDate(first) + ByteString(9, '\6');
    Store().Days[kUnitVexorWebDay + 10] = {ByteString(), 0x0BCD};  // a day without a reading keeps its mark
    // 1998 on the wire reads 2098 here: a century off.
    Store().Settings[SerialToSeconds(DateSerial(1998, 3, 1))] = {"<a>3</a>", 13};
    server.Fault = c.fault;
    server.FaultEveryTime = true;
    rig.Log.clear();
    server.Operations.clear();
    for (int cycle = 0; cycle < 5; ++cycle) {
      Store().Dates[2] = server.Clock = AddSeconds(server.Clock, 60);
      rig.Batch(server);
      EXPECT_EQ(rig.Exchange(server), 0);
    }
    EXPECT_EQ(std::count(server.Operations.begin(), server.Operations.end(), 8), 3) << "each day once";
    const auto day = ReadDayRecords(Target(), kUnitVexorWebDay);
    ASSERT_TRUE(day);
    ASSERT_EQ(day->size(), 4u);
    EXPECT_EQ(day->front().Octets[0], 6) << "the stamp's second row edits the first";
    EXPECT_EQ(ReadDayRecords(Target(), kUnitVexorWebDay + 1)->size(), 4u);
    EXPECT_TRUE(ReadDayRecords(Target(), kUnitVexorWebDay + 10)->empty());
    const auto marks = ReadSyncMarks(Target(), web::kKindMeasurements, 0);
    ASSERT_TRUE(marks);
    ASSERT_FALSE(marks->empty());
    EXPECT_EQ(marks->back().Key, kUnitVexorWebDay + 10);
    EXPECT_EQ(marks->back().Mark, 0x0BCD);
    std::size_t outside = 0;
    for (std::int32_t d = kUnitVexorWebDay + 2; d <= kUnitVexorWebDay + 4; ++d)
      outside += ReadDayRecords(Target(), d)->size();
    EXPECT_EQ(outside, c.outside) << "the rows outside the days asked, by their dates";
    for (const double never : {DateSerial(2098, 5, 4), DateSerial(2025, 11, 2)})
      EXPECT_TRUE(ReadDayRecords(Target(), static_cast<std::int32_t>(never - kSyncEpochSerial))->empty());
    EXPECT_TRUE(*ReadMeasSettingsRow(Target(), SerialToSeconds(DateSerial(2024, 3, 1))));
    EXPECT_FALSE(*ReadMeasSettingsRow(Target(), SerialToSeconds(DateSerial(2098, 3, 1))));
    EXPECT_FALSE(*ReadMeasSettingsRow(Target(), SerialToSeconds(DateTimeSerial(2026, 5, 15, 10, 0, 0))));
    EXPECT_EQ(test::LinesSaying(rig.Log, "registros recusados") + test::LinesSaying(rig.Log, "registro recusado"),
              c.refused ? 3 : 0)
        << ::testing::PrintToString(rig.Log);
    if (c.refused) {
      EXPECT_EQ(test::LinesSaying(rig.Log, c.refused), 3) << "once for each day that carried them";
    }
    EXPECT_EQ(test::LinesSaying(rig.Log, "pelo servidor com data impossível"), 1);
    EXPECT_EQ(test::LinesSaying(rig.Log, c.keys), 1);
    EXPECT_EQ(test::LinesSaying(rig.Log, "encerrada"), 0);
    EXPECT_TRUE(Cycle().empty()) << "in step";
  }
}

TEST_F(UnitWeb, ServerDataChangedDuringTheDayLoopRestartsTheKindKeepingItsRows) {
  Make(2);
  rig.Permit(1, kUnitVexorWebPermission);
  Settle();
  FillServer();
  rig.Batch(server);
  for (int turn = 0; turn < 40 && rig.Unit->WebSessionState().State != 8; ++turn) ASSERT_FALSE(rig.Step(server));
  const ByteString lists = rig.Unit->WebSessionState().Lists.Get;
  server.Fault = "move-date";
  EXPECT_FALSE(rig.Step(server));
  const web::WebSession& s = rig.Unit->WebSessionState();
  EXPECT_EQ(s.State, 0);
  EXPECT_EQ(s.Pending[2], 1);
  EXPECT_EQ(s.Lists.Get, lists);
  EXPECT_EQ(s.ServerDates[2], Wire(Store().Dates[2]));
  EXPECT_EQ(ReadDayRecords(Target(), kUnitVexorWebDay)->size(), 4u);
  // The new list takes what is left.
  server.Operations.clear();
  EXPECT_EQ(rig.Exchange(server), 0);
  EXPECT_EQ(server.Operations, (std::vector<int>{7, 8, 11, 12}));
  EXPECT_EQ(rig.Unit->LocalSyncDates()[2], Wire(Store().Dates[2]));
}

TEST_F(UnitWeb, AFailedWriteInsideAReplyKeepsNothingOfIt) {
  Make(2);
  rig.Permit(1, kUnitVexorWebPermission);
  Settle();
  FillServer();
  rig.Batch(server);
  for (int turn = 0; turn < 40 && rig.Unit->WebSessionState().State != 8; ++turn) ASSERT_FALSE(rig.Step(server));
  // The day's rows would go in first; the dates' table is missing.
  ASSERT_TRUE(DaoDatabase::Open(Path())->RenameTable("Configurações gerais", "Configurações ausentes").ok());
  const std::string before = test::SqliteDump(Path());
  const web::WebSession session = rig.Unit->WebSessionState();
  EXPECT_TRUE(rig.Step(server));
  EXPECT_EQ(test::SqliteDump(Path()), before);
  EXPECT_EQ(rig.Unit->WebSessionState().State, 8);
  EXPECT_EQ(rig.Unit->WebSessionState().Lists.Get, session.Lists.Get);
  EXPECT_EQ(rig.Unit->WebSessionState().StartDates, session.StartDates);
  ASSERT_TRUE(DaoDatabase::Open(Path())->RenameTable("Configurações ausentes", "Configurações gerais").ok());
  EXPECT_EQ(rig.Exchange(server), 0);
  EXPECT_EQ(ReadDayRecords(Target(), kUnitVexorWebDay + 1)->size(), 4u);
}

TEST_F(UnitWeb, APolledMeterForcedToGetKeepsItsOwnDaysAndMonths) {
  Make(0);
  rig.Permit(1, kUnitVexorWebPermission);
  Settle();
  test::SeedDay(Path(), 2, kUnitVexorWebDay - 1, 5, 3);  // the server lacks it
  test::SeedDay(Path(), 2, kUnitVexorWebDay, 6, 90);     // the server has four of its rows
  test::SeedInterruption(Path(), DateTimeSerial(2024, 3, 3, 10, 0, 0), DateTimeSerial(2024, 3, 3, 11, 0, 0));
  FillServer();
  rig.Batch(server);
  EXPECT_EQ(rig.Exchange(server), 0);
  EXPECT_EQ(ReadDayRecords(Target(), kUnitVexorWebDay - 1)->size(), 5u);
  // Added to what was read, the mark computed from the stored rows.
  auto day = ReadDayRecords(Target(), kUnitVexorWebDay);
  EXPECT_EQ(day->size(), 6u);
  auto marks = ReadSyncMarks(Target(), web::kKindMeasurements, kUnitVexorWebDay);
  ASSERT_FALSE(marks->empty());
  EXPECT_NE((*marks)[0].Mark, Store().Days[kUnitVexorWebDay].second);
  EXPECT_EQ(ReadMonthRecords(Target(), kMonth - 2)->size(), 1u);
  EXPECT_EQ(ReadMonthRecords(Target(), kMonth)->size(), 1u);
}

TEST_F(UnitWeb, AWebFedMeterTakesTheServersCopyWithItsMarks) {
  Make(2);
  rig.Permit(1, kUnitVexorWebPermission);
  Settle();
  test::SeedDay(Path(), 2, kUnitVexorWebDay - 1, 5, 3);
  test::SeedDay(Path(), 2, kUnitVexorWebDay, 2, 90);
  FillServer();
  std::vector<std::pair<std::int32_t, EventArgs>> events;
  EventHandler h([&](ObjectEventSource&, std::int32_t code, const EventArgs& a) { events.emplace_back(code, a); });
  rig.Unit->EventHandlerAdd(h, EventGroupData | EventGroupUnit);
  rig.Batch(server);
  EXPECT_EQ(rig.Exchange(server), 0);
  EXPECT_TRUE(ReadDayRecords(Target(), kUnitVexorWebDay - 1)->empty());
  EXPECT_EQ(ReadDayRecords(Target(), kUnitVexorWebDay)->size(), 4u);
  auto marks = ReadSyncMarks(Target(), web::kKindMeasurements, 0);
  ASSERT_EQ(marks->size(), 2u);
  EXPECT_EQ((*marks)[0].Mark, Store().Days[kUnitVexorWebDay].second);
  EXPECT_EQ(rig.Unit->MemMassStartDate(), kSyncEpochSerial + kUnitVexorWebDay + 1 / 96.0);
  // Event 5 after the last settings row: its date and 0 (no later row).
  std::vector<DatePair> settingsEvents;
  for (const auto& [code, a] : events)
    if (code == ObjectEventCode::BillingStored) settingsEvents.push_back(std::get<DatePair>(a));
  ASSERT_EQ(settingsEvents.size(), 1u);
  EXPECT_EQ(settingsEvents[0], (DatePair{DateSerial(2024, 3, 1), 0}));
  EXPECT_TRUE(rig.Unit->SimulationParsStale());
  // A newer row on the server, an older one locally unchanged: the event
  // carries the next later row's date.
  Store().Settings[SerialToSeconds(DateSerial(2024, 2, 1))] = {"<a>9</a>", 19};
  Store().Dates[1] = server.Clock = AddSeconds(server.Clock, 60);
  events.clear();
  rig.Batch(server);
  EXPECT_EQ(rig.Exchange(server), 0);
  settingsEvents.clear();
  for (const auto& [code, a] : events)
    if (code == ObjectEventCode::BillingStored) settingsEvents.push_back(std::get<DatePair>(a));
  ASSERT_EQ(settingsEvents.size(), 1u);
  EXPECT_EQ(settingsEvents[0], (DatePair{DateSerial(2024, 2, 1), DateSerial(2024, 3, 1)}));
  // An interval table emptied by a download (and a local deletion) leaves no stored period.
  Store().Days = {{kUnitVexorWebDay, {ByteString(), 5}}};
  Store().Dates[2] = server.Clock = AddSeconds(server.Clock, 60);
  rig.Batch(server);
  EXPECT_EQ(rig.Exchange(server), 0);
  EXPECT_EQ(rig.Unit->MemMassStartDate(), 0);
  EXPECT_EQ(rig.Unit->MemMassEndDate(), 0);
}

TEST_F(UnitWeb, ServerRecordsRoundTheIntervalToTheMinute) {
  Make(2);
  std::vector<std::pair<std::int32_t, EventArgs>> events;
  EventHandler h([&](ObjectEventSource&, std::int32_t code, const EventArgs& a) { events.emplace_back(code, a); });
  rig.Unit->EventHandlerAdd(h, EventGroupData);
  const auto record = [](double held, double interval) {
    return test::WireDate(held) + test::WireDate(DateTimeSerial(2024, 5, 14, 10, 3, 0)) + ByteString(9, '\4') +
           test::WireDate(interval) + ByteString(9, '\5');
  };
  // The same holding date as before changes nothing at all, nor does an
  // earlier one (logged).
  struct Case {
    double held, interval, expected;
    std::vector<std::int32_t> events;
    bool logged;
  } cases[] = {
      {DateSerial(2024, 5, 14) + 0.5,
       DateTimeSerial(2024, 5, 14, 10, 0, 30),
       DateTimeSerial(2024, 5, 14, 10, 1, 0),
       {6, 7},
       false},
      {DateSerial(2024, 5, 14) + 0.5,
       DateTimeSerial(2024, 5, 14, 11, 0, 0),
       DateTimeSerial(2024, 5, 14, 10, 1, 0),
       {},
       false},
      {DateSerial(2024, 5, 14) + 0.6,
       DateTimeSerial(2024, 5, 14, 10, 15, 29),
       DateTimeSerial(2024, 5, 14, 10, 15, 0),
       {6, 7},
       false},
      {DateSerial(2024, 5, 14) + 0.7,
       DateTimeSerial(2024, 5, 14, 10, 15, 10),
       DateTimeSerial(2024, 5, 14, 10, 15, 0),
       {7},
       false},
      {DateSerial(2024, 5, 14) + 0.65,
       DateTimeSerial(2024, 5, 14, 10, 45, 0),
       DateTimeSerial(2024, 5, 14, 10, 15, 0),
       {},
       true},
  };
  for (const Case& c : cases) {
    events.clear();
    rig.Log.clear();
    rig.Unit->WebProcessServerRecords("xx" + record(c.held, c.interval), 3);
    EXPECT_TRUE(SameSecond(rig.Unit->MasterTimeReference().IntervalDate, c.expected));
    std::vector<std::int32_t> codes;
    for (const auto& e : events) codes.push_back(e.first);
    EXPECT_EQ(codes, c.events);
    EXPECT_EQ(rig.Log.size(), c.logged ? 1u : 0u);
  }
  EXPECT_EQ(ReadDayRecords(Target(), kUnitVexorWebDay)->size(), 2u);
}

}  // namespace
}  // namespace vexor

namespace vexor {
namespace {

// A meter this program polls keeps its readings when the server names it with
// current values of its own: its time reference, stored interval and period
// stay; the sync part of the record still counts.
TEST_F(UnitWeb, APolledMeterNamedByAServerRecordKeepsItsOwnReadings) {
  test::CreateRegistrarDatabase(Path(), kUnitVexorWebId, 0);
  test::SeedDay(Path(), 2, kUnitVexorWebDay, 41, 3);  // up to 10:15
  ASSERT_TRUE(rig.Load(kUnitVexorWebId));
  server.Clock = DateSerial(2024, 6, 1);
  rig.Permit(1, kUnitVexorWebPermission);
  TimeReference r;
  r.TickMs = 5000;
  r.NowDate = DateTimeSerial(2024, 5, 14, 10, 17, 0);
  r.NowOctets = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  r.IntervalDate = DateTimeSerial(2024, 5, 14, 10, 15, 0);
  r.IntervalOctets = {9, 8, 7, 6, 5, 4, 3, 2, 1};
  rig.Unit->TimeReferenceReceived(r);
  // Already sent, so the server keeps the copy below.
  ByteString sent(35, '\0');
  std::int32_t ptr = 1;
  rig.Unit->WebAppendCurrentLocalData(sent, ptr);
  const double start = rig.Unit->MemMassStartDate(), end = rig.Unit->MemMassEndDate();
  ASSERT_NE(end, 0);
  const std::string before = test::SqliteDump(Path());
  // The server's copy: a later reading and an interval of its own at 10:15.
  server.WebFed = {kUnitVexorWebClientId};
  Store().Current = test::WireDate(DateTimeSerial(2024, 5, 14, 10, 40, 0)) + ByteString(9, '\x11') +
                    test::WireDate(DateTimeSerial(2024, 5, 14, 10, 15, 0)) + ByteString(9, '\x22');
  Store().CurrentAt = DateTimeSerial(2024, 5, 14, 10, 41, 0);
  Store().Dates[2] = server.Clock;
  rig.Log.clear();
  rig.Batch(server);
  const TimeReference after = rig.Unit->MasterTimeReference();
  EXPECT_EQ(after.TickMs, r.TickMs);
  EXPECT_EQ(after.NowDate, r.NowDate);
  EXPECT_EQ(after.NowOctets, r.NowOctets);
  EXPECT_EQ(after.IntervalDate, r.IntervalDate);
  EXPECT_EQ(after.IntervalOctets, r.IntervalOctets);
  EXPECT_EQ(test::SqliteDump(Path()), before);
  EXPECT_EQ(rig.Unit->MemMassStartDate(), start);
  EXPECT_EQ(rig.Unit->MemMassEndDate(), end);
  ASSERT_EQ(rig.Log.size(), 1u);
  EXPECT_NE(rig.Log[0].find("Vexor-204816-2"), std::string::npos) << rig.Log[0];
  EXPECT_EQ(rig.Unit->WebSessionState().Pending[2], 1);
  // Handed to the unit itself, the record is refused there too.
  rig.Unit->WebProcessServerRecords("x" + test::WireDate(Store().CurrentAt) + Store().Current, 2);
  EXPECT_EQ(rig.Unit->MasterTimeReference().TickMs, r.TickMs);
  EXPECT_EQ(rig.Unit->MasterTimeReference().IntervalOctets, r.IntervalOctets);
  EXPECT_EQ(test::SqliteDump(Path()), before);
  EXPECT_EQ(rig.Log.size(), 2u);
}

// A fed meter made to send after it was fed: the server's day then gains
// intervals of which the next batch carries only the newest (the meter never
// gets the one between). At every request of three sessions the server keeps
// its day whole: the day the batch's interval went into is never sent
// without the interval it skipped.
TEST_F(UnitWeb, AFedMeterForcedToSendNeverSendsADayABatchSkippedAnIntervalOf) {
  const std::int32_t day = kUnitVexorWebDay + 30;
  FreshFedUnit("batch skip");
  Store().Days[day] = {ServerDay(day, '\5'), 0x2345};
  Store().Dates[2] = server.Clock = AddSeconds(server.Clock, 60);
  (void)Cycle();
  ASSERT_EQ(ReadDayRecords(Target(), day)->size(), 4u);
  rig.Permit(2, kUnitVexorWebPermission);
  (void)Cycle();
  const auto at = [&](int quarter) { return kSyncEpochSerial + day + quarter / 96.0; };
  Store().Days[day] = {
      ServerDay(day, '\5') + test::WireDate(at(5)) + ByteString(9, '\6') + test::WireDate(at(6)) + ByteString(9, '\7'),
      0x3456};
  Store().Current =
      test::WireDate(at(6) + 60.0 / 86400) + ByteString(9, '\x11') + test::WireDate(at(6)) + ByteString(9, '\7');
  Store().CurrentAt = at(6) + 90.0 / 86400;
  Store().Dates[2] = server.Clock = AddSeconds(server.Clock, 60);
  const auto before = Store().Days;
  for (int cycle = 1; cycle <= 3; ++cycle) {
    SCOPED_TRACE("session " + std::to_string(cycle));
    ASSERT_NO_FATAL_FAILURE(
        Session([&] { ASSERT_EQ(Store().Days.at(day).first, before.at(day).first) << "at every request"; }));
  }
  const auto rows = ReadDayRecords(Target(), day);
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->size(), 5u) << "the batch's interval taken";
}

// A server that holds only what it was sent: the days after its newest go
// up while its date stays, and a fed meter asks nothing for its own.
TEST_F(UnitWeb, DaysAfterTheServersNewestGoUpWhileItsDateStays) {
  Make(0);
  rig.Permit(2, kUnitVexorWebPermission);
  Settle();
  const auto batch = [this] { return Cycle(); };
  ASSERT_TRUE(batch().empty());
  test::SeedDay(Path(), 2, kUnitVexorWebDay, 3, 1);
  EXPECT_EQ(batch(), (std::vector<int>{7, 9}));
  test::SeedDay(Path(), 2, kUnitVexorWebDay + 1, 2, 2);
  EXPECT_EQ(batch(), (std::vector<int>{7, 9}));
  EXPECT_TRUE(Store().Days.contains(kUnitVexorWebDay) && Store().Days.contains(kUnitVexorWebDay + 1));
  EXPECT_TRUE(batch().empty());

  FreshFedUnit("fed");
  (void)batch();
  test::SeedDay(Path(), 2, kUnitVexorWebDay + 5, 2, 2);
  EXPECT_TRUE(batch().empty()) << "the server's silence on a day of its own asks nothing";
}

// A repair that lost rows, the unit loaded again as the start-up loads it:
// the days it shortened or lost stay whole on the server (a kind that deletes
// there deletes none of them) until the device gives them back as they were.
TEST_F(UnitWeb, DaysARepairLostStayWholeOnTheServerUntilTheDeviceGivesThemBack) {
  Make(0);
  rig.Permit(2, kUnitVexorWebPermission);
  Settle();
  const auto batch = [this] { return Cycle(); };
  for (std::int32_t d = 0; d < 5; ++d) test::SeedDay(Path(), 2, kUnitVexorWebDay + d, 96, static_cast<std::uint8_t>(d));
  (void)batch();
  const auto before = Store().Days;
  ASSERT_EQ(before.size(), 5u);

  // What the repair left: days 1 and 4 cut short, day 3 gone.
  {
    auto db = DaoDatabase::Open(Path());
    ASSERT_TRUE(db.ok());
    auto rs = db->OpenRecordset(VexorMeasurementsTable(2));
    ASSERT_TRUE(rs.ok());
    for (; !rs->Eof(); (void)rs->MoveNext()) {
      const double t = rs->Field(0)->AsDate() - kSyncEpochSerial - kUnitVexorWebDay;
      if ((t > 1.5 && t <= 2) || (t > 3 && t <= 4) || t > 4.25) {
        ASSERT_TRUE(rs->Delete().ok());
      }
    }
  }
  ASSERT_TRUE(DatabaseSynchronizeAfterRepair(Path(), GetVexorDatabaseSchema(false)).ok());
  rig = WebUnitRig();
  ASSERT_TRUE(rig.Load(kUnitVexorWebId));
  rig.Permit(2, kUnitVexorWebPermission);
  for (int cycle = 1; cycle <= 3; ++cycle) {
    const std::vector<int> ops = batch();
    EXPECT_EQ(std::count(ops.begin(), ops.end(), 10), 0) << cycle;
    EXPECT_TRUE(Store().Days == before) << cycle;
  }
  // Read again: day 1 still short stays held; the others, back as they were, are let go.
  test::SeedDay(Path(), 2, kUnitVexorWebDay + 1, 60, 1);
  test::SeedDay(Path(), 2, kUnitVexorWebDay + 3, 96, 3);
  test::SeedDay(Path(), 2, kUnitVexorWebDay + 4, 96, 4);
  (void)batch();
  EXPECT_TRUE(Store().Days == before);
  // A later day the server lacks still goes up.
  test::SeedDay(Path(), 2, kUnitVexorWebDay + 5, 96, 5);
  (void)batch();
  EXPECT_TRUE(Store().Days.contains(kUnitVexorWebDay + 5));
  EXPECT_EQ(Store().Days.at(kUnitVexorWebDay + 1), before.at(kUnitVexorWebDay + 1));
}

// A unit that may write but not read, after a loss: the day the server held
// in part while the file lost it goes up once the device gave it back whole,
// a copy at least as whole as the server's; one given back in part stays
// held.
TEST_F(UnitWeb, AWriteOnlyUnitSendsALossDayTheDeviceGaveBackWhole) {
  Make(0);
  rig.Permit(2, kUnitVexorWebPermission);
  Settle();
  const auto batch = [this] { (void)Cycle(); };
  test::SeedDay(Path(), 2, kUnitVexorWebDay, 96, 1);
  test::SeedDay(Path(), 2, kUnitVexorWebDay + 1, 5, 2);  // the day under way at the loss
  batch();
  ASSERT_EQ(Store().Days.at(kUnitVexorWebDay + 1).first.size(), 5 * 15u);
  const auto before = Store().Days;
  ASSERT_NO_FATAL_FAILURE(LoseBothDaysAndReload());
  rig.Unit->HTTPServerPermissions(web::WebPermissions{0, kUnitVexorWebPermission, 0, kUnitVexorWebPermission, 2, 2});
  batch();
  EXPECT_TRUE(Store().Days == before) << "nothing goes over what the unit cannot read";
  // The device gives back the first day in part and the day under way whole.
  test::SeedDay(Path(), 2, kUnitVexorWebDay, 60, 1);
  test::SeedDay(Path(), 2, kUnitVexorWebDay + 1, 96, 2);
  batch();
  EXPECT_EQ(Store().Days.at(kUnitVexorWebDay), before.at(kUnitVexorWebDay)) << "given back in part: held";
  EXPECT_EQ(Store().Days.at(kUnitVexorWebDay + 1).first.size(), 96 * 15u) << "given back whole: on the server";
}

// A sound file another program holds while the meter loads (its settings read
// ahead, as the loader reads them) and through its next sessions: no restore
// starts on a guess and nothing goes up; the first session that reads the
// file syncs as the file says, and the log tells the wait once, then its count.
TEST_F(UnitWeb, AFileHeldForAMomentIsReadAgainNotRestoredWhole) {
  Make(0);
  rig.Permit(2, kUnitVexorWebPermission);
  Settle();
  test::SeedDay(Path(), 2, kUnitVexorWebDay, 96, 1);
  {
    DaoResult<DaoDatabase> held = DaoDatabase::Open(Path(), {.exclusive = true});
    ASSERT_TRUE(held.ok());
    std::shared_ptr<const UnitSettingsRead> ahead = ReadVexorLoadAhead(*held, Path(), kUnitVexorWebId);
    ASSERT_NE(ahead, nullptr);
    rig = WebUnitRig();
    ASSERT_TRUE(rig.Load(kUnitVexorWebId, std::move(ahead)));
    rig.Permit(2, kUnitVexorWebPermission);
    EXPECT_FALSE(rig.Unit->WebSessionState().Restore.Active);
    for (int cycle = 1; cycle <= 2; ++cycle) {
      rig.Batch(server);
      EXPECT_EQ(rig.Exchange(server), 0) << cycle;
      EXPECT_FALSE(rig.Unit->WebSessionState().Restore.Active) << cycle;
    }
    EXPECT_FALSE(Store().Days.contains(kUnitVexorWebDay));
  }
  rig.Batch(server);
  EXPECT_EQ(rig.Exchange(server), 0);
  EXPECT_FALSE(rig.Unit->WebSessionState().Restore.Active);
  EXPECT_TRUE(Store().Days.contains(kUnitVexorWebDay));
  std::vector<std::string> said;
  for (const std::string& line : rig.Log)
    if (line.find("restauração do servidor") != std::string::npos) said.push_back(line);
  ASSERT_EQ(said.size(), 2u) << ::testing::PrintToString(rig.Log);
  EXPECT_NE(said[0].find("ilegível"), std::string::npos) << said[0];
  EXPECT_EQ(said[1], UnitNamedText(rig.Unit->UnitType(), kUnitVexorWebId, rig.Unit->Identification()) +
                         ": restauração do servidor lida após 2 registros de sincronismo ignorados.");
}

TEST_F(UnitWeb, ABodyThatCannotBeCodedEndsItsKindWithoutSendingAnything) {
  Make(0);
  rig.Permit(2, kUnitVexorWebPermission);
  Settle();
  test::SeedSettingsRow(Path(), 2, DateSerial(2024, 1, 1), std::string(70000, 'a'), 3);
  test::SeedDay(Path(), 2, kUnitVexorWebDay, 2, 1);
  const double localBefore = rig.Unit->LocalSyncDates()[1];
  Store().Dates[1] = Store().Dates[2] = server.Clock;
  rig.Batch(server);
  rig.Log.clear();
  EXPECT_EQ(rig.Exchange(server), 0);
  // The list went, the row never did; the days followed.
  EXPECT_EQ(server.Operations, (std::vector<int>{3, 7, 9}));
  EXPECT_EQ(rig.Unit->LocalSyncDates()[1], localBefore);
  EXPECT_EQ(rig.Unit->WebSessionState().Pending[1], 0);
  ASSERT_EQ(rig.Log.size(), 1u);
  EXPECT_NE(rig.Log[0].find("204816-2"), std::string::npos);
  EXPECT_TRUE(Store().Settings.empty());
}

}  // namespace
}  // namespace vexor

namespace vexor {
namespace {

TEST_F(UnitWeb, CurrentValuesGoIntoTheBatchOncePerNewReading) {
  Make(0);
  TimeReference r;
  r.TickMs = 1000;
  r.NowDate = DateTimeSerial(2024, 5, 14, 10, 3, 0);
  r.NowOctets = {1, 2, 3, 4, 5, 6, 7, 8, 300};
  r.IntervalDate = DateTimeSerial(2024, 5, 14, 10, 0, 0);
  r.IntervalOctets = {9, 8, 7, 6, 5, 4, 3, 2, 1};
  rig.Unit->TimeReferenceReceived(r);
  ByteString buffer(40, '\0');
  std::int32_t ptr = 7;
  // Too close to the end: nothing is written past the buffer.
  rig.Unit->WebAppendCurrentLocalData(buffer, ptr);
  EXPECT_EQ(ptr, 7);
  EXPECT_EQ(buffer, ByteString(40, '\0'));
  ptr = 2;
  rig.Unit->WebAppendCurrentLocalData(buffer, ptr);
  EXPECT_EQ(ptr, 37);
  EXPECT_EQ(buffer.size(), 40u);
  EXPECT_EQ(buffer.substr(1, 35), kUnitVexorWebClientId + test::WireDate(r.NowDate) +
                                      ByteString("\1\2\3\4\5\6\7\x08\x2C", 9) + test::WireDate(r.IntervalDate) +
                                      ByteString("\x09\x08\7\6\5\4\3\2\1", 9));
  // The same reading is not sent twice.
  ptr = 2;
  rig.Unit->WebAppendCurrentLocalData(buffer, ptr);
  EXPECT_EQ(ptr, 2);
}

TEST_F(UnitWeb, AccessLockedFollowsPermissionsStateAndTheServerAddress) {
  Make(2);
  struct Case {
    const char* name;
    std::function<void(Unit_Vexor&)> set;
    bool locked;
  } cases[] = {
      {"no permissions", [](Unit_Vexor&) {}, true},
      {"web-fed with data read",
       [](Unit_Vexor& u) {
         web::WebPermissions p;
         p.DataRead = kUnitVexorWebPermission;
         u.HTTPServerPermissions(p);
       },
       false},
      {"web-fed with only writes",
       [](Unit_Vexor& u) {
         web::WebPermissions p;
         p.DataWrite = p.SettingsWrite = kUnitVexorWebPermission;
         u.HTTPServerPermissions(p);
       },
       true},
      {"forced send with write",
       [](Unit_Vexor& u) {
         web::WebPermissions p;
         p.DataWrite = kUnitVexorWebPermission;
         p.ForcedData = 2;
         u.HTTPServerPermissions(p);
       },
       false},
      {"locked unit", [](Unit_Vexor& u) { u.Locked(true); }, true},
      {"off line",
       [](Unit_Vexor& u) {
         u.Locked(false);
         u.OnLine(false);
       },
       true},
      {"address on another host",
       [](Unit_Vexor& u) {
         u.OnLine(true);
         u.HTTPServerUrl("http://central.example.net/");
       },
       true},
      {"address on the configured host", [](Unit_Vexor& u) { u.HTTPServerUrl(test::kServerUrl + "outra/"); }, false},
      {"https downgraded to another scheme", [](Unit_Vexor& u) { u.HTTPServerUrl("https://127.0.0.1:1/"); }, true},
  };
  for (const Case& c : cases) {
    c.set(*rig.Unit);
    EXPECT_EQ(rig.Unit->AccessLocked(), c.locked) << c.name;
  }
  EXPECT_EQ(rig.Unit->HTTPServerUrl(), "");
  ASSERT_FALSE(rig.Log.empty());
  for (const std::string& line : rig.Log) EXPECT_EQ(line.find("central.example.net"), std::string::npos);
  // A file met damaged waits for its repair: its marks would compare what the damage left.
  rig.Unit->HTTPServerUrl(test::kServerUrl);
  ASSERT_FALSE(rig.Unit->AccessLocked());
  ASSERT_TRUE(rig.Unit->DamageMet(DaoStatus(kDaoErrUnrecognisedFormat, "danificado")));
  EXPECT_TRUE(rig.Unit->AccessLocked());
}

}  // namespace
}  // namespace vexor

namespace vexor {
namespace {

TEST_F(UnitWeb, AUnitDestroyedWithoutEndingLeavesTheBatchManager) {
  Make(2);
  rig.Permit(1, kUnitVexorWebPermission);
  WebManager manager(*rig.Context);
  manager.AddClient(*rig.Unit);
  rig.Unit.reset();
  manager.SynchronizeClients();
  EXPECT_FALSE(manager.WebServicesRequested());
  // And a manager that goes first leaves its units untouched.
  ASSERT_TRUE(rig.Load(kUnitVexorWebId));
  {
    WebManager shortLived(*rig.Context);
    shortLived.AddClient(*rig.Unit);
  }
  rig.Unit.reset();
}

}  // namespace
}  // namespace vexor

namespace vexor {
namespace {

// The queue over a fake transport and timer, serving two units and, behind
// them, a session that asks twice.
struct UnitsAndSession {
  UnitsAndSession(IWebServicesClient_& first, IWebServicesClient_& second)
      : UnitsAndSession(std::make_unique<test::FakeHttp>(), std::make_unique<test::FakeTimer>()) {
    ws.AddClient(first);
    ws.AddClient(second);
    ws.AddClient(session);
  }
  test::FakeHttp* http;
  test::FakeTimer* timer;
  xWebServices ws;
  test::ScriptedClient session{"session", 2};

 private:
  UnitsAndSession(std::unique_ptr<test::FakeHttp> h, std::unique_ptr<test::FakeTimer> t)
      : http(h.get()), timer(t.get()), ws(std::move(h), std::move(t)) {}
};

// A server that keeps answering a day that cannot be read costs that unit
// its days for this cycle only: the queue goes on at once to the unit's next
// kind, to the unit behind it and to the session.
// Every day answer of one unit refused, at every asking: each day is put
// aside alone and costs the queue nothing, so the unit's other kinds, the
// other unit and the session are all served within the same minute.
TEST_F(UnitWeb, RefusedDayRepliesLetTheOtherUnitsAndTheSessionBeServedInTheSameMinute) {
  Make(2);
  test::CreateRegistrarDatabase(Path(), "204816-1", 2);
  WebUnitRig other;
  ASSERT_TRUE(other.Load("204816-1"));
  const ByteString otherId("\x00\x03\x20\x10\x01", 5);
  SettleBeside(other, otherId);

  UnitsAndSession queue(*rig.Unit, *other.Unit);
  server.FaultEveryTime = true;
  std::int32_t mostErrors = 0;
  const auto answer = [&] {
    if (queue.http->outstanding) {
      const test::FakeHttp::Sent& sent = queue.http->sent.back();
      if (!sent.Url.ends_with("/Unit_Vexor.asp")) {
        queue.http->Complete(0, "", "ok");
      } else {
        server.Fault = sent.Request[0] == 8 && sent.Request.substr(17, 5) == kUnitVexorWebClientId ? "too-many" : "";
        queue.http->Complete(0, "", test::Envelope(sent.Request.substr(0, 22), server.Data(sent.Url, sent.Request)));
      }
      mostErrors = std::max(mostErrors, queue.ws.Errors());
    }
    return queue.session.requests == 0;
  };
  // Well inside the pause that a second failure in a row would bring.
  ASSERT_TRUE(queue.timer->AdvanceUntil(answer, 1000));
  EXPECT_EQ(mostErrors, 0);
  EXPECT_EQ(server.FaultsServed, 2) << "each day asked once";
  EXPECT_FALSE(rig.Unit->WebServicesRequested());
  EXPECT_TRUE(ReadDayRecords(Target(), kUnitVexorWebDay)->empty());
  EXPECT_TRUE(ReadDayRecords(Target(), kUnitVexorWebDay + 1)->empty());
  EXPECT_EQ(ReadMonthRecords(Target(), kMonth)->size(), 1u);
  const VexorWebTarget otherTarget{Path(), "204816-1", 1, true};
  EXPECT_EQ(ReadDayRecords(otherTarget, kUnitVexorWebDay)->size(), 4u);
  EXPECT_EQ(ReadDayRecords(otherTarget, kUnitVexorWebDay + 1)->size(), 4u);
  EXPECT_EQ(other.Unit->LocalSyncDates()[2], Wire(server.Clients[otherId].Dates[2]));
  EXPECT_EQ(test::LinesSaying(rig.Log, "recusado"), 2);
}

// The unit's own file no longer a database while its session with the
// server runs: the reply that meets it ends the unit's session and the unit
// makes its file again at once, owing the server all it held. That is the
// unit's fault, not a failed exchange: the queue never counts an error, and
// the other unit (a file of its own) and the session are served within the
// same minute.
TEST_F(UnitWeb, AFileNoLongerADatabaseInASessionCostsOnlyItsUnitNeverTheQueuesPace) {
  Make(2);
  const std::string otherPath = DataFolder() + "204817.mdb";
  test::CreateRegistrarDatabase(otherPath, "204817-1", 2);
  WebUnitRig other;
  ASSERT_TRUE(other.Load("204817-1"));
  const ByteString otherId("\x00\x03\x20\x11\x01", 5);
  SettleBeside(other, otherId);
  ASSERT_TRUE(rig.Unit->WebServicesRequested());
  ASSERT_NO_FATAL_FAILURE(test::ZeroFirstPage(Path()));

  UnitsAndSession queue(*rig.Unit, *other.Unit);
  std::int32_t mostErrors = 0;
  const auto answer = [&] {
    if (queue.http->outstanding) {
      const test::FakeHttp::Sent& sent = queue.http->sent.back();
      if (!sent.Url.ends_with("/Unit_Vexor.asp"))
        queue.http->Complete(0, "", "ok");
      else
        queue.http->Complete(0, "", test::Envelope(sent.Request.substr(0, 22), server.Data(sent.Url, sent.Request)));
      mostErrors = std::max(mostErrors, queue.ws.Errors());
    }
    return queue.session.requests == 0;
  };
  ASSERT_TRUE(queue.timer->AdvanceUntil(answer, 1000));
  EXPECT_EQ(mostErrors, 0);
  EXPECT_TRUE(std::filesystem::exists(DataFolder() + "204816 bak (1).mdb"));
  EXPECT_TRUE(DaoDatabase::Open(Path(), {.verify = true}).ok());
  EXPECT_FALSE(rig.Unit->RepairOwed());
  EXPECT_TRUE(rig.Unit->WebSessionState().Restore.Active) << "the server's copy comes back before anything is sent";
  const VexorWebTarget otherTarget{otherPath, "204817-1", 1, true};
  EXPECT_EQ(ReadDayRecords(otherTarget, kUnitVexorWebDay)->size(), 4u);
  EXPECT_EQ(ReadDayRecords(otherTarget, kUnitVexorWebDay + 1)->size(), 4u);
  for (const int op : {6, 10, 14})
    EXPECT_EQ(std::count(server.Operations.begin(), server.Operations.end(), op), 0) << "delete " << op;
}

}  // namespace
}  // namespace vexor
