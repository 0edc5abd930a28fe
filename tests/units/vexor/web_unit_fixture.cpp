/*
 * Prepares the files a meter unit reads and then plays the server's side of its web exchange in
 * memory. A test first opens a DataFolderScope, creates the database and seeds it, since Load
 * reads the unit's settings from there; Permit and the exchange calls need the unit that Load
 * makes. Batch runs one round through a WebManager, while Step and Exchange talk to the unit
 * directly. Each turn passes the unit's own request to the server fixture and wraps the answer in
 * an envelope built from the start of that request.
 */
#include "web_unit_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "comm/modWebAnswer.h"
#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "platform/SystemFolders.h"
#include "units/framework/modDatabase.h"
#include "units/vexor/VexorMemMass.h"
#include "units/vexor/modUnit_Vexor.h"

namespace vexor::test {

// The old value is copied before setenv, which may invalidate the pointer from getenv. The
// variable must be set before SetupSystemFolders runs, so that the folders are set up under the
// new place. The check is an EXPECT because a constructor cannot use ASSERT, which returns from
// the function.
DataFolderScope::DataFolderScope(const std::filesystem::path& dir, const std::string& name) {
  const char* had = std::getenv("XDG_DATA_HOME");
  old_ = had != nullptr ? had : "";
  ::setenv("XDG_DATA_HOME", (dir / name / "data").c_str(), 1);
  EXPECT_TRUE(SetupSystemFolders((dir / name / "program").string()));
}

// A variable that was not set comes back as an empty string, which the XDG rules treat like an
// unset one.
DataFolderScope::~DataFolderScope() { ::setenv("XDG_DATA_HOME", old_.c_str(), 1); }

void CreateRegistrarDatabase(const std::string& path, const std::string& id, std::int32_t connType) {
  // The schema is created only for a new file, while the row is added on each call, so a second
  // call with another id puts a second unit into the same database.
  if (!std::filesystem::exists(path)) {
    ASSERT_TRUE(DatabaseCreate(path, GetVexorDatabaseSchema(false)).ok());
  }
  auto db = DaoDatabase::Open(path);
  ASSERT_TRUE(db.ok());
  auto rs = db->OpenRecordset("Configurações gerais");
  ASSERT_TRUE(rs->AddNew().ok());
  for (const auto& [field, value] :
       std::vector<std::pair<const char*, DaoValue>>{{"Id", id},
                                                     {"Habilitado", true},
                                                     {"Identificação", "Medidor da portaria"},
                                                     {"Endereço Modbus", 3},
                                                     {"Baud", 19200},
                                                     {"Conexão", connType},
                                                     {"Porta", 12},
                                                     {"Timeout", 5000},
                                                     {"Delay", 10},
                                                     {"Protocolo", 0},
                                                     {"Modo de acesso", 0},
                                                     {"Horário de acesso", 0.25},
                                                     {"Auto-sincronismo - configurações", true},
                                                     {"Auto-sincronismo - dados", true}})
    ASSERT_TRUE(rs->SetField(field, value).ok()) << field;
  // Three quantities times four prefixes give twelve fields, such as "Cota mínima - demandas", all
  // set to 1.
  for (const char* q : {"demandas", "fatores de potência", "consumos"})
    for (const char* f : {"Cota mínima - ", "Cota máxima - ", "Unidade - ", "Casas decimais - "})
      ASSERT_TRUE(rs->SetField(std::string(f) + q, 1).ok());
  ASSERT_TRUE(rs->Update().ok());
}

void SeedDay(const std::string& path, std::int32_t meter, std::int32_t day, int count, std::uint8_t seed) {
  ByteString rows;
  // A quarter hour is stamped at its end, so q starts at 1: q = 1 is 00:15 and q = 96 is midnight,
  // already the next date. A count of 96 fills the day.
  for (int q = 1; q <= count; ++q) {
    rows += CoerceDateTimeToBytes(kSyncEpochSerial + day + q / 96.0);
    // Nine octets follow each stamp and differ from row to row: with seed 1 the first row holds 2
    // to 10 and the second 3 to 11. Sums past 255 wrap to one byte.
    for (int o = 0; o < 9; ++o) rows.push_back(static_cast<char>(seed + q + o));
  }
  auto db = DaoDatabase::Open(path);
  ASSERT_TRUE(db.ok());
  ASSERT_TRUE(db->BeginTrans().ok());
  {
    // The inner block closes both recordsets before the commit, and the single transaction makes
    // the rows and their day mark appear together.
    auto data = db->OpenRecordset(VexorMeasurementsTable(meter));
    auto marks = db->OpenRecordset(VexorDayMarksTable(meter));
    ASSERT_TRUE(StoreMeasurementsDay(*data, *marks, rows).ok());
  }
  ASSERT_TRUE(db->CommitTrans().ok());
}

void SeedInterruption(const std::string& path, double start, double end) {
  // One record of 24 bytes: start, end, start again and six octets. None of the octets is zero,
  // since a zero would end the literal early.
  ByteString row = CoerceDateTimeToBytes(start) + CoerceDateTimeToBytes(end) + CoerceDateTimeToBytes(start) +
                   ByteString("\1\2\3\4\5\6");
  auto db = DaoDatabase::Open(path);
  ASSERT_TRUE(db.ok());
  ASSERT_TRUE(db->BeginTrans().ok());
  {
    auto data = db->OpenRecordset("Interrupções");
    auto marks = db->OpenRecordset("Interrupções - sincronismos");
    ASSERT_TRUE(StoreInterruptionsMonth(*data, *marks, row).ok());
  }
  ASSERT_TRUE(db->CommitTrans().ok());
}

// Unlike the other seeds, the mark is written as given and not computed from the content, so a
// test can choose one that agrees with the server's or differs from it.
void SeedSettingsRow(const std::string& path, std::int32_t meter, double date, const std::string& text,
                     std::int32_t mark) {
  auto db = DaoDatabase::Open(path);
  ASSERT_TRUE(db.ok());
  auto rs = db->OpenRecordset("Medidor " + std::to_string(meter) + " - configurações");
  ASSERT_TRUE(rs->AddNew().ok());
  ASSERT_TRUE(rs->SetField("Data", date).ok());
  ASSERT_TRUE(rs->SetField("Configurações", text).ok());
  ASSERT_TRUE(rs->SetField("Sincronismo", mark).ok());
  ASSERT_TRUE(rs->Update().ok());
}

bool WebUnitRig::Load(const std::string& id, std::shared_ptr<const UnitSettingsRead> ahead) {
  Context = std::make_shared<WebManagerContext>();
  Context->InstallationId = kInstallationId;
  Context->VersionText = "0.0.162";
  // Both callbacks hold the rig's address, so the rig must stay in place and outlive every use of
  // the context.
  Context->AddWebStatistics = [this](std::int32_t v) { Statistics += v; };
  Context->Log = [this](const std::string& line) { Log.push_back(line); };
  Context->ServerUrl = [] { return kServerUrl; };
  Context->DayFormat = "dd/mm/yyyy";
  Unit = std::make_unique<Unit_Vexor>();
  // What was read ahead must be handed over before LoadSettings, which is the call that can make
  // use of it.
  if (ahead) Unit->SettingsRead(std::move(ahead));
  if (!Unit->LoadSettings(id, "", 0)) return false;
  Unit->WebContext(Context);
  Unit->HTTPServerUrl(kServerUrl);
  return true;
}

void WebUnitRig::Permit(std::int32_t forced, double from) {
  web::WebPermissions p;
  p.SettingsRead = p.SettingsWrite = p.DataRead = p.DataWrite = from;
  p.ForcedSettings = p.ForcedData = forced;
  Unit->HTTPServerPermissions(p);
}

void WebUnitRig::Batch(CentralServer& server) {
  WebManager manager(*Context);
  manager.AddClient(*Unit);
  // Given again after AddClient, so the unit ends up with the rig's shared context, which outlives
  // the local manager.
  Unit->WebContext(Context);
  manager.SynchronizeClients();
  ASSERT_TRUE(manager.WebServicesRequested());
  ByteString request;
  std::string url, status;
  std::int32_t op = 0;
  manager.WebGetNextRequest(request, url, status, op);
  // Starts as true so that the check below passes only if the manager really clears it.
  bool error = true;
  manager.WebProcessResponse(Envelope(request.substr(0, 1), server.Data(url, request)), error);
  ASSERT_FALSE(error);
}

// Returns true when the unit reports an error, not on success. False also covers a unit with
// nothing to ask; `sent` is filled before that check, so an empty string there tells the two
// apart.
bool WebUnitRig::Step(CentralServer& server, ByteString* sent) {
  ByteString request;
  std::string url, status;
  std::int32_t op = 0;
  Unit->WebGetNextRequest(request, url, status, op);
  if (sent != nullptr) *sent = request;
  if (request.empty()) return false;
  bool error = false;
  Unit->WebProcessResponse(Envelope(request.substr(0, 22), server.Data(url, request)), error);
  return error;
}

// An error is counted but does not end the loop, so a test can see the unit recover. Reaching
// `limit` returns just like finishing does; a caller that must know the difference asks
// WebServicesRequested afterwards.
int WebUnitRig::Exchange(CentralServer& server, int limit, const std::function<void(ByteString&)>& edit) {
  int errors = 0;
  for (int turn = 0; turn < limit && Unit->WebServicesRequested(); ++turn) {
    ByteString request;
    std::string url, status;
    std::int32_t op = 0;
    Unit->WebGetNextRequest(request, url, status, op);
    if (request.empty()) break;
    ByteString reply = Envelope(request.substr(0, 22), server.Data(url, request));
    // The edit sees the complete reply, envelope included, so a test can alter any byte the unit
    // is about to read.
    if (edit) edit(reply);
    bool error = false;
    Unit->WebProcessResponse(reply, error);
    if (error) ++errors;
  }
  return errors;
}

}  // namespace vexor::test
