/*
 * Gives the loader tests their surroundings: a program folder under a temporary folder, settings
 * databases with listed units, and shells whose units are scripted by Id. SetUp redirects the
 * configuration folder and the secret backends before it sets up the system folders and takes
 * data_ from them; the listing and saving helpers write under data_, so they need SetUp first.
 * Scripted units read scripted_ and record into events_, while the shells log into log_, so a test
 * can compare what was loaded, in which order, and what was reported.
 */
#include "loader_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/DaoDatabase.h"
#include "platform/MemorySecretBackend.h"
#include "platform/SecretStore.h"
#include "platform/SystemFolders.h"
#include "setup/SetupSettings.h"
#include "support/SourcePath.h"
#include "units/framework/ListedSettingsRows.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/VarsGraphPars.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modDatabaseSchema.h"
#include "units/modbus/meter_fixture.h"

namespace vexor::test {

namespace fs = std::filesystem;

ScriptedUnit::~ScriptedUnit() = default;

bool ScriptedUnit::LoadSettings(const std::string& Id, const std::string&, std::uint8_t) {
  // Kept before the lookup, so a unit whose load fails still names its Id in a later "terminate"
  // event.
  id_ = Id;
  if (events_) events_->push_back("load " + Id);
  const auto it = rows_->find(Id);
  // An Id without a row fails just as a row with Loads false does, and tabIndex_ keeps its former
  // value.
  if (it == rows_->end() || !it->second.Loads) return false;
  tabIndex_ = it->second.TabIndex;
  return true;
}

void ScriptedUnit::Terminate() {
  if (events_) events_->push_back("terminate " + id_);
  DispatchListenerEvent(-1);
}

vexor::VarsGraphPars& ScriptedUnit::VarsGraphPars() {
  // Built on the first request and then kept, so later calls return the same object.
  if (!graph_) graph_ = std::make_unique<vexor::VarsGraphPars>();
  return *graph_;
}

void LoaderTest::SetUp() {
  const fs::path program = dir_ / "program";
  for (const char* sub : {"Memórias", "Exportados", "Plug-ins"}) fs::create_directories(program / sub);
  // The old value is copied before setenv, which may invalidate the pointer from getenv.
  // hadConfig_ tells an unset variable from an empty one, so TearDown can put back either.
  if (const char* c = std::getenv("XDG_CONFIG_HOME")) {
    hadConfig_ = true;
    oldConfig_ = c;
  }
  ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
  SetSecretBackends(std::make_unique<MemorySecretBackend>(), std::make_unique<MemorySecretBackend>());
  ASSERT_TRUE(SetupSystemFolders(program.string()));
  data_ = DataFolder();
}

void LoaderTest::TearDown() {
  if (hadConfig_) {
    ::setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
  SetSecretBackends(nullptr, nullptr);
  // The list this test's loads read is not the next test's.
  SetListedSettingsRowWriter({});
}

std::string LoaderTest::Settings() const { return data_ + kSettingsDatabaseFileName; }

std::string LoaderTest::LogText() const {
  std::string all;
  for (const std::string& l : log_) all += l + "\n";
  return all;
}

std::vector<std::string> LoaderTest::LogLines() const { return log_; }

LoaderShell LoaderTest::ScriptedShell() {
  LoaderShell shell;
  // The units point at the fixture's own map and event list, so they must not be used after the
  // fixture is gone. Rows assigned after the shell is made still count, as the map keeps its
  // address.
  shell.CreateUnit = [this](std::int32_t type) -> std::unique_ptr<Unit_> {
    return std::make_unique<ScriptedUnit>(type, &scripted_, &events_);
  };
  shell.Log = [this](const std::string& line) { log_.push_back(line); };
  shell.DeleteLog = [this] { log_.clear(); };
  shell.ShowId = [] { return true; };
  return shell;
}

LoaderShell LoaderTest::RealShell() {
  LoaderShell shell;
  shell.Log = [this](const std::string& line) { log_.push_back(line); };
  shell.DeleteLog = [this] { log_.clear(); };
  shell.ShowId = [] { return true; };
  return shell;
}

SetupVexorUnitRow LoaderTest::Registrar(const std::string& id, std::int32_t index, const std::string& name) {
  SetupVexorUnitRow r;
  r.Id = id;
  r.UnitType = 0;
  // The context is the last digit of the id, so "00000003" gives 3. The id must not be empty.
  r.Context = id.back() - '0';
  r.Identification = name.empty() ? "Medidor " + id : name;
  r.Enabled = true;
  r.ConnType = 2;
  r.Baudrate = 9600;
  (void)index;
  return r;
}

void LoaderTest::SaveRegistrars(const std::vector<SetupVexorUnitRow>& rows) {
  SetupUnitsState s;
  s.Tree.AddRoot("Units", "Menu Unidades (padrão)", "MenuClosed");
  for (const SetupVexorUnitRow& row : rows) {
    // The key, the Tag and the position in UnitTreeMap share one number: the first row gets
    // "node0" and Tag 0. All are read from the size before push_back grows the map.
    const std::string key = "node" + std::to_string(s.UnitTreeMap.size());
    ASSERT_TRUE(s.Tree.Add("Units", TreeChild, key, row.Identification, "Vexor"));
    s.Tree.Find(key)->Tag = static_cast<std::int32_t>(s.UnitTreeMap.size());
    s.UnitTreeMap.push_back({static_cast<std::int32_t>(s.VexorUnitRows.size()), row.UnitType});
    s.VexorUnitRows.push_back(row);
  }
  SetupEnvironment env;
  env.DataFolder = data_;
  env.ExportFolder = ExportFolder();
  const SetupResult r = UnitsSave(s, env);
  ASSERT_TRUE(r.Ok) << r.Message;
}

void LoaderTest::ListFourMeters() {
  for (const char* id : {"00000001", "00000002", "00000003", "00000004"}) {
    // A failed ASSERT inside ListUnit returns from ListUnit alone; this wrapper stops the loop as
    // well.
    ASSERT_NO_FATAL_FAILURE(ListUnit("Unidades remotas ABB-M1M30", id, 62, 0));
    ASSERT_TRUE(CreateMeterDatabase(id, {}).ok());
  }
  scripted_ = {{"00000001", {0, true}}, {"00000002", {1, true}}, {"00000003", {2, true}}, {"00000004", {3, true}}};
}

void LoaderTest::ListUnit(const std::string& table, const std::string& id, std::int32_t type, std::int32_t context) {
  if (!fs::exists(Settings())) {
    ASSERT_TRUE(DatabaseCreate(Settings(), GetSettingsDatabaseSchema()).ok());
  }
  DaoResult<DaoDatabase> db = DaoDatabase::Open(Settings());
  ASSERT_TRUE(db.ok());
  DaoResult<DaoRecordset> rs = OpenTable(*db, table);
  ASSERT_TRUE(rs.ok()) << table;
  ASSERT_TRUE(rs->AddNew().ok());
  RowWriter w(*rs);
  w.Set("Id", id);
  // Tables differ in their columns, so type and context are written only where the table has the
  // field.
  if (rs->FieldIndex("Tipo") >= 0) w.Set("Tipo", type);
  if (rs->FieldIndex("Contexto") >= 0) w.Set("Contexto", context);
  ASSERT_TRUE(w.status().ok());
  ASSERT_TRUE(rs->Update().ok());
}

void LoseSettingsRow(const std::string& unitFile, const std::string& id) {
  DaoResult<DaoDatabase> db = DaoDatabase::Open(unitFile);
  ASSERT_TRUE(db.ok());
  DaoResult<DaoRecordset> rs = db->OpenRecordset("Configurações gerais");
  ASSERT_TRUE(rs.ok());
  ASSERT_TRUE(rs->Seek(DaoSeek::Equal, {DaoValue(id)}).ok());
  // The row must have been found before Delete, which acts on the current record.
  ASSERT_FALSE(rs->NoMatch()) << id;
  ASSERT_TRUE(rs->Delete().ok());
}

void LoaderTest::ListId(const std::string& table, std::int32_t id) {
  if (!fs::exists(Settings())) {
    ASSERT_TRUE(DatabaseCreate(Settings(), GetSettingsDatabaseSchema()).ok());
  }
  DaoResult<DaoDatabase> db = DaoDatabase::Open(Settings());
  ASSERT_TRUE(db.ok());
  DaoResult<DaoRecordset> rs = OpenTable(*db, table);
  ASSERT_TRUE(rs.ok());
  ASSERT_TRUE(rs->AddNew().ok());
  // The Id is written as a number here, whereas ListUnit writes it as text.
  ASSERT_TRUE(rs->SetField("Id", DaoValue(id)).ok());
  ASSERT_TRUE(rs->Update().ok());
}

std::vector<std::string> LoaderTest::Python(const std::string& args) const {
  // Beside this file, wherever the tests are run from.
  const std::string script = (vexor::test::TestSourceDir(__FILE__) / "old_databases.py").string();
  // The script path is quoted for the shell but args is passed as it stands, so callers quote
  // their own file names.
  const std::string command = "/usr/bin/python3 '" + script + "' " + args;
  std::vector<std::string> lines;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return lines;
  std::string current;
  // An int holds EOF apart from the byte 0xFF.
  for (int c; (c = std::fgetc(pipe)) != EOF;) {
    if (c == '\n') {
      lines.push_back(current);
      current.clear();
    } else {
      current.push_back(static_cast<char>(c));
    }
  }
  // Keeps a last line that has no newline.
  if (!current.empty()) lines.push_back(current);
  EXPECT_EQ(::pclose(pipe), 0) << command;
  return lines;
}

}  // namespace vexor::test
