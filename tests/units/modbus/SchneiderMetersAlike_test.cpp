// The Schneider PM2100 and PM1200 through the same core: given the same
// stored rows, the same server replies and the same permissions, their
// databases, events, requests, server copies, exported files and bills report
// differ only by their type, page, status prefix and exportation Id.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <tuple>

#include "comm/WebManager.h"
#include "common/AppSettings.h"
#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "common/ServerTime.h"
#include "facility/UnitBillingText.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "reports/ReportTextMeter.h"
#include "support/DataHome.h"
#include "support/ReportDisplayList.h"
#include "support/TempDir.h"
#include "units/framework/DatabaseSynchronize.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/modSyncMarks.h"
#include "units/meters/MeterWebRecords.h"
#include "units/modbus/ModbusMeterSources.h"
#include "units/modbus/meter_fixture.h"
#include "units/modbus/modUnit_Schneider_PM1200.h"
#include "units/modbus/modUnit_Schneider_PM2100.h"
#include "units/vexor/central_server_fixture.h"

namespace vexor {
namespace {

// The server side keys this same unit by CoerceLongToBytes(258), and the expected texts at the end
// spell the eight digits out, so all of them have to change together.
constexpr const char* kTwinId = "00000258";
// Counted from kSyncEpochSerial. Days 9000 and 9001 are stored in the unit's database, 9001 and
// 9002 on the server, so one day is only local, one is on both sides and one is only remote.
constexpr std::int32_t kTwinDay = 9000;

// Every trace of one unit's run, its four constants written as the PM1200's.
struct Trace {
  // Kept in the order things happened and later compared index by index, so an extra, absent or
  // reordered step shows up as well as a changed text.
  std::vector<std::string> lines;
  std::vector<std::pair<std::int32_t, EventArgs>> events;
  std::string dump;
  std::map<ByteString, test::MeterClientStore> server;
  // As the unit wrote them: its type, its pages, its progress texts, its exportation Id.
  std::int32_t clientType = 0;
  // A set, so however many requests a run makes, one page address leaves one element. The text is
  // stored before AsPM1200 touches it.
  std::set<std::string> pages;
  std::vector<std::string> statuses;
  std::string exportId;
};

// Leaves a PM1200 text unchanged and turns "PM2100-00000258" into "PM1200-00000258". Each search
// resumes behind the replacement, and every replacement is as long as what it replaces, so lengths
// and positions in the text stay comparable between the units.
std::string AsPM1200(std::string text) {
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"Schneider_PM2100", "Schneider_PM1200"},
                                 {"Schneider-PM2100", "Schneider-PM1200"},
                                 {"PM2100-", "PM1200-"}}) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  }
  return text;
}

// Stores 20 quarter-hour rows, from 00:15 (q = 1, 1/96 of a day) to 05:00 (q = 20). With base
// 1000, "Tot Ep+" runs from 1010 to 1200 and "Tot Eq+" from 501 to 520. A failed ASSERT leaves
// only this helper, and the caller carries on.
void SeedDay(const std::string& path, std::int32_t day, float base) {
  auto db = DaoDatabase::Open(path);
  ASSERT_TRUE(db.ok());
  auto rows = OpenTable(*db, "Medições");
  ASSERT_TRUE(rows.ok());
  for (int q = 1; q <= 20; ++q) {
    const double date = kSyncEpochSerial + day + q / 96.0;
    ASSERT_TRUE(EditOrAdd(*rows, date).ok());
    RowWriter w(*rows);
    w.Set("Data", date);
    w.Set("Tot Ep+", static_cast<double>(base + 10.0F * static_cast<float>(q)));
    w.Set("Tot Ep-", 1.0);
    w.Set("Tot Eq+", static_cast<double>(base / 2 + static_cast<float>(q)));
    w.Set("Tot Eq-", 2.5);
    ASSERT_TRUE(rows->Update().ok());
  }
  // The mark is computed from the rows as read back from the table, not from the values above, so
  // it agrees with what the database really holds for the day.
  auto packed = PackedRowsBetween(*rows, SyncDayFirst(day), SyncDayLast(day));
  ASSERT_TRUE(packed.ok());
  auto marks = OpenTable(*db, "Medições - sincronismos");
  ASSERT_TRUE(WriteSyncMark(*marks, "Dia", day, MeterDayMark(*packed)).ok());
}

// Depends on nothing but its two dates, so two calls with the same dates give the same text.
// AddBilling below relies on this: it gets the text from one call and the sync value from another.
std::string BillText(double start, double end) {
  FacilityBilling b;
  b.StartDate = start;
  b.EndDate = end;
  b.Description = "Conta de março";
  b.IdealFractionTotal = 100;
  MemberBilling m;
  m.Identification = "Loja 1";
  m.IdealFraction = 12.5;
  m.BillingType = 2;
  m.PreviousDate = start;
  m.CurrentDate = end;
  m.PreviousReading = 350;
  m.CurrentReading = 500;
  m.Value[0][0] = 99.5;
  return *UnitBillingCommonText(b).Text + *UnitBillingMemberText(m).Text;
}

// Binary mode keeps line ends and accented bytes as written. A file that can't be opened reads as
// an empty text.
std::string FileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One unit's whole run in its own folder against its own server.
template <class UnitClass>
Trace RunTwin(const std::filesystem::path& root) {
  UnitClass unit;
  const ModbusMeterModel& model = unit.Model();
  Trace t;
  // These two live outside the function, so each run sets them itself and both units write dates
  // alike, whatever ran before.
  DateFormatLong = "dd.mm.yyyy";
  DateFormatShort = "dd.mm.yy";
  // Has to come before the path below, since MeterDatabasePath starts from DataFolder().
  test::DataHome home(root);
  EXPECT_TRUE(home.ready);
  const std::string path = test::MeterDatabasePath(kTwinId, model);
  EXPECT_TRUE(test::CreateMeterDatabase(kTwinId, test::CompleteMeterSettings(ConnTypeWebServer), model).ok());
  // Both days must be in the database before the unit loads and exchanges anything. The second one
  // starts at base 2000 and so differs from the server's rows for that day, which start at 3001.
  SeedDay(path, kTwinDay, 1000);
  SeedDay(path, kTwinDay + 1, 2000);

  test::CentralServer server;
  // A fixed clock keeps the wall time out of the server's answers, so the two runs can be compared
  // literally.
  server.Clock = DateSerial(2025, 6, 1);
  test::MeterClientStore& store = server.MeterClients[CoerceLongToBytes(258)];
  ModbusSettingsRecord r;
  // The unit's own row says "Medidor da portaria" with Kv 1. The different name and Kv 2 here make
  // the arrival of the server's settings visible, and the test looks for this name in the database
  // dump.
  r.Identification = "Quadro geral";
  r.Connection = ConnTypeWebServer;
  r.Baud = 9600;
  r.Timeout = 1000;
  r.K = r.Kv = r.Ki = 1;
  r.Kv = 2;
  r.UnitCodes = {1, 0, 1, 0, 1};
  r.Decimals = {2, 2, 2, 2, 2};
  store.Settings = *BuildMeterSettingsBody("", r);
  store.Dates = {DateSerial(2025, 5, 1), DateSerial(2025, 5, 2), DateSerial(2025, 5, 3)};
  // The server's copy of the second day differs; a third day only it holds.
  const auto serverDay = [](std::int32_t day, int count) {
    // One row is the date followed by four singles, in the order Ep+, Ep-, Eq+, Eq-. For q = 1
    // that is 00:15 with 3001, 0, 1501 and 0.
    ByteString rows;
    for (int q = 1; q <= count; ++q) {
      rows += CoerceDateTimeToBytes(kSyncEpochSerial + day + q / 96.0);
      for (const float v : {3000.0F + static_cast<float>(q), 0.0F, 1500.0F, 0.0F}) rows += CoerceSingleToBytes(v);
    }
    return rows;
  };
  // The server holds 3 rows for a day of which the unit has 20. Its marks are plain fixed numbers,
  // unlike the unit's own, which SeedDay derives from the rows.
  store.Days[kTwinDay + 1] = {serverDay(kTwinDay + 1, 3), 0x1111};
  store.Days[kTwinDay + 2] = {serverDay(kTwinDay + 2, 4), 0x2222};

  auto context = std::make_shared<WebManagerContext>();
  context->InstallationId = "INSTALACAO-00042";
  context->VersionText = "0.0.162";
  // Nothing is sent over the network: the exchange below hands each URL and request directly to
  // the server object. The address only has to appear in the recorded URLs.
  context->ServerUrl = [] { return std::string("http://127.0.0.1:1/"); };
  context->Log = [&t](const std::string& line) { t.lines.push_back("log " + AsPM1200(line)); };

  // Loading comes before the event handler is added, so the recorded events start with what
  // follows the load.
  EXPECT_TRUE(unit.LoadSettings(kTwinId, "", 0));
  test::MeterEvents log;
  unit.EventHandlerAdd(log.handler, EventGroupConnection | EventGroupData | EventGroupUnit);
  unit.OnLine(true);
  unit.WebContext(context);
  unit.HTTPServerUrl("http://127.0.0.1:1/");

  // One full session: grant the permissions, pass the manager's batch to the server, then answer
  // the unit's own requests until it has none left. Every URL, request and outcome goes into the
  // trace. The forced value applies to settings and data alike.
  const auto exchange = [&](std::int32_t forced) {
    WebPermissions p;
    p.SettingsRead = p.SettingsWrite = p.DataRead = p.DataWrite = DateSerial(2000, 1, 1);
    p.ForcedSettings = p.ForcedData = forced;
    unit.HTTPServerPermissions(p);
    WebManager manager(*context);
    manager.AddClient(unit);
    unit.WebContext(context);
    manager.SynchronizeClients();
    ByteString request;
    std::string url, status;
    std::int32_t op = 0;
    manager.WebGetNextRequest(request, url, status, op);
    t.lines.push_back("batch " + AsPM1200(url) + " " + AsPM1200(request));
    // Starts as true, so the batch counts as taken only if WebProcessResponse clears it. In the
    // loop below it starts as false, and a refusal has to set it.
    bool error = true;
    // The envelope repeats the first byte of the request it answers.
    manager.WebProcessResponse(test::Envelope(request.substr(0, 1), server.Data(url, request)), error);
    t.lines.push_back(error ? "batch refused" : "batch taken");
    // The limit of 200 turns ends the test even if a unit never stops asking.
    for (int turn = 0; turn < 200 && unit.WebServicesRequested(); ++turn) {
      // Cleared so that a turn which yields nothing isn't mistaken for the previous request.
      request.clear();
      unit.WebGetNextRequest(request, url, status, op);
      t.pages.insert(url);
      t.statuses.push_back(status);
      // The URL and status are rewritten but the request is not, so the bytes the two units send
      // here must match exactly as they stand.
      t.lines.push_back("request " + AsPM1200(url) + " " + AsPM1200(status) + " " + std::to_string(op) + " " +
                        request);
      // An empty request is still recorded above, then ends the session without asking the server.
      if (request.empty()) break;
      error = false;
      unit.WebProcessResponse(server.Answer(url, request, 21), error);
      t.lines.push_back(error ? "refused" : "taken");
    }
  };
  // The server's copies come down, then a bill of the unit's own goes up.
  exchange(1);
  // Added between the two exchanges, so the first can't carry it and the second can. Its dates are
  // also the period asked of the bills report below.
  EXPECT_TRUE(unit.AddBilling(DateSerial(2025, 5, 31), BillText(DateSerial(2025, 5, 1), DateSerial(2025, 5, 31)),
                              BillingSync(BillText(DateSerial(2025, 5, 1), DateSerial(2025, 5, 31)))));
  exchange(2);

  // The exportation of the stored days and the bills report.
  IExportation_& source = unit.ExportationSource();
  t.exportId = source.Id();
  t.clientType = unit.ClientType();
  const auto txt = root / "export.txt";
  std::string error;
  // The range of three days from here takes in day 9002, which the unit can only have from the
  // server.
  const double first = kSyncEpochSerial + kTwinDay;
  // The result and the error text are both recorded, so a failing exportation would also have to
  // fail alike in both units.
  t.lines.push_back("export " + std::to_string(source.Export(txt.string(), 1, first, first + 3,
                                                             BuildExportationOptions(source.GetExportationOptions(),
                                                                                     {.StartEnd = true}),
                                                             error)) +
                    " " + error);
  // The file goes in without AsPM1200, so any mention of the unit's type in it would count as a
  // difference.
  t.lines.push_back(FileText(txt));
  for (const ReportPeriod& period : unit.BillingPeriods())
    t.lines.push_back("period " + std::to_string(period.StartDate) + " " + std::to_string(period.EndDate));
  const auto reports = unit.ReportSource().AssemblyReports(DateSerial(2025, 5, 1), DateSerial(2025, 5, 31),
                                                           FixedReportTextMeter(), std::vector<std::int32_t>{-1});
  for (const auto& report : reports) t.lines.push_back(test::DisplayList(report));
  t.lines.push_back("report id " + AsPM1200(unit.ReportSource().Id()));

  t.events = log.events;
  t.dump = test::SqliteDump(path);
  // Copied after both exchanges, so it includes whatever the unit uploaded.
  t.server = server.MeterClients;
  return t;
}

TEST(SchneiderMetersAlike, ThePM2100IsThePM1200WithItsOwnConstants) {
  test::TempDir dir;
  const double savedOffset = ServerTimeOffset;
  const Trace pm1200 = RunTwin<Unit_Schneider_PM1200>(dir.path() / "pm1200");
  const Trace pm2100 = RunTwin<Unit_Schneider_PM2100>(dir.path() / "pm2100");
  // The runs work against a server whose clock stands at 1 June 2025, so the offset is put back
  // for later tests. This happens before the first ASSERT, which could otherwise leave the test
  // and skip it.
  ServerTimeOffset = savedOffset;

  // The run did its work: rows came down, settings and the bill went up.
  EXPECT_NE(pm1200.dump.find("Quadro geral"), std::string::npos);
  // Guards the begin() below, which must not be dereferenced on an empty map.
  ASSERT_EQ(pm1200.server.size(), 1u);
  const test::MeterClientStore& up = pm1200.server.begin()->second;
  EXPECT_EQ(up.Billings.size(), 1u);
  EXPECT_GE(up.Days.size(), 2u);
  EXPECT_TRUE(std::any_of(pm1200.events.begin(), pm1200.events.end(),
                          [](const auto& e) { return e.first == ObjectEventCode::RecordsStored; }))
      << "the server's days came down";

  // Apart from the four constants.
  for (const auto& [trace, type, code] : {std::tuple<const Trace&, std::string, std::int32_t>{pm1200, "PM1200", 202},
                                          {pm2100, "PM2100", 201}}) {
    EXPECT_EQ(trace.clientType, code);
    EXPECT_EQ(trace.exportId, "Schneider-" + type + "-00000258");
    // Comparing whole sets also proves that no other page was asked for. The version part of the
    // path is the context's VersionText.
    EXPECT_EQ(trace.pages, std::set<std::string>{"http://127.0.0.1:1/0.0.162/Unit_Schneider_" + type + ".asp"});
    ASSERT_FALSE(trace.statuses.empty());
    EXPECT_EQ(trace.statuses[0], type + "-00000258  Obtendo configurações gerais ...");
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    for (const std::string& status : trace.statuses) EXPECT_EQ(status.rfind(type + "-00000258  ", 0), 0u) << status;
  }
  // The dump and the events are compared as recorded, with no rewriting.
  EXPECT_EQ(pm2100.dump, pm1200.dump);
  EXPECT_EQ(pm2100.events, pm1200.events);
  // Equal sizes are required first, because the loop indexes both lists by the length of one. The
  // index printed on failure tells which step diverged.
  ASSERT_EQ(pm2100.lines.size(), pm1200.lines.size());
  for (std::size_t i = 0; i < pm1200.lines.size(); ++i) EXPECT_EQ(pm2100.lines[i], pm1200.lines[i]) << i;
  ASSERT_EQ(pm2100.server.size(), 1u);
  const test::MeterClientStore& twin = pm2100.server.begin()->second;
  EXPECT_EQ(twin.Settings, up.Settings);
  EXPECT_EQ(twin.Billings, up.Billings);
  EXPECT_EQ(twin.Days, up.Days);
  EXPECT_EQ(twin.Dates, up.Dates);
}

}  // namespace
}  // namespace vexor
