// The flow and quantities registrars' web exchange end to end on loopback: a
// unit polled from the registrar simulator on a pseudo-terminal sends its
// settings, days and months through the real queue and HTTP client to the
// central-server fixture; a web-fed unit of the same Id in a fresh folder gets
// them back, equal as /usr/bin/python3 reads both databases.
#include <gtest/gtest.h>

#include <QProcess>

#include "comm/SerialPortPath.h"
#include "comm/WebManager.h"
#include "comm/http_fixture.h"
#include "comm/modSocketManager.h"
#include "comm/xConnection.h"
#include "comm/xHttp.h"
#include "comm/xWebServices.h"
#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "support/EventLoopWait.h"
#include "support/PeerSkip.h"
#include "support/SourcePath.h"
#include "units/vexor/central_server_fixture.h"
#include "units/vexor/channels/channels_fixture.h"
#include "units/vexor/channels/channels_rows.h"
#include "units/vexor/channels/channels_unit_fixture.h"

namespace vexor {
namespace {

using test::ClockBytes;

constexpr std::int32_t kPort = 13;
const std::string kId = "005306";

struct Peer {
  test::CentralServer central;
  test::WebServerFixture envelope;
  test::HttpFixture http;

  Peer() {
    central.Clock = DateSerial(2025, 6, 1);
    http.Handler = [this](const test::HttpSeen& seen) {
      const bool unitPage = seen.Target.find("/Unit_Vexor_H") != std::string::npos;
      envelope.EchoLength = unitPage ? 21 : 1;
      envelope.Data = [this, target = seen.Target](const ByteString& request) { return central.Data(target, request); };
      return envelope.Answer(seen);
    };
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(http.Port()) + "/"; }
};

std::shared_ptr<WebManagerContext> Context(const Peer& peer) {
  auto c = std::make_shared<WebManagerContext>();
  c->InstallationId = "INSTALACAO-00042";
  c->VersionText = "0.0.162";
  const std::string url = peer.Url();
  c->ServerUrl = [url] { return url; };
  return c;
}

// The registrar of the model asked for (4: flow; else quantities).
std::unique_ptr<Unit_Vexor_Channels> NewUnit(int type) {
  if (type == 4) return std::make_unique<Unit_Vexor_HX>();
  return std::make_unique<Unit_Vexor_HY>();
}

// A unit pointed at the peer, with the permissions given.
void PointAtPeer(Unit_Vexor_Channels& unit, const Peer& peer, const std::shared_ptr<WebManagerContext>& context,
                 const WebPermissions& permissions) {
  unit.WebContext(context);
  unit.HTTPServerUrl(peer.Url());
  unit.HTTPServerPermissions(permissions);
}

// A batch through the manager and the queue, and every exchange it leads to.
bool Synchronize(Unit_Vexor_Channels& unit, const std::shared_ptr<WebManagerContext>& context) {
  xWebServices ws;
  ws.HTTPServerKeepAlive(true);
  ws.Http()->HTTPServerEncodingScheme(1);
  WebManager manager(*context);
  manager.WebServicesProvider(&ws);
  manager.AddClient(unit);
  unit.WebContext(context);
  manager.SynchronizeClients();
  const bool done = test::RunUntil(
      [&] { return !manager.WebServicesRequested() && !unit.WebServicesRequested() && ws.ClientsCount() <= 0; },
      120000);
  ws.Terminate();
  return done;
}

class ChannelsWebLoopback : public ::testing::TestWithParam<int> {};

TEST_P(ChannelsWebLoopback, APolledRegistrarComesBackEqualIntoAFreshFolder) {
  SocketManagerInit();
  const int type = GetParam();
  test::TempDir dir;
  test::RegistrarSim sim(dir.path(), 1);
  if (!sim.SkipReason().empty()) VEXOR_SKIP_WITHOUT_PEER() << sim.SkipReason();
  ASSERT_EQ(sim.Failure(), "");
  if (type == 4) {
    const std::array<std::uint32_t, 8> newest{test::FlowDayTotal(2, 95, 0), 0, 0, test::FlowDayTotal(2, 95, 1)};
    sim.Map().SetInfo(4, 5306);
    sim.Map().SetFlowInstant(5306, 1000, ClockBytes{24, 5, 18, 0, 3, 0}, ClockBytes{24, 5, 17, 23, 45, 0}, newest);
    sim.Map().SetMassMemory(4, test::ChannelsImageOf(test::FlowDays(2024, 5, 15, 3)));
  } else {
    const std::array<std::uint16_t, 12> last{695, 685, 706, 0xFFFF, 0xFFFF, 0xFFFF, 395, 395, 395, 0xFFFF, 0xFFFF,
                                             0xFFFF};
    sim.Map().SetInfo(5, 5306);
    sim.Map().SetQuantitiesInstant(5306, 500, ClockBytes{21, 3, 7, 0, 3, 0}, ClockBytes{21, 3, 6, 23, 45, 0}, last);
    sim.Map().SetMassMemory(5, test::ChannelsImageOf(test::QuantitiesDays(2021, 3, 5, 2)));
  }
  sim.Publish();
  Peer peer;
  const ByteString webId = CoerceLongToBytes(5306);
  // Known to the server with older settings.
  peer.central.ChannelClients[webId].Dates = {DateSerial(2020, 1, 1), 0, 0};
  const double permitted = DateSerial(2000, 1, 1);
  const WebPermissions automatic{permitted, permitted, permitted, permitted, 0, 0};
  std::string polledPath, fedPath;
  {
    test::DataHome home(dir.path() / "polled");
    ASSERT_TRUE(test::CreateChannelsDatabase(type, kId,
                                             {{"Porta", kPort},
                                              {"Timeout", 400},
                                              {"Identificação", "Estação 3"},
                                              {"Auto-sincronismo - configurações", true},
                                              {"Auto-sincronismo - dados", true}})
                    .ok());
    polledPath = DataFolder() + kId + ".mdb";
    const std::unique_ptr<Unit_Vexor_Channels> unit = NewUnit(type);
    ASSERT_TRUE(unit->LoadSettings(kId, "", 0));
    test::EventLog log;
    unit->EventHandlerAdd(log.handler, EventGroupData);
    SetSerialPortPath(kPort, sim.A());
    {
      xConnection conn;
      conn.AddClient(*unit, false, false);
      ASSERT_TRUE(test::RunUntil(
          [&] {
            for (const auto& [code, args] : log.events)
              if (code == ObjectEventCode::DataStored) return true;
            return false;
          },
          60000));
      conn.Terminate();
    }
    SetSerialPortPath(kPort, {});
    const auto context = Context(peer);
    PointAtPeer(*unit, peer, context, automatic);
    ASSERT_FALSE(unit->AccessLocked());
    ASSERT_TRUE(Synchronize(*unit, context));
    const test::ChannelsClientStore& store = peer.central.ChannelClients[webId];
    EXPECT_TRUE(store.Settings.has_value());
    auto days = ReadChannelsSyncMarks({polledPath, kId, ChannelsModel::Flow, false}, 2, 0);
    ASSERT_TRUE(days.ok());
    ASSERT_FALSE(days->empty());
    EXPECT_EQ(store.Days.size(), days->size());
    EXPECT_EQ(store.Current.size(), type == 4 ? 112u : 68u) << "the reading went up with the batch";
    // The next batch finds equal marks and dates.
    peer.central.Operations.clear();
    ASSERT_TRUE(Synchronize(*unit, context));
    EXPECT_TRUE(peer.central.Operations.empty());
    unit->Terminate();
  }
  {
    test::DataHome home(dir.path() / "fed");
    ASSERT_TRUE(test::CreateChannelsDatabase(type, kId,
                                             {{"Conexão", 2},
                                              {"Auto-sincronismo - configurações", true},
                                              {"Auto-sincronismo - dados", true}})
                    .ok());
    fedPath = DataFolder() + kId + ".mdb";
    const std::unique_ptr<Unit_Vexor_Channels> unit = NewUnit(type);
    ASSERT_TRUE(unit->LoadSettings(kId, "", 0));
    const auto context = Context(peer);
    PointAtPeer(*unit, peer, context, automatic);
    peer.central.Operations.clear();
    ASSERT_TRUE(Synchronize(*unit, context));
    EXPECT_FALSE(peer.central.Operations.empty());
    EXPECT_EQ(unit->Identification(), "Estação 3");
    peer.central.Operations.clear();
    ASSERT_TRUE(Synchronize(*unit, context));
    EXPECT_TRUE(peer.central.Operations.empty()) << "marks converged";
    unit->Terminate();
  }
  const std::string polledRows = test::ChannelRows(polledPath);
  EXPECT_NE(polledRows.find("Medições - sincronismos"), std::string::npos) << polledRows.substr(0, 400);
  EXPECT_EQ(test::ChannelRows(fedPath), polledRows);
}

// A fed registrar, forced to send its data after it was fed: the server's day
// with its last stamp written twice (a clock stepped back) and a row stamped
// in the next day's window, a day the server does not list. The file holds
// one row per stamp, the last record winning, and the other day's row by its
// stamp; through every session, also after the marks are rebuilt (when the
// day goes back whole), the server keeps its day's records as they were and
// is sent no day of that row alone.
TEST_P(ChannelsWebLoopback, AFedRegistrarForcedToSendLeavesTheServersDayAsItWas) {
  SocketManagerInit();
  const int type = GetParam();
  test::TempDir dir;
  Peer peer;
  const ByteString webId = CoerceLongToBytes(5306);
  const std::int32_t day = static_cast<std::int32_t>(DateSerial(2024, 5, 14) - kSyncEpochSerial);
  const std::size_t size = type == 4 ? 38 : 30;
  const auto record = [&](double stamp, char last) {
    return test::WireDate(stamp) + ByteString(size - 7, '\0') + ByteString(1, last);
  };
  ByteString rows;
  for (int q = 1; q <= 4; ++q) rows += record(kSyncEpochSerial + day + q / 96.0, '\1');
  rows += record(kSyncEpochSerial + day + 4 / 96.0, '\2');
  rows += record(kSyncEpochSerial + day + 1 + 2.0 / 24, '\3');
  test::ChannelsClientStore& server = peer.central.ChannelClients[webId];
  server.Days[day] = {rows, 0x1234};
  server.Dates = {0, DateSerial(2025, 5, 1), 0};
  peer.central.ChannelWebFed.push_back(webId);
  const double permitted = DateSerial(2000, 1, 1);
  WebPermissions permissions{permitted, permitted, permitted, permitted, 0, 0};
  test::DataHome home(dir.path() / "fed");
  ASSERT_TRUE(test::CreateChannelsDatabase(
                  type, kId, {{"Conexão", 2}, {"Auto-sincronismo - configurações", true}, {"Auto-sincronismo - dados", true}})
                  .ok());
  const std::unique_ptr<Unit_Vexor_Channels> unit = NewUnit(type);
  ASSERT_TRUE(unit->LoadSettings(kId, "", 0));
  const auto context = Context(peer);
  PointAtPeer(*unit, peer, context, permissions);
  ASSERT_TRUE(Synchronize(*unit, context));
  const ChannelsWebTarget target{DataFolder() + kId + ".mdb", kId,
                                 type == 4 ? ChannelsModel::Flow : ChannelsModel::Quantities, true};
  const auto stored = ReadChannelsDayRows(target, day);
  ASSERT_TRUE(stored.ok());
  ASSERT_EQ(stored->size(), 4u) << "one row per stamp";
  EXPECT_NE(stored->back().Values, stored->front().Values) << "the stamp's last record";
  ASSERT_EQ(ReadChannelsDayRows(target, day + 1)->size(), 1u) << "stored by its stamp";
  const auto before = server.Days;
  permissions.ForcedData = 2;
  unit->HTTPServerPermissions(permissions);
  for (int round = 0; round < 2; ++round) {
    for (int session = 1; session <= 3; ++session) {
      SCOPED_TRACE("round " + std::to_string(round) + ", session " + std::to_string(session));
      ASSERT_TRUE(Synchronize(*unit, context));
      ASSERT_EQ(server.Days.size(), before.size()) << "no day of its row alone";
      EXPECT_EQ(server.Days.at(day).first, before.at(day).first) << "the server's records as they were";
      if (round == 0) {
        EXPECT_TRUE(server.Days == before) << "not sent";
      }
    }
    // The marks rebuilt, the day goes back whole.
    ASSERT_TRUE(unit->MemMassSynchronize().ok());
  }
  unit->Terminate();
}

INSTANTIATE_TEST_SUITE_P(FlowAndQuantities, ChannelsWebLoopback, ::testing::Values(4, 5));

}  // namespace
}  // namespace vexor
