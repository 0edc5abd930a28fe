// The flow and quantities registrars against the central-server fixture: a
// polled unit uploads, a web-fed unit of another data folder downloads the
// same rows, marks and texts; faults and unsafe settings change nothing.
#include <gtest/gtest.h>

#include <QProcess>
#include <filesystem>
#include <functional>
#include <sstream>

#include "comm/WebManager.h"
#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "support/ServerHeldDays.h"
#include "support/SourcePath.h"
#include "units/framework/DatabaseSynchronize.h"
#include "units/framework/ServerRestore.h"
#include "units/framework/UnitTypes.h"
#include "units/framework/modSyncMarks.h"
#include "units/vexor/central_server_fixture.h"
#include "units/vexor/channels/ChannelsStorage.h"
#include "units/vexor/channels/channels_rows.h"
#include "units/vexor/channels/channels_unit_fixture.h"

namespace vexor {
namespace {

using test::CentralServer;

const std::string kInstallation = "INSTALACAO-00042";
// Only passed along as text. Requests built for it are carried by hand to CentralServer::Answer,
// so the tests here need no listener on that port.
const std::string kServerUrl = "http://127.0.0.1:1/";
// The leading zeros belong to the database file name and the status prefix. The server's map is
// keyed by the number instead, so 004711 here is CoerceLongToBytes(4711) there.
const std::string kWebId = "004711";
const double kPermitted = DateSerial(2000, 1, 1);
// Counted from kSyncEpochSerial, with day 0 on 1 Jan 2000: 9132 days lead to 1 Jan 2025 and 346
// more to 13 Dec 2025. The status texts checked below depend on this date.
constexpr std::int32_t kWebDay = 9478;  // 13 Dec 2025

// What the exchange leaves in a database, as /usr/bin/python3 reads it.
// The first line where two dumps differ, for a short failure message.
std::string FirstDifference(const std::string& a, const std::string& b) {
  std::istringstream x(a), y(b);
  std::string l, r;
  for (int n = 1;; ++n) {
    const bool more = static_cast<bool>(std::getline(x, l));
    const bool other = static_cast<bool>(std::getline(y, r));
    if (!more && !other) return {};
    // A line that only one side has counts as a difference, so a dump cut short never passes as
    // equal. An empty result therefore means equal line for line.
    if (!more || !other || l != r) return "line " + std::to_string(n) + ": \"" + l + "\" / \"" + r + "\"";
  }
}

// Fills one day with 96 quarter-hour records through the unit's own storage functions. Stamps run
// from 00:15 to the following midnight: for day 9478, q = 96 falls on 14 Dec 2025 00:00, yet still
// belongs to the 13th.
void SeedDay(int type, const std::string& path, std::int32_t day, int seed) {
  for (int q = 1; q <= 96; ++q) {
    // The quarter hours are added in whole seconds and converted once per record, because 1/96 of
    // a day has no exact binary form and repeated adding would drift.
    const double stamp = SecondsToSerial(SerialToSeconds(kSyncEpochSerial + day) + q * 900);
    if (type == 4) {
      std::array<std::int32_t, 8> totals{};
      // Each value tells its seed, quarter and column: seed 1, q 5, i 2 gives 1052. One seed's
      // totals end at seed * 1000 + 967, so days with different seeds share no ordinary value.
      for (std::size_t i = 0; i < 8; ++i) totals[i] = seed * 1000 + q * 10 + static_cast<std::int32_t>(i);
      totals[1] = -1;
      ASSERT_TRUE(FlowStoreLastRecord(path, stamp, totals).ok());
    } else {
      std::array<std::int16_t, 12> values{};
      for (std::size_t i = 0; i < 12; ++i) values[i] = static_cast<std::int16_t>(seed * 100 + q + static_cast<int>(i));
      // As an unsigned word this is 65535, the missing reading. With 32767 in the last column,
      // both the missing value and the largest signed one have to survive the trip.
      values[0] = -1;
      values[11] = 32767;
      ASSERT_TRUE(QuantitiesStoreCurrentRecord(path, stamp, values).ok());
    }
  }
}

// Stores one interruption and then the mark of its month, computed from the rows read back through
// the same recordset, so the row must be updated before it is packed.
void SeedInterruption(const std::string& path, double start, double end) {
  auto db = DaoDatabase::Open(path);
  ASSERT_TRUE(db.ok());
  auto rs = db->OpenRecordset("Interrupções");
  ASSERT_TRUE(rs->AddNew().ok());
  ASSERT_TRUE(rs->SetField(0, start).ok());
  ASSERT_TRUE(rs->SetField(1, end).ok());
  ASSERT_TRUE(rs->Update().ok());
  // The start alone decides the month: an interruption from 31 Jan 23:00 to 1 Feb 02:00 is filed
  // under 01.2024, and one month goes up, not two.
  const std::int32_t month = SyncMonthNumber(start);
  auto packed = PackedRowsBetween(*rs, SyncMonthFirst(month), SyncMonthLast(month));
  ASSERT_TRUE(packed.ok());
  auto marks = db->OpenRecordset("Interrupções - sincronismos");
  ASSERT_TRUE(WriteSyncMark(*marks, "Mês", month, SyncMarkOf(*packed)).ok());
}

// One unit with a web context of its own, driven without a network. Call Load first, as the other
// methods use Unit or Context, then Permit, then Batch to learn what differs, and Exchange or Step
// to act on it. The Log callback holds this object's address, so a loaded Rig must stay where it
// is.
struct Rig {
  std::vector<std::string> Log;
  std::vector<std::string> Status;
  std::shared_ptr<WebManagerContext> Context;
  std::unique_ptr<Unit_Vexor_Channels> Unit;

  // Type 4 gives the flow registrar, any other value the quantities one. The unit's database must
  // already stand in the current data folder, so the tests enter a DataHome and create or reuse
  // the file first.
  void Load(int type) {
    Context = std::make_shared<WebManagerContext>();
    Context->InstallationId = kInstallation;
    Context->VersionText = "0.0.162";
    Context->Log = [this](const std::string& line) { Log.push_back(line); };
    Context->ServerUrl = [] { return kServerUrl; };
    Context->DayFormat = "dd.mm.yyyy";
    if (type == 4)
      Unit = std::make_unique<Unit_Vexor_HX>();
    else
      Unit = std::make_unique<Unit_Vexor_HY>();
    ASSERT_TRUE(Unit->LoadSettings(kWebId, "", 0));
    Unit->WebContext(Context);
    Unit->HTTPServerUrl(kServerUrl);
  }
  void Permit(std::int32_t forced) {
    // The last two entries carry the forcing: 2 makes the unit send, 1 makes it fetch, and 0
    // leaves the direction unforced.
    Unit->HTTPServerPermissions({kPermitted, kPermitted, kPermitted, kPermitted, forced, forced});
  }
  // Plays the manager's round with the server, which tells the unit what differs; the unit's own
  // requests follow in Exchange. The manager lives for this call only, so whatever carries over to
  // the next batch is held by the unit, the context or the server.
  void Batch(CentralServer& server) {
    WebManager manager(*Context);
    manager.AddClient(*Unit);
    manager.SynchronizeClients();
    ASSERT_TRUE(manager.WebServicesRequested());
    ByteString request;
    std::string url, status;
    std::int32_t op = 0;
    manager.WebGetNextRequest(request, url, status, op);
    // Starts as true so that the check below passes only if the manager really reported success.
    bool error = true;
    manager.WebProcessResponse(server.Answer(url, request, 1), error);
    ASSERT_FALSE(error);
  }
  // One request and its answer; the state asked, or -1 when none was.
  int Step(CentralServer& server, bool* error = nullptr) {
    ByteString request;
    std::string url, status;
    std::int32_t op = 0;
    Unit->WebGetNextRequest(request, url, status, op);
    if (request.empty()) return -1;
    // Noted only once a request exists, so entry n of Status belongs to the nth request sent
    // through Step.
    Status.push_back(status);
    bool failed = false;
    Unit->WebProcessResponse(server.Answer(url, request, 21), failed);
    if (error != nullptr) *error = failed;
    // The first byte of a request is its state. The cast keeps bytes from 128 up positive, so none
    // can be mistaken for the -1 of no request.
    return static_cast<unsigned char>(request[0]);
  }
  // Steps until the unit wants nothing more and returns the number of failed answers. A refused
  // request is asked again, so the limit is what ends a run in which the server keeps failing.
  int Exchange(CentralServer& server, int limit = 400) {
    int errors = 0;
    for (int turn = 0; turn < limit && Unit->WebServicesRequested(); ++turn) {
      bool error = false;
      if (Step(server, &error) < 0) break;
      errors += error;
    }
    return errors;
  }
  // Answers normally until the next request would be of `state`.
  bool RunUntil(CentralServer& server, int state) {
    for (int turn = 0; turn < 400 && Unit->WebServicesRequested(); ++turn) {
      ByteString request;
      std::string url, status;
      std::int32_t op = 0;
      // Building a request changes nothing but leaving state 0.
      Unit->WebGetNextRequest(request, url, status, op);
      if (request.empty()) return false;
      // The request found is dropped unanswered. The caller can arm a fault on the server and ask
      // again, and the unit builds the same request.
      if (request[0] == state) return true;
      bool error = false;
      Unit->WebProcessResponse(server.Answer(url, request, 21), error);
      if (error) return false;
    }
    return false;
  }
};

// Runs each test for both registrars against folders "a" and "b" under one temporary directory,
// which stand for two installations sharing a server. The folders last as long as the fixture, so
// a test can return to "a" after Upload has left it.
class ChannelsWeb : public ::testing::TestWithParam<int> {
 protected:
  int Type() const { return GetParam(); }
  // A unit database with local changes not yet synchronised.
  void CreatePolled(test::SettingsValues extra = {}) {
    test::SettingsValues v{{"Auto-sincronismo - configurações", true},
                           {"Auto-sincronismo - dados", true},
                           {"Sincronismo - configurações gerais", 1.0},
                           {"Sincronismo - medições", 1.0},
                           {"Sincronismo - interrupções", 1.0},
                           {"Identificação", "Poço 7"},
                           {"Empresa", "Águas do Vale"},
                           {"Endereço IP", "10.0.0.9"},
                           {"Porta", 502},
                           {"Canal 2 - identificação", "Vazão B"},
                           {"Canal 1 - unidade", 5},
                           {"Canal 1 - casas decimais", 7},
                           {"Canal 3 - cota máxima", 120.5}};
    // Entries in `extra` replace the defaults above, and CreateChannelsDatabase lays the result
    // over its own row in the same way: port 502 here replaces its 9.
    for (auto& [k, value] : extra) v[k] = value;
    ASSERT_TRUE(test::CreateChannelsDatabase(Type(), kWebId, v).ok());
    const std::string path = DataFolder() + kWebId + ".mdb";
    SeedDay(Type(), path, kWebDay, 1);
    SeedDay(Type(), path, kWebDay + 1, 2);
    SeedInterruption(path, DateSerial(2024, 1, 31) + TimeSerial(23, 0, 0),
                     DateSerial(2024, 2, 1) + TimeSerial(2, 0, 0));
  }
  // Connection 2 makes the unit web-fed. It has no name, measurements or interruptions of its own,
  // so any found after an exchange came from the server.
  void CreateFed() {
    ASSERT_TRUE(test::CreateChannelsDatabase(
                    Type(), kWebId,
                    {{"Conexão", 2}, {"Auto-sincronismo - configurações", true}, {"Auto-sincronismo - dados", true}})
                    .ok());
  }
  // The polled unit of folder "a" uploads everything to the server.
  void Upload(CentralServer& server) {
    // Known to the server, which holds older settings only.
    server.ChannelClients[CoerceLongToBytes(4711)].Dates = {DateSerial(2020, 1, 1), 0, 0};
    test::DataHome home(dir.path() / "a");
    // Taken while `home` is in force, because DataFolder() follows it. Tests use this path later
    // from outside the folder.
    pathA = DataFolder() + kWebId + ".mdb";
    CreatePolled();
    Rig a;
    a.Load(Type());
    a.Permit(2);
    a.Batch(server);
    EXPECT_EQ(a.Exchange(server), 0);
    uploadStatus = a.Status;
  }

  test::TempDir dir;
  std::vector<std::string> uploadStatus;
  std::string pathA;
};

TEST_P(ChannelsWeb, PolledUploadsAndAFreshWebFedFolderComesBackEqual) {
  CentralServer server;
  server.Clock = DateSerial(2026, 1, 5);
  Upload(server);
  // Settings, two days, one month, each once, in that order.
  EXPECT_EQ(server.Operations, (std::vector<int>{2, 3, 5, 5, 6, 8}));
  const std::string prefix = (Type() == 4 ? "HX-" : "HY-") + kWebId;
  ASSERT_GE(uploadStatus.size(), 3u);
  EXPECT_EQ(uploadStatus[0], prefix + "  Enviando configurações gerais ...");
  EXPECT_EQ(uploadStatus[2], prefix + "  Enviando medições de  13.12.2025 ...");
  EXPECT_EQ(uploadStatus.back(), prefix + "  Enviando interrupções de  01.2024 ...");

  Rig b;
  std::string pathB;
  {
    test::DataHome home(dir.path() / "b");
    CreateFed();
    pathB = DataFolder() + kWebId + ".mdb";
    b.Load(Type());
    b.Permit(0);
    server.Operations.clear();
    b.Batch(server);
    EXPECT_EQ(b.Exchange(server), 0);
  }
  // The mirror of the upload: 1, 4 and 7 take the place of 2, 5 and 8, while 3 and 6 come before
  // the days and the months in both directions. The list was cleared before the batch, which adds
  // no entry itself.
  EXPECT_EQ(server.Operations, (std::vector<int>{1, 3, 4, 4, 6, 7}));
  EXPECT_EQ(b.Status.front(), prefix + "  Obtendo configurações gerais ...");
  EXPECT_EQ(b.Status[2], prefix + "  Obtendo medições de  13.12.2025 ...");
  const std::string rowsA = test::ChannelRows(pathA);
  // Guards the comparison below: two dumps that both lacked the marks would also be equal.
  EXPECT_NE(rowsA.find("Medições - sincronismos " + std::to_string(kWebDay + 1)), std::string::npos) << rowsA;
  EXPECT_EQ(FirstDifference(test::ChannelRows(pathB), rowsA), "");
  EXPECT_EQ(b.Unit->Identification(), "Poço 7");
  EXPECT_EQ(b.Unit->ConnPars().Port, 502);
  // The last record of the second day is stamped at the midnight closing it, 15 Dec 2025 00:00,
  // hence + 2 and not + 1.
  EXPECT_TRUE(SameSecond(b.Unit->MemMassEndDate(), SecondsToSerial(SerialToSeconds(kSyncEpochSerial + kWebDay + 2))));

  // The next batches move nothing, in either folder.
  {
    test::DataHome home(dir.path() / "a");
    // A fresh unit knows only what the database says, so this also shows that the first exchange
    // stored its outcome. Even a forced send then finds nothing to do.
    Rig a;
    a.Load(Type());
    a.Permit(2);
    a.Batch(server);
    EXPECT_FALSE(a.Unit->WebServicesRequested());
  }
  b.Batch(server);
  EXPECT_FALSE(b.Unit->WebServicesRequested());
}

// A day after the server's newest goes up while the server's date stays.
TEST_P(ChannelsWeb, ADayAfterTheServersNewestGoesUpWhileItsDateStays) {
  CentralServer server;
  server.Clock = DateSerial(2026, 1, 5);
  Upload(server);
  // A reference into the server's map, so the check after the exchange sees the day arrive.
  const auto& days = server.ChannelClients[CoerceLongToBytes(4711)].Days;
  ASSERT_FALSE(days.contains(kWebDay + 2));
  test::DataHome home(dir.path() / "a");
  SeedDay(Type(), pathA, kWebDay + 2, 3);
  Rig a;
  a.Load(Type());
  a.Permit(2);
  a.Batch(server);
  EXPECT_TRUE(a.Unit->WebServicesRequested());
  EXPECT_EQ(a.Exchange(server), 0);
  EXPECT_TRUE(days.contains(kWebDay + 2));
  a.Batch(server);
  EXPECT_FALSE(a.Unit->WebServicesRequested());
}

TEST_P(ChannelsWeb, APolledUnitForcedToDownloadKeepsItsDays) {
  CentralServer server;
  server.Clock = DateSerial(2026, 1, 5);
  Upload(server);
  // The server loses the first day and holds another copy of the second.
  const ByteString webId = CoerceLongToBytes(4711);
  auto& store = server.ChannelClients[webId];
  store.Days.erase(kWebDay);
  ByteString& rows = store.Days[kWebDay + 1].first;
  // Cuts the server's copy of the day to its first row, and the next line flips one bit in it, so
  // the server holds 1 changed row against the unit's 96.
  rows = rows.substr(0, Type() == 4 ? 38 : 30);
  rows[8] = static_cast<char>(rows[8] ^ 0x10);
  // The mark only has to differ from the unit's for the day to be exchanged; it is not recomputed
  // from the shortened rows.
  store.Days[kWebDay + 1].second ^= 0x0101;
  store.Dates[1] = server.Clock = AddSeconds(server.Clock, 10);

  test::DataHome home(dir.path() / "a");
  const std::string before = test::ChannelRows(DataFolder() + kWebId + ".mdb");
  Rig a;
  a.Load(Type());
  a.Permit(1);
  a.Batch(server);
  EXPECT_EQ(a.Exchange(server), 0);
  const std::string after = test::ChannelRows(DataFolder() + kWebId + ".mdb");
  EXPECT_NE(FirstDifference(after, before), "") << "the changed row was taken";
  // Every row of both days is still there: 192 measurement lines.
  std::size_t lines = 0;
  std::istringstream in(after);
  for (std::string line; std::getline(in, line);)
    lines += line.starts_with("Medições ") && !line.starts_with("Medições - ");
  // Two days of 96 rows. The server sent a single row, which replaced its counterpart; the other
  // 95 and the day the server had lost must stay.
  EXPECT_EQ(lines, 192u);
  // The second day's mark is that of its stored rows, not the server's.
  auto marks =
      ReadChannelsSyncMarks({DataFolder() + kWebId + ".mdb", kWebId, ChannelsModel::Flow, false}, 2, kWebDay + 1);
  ASSERT_TRUE(marks.ok());
  ASSERT_EQ(marks->size(), 1u);
  // Storing the server's mark would claim that both sides hold the same rows, and the difference
  // would go unseen in later batches.
  EXPECT_NE((*marks)[0].Mark, store.Days[kWebDay + 1].second);
}

TEST_P(ChannelsWeb, RefusedAnswersWriteNothing) {
  CentralServer server;
  server.Clock = DateSerial(2026, 1, 5);
  Upload(server);
  struct Case {
    const char* fault;
    int state;
    // A refused day is put aside alone (no failed exchange); a refused
    // envelope repeats the request.
    bool putAside;
    const char* log;
  };
  const std::vector<Case> cases = {
      {"wrong-echo", 4, false, nullptr},
      {"bad-crc", 4, false, nullptr},
      {"error", 4, false, nullptr},
      {"short", 4, true, "medições recebidas ilegíveis"},
      {"too-many", 4, true, "medições recebidas grandes demais ("},
      {"error", 1, false, nullptr},
  };
  for (const Case& c : cases) {
    // The state is part of the folder name because "error" is tried at two states, and each case
    // needs a new database.
    test::DataHome home(dir.path() / (std::string("f-") + c.fault + std::to_string(c.state)));
    CreateFed();
    Rig b;
    b.Load(Type());
    b.Permit(0);
    b.Batch(server);
    ASSERT_TRUE(b.RunUntil(server, c.state)) << c.fault;
    const std::string path = DataFolder() + kWebId + ".mdb";
    // Dumped only now, since the answers before this state have already written to the database.
    const std::string dump = test::SqliteDump(path);
    // A copy, while `after` below is a reference to the live session; two references would compare
    // the session with itself.
    const websync::WebSession before = b.Unit->WebSessionState();
    server.Fault = c.fault;
    bool error = false;
    ByteString request;
    std::string url, status;
    std::int32_t op = 0;
    b.Unit->WebGetNextRequest(request, url, status, op);
    b.Unit->WebProcessResponse(server.Answer(url, request, 21), error);
    EXPECT_EQ(error, !c.putAside) << c.fault;
    // The server clears the fault when it serves it, so an empty text proves that the answer under
    // test was the faulty one.
    EXPECT_TRUE(server.Fault.empty()) << c.fault << " was not served";
    EXPECT_EQ(FirstDifference(test::SqliteDump(path), dump), "") << c.fault;
    const websync::WebSession& after = b.Unit->WebSessionState();
    EXPECT_EQ(after.LocalDates, before.LocalDates) << c.fault;
    EXPECT_EQ(after.StartDates, before.StartDates) << c.fault;
    if (c.putAside) {
      // Days are two bytes each, and the refused one leaves the front of the list: with 9478 and
      // 9479 waiting, 9479 is next.
      EXPECT_EQ(websync::HeadKey(after.Lists.Get, 2), websync::HeadKey(before.Lists.Get.substr(2), 2)) << c.fault;
      ASSERT_FALSE(b.Log.empty());
      EXPECT_NE(b.Log.back().find(c.log), std::string::npos) << b.Log.back();
    } else {
      // With state and list unchanged, the next request asks for the same thing again.
      EXPECT_EQ(after.State, before.State) << c.fault;
      EXPECT_EQ(after.Lists.Get, before.Lists.Get) << c.fault;
    }
  }
}

TEST_P(ChannelsWeb, UnsafeSettingsArePlantedNowhere) {
  CentralServer server;
  server.Clock = DateSerial(2026, 1, 5);
  Upload(server);
  const ByteString webId = CoerceLongToBytes(4711);
  // Starts from the settings the server really holds, so only the fields changed below can be
  // refused or adjusted.
  ChannelsSettingsRecord unsafe = *ParseChannelsSettings(*server.ChannelClients[webId].Settings,
                                                         Type() == 4 ? ChannelsModel::Flow : ChannelsModel::Quantities);
  unsafe.Port = 65535;
  unsafe.ModbusAddress = 0;
  unsafe.AccessMode = 40;
  unsafe.PhoneNumber = "123;reboot";
  unsafe.IpAddress = "10.0.0.1\r\nx";
  unsafe.Identification = "<img src=x>";
  unsafe.Channels[1].Identification = std::string(51, 'c');
  unsafe.Baud = 1234;
  unsafe.Timeout = 90000;
  unsafe.Channels[2].UnitCode = 6;
  unsafe.Channels[2].Decimals = 6;
  server.UnsafeGeneral =
      *BuildChannelsSettingsBody("", unsafe, Type() == 4 ? ChannelsModel::Flow : ChannelsModel::Quantities);
  // Moves the server's settings date past the one the unit holds, so that the settings are due for
  // download.
  server.ChannelClients[webId].Dates[0] = server.Clock = AddSeconds(server.Clock, 5);

  test::DataHome home(dir.path() / "a");
  Rig a;
  a.Load(Type());
  a.Permit(1);
  a.Batch(server);
  ASSERT_TRUE(a.RunUntil(server, 1));
  server.Fault = "settings";
  bool error = true;
  EXPECT_EQ(a.Step(server, &error), 1);
  // Fields are judged one by one: the answer as a whole succeeds even though several of its values
  // are not taken.
  EXPECT_FALSE(error);
  const cConnPars& p = a.Unit->ConnPars();
  EXPECT_EQ(p.Port, 65535) << "a port above 32767 is taken whole";
  EXPECT_EQ(p.Address, 1);
  EXPECT_EQ(p.IpAddress, "10.0.0.9");
  EXPECT_EQ(p.Baudrate, 115200);
  // The unit held 1000, so this is not the old value kept: 90000 is brought down to 60000. The
  // baud rate above, by contrast, stays as it was.
  EXPECT_EQ(p.Timeout, 60000);
  EXPECT_EQ(a.Unit->Identification(), "Poço 7");
  // Unit and decimal codes keep their two-bit display rule; the row keeps the byte.
  vexor::VarsGraphPars& g = a.Unit->VarsGraphPars();
  // The display uses the low two bits of each code: unit 5 acts as 1 and 6 as 2, while decimals 7
  // give three places and 6 give two.
  EXPECT_EQ(g.Prefix(0), Type() == 4 ? "m³" : "ºF") << "code 5";
  EXPECT_EQ(g.PrefixFactor(0), 1);
  EXPECT_EQ(g.Format(0), "#,###,##0.000") << "decimals 7";
  EXPECT_EQ(g.Prefix(2), Type() == 4 ? "10³ · m³" : "K") << "code 6";
  EXPECT_EQ(g.Format(2), "#,###,##0.00") << "decimals 6";
  const std::string rows = test::ChannelRows(DataFolder() + kWebId + ".mdb");
  EXPECT_NE(rows.find("settings Canal 3 - unidade 6\n"), std::string::npos);
  EXPECT_NE(rows.find("settings Endereço Modbus 1\n"), std::string::npos) << rows.substr(rows.find("settings"));
  EXPECT_NE(rows.find("settings Porta 65535\n"), std::string::npos);
  EXPECT_NE(rows.find("settings Identificação 'Poço 7'\n"), std::string::npos);
  EXPECT_NE(rows.find("settings Canal 2 - identificação 'Vazão B'\n"), std::string::npos);
  for (const char* field : {"Endereço Modbus", "Modo de acesso", "Número de telefone", "Endereço IP", "Identificação",
                            "Canal 2 - identificação"}) {
    bool logged = false;
    // The line must open with the unit's name and quote the field, so a message about another
    // field does not count.
    for (const std::string& line : a.Log)
      logged = logged || (line.find(std::string("\"") + field + "\"") != std::string::npos &&
                          line.find(UnitNamedText(a.Unit->UnitType(), kWebId, a.Unit->Identification()) + ": ") == 0);
    EXPECT_TRUE(logged) << field;
  }
}

TEST_P(ChannelsWeb, BatchRecordsGoOnlyToAWebFedUnitAndOnlyWhenNewer) {
  test::DataHome home(dir.path() / "batch");
  CreateFed();
  const std::string path = DataFolder() + kWebId + ".mdb";
  const double held = DateTimeSerial(2025, 12, 13, 10, 0, 0);
  if (Type() == 4)
    ASSERT_TRUE(FlowStoreLastRecord(path, held, {1, 2, 3, 4, 5, 6, 7, 8}).ok());
  else
    ASSERT_TRUE(QuantitiesStoreCurrentRecord(path, held, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}).ok());
  Rig b;
  b.Load(Type());
  b.Permit(0);
  test::EventLog events;
  b.Unit->EventHandlerAdd(events.handler, EventGroupData);
  // A server record: stamp, clock, then the values; the interval at 10:14:30
  // with totals or readings that moved.
  const auto record = [&](double stamp, double clock) {
    ByteString r = CoerceDateTimeToBytes(stamp) + CoerceDateTimeToBytes(clock);
    if (Type() == 4) {
      r += ByteString(4 + 64, '\1') + CoerceDateTimeToBytes(DateTimeSerial(2025, 12, 13, 10, 14, 30));
      for (int i = 0; i < 8; ++i) r += CoerceLongToBytes(100 + i);
    } else {
      r += ByteString(32, '\1') + CoerceDateTimeToBytes(DateTimeSerial(2025, 12, 13, 10, 14, 30));
      for (int i = 0; i < 12; ++i) r += CoerceWordToBytes(i == 0 ? 65535 : 200 + i);
    }
    // Positions are counted from 1, so the two filler bytes put the record at position 3, the
    // value passed in the calls below.
    return "xx" + r;
  };
  // A batch may have skipped one of the day's records: a forced send of a
  // day not held as the server's could go up shorter than the server's.
  const auto heldDays = [&] { return test::PeriodsHeldAsFed(path, "Medições - sincronismos"); };
  EXPECT_TRUE(heldDays().empty()) << "a row of the unit's own holds nothing";
  const double stamp = DateTimeSerial(2025, 12, 13, 10, 16, 0);
  b.Unit->WebProcessServerRecords(record(stamp, stamp), 3);
  EXPECT_EQ(events.Codes(), (std::vector<std::int32_t>{6, 7}));
  // The interval stamped 10:14:30 is filed under its quarter hour, 10:15:00, later than the 10:00
  // row already held.
  EXPECT_TRUE(SameSecond(b.Unit->MemMassEndDate(), DateTimeSerial(2025, 12, 13, 10, 15, 0)));
  EXPECT_EQ(heldDays(), std::vector<std::int32_t>{SyncDayNumber(held)});
  // The same stamp again, then an older one: nothing.
  b.Unit->WebProcessServerRecords(record(stamp, stamp), 3);
  // 0.01 of a day is 864 seconds, so this record is stamped 10:01:36, before the one already
  // taken.
  b.Unit->WebProcessServerRecords(record(stamp - 0.01, stamp), 3);
  EXPECT_EQ(events.Codes(), (std::vector<std::int32_t>{6, 7}));
  // The reading goes up once.
  ByteString buffer(200, '\0');
  std::int32_t at = 1;
  b.Unit->WebAppendCurrentLocalData(buffer, at);
  // The length is the server record's without one of its two leading times: 8 + 68 + 8 + 32 = 116
  // bytes for flow, 8 + 32 + 8 + 24 = 72 for quantities. The first reading of the latter thus
  // starts at offset 48.
  EXPECT_EQ(at, 1 + (Type() == 4 ? 116 : 72));
  b.Unit->WebAppendCurrentLocalData(buffer, at);
  EXPECT_EQ(at, 1 + (Type() == 4 ? 116 : 72));
  if (Type() == 5) {
    EXPECT_EQ(buffer.substr(48, 2), Bytes({0xFF, 0xFF})) << "a missing reading stays missing";
  }

  // A unit this program polls keeps its own readings.
  b.Unit->ConnPars().ConnType = ConnTypeSerial;
  // Stamped a whole day later, so the record is new enough and only the connection type can be the
  // reason to refuse it.
  b.Unit->WebProcessServerRecords(record(stamp + 1, stamp + 1), 3);
  EXPECT_EQ(events.Codes(), (std::vector<std::int32_t>{6, 7}));
  EXPECT_NE(b.Log.back().find("lida por este programa"), std::string::npos);
}

TEST_P(ChannelsWeb, UnreadableDayMarksCountAsDiffering) {
  test::DataHome home(dir.path() / "marks");
  CreateFed();
  Rig b;
  b.Load(Type());
  b.Permit(0);
  ByteString sync =
      CoerceWordToBytes(kWebDay) + CoerceWordToBytes(1) + CoerceWordToBytes(kWebDay - 1) + CoerceWordToBytes(2);
  for (int k = 0; k < 3; ++k) sync += CoerceDateTimeToBytes(0);
  const std::string path = DataFolder() + kWebId + ".mdb";
  // The restore's state as the loader's check hands it over: only the marks are unreadable.
  b.Unit->ServerRestoreRead(FileRestore{}, UnitRestore{.UnreadRead = true});
  // Moving the database away for this one call makes reading the marks fail; it is put back before
  // anything else needs it.
  std::filesystem::rename(path, path + ".away");
  b.Unit->WebProcessServerSyncs(sync, 1);
  std::filesystem::rename(path + ".away", path);
  EXPECT_EQ(b.Unit->WebSessionState().Pending[2], 1);
  EXPECT_NE(b.Log.back().find("tratadas como diferentes"), std::string::npos);
}

// The values are the unit types themselves: 4 for flow, 5 for quantities.
INSTANTIATE_TEST_SUITE_P(FlowAndQuantities, ChannelsWeb, ::testing::Values(4, 5));

}  // namespace
}  // namespace vexor
