// The hotel unit's web exchange end to end on loopback, through the real
// batch manager, queue and HTTP client: a unit read from its export sends its
// settings and months to the central-server fixture; a unit fed by the server
// in a fresh folder gets them back, equal as Python's sqlite3 reads both; a
// server that plants a path or orders months away leaves a local unit alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <vector>

#include "comm/WebManager.h"
#include "comm/http_fixture.h"
#include "comm/modSocketManager.h"
#include "comm/xHttp.h"
#include "comm/xWebServices.h"
#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "support/CommandOutput.h"
#include "support/EventLoopWait.h"
#include "support/LogLines.h"
#include "support/PeerSkip.h"
#include "units/framework/DatabaseSynchronize.h"
#include "units/framework/ServerRestore.h"
#include "units/hotel/FidelioWeb.h"
#include "units/hotel/Unit_Fidelio.h"
#include "units/hotel/hotel_fixture.h"
#include "units/hotel/modUnit_Fidelio.h"
#include "units/vexor/central_server_fixture.h"

namespace vexor {
namespace {

const std::string kId = "000042";

struct Peer {
  test::CentralServer central;
  test::WebServerFixture envelope;
  test::HttpFixture http;
  // Called after the server took each request, to look at what it then holds.
  std::function<void()> AfterEachRequest;

  Peer() {
    central.Clock = DateSerial(2025, 6, 1);
    http.Handler = [this](const test::HttpSeen& seen) {
      envelope.EchoLength = seen.Target.find("/Unit_Fidelio") != std::string::npos ? 21 : 1;
      envelope.Data = [this, target = seen.Target](const ByteString& request) {
        ByteString data = central.Data(target, request);
        if (AfterEachRequest) AfterEachRequest();
        return data;
      };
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

bool Synchronize(Unit_Fidelio& unit, const std::shared_ptr<WebManagerContext>& context) {
  xWebServices ws;
  ws.HTTPServerKeepAlive(true);
  ws.Http()->HTTPServerEncodingScheme(1);
  WebManager manager(*context);
  manager.WebServicesProvider(&ws);
  manager.AddClient(unit);
  unit.WebContext(context);
  manager.SynchronizeClients();
  const bool done = test::RunUntil(
      [&] { return !manager.WebServicesRequested() && !unit.WebServicesRequested() && ws.ClientsCount() <= 0; }, 60000);
  ws.Terminate();
  return done;
}

std::string Tables(const std::string& path) {
  return test::RunCommand(
             "/usr/bin/python3 -c \"import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); "
             "print(list(c.execute('select * from \\\"Dados\\\" order by 1'))); "
             "print(list(c.execute('select * from \\\"Sincronismos\\\" order by 1')))\" '" +
             path + "'")
      .Text;
}

const WebPermissions kAutomatic{
    DateSerial(2000, 1, 1), DateSerial(2000, 1, 1), DateSerial(2000, 1, 1), DateSerial(2000, 1, 1), 0, 0};

std::unique_ptr<Unit_Fidelio> Loaded(const std::shared_ptr<WebManagerContext>& context, const Peer& peer,
                                     const WebPermissions& permissions) {
  auto unit = std::make_unique<Unit_Fidelio>();
  if (!unit->LoadSettings(kId, "", 0)) return nullptr;
  unit->Locale(PtBrLocale());
  unit->WebContext(context);
  unit->HTTPServerUrl(peer.Url());
  unit->HTTPServerPermissions(permissions);
  return unit;
}

TEST(HotelWebLoopback, AFileReadUnitComesBackEqualIntoAFreshFolderAndKeepsItsOwn) {
  SocketManagerInit();
  Peer peer;
  const auto context = Context(peer);
  const ByteString webId = CoerceLongToBytes(42);
  test::HotelDatabase db(kId, {{"Auto-sincronismo - configurações", true}, {"Auto-sincronismo - dados", true}});
  const auto file = db.dir.path() / "export.dbf";
  if (!test::WriteExport(file, "EST_DATA D; EST_HU N(5,0); EST_ALUG N(5,0)",
                         {{{"2021-02-27", "100", "40"}}, {{"2021-02-28", "100", "41"}}, {{"2021-03-01", "100", "42"}}}))
    VEXOR_SKIP_WITHOUT_PEER() << "python3-dbf";
  db.Put("Configurações gerais", {{"Fonte de dados", file.string()}}, false);
  const std::string localPath = db.Path();
  // Known to the server with older settings.
  peer.central.HotelClients[webId].Dates = {DateSerial(2020, 1, 1), 0};
  auto unit = Loaded(context, peer, kAutomatic);
  ASSERT_TRUE(unit);
  EXPECT_TRUE(unit->AccessLocked()) << "no record read yet";
  unit->ConnCheckDataSource(false);
  ASSERT_FALSE(unit->AccessLocked());
  ASSERT_TRUE(Synchronize(*unit, context));
  const test::HotelClientStore& store = peer.central.HotelClients[webId];
  EXPECT_TRUE(store.Settings.has_value());
  EXPECT_EQ(store.Months.size(), 2u);
  EXPECT_EQ(store.Current, Bytes({3, 1, 21, 0, 100, 0, 42})) << "the newest day went up with the batch";
  peer.central.Operations.clear();
  ASSERT_TRUE(Synchronize(*unit, context));
  EXPECT_TRUE(peer.central.Operations.empty());
  const std::string sent = Tables(localPath);
  EXPECT_NE(sent.find("(44256.0, 100, 42)"), std::string::npos) << sent;

  {
    test::HotelDatabase fed(kId, {{"Conexão", 2},
                                  {"Identificação", ""},
                                  {"Auto-sincronismo - configurações", true},
                                  {"Auto-sincronismo - dados", true}});
    auto web = Loaded(context, peer, kAutomatic);
    ASSERT_TRUE(web);
    ASSERT_FALSE(web->AccessLocked());
    int updates = 0;
    auto sub = web->MemMassUpdated.Subscribe([&](double, double) { ++updates; });
    ASSERT_TRUE(Synchronize(*web, context));
    EXPECT_EQ(web->Identification(), "Hotel");
    EXPECT_GT(updates, 0);
    EXPECT_EQ(Tables(fed.Path()), sent);
    peer.central.Operations.clear();
    ASSERT_TRUE(Synchronize(*web, context));
    EXPECT_TRUE(peer.central.Operations.empty()) << "marks converged";
  }

  // A server that plants a path and a tag, and orders a month away, with
  // both directions forced to download: the local unit keeps its own.
  auto planted = ParseFidelioSettings(*store.Settings);
  ASSERT_TRUE(planted);
  planted->DataSource = "/etc";
  planted->Identification = "Hotel <b>";
  planted->Company = "Rede";
  test::HotelClientStore& server = peer.central.HotelClients[webId];
  server.Settings = *BuildFidelioSettings(*planted);
  server.Months.erase(std::prev(server.Months.end()));
  server.Dates = {DateSerial(2025, 7, 1), DateSerial(2025, 7, 1)};
  WebPermissions forced = kAutomatic;
  forced.ForcedSettings = forced.ForcedData = 1;
  const test::DataHome back(db.dir.path());
  auto again = Loaded(context, peer, forced);
  ASSERT_TRUE(again);
  again->ConnCheckDataSource(false);
  ASSERT_TRUE(Synchronize(*again, context));
  EXPECT_EQ(Tables(localPath), sent);
  const auto row = db.Rows("Configurações gerais").at(0);
  EXPECT_EQ(row.at("Fonte de dados").AsText(), file.string());
  EXPECT_EQ(row.at("Identificação").AsText(), "Hotel");
  EXPECT_EQ(row.at("Empresa").AsText(), "Rede");
  EXPECT_EQ(again->Identification(), "Hotel");
  EXPECT_EQ(again->SyncDates()[0], DateSerial(2025, 7, 1)) << "the settings step ended";
  EXPECT_EQ(again->SyncDates()[1], DateSerial(2025, 7, 1)) << "the data step ended";
}

// A unit read from its file whose file lost its months and its settings, its
// export since moved on: before anything goes up, the months the server holds
// come back beside the days the export gives again (the export's day kept),
// and the settings with them; only then does the union go up, and nothing is
// deleted on either side.
TEST(HotelWebLoopback, AFileReadUnitTakesBackTheServersMonthsAndSettingsBeforeSending) {
  SocketManagerInit();
  Peer peer;
  const auto context = Context(peer);
  const ByteString webId = CoerceLongToBytes(42);
  test::HotelDatabase db(
      kId, {{"Auto-sincronismo - configurações", true}, {"Auto-sincronismo - dados", true}, {"Empresa", "Rede Hotel"}});
  const auto file = db.dir.path() / "export.dbf";
  const char* fields = "EST_DATA D; EST_HU N(5,0); EST_ALUG N(5,0)";
  if (!test::WriteExport(file, fields,
                         {{{"2021-01-30", "100", "40"}},
                          {{"2021-01-31", "100", "41"}},
                          {{"2021-02-01", "100", "42"}},
                          {{"2021-02-02", "100", "43"}}}))
    VEXOR_SKIP_WITHOUT_PEER() << "python3-dbf";
  db.Put("Configurações gerais", {{"Fonte de dados", file.string()}}, false);
  peer.central.HotelClients[webId].Dates = {DateSerial(2020, 1, 1), 0};
  {
    auto unit = Loaded(context, peer, kAutomatic);
    ASSERT_TRUE(unit);
    unit->ConnCheckDataSource(false);
    ASSERT_TRUE(Synchronize(*unit, context));
    unit->Terminate();
  }
  const test::HotelClientStore before = peer.central.HotelClients[webId];
  ASSERT_EQ(before.Months.size(), 2u);
  ASSERT_TRUE(before.Settings.has_value());

  // The days and the company gone in a repair; the export holds February's
  // first day, changed, and March's.
  {
    auto d = DaoDatabase::Open(db.Path());
    ASSERT_TRUE(d.ok());
    auto days = d->OpenRecordset("Dados");
    ASSERT_TRUE(days.ok());
    while (!days->Eof()) {
      ASSERT_TRUE(days->Delete().ok());
      ASSERT_TRUE(days->MoveNext().ok());
    }
  }
  // The name the user then typed at a Salvar stays his.
  db.Put("Configurações gerais", {{"Empresa", ""}, {"Identificação", "Hotel da Praia 2"}}, false);
  ASSERT_TRUE(DatabaseSynchronizeAfterRepair(db.Path(), GetFidelioDatabaseSchema(), {}, {}, true).ok());
  {
    auto d = DaoDatabase::Open(db.Path());
    ASSERT_TRUE(d.ok());
    ASSERT_TRUE(
        DaoRunInTransaction(*d, [](DaoDatabase& x) { return StateGeneralSettings(x, kId, {"Identificação"}); }).ok());
  }
  const std::vector<test::ExportRow> movedOn{{{"2021-02-01", "100", "50"}}, {{"2021-03-01", "100", "51"}}};
  ASSERT_TRUE(test::WriteExport(file, fields, movedOn));
  auto unit = Loaded(context, peer, kAutomatic);
  ASSERT_TRUE(unit);
  unit->ConnCheckDataSource(true);
  ASSERT_FALSE(unit->AccessLocked());
  peer.central.Operations.clear();
  ASSERT_TRUE(Synchronize(*unit, context));
  const std::vector<int> ops = peer.central.Operations;
  const auto firstSend = std::find_if(ops.begin(), ops.end(), [](int op) { return op == 2 || op == 5; });
  EXPECT_TRUE(std::all_of(ops.begin(), firstSend, [](int op) { return op == 1 || op == 3 || op == 4; }))
      << ::testing::PrintToString(ops);
  EXPECT_TRUE(std::none_of(firstSend, ops.end(), [](int op) { return op == 1 || op == 4; }))
      << "every get before anything goes up: " << ::testing::PrintToString(ops);
  EXPECT_EQ(std::count(ops.begin(), ops.end(), 4), 2) << "January and February";
  EXPECT_EQ(std::count(ops.begin(), ops.end(), 6), 0) << "nothing deleted on the server";
  EXPECT_EQ(std::count(ops.begin(), ops.end(), 5), 2) << "February's union and March";
  std::map<double, std::int32_t> occupation;
  for (const auto& row : db.Rows("Dados")) occupation[row.at("Data").AsDate()] = row.at("Ocupação").AsInt32();
  EXPECT_EQ(occupation, (std::map<double, std::int32_t>{{DateSerial(2021, 1, 30), 40},
                                                        {DateSerial(2021, 1, 31), 41},
                                                        {DateSerial(2021, 2, 1), 50},
                                                        {DateSerial(2021, 2, 2), 43},
                                                        {DateSerial(2021, 3, 1), 51}}));
  const auto row = db.Rows("Configurações gerais").at(0);
  EXPECT_EQ(row.at("Empresa").AsText(), "Rede Hotel");
  EXPECT_EQ(row.at("Identificação").AsText(), "Hotel da Praia 2");
  EXPECT_EQ(unit->Identification(), "Hotel da Praia 2");
  EXPECT_EQ(row.at("Fonte de dados").AsText(), file.string()) << "a path stays the unit's own";
  const test::HotelClientStore& store = peer.central.HotelClients[webId];
  ASSERT_EQ(store.Months.size(), 3u);
  EXPECT_EQ(store.Months.begin()->second, before.Months.begin()->second) << "January as it was";
  std::vector<std::pair<std::int32_t, std::int32_t>> local, server;
  for (const auto& m : db.Rows("Sincronismos"))
    local.emplace_back(m.at("Mês").AsInt32(), m.at("Sincronismo").AsInt32() & 0xFFFF);
  for (const auto& [month, m] : store.Months) server.emplace_back(month, m.second);
  EXPECT_EQ(server, local);
  peer.central.Operations.clear();
  ASSERT_TRUE(Synchronize(*unit, context));
  EXPECT_TRUE(peer.central.Operations.empty()) << "in step";
  unit->Terminate();
}

// A unit read from its file against three servers: one that keeps what it is
// sent, one that refuses a month (its answer is not a date), one that answers
// with a date and keeps nothing. Each state of the server's record and the
// local months asks at most one list and sends its months once; a month after
// the server's newest goes up like every family's days.
TEST(HotelWebLoopback, EachServerIsSentAFileReadUnitsMonthsOncePerChange) {
  SocketManagerInit();
  using Uploads = test::CentralServer::Uploads;
  for (const Uploads model : {Uploads::Kept, Uploads::Refused, Uploads::Dropped}) {
    SCOPED_TRACE(static_cast<int>(model));
    Peer peer;
    peer.central.HotelUploads = model;
    const auto context = Context(peer);
    const ByteString webId = CoerceLongToBytes(42);
    peer.central.HotelClients[webId].Dates = {DateSerial(2020, 1, 1), 0};
    test::HotelDatabase db(kId, {{"Auto-sincronismo - configurações", true}, {"Auto-sincronismo - dados", true}});
    const auto file = db.dir.path() / "export.dbf";
    const char* fields = "EST_DATA D; EST_HU N(5,0); EST_ALUG N(5,0)";
    std::vector<test::ExportRow> rows{
        {{"2021-01-30", "100", "40"}}, {{"2021-01-31", "100", "41"}}, {{"2021-02-01", "100", "42"}}};
    if (!test::WriteExport(file, fields, rows)) VEXOR_SKIP_WITHOUT_PEER() << "python3-dbf";
    db.Put("Configurações gerais", {{"Fonte de dados", file.string()}}, false);
    auto unit = Loaded(context, peer, kAutomatic);
    ASSERT_TRUE(unit);
    unit->ConnCheckDataSource(false);
    ASSERT_FALSE(unit->AccessLocked());
    // Lists asked and months sent by one batch and what it leads to.
    const auto cycle = [&] {
      peer.central.Operations.clear();
      EXPECT_TRUE(Synchronize(*unit, context));
      const auto& ops = peer.central.Operations;
      return std::array<long, 2>{std::count(ops.begin(), ops.end(), 3), std::count(ops.begin(), ops.end(), 5)};
    };
    const long round = model == Uploads::Refused ? 1 : 2;
    EXPECT_EQ(cycle(), (std::array<long, 2>{1, round}));
    for (int n = 0; n < 2; ++n) {
      peer.central.Operations.clear();
      ASSERT_TRUE(Synchronize(*unit, context));
      EXPECT_TRUE(peer.central.Operations.empty()) << "nothing changed, cycle " << n;
    }
    // The month changes: March 2021, after the server's newest.
    rows.push_back({{"2021-03-01", "100", "43"}});
    ASSERT_TRUE(test::WriteExport(file, fields, rows));
    unit->ConnCheckDataSource(true);
    // The server that kept nothing is sent again from the last month it took on.
    const long next = model == Uploads::Dropped ? 2 : 1;
    EXPECT_EQ(cycle(), (std::array<long, 2>{1, next}));
    EXPECT_EQ(cycle(), (std::array<long, 2>{0, 0}));
    if (model == Uploads::Kept) {
      std::vector<std::pair<std::int32_t, std::int32_t>> local, server;
      for (const auto& row : db.Rows("Sincronismos"))
        local.emplace_back(row.at("Mês").AsInt32(), row.at("Sincronismo").AsInt32() & 0xFFFF);
      for (const auto& [month, m] : peer.central.HotelClients[webId].Months) server.emplace_back(month, m.second);
      EXPECT_EQ(server, local);
      EXPECT_EQ(server.size(), 3u);
    }
    unit->Terminate();
  }
}

// A fed unit stores each month as the server holds it, whatever its answer
// carries at every asking: a day of the next month by its own date, a month
// without a day with its mark; a day the server dates in 1998 (2098 here) or
// of a month that is none is left out alone, logged once for each month. Each
// month is asked once and the months are then in step.
TEST(HotelWebLoopback, AFedUnitStoresTheMonthTheServerHoldsAndLeavesOutOnlyWhatCannotBe) {
  SocketManagerInit();
  const std::int32_t month = 253;  // February 2021
  const std::vector<double> held{DateSerial(2021, 2, 1), DateSerial(2021, 2, 2), DateSerial(2021, 2, 28),
                                 DateSerial(2021, 4, 1)};
  struct Case {
    const char* fault;
    std::vector<double> outside;  // days stored beside the months asked
    const char* refused;          // said once for each month; nullptr: nothing refused
  } cases[] = {
      {"outside-month", {DateSerial(2021, 3, 1), DateSerial(2021, 5, 1), DateSerial(2021, 7, 1)}, nullptr},
      {"century-day", {}, "1 registro recusado"},
      {"impossible-row", {}, "1 registro recusado"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    Peer peer;
    const auto context = Context(peer);
    std::vector<std::string> log;
    context->Log = [&](const std::string& line) { log.push_back(line); };
    test::HotelClientStore& server = peer.central.HotelClients[CoerceLongToBytes(42)];
    ByteString days;
    for (std::size_t d = 0; d < 3; ++d) days += EncodeFidelioDay({held[d], 100, 40 + static_cast<int>(d)});
    server.Months[month] = {days, 0x4321};
    // April: March, whose day the fault adds to February, is listed by no one.
    server.Months[month + 2] = {EncodeFidelioDay({held[3], 100, 50}), 0x1111};
    server.Months[month + 4] = {ByteString(), 0x0BCD};  // June without a day keeps its mark
    server.Dates = {0, DateSerial(2025, 5, 1)};
    peer.central.Fault = c.fault;
    peer.central.FaultEveryTime = true;
    test::HotelDatabase fed(kId, {{"Conexão", 2}, {"Auto-sincronismo - dados", true}});
    auto web = Loaded(context, peer, kAutomatic);
    ASSERT_TRUE(web);
    for (int cycle = 0; cycle < 3; ++cycle) ASSERT_TRUE(Synchronize(*web, context));
    const auto& ops = peer.central.Operations;
    EXPECT_EQ(std::count(ops.begin(), ops.end(), 4), 3) << "each month once: " << ::testing::PrintToString(ops);
    EXPECT_EQ(peer.central.FaultsServed, 3);
    std::vector<double> stored, expected = held;
    for (const auto& r : fed.Rows("Dados")) stored.push_back(r.at("Data").AsDate());
    expected.insert(expected.end(), c.outside.begin(), c.outside.end());
    std::sort(stored.begin(), stored.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(stored, expected) << Tables(fed.Path());
    const auto marks = fed.Rows("Sincronismos");
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[0].at("Sincronismo").AsInt32(), 0x4321);
    EXPECT_EQ(marks[1].at("Sincronismo").AsInt32(), 0x1111);
    EXPECT_EQ(marks[2].at("Sincronismo").AsInt32(), 0x0BCD);
    EXPECT_EQ(test::LinesSaying(log, "recusad"), c.refused ? 3 : 0) << ::testing::PrintToString(log);
    if (c.refused) {
      EXPECT_EQ(test::LinesSaying(log, c.refused), 3);
    }
    EXPECT_EQ(web->SyncDates()[1], DateSerial(2025, 5, 1));
    peer.central.Operations.clear();
    ASSERT_TRUE(Synchronize(*web, context));
    EXPECT_TRUE(peer.central.Operations.empty()) << "in step";
  }
}

// A fed unit forced to send its data, once fed as ever or restoring its
// file: the server's month with a day written twice (the same day changed)
// and a day of the next month, which the server does not list. The file
// holds one row per day, the day's last record in both paths, and the next
// month's day by its date; through every session, and a rebuild of the
// marks (when the month goes back whole), the server keeps its month's
// records as they were and is sent no month of that day alone.
TEST(HotelWebLoopback, AFedUnitForcedToSendLeavesTheServersMonthAsItWas) {
  SocketManagerInit();
  const std::int32_t month = 253;  // February 2021
  for (const bool restoring : {false, true}) {
    SCOPED_TRACE(restoring ? "restoring" : "fed");
    Peer peer;
    const auto context = Context(peer);
    test::HotelClientStore& server = peer.central.HotelClients[CoerceLongToBytes(42)];
    server.Months[month] = {EncodeFidelioDay({DateSerial(2021, 2, 1), 100, 40}) +
                                EncodeFidelioDay({DateSerial(2021, 2, 2), 100, 41}) +
                                EncodeFidelioDay({DateSerial(2021, 2, 2), 100, 45}) +
                                EncodeFidelioDay({DateSerial(2021, 3, 1), 100, 50}),
                            0x4321};
    server.Dates = {0, DateSerial(2025, 5, 1)};
    test::HotelDatabase fed(kId, {{"Conexão", 2}, {"Auto-sincronismo - dados", true}});
    WebPermissions forced = kAutomatic;
    forced.ForcedData = 2;
    if (restoring) {
      ASSERT_TRUE(MarkServerRestore(fed.Path(), RestoreCause::Repair, {}, false).ok());
    }
    auto web = Loaded(context, peer, restoring ? forced : kAutomatic);
    ASSERT_TRUE(web);
    const auto before = server.Months;
    ASSERT_TRUE(Synchronize(*web, context));
    web->HTTPServerPermissions(forced);
    for (int session = 1; session <= 3; ++session) {
      SCOPED_TRACE("session " + std::to_string(session));
      // A rebuild of the marks between sessions changes none of it.
      if (session == 3) {
        ASSERT_TRUE(web->MemMassSynchronize().ok());
      }
      ASSERT_TRUE(Synchronize(*web, context));
      ASSERT_EQ(server.Months.size(), before.size()) << "no month of its day alone";
      EXPECT_EQ(server.Months.at(month).first, before.at(month).first) << "the server's records as they were";
      if (session < 3) {
        EXPECT_TRUE(server.Months == before) << "not sent";
      }
    }
    const auto rows = fed.Rows("Dados");
    ASSERT_EQ(rows.size(), 3u) << Tables(fed.Path());
    EXPECT_EQ(rows[1].at("Ocupação").AsInt32(), 45) << "the day's last record";
    EXPECT_EQ(rows[2].at("Data").AsDate(), DateSerial(2021, 3, 1)) << "stored by its date";
  }
}

// A fed unit forced to send, after it read the server's months: the server
// then fills a month it had sent empty (after a rebuild of the unit's marks)
// and adds days to another whose newest alone the next batch carries (the
// unit skips the day between). At every request of three sessions the server
// keeps both months whole: the empty one is neither deleted nor sent empty
// over, the other never sent without the day the batch skipped.
TEST(HotelWebLoopback, AFedUnitForcedToSendNeverDeletesOrShortensAMonthTheServerFilledSince) {
  SocketManagerInit();
  const std::int32_t empty = 253, growing = 254;  // February and March 2021
  Peer peer;
  const auto context = Context(peer);
  test::HotelClientStore& server = peer.central.HotelClients[CoerceLongToBytes(42)];
  server.Months[empty] = {ByteString(), 0x1111};
  server.Months[growing] = {EncodeFidelioDay({DateSerial(2021, 3, 1), 100, 40}), 0x2222};
  server.Dates = {0, DateSerial(2025, 5, 1)};
  test::HotelDatabase fed(kId, {{"Conexão", 2}, {"Auto-sincronismo - dados", true}});
  auto web = Loaded(context, peer, kAutomatic);
  ASSERT_TRUE(web);
  ASSERT_TRUE(Synchronize(*web, context));
  ASSERT_EQ(fed.Rows("Dados").size(), 1u) << Tables(fed.Path());
  WebPermissions forced = kAutomatic;
  forced.ForcedData = 2;
  web->HTTPServerPermissions(forced);
  ASSERT_TRUE(Synchronize(*web, context));
  ASSERT_TRUE(web->MemMassSynchronize().ok());
  server.Months[empty] = {EncodeFidelioDay({DateSerial(2021, 2, 10), 100, 30}), 0x3333};
  server.Months[growing] = {server.Months[growing].first + EncodeFidelioDay({DateSerial(2021, 3, 2), 100, 41}) +
                                EncodeFidelioDay({DateSerial(2021, 3, 3), 100, 42}),
                            0x4444};
  server.Dates[1] = DateSerial(2025, 5, 2);
  const auto before = server.Months;
  int requests = 0;
  peer.AfterEachRequest = [&] {
    ++requests;
    EXPECT_EQ(server.Months.size(), before.size()) << "no month deleted";
    for (const auto& [month, held] : before) {
      ASSERT_TRUE(server.Months.contains(month)) << month;
      EXPECT_EQ(server.Months.at(month).first, held.first) << "the server's days as they were: " << month;
    }
  };
  for (int session = 1; session <= 3; ++session) {
    SCOPED_TRACE("session " + std::to_string(session));
    ASSERT_TRUE(Synchronize(*web, context));
  }
  peer.AfterEachRequest = nullptr;
  EXPECT_GT(requests, 3);
  const auto rows = fed.Rows("Dados");
  ASSERT_EQ(rows.size(), 2u) << Tables(fed.Path());
  EXPECT_EQ(rows[1].at("Data").AsDate(), DateSerial(2021, 3, 3)) << "the batch's day taken";
}

// A fed unit forced to send from its first session, before it read a month
// the server holds: the server's months stay, none deleted, at every request.
TEST(HotelWebLoopback, AFedUnitForcedToSendFromTheStartDeletesNoMonthItHasNotRead) {
  SocketManagerInit();
  Peer peer;
  const auto context = Context(peer);
  test::HotelClientStore& server = peer.central.HotelClients[CoerceLongToBytes(42)];
  server.Months[253] = {EncodeFidelioDay({DateSerial(2021, 2, 10), 100, 30}), 0x1111};
  server.Months[254] = {EncodeFidelioDay({DateSerial(2021, 3, 1), 100, 40}), 0x2222};
  server.Dates = {0, DateSerial(2025, 5, 1)};
  test::HotelDatabase fed(kId, {{"Conexão", 2}, {"Auto-sincronismo - dados", true}});
  WebPermissions forced = kAutomatic;
  forced.ForcedData = 2;
  auto web = Loaded(context, peer, forced);
  ASSERT_TRUE(web);
  const auto before = server.Months;
  peer.AfterEachRequest = [&] { EXPECT_TRUE(server.Months == before) << "at every request"; };
  for (int session = 1; session <= 3; ++session) {
    SCOPED_TRACE("session " + std::to_string(session));
    ASSERT_TRUE(Synchronize(*web, context));
  }
  peer.AfterEachRequest = nullptr;
  const auto& ops = peer.central.Operations;
  EXPECT_EQ(std::count(ops.begin(), ops.end(), 6), 0) << ::testing::PrintToString(ops);
}

std::vector<std::pair<std::int32_t, std::int32_t>> LocalMarks(const test::HotelDatabase& db) {
  std::vector<std::pair<std::int32_t, std::int32_t>> marks;
  for (const auto& m : db.Rows("Sincronismos"))
    marks.emplace_back(m.at("Mês").AsInt32(), m.at("Sincronismo").AsInt32() & 0xFFFF);
  return marks;
}

// A unit read from its file, in step with the server over months whose first
// and last days it holds, has its marks rebuilt (by the unit, or on the file
// as an upgrade does): it gets the marks its own reading gave, and the next
// sync lists the months again and sends and deletes none, the server's months
// as they were.
TEST(HotelWebLoopback, ARebuildOfTheMarksGivesTheReadingsMarksAndSendsNothingTheServerHolds) {
  SocketManagerInit();
  for (const bool byTheUnit : {true, false}) {
    SCOPED_TRACE(byTheUnit ? "the unit's rebuild" : "the file's rebuild");
    Peer peer;
    const auto context = Context(peer);
    const ByteString webId = CoerceLongToBytes(42);
    peer.central.HotelClients[webId].Dates = {DateSerial(2020, 1, 1), 0};
    test::HotelDatabase db(kId, {{"Auto-sincronismo - configurações", true}, {"Auto-sincronismo - dados", true}});
    const auto file = db.dir.path() / "export.dbf";
    if (!test::WriteExport(file, "EST_DATA D; EST_HU N(5,0); EST_ALUG N(5,0)",
                           {{{"2020-12-31", "100", "39"}},
                            {{"2021-01-01", "100", "40"}},
                            {{"2021-01-15", "100", "41"}},
                            {{"2021-01-31", "100", "42"}},
                            {{"2021-02-01", "100", "43"}},
                            {{"2021-02-28", "100", "44"}},
                            {{"2021-03-01", "100", "45"}}}))
      VEXOR_SKIP_WITHOUT_PEER() << "python3-dbf";
    db.Put("Configurações gerais", {{"Fonte de dados", file.string()}}, false);
    auto unit = Loaded(context, peer, kAutomatic);
    ASSERT_TRUE(unit);
    unit->ConnCheckDataSource(false);
    ASSERT_TRUE(Synchronize(*unit, context));
    const auto marked = LocalMarks(db);
    ASSERT_EQ(marked.size(), 4u) << "December to March";
    const auto held = peer.central.HotelClients[webId].Months;
    ASSERT_EQ(held.size(), 4u);

    if (byTheUnit) {
      ASSERT_TRUE(unit->MemMassSynchronize().ok());
      EXPECT_EQ(LocalMarks(db), marked);
    } else {
      unit->Terminate();
      unit.reset();
      ASSERT_TRUE(DatabaseSynchronize(db.Path(), GetFidelioDatabaseSchema()).ok());
      EXPECT_EQ(LocalMarks(db), marked);
      unit = Loaded(context, peer, kAutomatic);
      ASSERT_TRUE(unit);
      unit->ConnCheckDataSource(false);
    }
    EXPECT_EQ(unit->SyncDates()[1], 0) << "the months are compared again";
    peer.central.Operations.clear();
    ASSERT_TRUE(Synchronize(*unit, context));
    const auto& ops = peer.central.Operations;
    EXPECT_EQ(std::count(ops.begin(), ops.end(), 3), 1) << ::testing::PrintToString(ops);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), 5), 0) << "no month sent: " << ::testing::PrintToString(ops);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), 6), 0) << "none deleted: " << ::testing::PrintToString(ops);
    EXPECT_TRUE(peer.central.HotelClients[webId].Months == held);
    EXPECT_EQ(LocalMarks(db), marked);
    peer.central.Operations.clear();
    ASSERT_TRUE(Synchronize(*unit, context));
    EXPECT_TRUE(peer.central.Operations.empty()) << "in step";
    unit->Terminate();
  }
}

// A fed unit holds a month the server sent without a day, under the
// server's mark; the server's month then gets days. Forced to send, the unit
// sends nothing over it, session after session: the server keeps its days.
TEST(HotelWebLoopback, AMonthWithoutADayIsNeverSentOverTheServersMonth) {
  SocketManagerInit();
  const std::int32_t feb = 253, june = 257;  // 2021
  Peer peer;
  const auto context = Context(peer);
  test::HotelClientStore& server = peer.central.HotelClients[CoerceLongToBytes(42)];
  server.Months[feb] = {
      EncodeFidelioDay({DateSerial(2021, 2, 1), 100, 40}) + EncodeFidelioDay({DateSerial(2021, 2, 2), 100, 41}),
      0x4321};
  server.Months[june] = {ByteString(), 0x0BCD};
  // The newest day, which the batch gives, stays July's.
  server.Months[june + 1] = {EncodeFidelioDay({DateSerial(2021, 7, 1), 100, 70}), 0x7777};
  server.Dates = {0, DateSerial(2025, 5, 1)};
  test::HotelDatabase fed(kId, {{"Conexão", 2}, {"Auto-sincronismo - dados", true}});
  auto web = Loaded(context, peer, kAutomatic);
  ASSERT_TRUE(web);
  ASSERT_TRUE(Synchronize(*web, context));
  const std::vector<std::pair<std::int32_t, std::int32_t>> marks{{feb, 0x4321}, {june, 0x0BCD}, {june + 1, 0x7777}};
  ASSERT_EQ(LocalMarks(fed), marks);
  server.Months[june] = {EncodeFidelioDay({DateSerial(2021, 6, 1), 100, 60}), 0x5555};
  server.Dates[1] = DateSerial(2025, 5, 2);
  const auto expected = server.Months;
  WebPermissions forced = kAutomatic;
  forced.ForcedData = 2;
  web->HTTPServerPermissions(forced);
  for (int session = 1; session <= 2; ++session) {
    SCOPED_TRACE("session " + std::to_string(session));
    peer.central.Operations.clear();
    ASSERT_TRUE(Synchronize(*web, context));
    const auto& ops = peer.central.Operations;
    EXPECT_EQ(std::count(ops.begin(), ops.end(), 5), 0) << ::testing::PrintToString(ops);
    EXPECT_TRUE(server.Months == expected) << "June keeps its day";
  }
  EXPECT_EQ(LocalMarks(fed), marks);
}

}  // namespace
}  // namespace vexor
