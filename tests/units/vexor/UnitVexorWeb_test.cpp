// A registrar meter's exchange with the central server, driven request by
// request against the central-server fixture: the operation sequence, refused
// and late replies, each fault a reply can carry, and what the unit database
// holds afterwards.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "platform/SystemFolders.h"
#include "support/TempDir.h"
#include "units/vexor/VexorWebStorage.h"
#include "web_unit_fixture.h"

namespace vexor {
namespace {

using test::CentralServer;
using test::WebUnitRig;

const std::string kId = "204816-2";
const ByteString kClientId("\x00\x03\x20\x10\x02", 5);
const double kPermission = DateSerial(2020, 1, 1);
const std::int32_t kDay = static_cast<std::int32_t>(DateSerial(2024, 5, 14) - kSyncEpochSerial);
const std::int32_t kMonth = (2024 - 2000) * 12 + 4;  // May 2024

class UnitWeb : public ::testing::Test {
 public:
  void SetUp() override { folder = std::make_unique<test::DataFolderScope>(dir.path(), "a"); }
  std::string Path() const { return DataFolder() + "204816.mdb"; }
  // A unit over a new database; conn 2 is fed by the web server.
  void Make(std::int32_t connType) {
    test::CreateRegistrarDatabase(Path(), kId, connType);
    ASSERT_TRUE(rig.Load(kId)) << rig.Unit->LoadSettingsStatus().description();
    server.Clock = DateSerial(2024, 6, 1);
    server.Clients[kClientId];
  }
  test::CentralClientStore& Store() { return server.Clients[kClientId]; }
  // One batch and exchange so that both sides start in step (a date 0 comes
  // back from the wire as 1999-12-30).
  void Settle() {
    rig.Batch(server);
    EXPECT_EQ(rig.Exchange(server), 0);
    server.Operations.clear();
  }
  // The server's date as the unit reads it.
  double Wire(double date) const { return *test::WireDateAt(test::WireDate(date), 0); }
  VexorWebTarget Target() const { return {Path(), kId, 2, rig.Unit->HTTPConnType()}; }
  // Server rows: two days, two settings rows, one month, dates stamped.
  void FillServer() {
    for (std::int32_t d : {kDay, kDay + 1}) {
      ByteString records;
      for (int q = 1; q <= 4; ++q)
        records += test::WireDate(kSyncEpochSerial + d + q / 96.0) + ByteString(9, static_cast<char>(q + d % 7));
      Store().Days[d] = {records, 100 + d % 50};
    }
    Store().Settings[SerialToSeconds(DateSerial(2024, 1, 1))] = {"<a>1</a>", 11};
    Store().Settings[SerialToSeconds(DateSerial(2024, 3, 1))] = {"<a>2</a>", 12};
    const double start = DateTimeSerial(2024, 5, 3, 10, 0, 0);
    Store().Months[kMonth] = {test::WireDate(start) + test::WireDate(start + 0.01) + test::WireDate(start) +
                                  ByteString("\1\2\3\4\5\6"),
                              77};
    Store().Dates = {server.Clock, server.Clock, server.Clock, server.Clock, 0};
  }

  test::TempDir dir;
  std::unique_ptr<test::DataFolderScope> folder;
  WebUnitRig rig;
  CentralServer server;
};

TEST_F(UnitWeb, RequestsCarryTheHeaderAndTheDocumentedBodies) {
  Make(0);
  rig.Permit(2, kPermission);
  Settle();
  // A day mark without rows travels as the 26-byte empty body.
  {
    auto db = DaoDatabase::Open(Path());
    auto rs = db->OpenRecordset("Medidor 2 - sincronismos");
    ASSERT_TRUE(rs->AddNew().ok());
    ASSERT_TRUE(rs->SetField("Dia", kDay).ok());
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
  EXPECT_EQ(request, "\x07" + test::kInstallationId + kClientId + ByteString("\x0C\x1E\x63\x00\x00\x00", 6));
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
  EXPECT_EQ(request.substr(22), test::WireWord(kDay) + test::WireWord(5));
  EXPECT_EQ(status, "204816-2  Enviando medições de  14/05/2024 ...");
  EXPECT_EQ(op, WebOperationCode::Upload);
}

TEST_F(UnitWeb, SettingsRowsTheServerLacksAreDeletedThereWithOneRequest) {
  Make(0);
  rig.Permit(2, kPermission);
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
      {"send days, one to delete there", 0, 2,
       [](UnitWeb& t) {
         test::SeedDay(t.Path(), 2, kDay, 3, 1);
         test::SeedDay(t.Path(), 2, kDay + 1, 3, 2);
         t.Store().Days[kDay + 5] = {ByteString(), 9};
         t.Store().Dates[2] = t.server.Clock;
       },
       {7, 9, 9, 10}},
      {"get everything", 2, 1, [](UnitWeb& t) { t.FillServer(); }, {1, 3, 4, 4, 7, 8, 8, 11, 12}},
      {"get with only local deletions", 2, 1,
       [](UnitWeb& t) {
         test::SeedDay(t.Path(), 2, kDay, 3, 1);
         t.Store().Dates[2] = t.server.Clock;
       },
       {7}},
      {"send interruptions, one month to delete there", 0, 2,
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
    rig.Permit(c.forced, kPermission);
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
        if (Store().Dates[k] >= kPermission) {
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

}  // namespace
}  // namespace vexor
