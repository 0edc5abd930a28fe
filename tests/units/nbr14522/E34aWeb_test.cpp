// The condominium meter's exchange with the central-server fixture through
// the batch manager and its own page: a polled unit uploads, a web-fed one
// in a fresh folder gets the same rows, marks and bills back; refused answers
// write nothing; a forced download keeps the polled unit's days.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "comm/WebManager.h"
#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "common/ServerTime.h"
#include "common/moduleCRC16.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/SystemFolders.h"
#include "support/DataHome.h"
#include "support/TempDir.h"
#include "units/framework/LoadedUnits.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modSyncMarks.h"
#include "units/nbr14522/Unit_LandisGyr_E34A.h"
#include "units/nbr14522/modUnit_LandisGyr_E34A.h"
#include "units/vexor/central_server_fixture.h"

namespace vexor {
namespace {

// Runs an E34A unit against an in-memory central server. Rig owns a fresh data folder, the server
// fixture and one unit; Read feeds the unit meter answers built by Answer, and Permit sets what
// the server allows. Batch makes the joint first request through WebManager, after which Exchange
// repeats the unit's own page requests until it wants no more. The tests judge the outcome by
// table dumps and by the server's store, and carry that store from one Rig to the next to feed a
// second unit.
constexpr const char* kId = "12345678";
constexpr std::uint32_t kSerial = 12345678;
// Never contacted: each request is handed straight to the server fixture, and its answer straight
// back.
const std::string kServerUrl = "http://127.0.0.1:1/";
// Length of the request head: one state byte, the sixteen characters of the installation id and
// four bytes of serial.
constexpr std::size_t kEcho = 21;

// Packs the two lowest decimal digits into one byte, so 47 becomes 0x47. Higher digits are
// dropped.
std::uint8_t Bcd(unsigned v) { return static_cast<std::uint8_t>(((v / 10) % 10) << 4 | (v % 10)); }

// A 258-byte meter answer with its three totals.
ByteString Answer(const E34aTotals& t) {
  ByteString b(258, '\0');
  // Writes eight decimal digits into four bytes, filling from the last byte back: 12345678 becomes
  // 12 34 56 78 in hexadecimal. A number above 99,999,999 would lose its leading digits.
  const auto put = [&](std::size_t at, std::uint32_t n) {
    for (std::size_t i = 4; i >= 1; --i) {
      b[at + i - 1] = static_cast<char>(Bcd(n % 100));
      n /= 100;
    }
  };
  put(1, kSerial);
  const std::size_t at[] = {5, 79, 153};
  for (std::size_t k = 0; k < 3; ++k) put(at[k] + 1, static_cast<std::uint32_t>(t[k]));
  // The CRC covers the first 256 bytes and so must come after the serial and totals are in place.
  // Its high byte goes first.
  const std::int32_t crc = Crc16Modbus(std::string_view(b).substr(0, 256), 0, -1, 0);
  b[256] = static_cast<char>(crc >> 8);
  b[257] = static_cast<char>(crc & 0xFF);
  return b;
}

std::string Path() { return DataFolder() + "Landis+Gyr-E34A-" + kId + ".mdb"; }

// The rows of a table as sqlite3 dumps them.
std::string TableDump(const std::string& table) {
  // Path() follows the current data folder, so the dump is of whichever Rig is alive. Rows come
  // out in dump order, one line each, and an empty table gives an empty string; comparing two
  // dumps thus compares content and order.
  const std::string dump = test::SqliteDump(Path());
  std::string out;
  // sqlite3 quotes only the names that need it.
  for (const std::string& prefix : {"INSERT INTO \"" + table + "\" ", "INSERT INTO " + table + " "}) {
    std::size_t at = 0;
    while ((at = dump.find(prefix, at)) != std::string::npos) {
      const std::size_t end = dump.find('\n', at);
      out += dump.substr(at, end - at) + "\n";
      at = end;
    }
  }
  return out;
}

void SeedBill(double date, const std::string& text, std::int32_t mark) {
  auto db = DaoDatabase::Open(Path());
  ASSERT_TRUE(db.ok());
  auto rs = OpenTable(*db, "Faturamentos");
  ASSERT_TRUE(rs->AddNew().ok());
  ASSERT_TRUE(rs->SetField("Data", date).ok());
  ASSERT_TRUE(rs->SetField("Faturamento", text).ok());
  ASSERT_TRUE(rs->SetField("Sincronismo", mark).ok());
  ASSERT_TRUE(rs->Update().ok());
}

struct Rig {
  test::TempDir dir;
  test::DataHome home{dir.path()};
  test::CentralServer server;
  std::vector<std::string> log;
  std::shared_ptr<WebManagerContext> context = std::make_shared<WebManagerContext>();
  std::unique_ptr<Unit_LandisGyr_E34A> unit;
  // Initialised before any reading shifts the global offset, so the destructor can put back the
  // value found at construction.
  double savedOffset = ServerTimeOffset;
  double tick = 5000;

  ~Rig() { ServerTimeOffset = savedOffset; }
  // The argument goes to LoadSettings as its context: 0 for the polled units of these tests, 128
  // for the web-fed ones. Checks here are EXPECT because ASSERT returns from the function, which a
  // constructor does not allow.
  explicit Rig(std::uint8_t context_ = 0) {
    server.Clock = DateSerial(2025, 6, 1);
    EXPECT_TRUE(DatabaseCreate(Path(), GetLandisGyrE34ADatabaseSchema()).ok());
    {
      // Closed at the end of this block, before LoadSettings reads the row written here.
      auto db = DaoDatabase::Open(Path());
      auto rs = db->OpenRecordset("Configurações gerais");
      EXPECT_TRUE(rs->AddNew().ok());
      EXPECT_TRUE(rs->SetField("Id", DaoValue(kId)).ok());
      EXPECT_TRUE(rs->SetField("Habilitado", DaoValue(true)).ok());
      EXPECT_TRUE(rs->SetField("Auto-sincronismo - configurações", DaoValue(true)).ok());
      EXPECT_TRUE(rs->SetField("Auto-sincronismo - dados", DaoValue(true)).ok());
      EXPECT_TRUE(rs->SetField("Identificação", DaoValue("Casa 12")).ok());
      EXPECT_TRUE(rs->SetField("Lacre", DaoValue("L-0042")).ok());
      EXPECT_TRUE(rs->Update().ok());
    }
    context->InstallationId = "INSTALACAO-00042";
    context->VersionText = "0.0.162";
    // The callback keeps a pointer to this Rig, which therefore has to stay where it was built.
    context->Log = [this](const std::string& line) { log.push_back(line); };
    context->ServerUrl = [] { return kServerUrl; };
    unit = std::make_unique<Unit_LandisGyr_E34A>();
    EXPECT_TRUE(unit->LoadSettings(kId, "", context_));
    unit->OnLine(true);
    unit->WebContext(context);
    unit->HTTPServerUrl(kServerUrl);
    unit->Clock([this] { return tick; });
  }
  // One reading at t by the server's clock.
  void Read(double t, const E34aTotals& totals) {
    // The tick moves on a second per reading, so the unit sees time pass, while the offset below
    // makes the server's clock read exactly t whatever the tick is.
    tick += 1000;
    ServerTimeOffset = t * 86400000.0 - tick;
    (void)unit->ConnGetNextMessage();
    // The unit must have issued its request just above, since this is the answer to it. A reading
    // that does not finish without error stops the test helper here.
    const ResponseOutcome o = unit->ConnProcessResponse(Answer(totals), 258, false);
    ASSERT_TRUE(o.Finished && !o.Error);
  }
  // A nonzero argument forces both settings and data; the four permission dates are the same in
  // either case.
  void Permit(std::int32_t forced) {
    WebPermissions p;
    p.SettingsRead = p.SettingsWrite = p.DataRead = p.DataWrite = DateSerial(2000, 1, 1);
    p.ForcedSettings = p.ForcedData = forced;
    unit->HTTPServerPermissions(p);
  }
  void Batch() {
    WebManager manager(*context);
    manager.AddClient(*unit);
    unit->WebContext(context);
    manager.SynchronizeClients();
    // With nothing to ask, the batch ends here without a request.
    if (!manager.WebServicesRequested()) return;
    ByteString request;
    std::string url, status;
    std::int32_t op = 0;
    manager.WebGetNextRequest(request, url, status, op);
    // Starts as true, so the check below passes only if the manager clears it.
    bool error = true;
    manager.WebProcessResponse(test::Envelope(request.substr(0, 1), server.Data(url, request)), error);
    ASSERT_FALSE(error);
  }
  // Makes one request of the unit's page and returns true when the unit reports an error. An empty
  // request counts as no error.
  bool Step() {
    ByteString request;
    std::string url, bar;
    std::int32_t op = 0;
    unit->WebGetNextRequest(request, url, bar, op);
    if (request.empty()) return false;
    EXPECT_NE(url.find("/Unit_LG_E34A.asp"), std::string::npos);
    EXPECT_EQ(bar.rfind(std::string("E34A-") + kId, 0), 0u) << bar;
    bool error = false;
    unit->WebProcessResponse(server.Answer(url, request, kEcho), error);
    return error;
  }
  // Returns the number of failed steps. The limit keeps a unit that goes on asking from hanging
  // the test.
  int Exchange(int limit = 400) {
    int errors = 0;
    for (int turn = 0; turn < limit && unit->WebServicesRequested(); ++turn) errors += Step() ? 1 : 0;
    return errors;
  }
  // Looks the unit up by the four bytes of its serial. The map creates a missing entry, so calling
  // this is enough to make the server know the unit.
  test::MeterClientStore& Store() { return server.MeterClients[CoerceLongToBytes(static_cast<std::int32_t>(kSerial))]; }
};

const double kE34aWebDay = DateSerial(2025, 5, 30);
double At(double day, int h, int m, int s = 0) { return day + (h * 3600 + m * 60 + s) / 86400.0; }

// Readings every 7.5 minutes from `from` to `to`: a row at each boundary.
void ReadSpan(Rig& rig, double from, double to) {
  double total = 1000;
  // A step of 450 s is half a quarter of an hour. From 21:00:30 the readings fall at 21:08:00,
  // 21:15:30 and so on, every second one 30 s after a boundary. The first total grows by 3 each
  // time; its half may be fractional, and Answer drops the fraction, so 501.5 travels as 501.
  for (double t = from; t < to; t += 450 / 86400.0) {
    rig.Read(t, {total, total / 2, 7});
    total += 3;
  }
}

TEST(E34aWeb, APolledUnitUploadsAndAFedOneGetsTheSameBack) {
  std::map<ByteString, test::MeterClientStore> served;
  double clock = 0;
  std::string rows, marks, bills;
  {
    Rig rig;
    // The span crosses midnight, so that the upload covers at least two days.
    ReadSpan(rig, At(kE34aWebDay, 21, 0, 30), At(kE34aWebDay + 1, 3, 0));
    SeedBill(At(kE34aWebDay, 23, 59, 59), "<Início>2025.05.01 00:00:00</Início>", 0x1234);
    rig.Store().Dates[0] = DateSerial(2020, 1, 1);
    rig.Permit(0);
    rig.Batch();
    EXPECT_EQ(rig.Exchange(), 0);
    const test::MeterClientStore& store = rig.Store();
    ASSERT_TRUE(store.Settings.has_value());
    EXPECT_EQ(store.Current.size(), 36u) << "the reading went up with the batch";
    EXPECT_GE(store.Days.size(), 2u);
    for (const auto& [day, d] : store.Days) EXPECT_EQ(d.first.size() % 18, 0u) << day;
    EXPECT_EQ(store.Billings.size(), 1u);
    // Cleared so that the list holds only what the second batch causes. Nothing may be sent again
    // once both sides agree.
    rig.server.Operations.clear();
    rig.Batch();
    EXPECT_EQ(rig.Exchange(), 0);
    EXPECT_TRUE(rig.server.Operations.empty()) << "marks and dates converged";
    served = rig.server.MeterClients;
    clock = rig.server.Clock;
    // The dumps are taken while this Rig and its folder still exist; the block then ends before
    // the second Rig sets up its own.
    rows = TableDump("Medições");
    marks = TableDump("Medições - sincronismos");
    bills = TableDump("Faturamentos");
  }
  // Starts with no readings or bills, so the rows compared below can only have come from the
  // server's store.
  Rig fed(128);
  fed.server.MeterClients = served;
  fed.server.Clock = clock;
  fed.Permit(0);
  fed.Batch();
  EXPECT_EQ(fed.Exchange(), 0);
  EXPECT_EQ(fed.unit->Identification(), "Casa 12");
  EXPECT_EQ(TableDump("Medições"), rows);
  EXPECT_EQ(TableDump("Medições - sincronismos"), marks);
  EXPECT_EQ(TableDump("Faturamentos"), bills);
  EXPECT_NE(test::SqliteDump(Path()).find("L-0042"), std::string::npos) << "the seal came back";
}

TEST(E34aWeb, RefusedAnswersWriteNothing) {
  struct Case {
    const char* fault;
    // True when the fault strikes the bills, false when it strikes the days or the settings. It
    // selects which table must have suffered.
    bool bills;
  };
  const Case cases[] = {
      {"short", false}, {"too-many", false}, {"wrong-key", true}, {"billing-long", true}, {"settings", false}};
  // Two days of a few readings around midnight, uploaded once.
  std::map<ByteString, test::MeterClientStore> served;
  double clock = 0;
  {
    Rig rig;
    // Two hours around midnight give exactly two days, so one can be refused while the other still
    // arrives.
    ReadSpan(rig, At(kE34aWebDay, 23, 0, 30), At(kE34aWebDay + 1, 1, 0));
    SeedBill(At(kE34aWebDay, 23, 59, 59), "<Início>2025.05.01 00:00:00</Início>", 0x1234);
    rig.Store().Dates[0] = DateSerial(2020, 1, 1);
    rig.Permit(0);
    rig.Batch();
    ASSERT_EQ(rig.Exchange(), 0);
    ASSERT_EQ(rig.Store().Days.size(), 2u);
    served = rig.server.MeterClients;
    clock = rig.server.Clock;
  }
  for (const Case& c : cases) {
    Rig fed(128);
    fed.server.MeterClients = served;
    fed.server.Clock = clock;
    // A settings record naming a master that is no registrar here.
    E34aSettingsRecord unsafe;
    unsafe.MasterId = "00000099";
    unsafe.Identification = "Outra";
    unsafe.Port = 1;
    unsafe.ModbusAddress = 1;
    // Built with an empty head, so that only the fields themselves are handed to the server
    // fixture.
    fed.server.UnsafeGeneral = *BuildE34aSettingsBody("", unsafe);
    fed.server.Fault = c.fault;
    fed.Permit(0);
    fed.Batch();
    (void)fed.Exchange();
    // Gathers the operations and the log lines only to explain a failure.
    std::string seen;
    for (int op : fed.server.Operations) seen += std::to_string(op) + " ";
    for (const std::string& line : fed.log) seen += "\n" + line;
    // The faulty answer is served exactly once in the exchange, so the checks below really saw a
    // refusal.
    EXPECT_EQ(fed.server.FaultsServed, 1) << c.fault << ": " << seen;
    if (std::string(c.fault) == "settings") {
      auto db = DaoDatabase::Open(Path(), {.readOnly = true});
      auto rs = OpenTable(*db, "Configurações gerais");
      (void)rs->Seek(DaoSeek::Equal, {std::string(kId)});
      EXPECT_EQ(RowReader(*rs).Get("Id master").AsText(), "") << "a refused field keeps its value";
      EXPECT_EQ(RowReader(*rs).Get("Identificação").AsText(), "Outra") << "the other fields are taken";
      continue;
    }
    // A refused bill wrote nothing; a refused day is put aside alone and the
    // kind's next day arrived beside the batch's last stored record; the
    // other kind arrived.
    const auto lines = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
    if (c.bills) {
      EXPECT_EQ(TableDump("Faturamentos"), "") << c.fault;
      EXPECT_GT(lines(TableDump("Medições")), 4) << c.fault;
    } else {
      EXPECT_GT(lines(TableDump("Medições")), 1) << c.fault;
      EXPECT_EQ(lines(TableDump("Faturamentos")), 1) << c.fault;
    }
  }
}

TEST(E34aWeb, AForcedDownloadKeepsLocalDaysAndDeletesBills) {
  Rig rig;
  ReadSpan(rig, At(kE34aWebDay, 23, 0, 30), At(kE34aWebDay + 1, 1, 0));
  SeedBill(At(kE34aWebDay, 23, 59, 59), "<Início>2025.05.01 00:00:00</Início>", 0x1234);
  const std::string rows = TableDump("Medições");
  // Without rows and a bill to begin with, the comparisons at the end would hold for empty tables
  // too.
  ASSERT_FALSE(rows.empty());
  ASSERT_FALSE(TableDump("Faturamentos").empty());
  // The server knows the unit with newer dates and nothing else.
  rig.Store().Dates = {0, DateSerial(2025, 6, 1), DateSerial(2025, 6, 1)};
  // Forces settings and data alike. The polled unit must still keep its rows, while its bill goes
  // because the server holds none.
  rig.Permit(1);
  rig.Batch();
  EXPECT_EQ(rig.Exchange(), 0);
  EXPECT_EQ(TableDump("Medições"), rows) << "a polled unit keeps its readings";
  EXPECT_EQ(TableDump("Faturamentos"), "") << "bills follow the server";
}

}  // namespace
}  // namespace vexor
