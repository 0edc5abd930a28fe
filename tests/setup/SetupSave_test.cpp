#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "common/DaySerial.h"
#include "common/LocaleInfo.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoFiles.h"
#include "platform/SystemFolders.h"
#include "setup/SetupSettings.h"
#include "setup/SetupUnitOps.h"
#include "setup/SetupUnitPage.h"
#include "support/CommandOutput.h"
#include "support/DataHome.h"
#include "support/HeldFile.h"
#include "support/OpenedFiles.h"
#include "support/PeerSkip.h"
#include "support/TempDir.h"
#include "support/UnitFileRows.h"
#include "units/framework/ServerRestore.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/UnitTypes.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modDatabaseSchema.h"

namespace vexor {
namespace {

namespace fs = std::filesystem;

// Every file of the folder with its contents as the sqlite3 program dumps them.
std::map<std::string, std::string> Dumps(const std::string& folder) {
  std::map<std::string, std::string> dumps;
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
    const std::string command = "/usr/bin/sqlite3 '" + e.path().string() + "' .dump 2>&1";
    dumps[e.path().filename().string()] = test::RunCommand(command).Text;
  }
  return dumps;
}

// A row of any table, each field holding a plain value of its kind; `n`
// tells rows of one table apart.
DaoStatus AddRow(DaoDatabase& db, const std::string& table, int n = 1) {
  DaoResult<DaoTableDef> def = db.TableDef(table);
  if (!def.ok()) return def.status();
  DaoResult<DaoRecordset> rs = OpenTable(db, table);
  if (!rs.ok()) return rs.status();
  DaoStatus s = rs->AddNew();
  for (const DaoFieldDef& f : def->fields) {
    if (!s.ok()) break;
    switch (f.type) {
      case DaoType::Text:
      case DaoType::Memo: s = rs->SetField(f.name, DaoValue(std::to_string(n))); break;
      case DaoType::Date: s = rs->SetField(f.name, DaoValue(DateTimeSerial(2026, 12, 14, 12, 0, n))); break;
      case DaoType::Boolean: s = rs->SetField(f.name, DaoValue(true)); break;
      default: s = rs->SetField(f.name, DaoValue(n)); break;
    }
  }
  return s.ok() ? rs->Update() : s;
}

// Only the database files of a folder's dumps, without the logs and shared
// memory beside them.
std::map<std::string, std::string> Databases(std::map<std::string, std::string> dumps) {
  std::erase_if(dumps, [](const auto& entry) { return !entry.first.ends_with(".mdb"); });
  return dumps;
}

using test::DataHome;

class SetupSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "dados");
    env_.DataFolder = (dir_ / "dados").string() + "/";
    env_.ExportFolder = (dir_ / "exp").string() + "/";
    env_.Now = [] { return DateTimeSerial(2026, 12, 14, 12, 0, 0); };
    ASSERT_TRUE(DatabaseCreate(env_.DataFolder + kSettingsDatabaseFileName, GetSettingsDatabaseSchema()).ok());
  }

  std::string Add(SetupUnitsState& s, std::int32_t type, std::int32_t serial, std::int32_t context) {
    const std::vector<std::string> units = s.Tree.ChildKeys("Units");
    // Appended at the end: insert before nothing is not possible, so insert
    // before the root's first child and move the new node down to the end.
    std::string key = UnitNodeInsert(s, "Units");
    EXPECT_EQ(UnitAddNew(s, key, {type, serial, context}, {"Empresa", "", "", "", env_.ExportFolder}),
              UnitAddResult::Added);
    for (std::string next; !(next = UnitNodeMove(s, key, true)).empty();) key = next;
    return key;
  }

  // Registrar, flow registrar, meter and hotel unit, one facility and the menus.
  SetupUnitsState Initial() {
    SetupUnitsState s;
    s.Tree.AddRoot("Units", "Menu Unidades (padrão)", "MenuClosed");
    Add(s, 0, 4321, 1);
    Add(s, 4, 4322, 0);
    Add(s, 32, 7, 0);
    Add(s, 100, 42, 0);
    s.VexorUnitRows[0].MinLimit[1] = 0.92;
    s.VexorUnitRows[1].MaxLimit[2] = 10;
    s.VexorUnitRows[1].UnitPrefix[2] = 2;
    s.MeterUnitRows[0].Address = 300;
    SetupFacilityRow f;
    f.Id = "000001";
    f.Name = "Condomínio";
    f.Members = {{".0001", "Kron-MultK-00000007", "Unidade 00000007", "Loja 1", 0.5, 2}};
    f.Billings = {{DateTimeSerial(2026, 11, 1, 0, 0, 0), "Outubro", 100, 0.5, "", 0, "", 0, "", false},
                  {DateTimeSerial(2026, 12, 1, 0, 0, 0), "Novembro", 120, 0.5, "", 0, "", 0, "", true}};
    s.Facilities = {f};
    s.MenuFlags = {true, true, false, false, true, false};
    s.UnitsMenuItems = {{"1", "Registrador", "Vexor-004321-1"}, {"2", "-", ""}};
    return s;
  }

  SetupUnitsState Load() {
    SetupUnitsState s;
    EXPECT_TRUE(UnitsLoad(s, env_).Ok);
    EXPECT_TRUE(FacilitiesLoad(s, env_).Ok);
    EXPECT_TRUE(MenusLoad(s, env_).Ok);
    return s;
  }

  // The loaded settings with something changed in every part.
  SetupUnitsState Edited() {
    SetupUnitsState s = Load();
    s.VexorUnitRows[0].Identification = "Outro nome";
    s.MeterUnitRows[0].Port = 1502;
    Add(s, 5, 999, 0);  // a new database
    s.Facilities[0].Name = "Outro condomínio";
    s.Facilities[0].Members[0].ShownName = "Loja 9";
    SetupFacilityRow g = s.Facilities[0];
    g.Id = "000002";
    s.Facilities.push_back(g);  // a new facility database
    s.MenuFlags[3] = true;
    s.UnitsMenuItems[0].Label = "Outro";
    return s;
  }

  std::string SettingsPath() const { return env_.DataFolder + kSettingsDatabaseFileName; }

  test::TempDir dir_;
  SetupEnvironment env_;
};

TEST_F(SetupSaveTest, SavesAllThreePartsAndLoadsThemBack) {
  SetupUnitsState s = Initial();
  const SetupResult r = SettingsSave(s, env_);
  ASSERT_TRUE(r.Ok) << r.Message;
  SetupUnitsState loaded = Load();
  ASSERT_EQ(loaded.VexorUnitRows.size(), 2u);
  EXPECT_EQ(loaded.VexorUnitRows[0].Id, "004321-1");
  EXPECT_EQ(loaded.MeterUnitRows.at(0).Address, 300);
  ASSERT_EQ(loaded.Facilities.size(), 1u);
  EXPECT_EQ(loaded.Facilities[0].Members[0].ShownName, "Loja 1");
  EXPECT_EQ(loaded.Facilities[0].Billings.size(), 2u);
  EXPECT_EQ(loaded.MenuFlags, s.MenuFlags);
  EXPECT_EQ(loaded.UnitsMenuItems, s.UnitsMenuItems);
  EXPECT_TRUE(fs::exists(env_.DataFolder + "004321.mdb"));
  EXPECT_TRUE(fs::exists(env_.DataFolder + "Instalação-000001.mdb"));
}

// A save broken at any step leaves every database as it was and no file of
// its own behind; the menus survive.
TEST_F(SetupSaveTest, BrokenAtEachStepChangesNothing) {
  SetupUnitsState initial = Initial();
  ASSERT_TRUE(SettingsSave(initial, env_).Ok);
  const std::map<std::string, std::string> before = Dumps(env_.DataFolder);
  for (const char* step : {"lista", "tabelas", "menus", "unidade", "instalação", "troca", "criar"}) {
    SetupUnitsState s = Edited();
    SetupEnvironment env = env_;
    env.BreakAt = [&](const std::string& at) { return at == step; };
    if (std::string(step) == "criar") {
      // The facility database added last cannot be created.
      env.CreateDatabase = [](const std::string& path, const DatabaseSchema& schema, std::string& message) {
        if (path.find("Instalação-000002") != std::string::npos) {
          message = "Não foi possível criar o banco de dados.";
          return false;
        }
        return DatabaseCreate(path, schema).ok();
      };
    }
    const SetupResult r = SettingsSave(s, env);
    EXPECT_FALSE(r.Ok) << step;
    EXPECT_FALSE(r.Refused) << step;
    EXPECT_EQ(Dumps(env_.DataFolder), before) << step;
  }
  SetupUnitsState s = Edited();
  ASSERT_TRUE(SettingsSave(s, env_).Ok);
  const SetupUnitsState after = Load();
  ASSERT_EQ(after.VexorUnitRows.size(), 3u);
  const auto reg = std::find_if(after.VexorUnitRows.begin(), after.VexorUnitRows.end(),
                                [](const SetupVexorUnitRow& r) { return r.Id == "004321-1"; });
  ASSERT_NE(reg, after.VexorUnitRows.end());
  EXPECT_EQ(reg->Identification, "Outro nome");
  EXPECT_EQ(after.Facilities.size(), 2u);
  EXPECT_EQ(after.UnitsMenuItems[0].Label, "Outro");
  EXPECT_TRUE(after.MenuFlags[3]);
}

// Showing every family's page and saving it untouched changes no database.
TEST_F(SetupSaveTest, ViewedPagesSaveUntouched) {
  SetupUnitsState initial = Initial();
  ASSERT_TRUE(SettingsSave(initial, env_).Ok);
  const std::map<std::string, std::string> before = Dumps(env_.DataFolder);
  SetupUnitsState s = Load();
  // The window shows one row of each family and reads every page back.
  std::map<std::int32_t, UnitPage> shown;
  SetupWindowHooks hooks;
  hooks.UnitPanelRead = [&](std::int32_t type) {
    if (IsVexorFamily(type)) {
      UnitPanelRead(shown[0], shown[0], s.VexorUnitRows[s.CurrentVexorUnitRow]);
    } else if (type == 100) {
      UnitPanelRead(shown[100], shown[100], s.HotelUnitRows[s.CurrentHotelUnitRow]);
    } else {
      UnitPanelRead(shown[1], shown[1], s.MeterUnitRows[s.CurrentMeterUnitRow]);
    }
  };
  for (std::size_t v = 0; v < s.VexorUnitRows.size(); ++v) {
    s.CurrentVexorUnitRow = static_cast<std::int32_t>(v);
    shown[0] = UnitPanelShow(s.VexorUnitRows[v]);
    if (v + 1 < s.VexorUnitRows.size()) hooks.UnitPanelRead(0);
  }
  s.CurrentMeterUnitRow = 0;
  shown[1] = UnitPanelShow(s.MeterUnitRows[0]);
  s.CurrentHotelUnitRow = 0;
  shown[100] = UnitPanelShow(s.HotelUnitRows[0]);
  const SetupResult r = SettingsSave(s, env_, hooks);
  ASSERT_TRUE(r.Ok) << r.Message;
  EXPECT_EQ(Dumps(env_.DataFolder), before);
}

// A save writes only the unit rows that change: the files of the others keep
// every byte (no commit, not even the file's change counter).
TEST_F(SetupSaveTest, UnchangedUnitsCostNoWrite) {
  SetupUnitsState initial = Initial();
  ASSERT_TRUE(SettingsSave(initial, env_).Ok);
  // The unit databases, byte for byte.
  const auto unitFiles = [&] {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& e : fs::directory_iterator(env_.DataFolder)) {
      const std::string name = e.path().filename().string();
      if (name == kSettingsDatabaseFileName || name.rfind("Instalação-", 0) == 0) continue;
      std::ifstream in(e.path(), std::ios::binary);
      files[name] = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    return files;
  };
  const std::map<std::string, std::string> before = unitFiles();
  ASSERT_EQ(before.size(), 4u);
  SetupUnitsState s = Load();
  SetupVexorUnitRow& renamed = s.VexorUnitRows.at(1);
  renamed.Identification = "Outro nome";
  const std::string changedFile = UnitDatabaseFileName(renamed.UnitType, renamed.Id);
  ASSERT_TRUE(UnitsSave(s, env_).Ok);
  const std::map<std::string, std::string> after = unitFiles();
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [name, content] : before) EXPECT_EQ(after.at(name) == content, name != changedFile) << name;
  const SetupUnitsState loaded = Load();
  EXPECT_EQ(loaded.VexorUnitRows.at(1).Identification, "Outro nome");
  EXPECT_EQ(loaded.VexorUnitRows.at(0).Identification, s.VexorUnitRows[0].Identification);
}

// A Salvar that changes one unit opens that unit's file and no other unit's
// (nor the facility's, unchanged), and leaves every file with the rows a
// Salvar that writes every unit and facility leaves: the same settings saved over a copy of the folder whose files all
// changed since the window read them (so none is known). A file another
// save left otherwise than the window read it is written back.
TEST_F(SetupSaveTest, ASalvarOfOneChangedUnitLeavesEveryFileAsAWriteOfAllDoes) {
  SetupUnitsState initial = Initial();
  ASSERT_TRUE(SettingsSave(initial, env_).Ok);
  const fs::path copy = dir_ / "copia";
  fs::copy(env_.DataFolder, copy, fs::copy_options::recursive);
  SetupEnvironment other = env_;
  other.DataFolder = copy.string() + "/";
  SetupUnitsState s = Load();
  SetupEnvironment mine = env_;
  env_ = other;
  SetupUnitsState all = Load();
  env_ = mine;
  ASSERT_EQ(all.MeterUnitRows.size(), s.MeterUnitRows.size());
  // Every file of the copy changes behind the window's back, its rows kept.
  for (const fs::directory_entry& e : fs::directory_iterator(copy))
    fs::last_write_time(e.path(), fs::last_write_time(e.path()) - std::chrono::hours(1));
  // As a save cut short left it: one file holds another name than was read.
  const std::string halfSaved = "004322.mdb";
  for (const std::string& folder : {env_.DataFolder, other.DataFolder}) {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(folder + halfSaved);
    ASSERT_TRUE(db.ok());
    DaoResult<DaoRecordset> rs = OpenTable(*db, "Configurações gerais");
    ASSERT_TRUE(rs.ok());
    ASSERT_TRUE(rs->MoveFirst().ok());
    ASSERT_TRUE(rs->Edit().ok());
    ASSERT_TRUE(rs->SetField("Identificação", DaoValue("Meio salvo")).ok());
    ASSERT_TRUE(rs->Update().ok());
  }
  for (SetupUnitsState* state : {&s, &all}) state->MeterUnitRows[0].Port = 1502;
  const std::string changed = UnitDatabaseFileName(s.MeterUnitRows[0].UnitType, s.MeterUnitRows[0].Id);
  test::OpenedFiles opened(env_.DataFolder);
  ASSERT_TRUE(SettingsSave(s, env_).Ok);
  std::set<std::string> units = opened.Databases();
  std::erase_if(units,
                [](const std::string& name) { return name == kSettingsDatabaseFileName || name.starts_with("~"); });
  EXPECT_EQ(units, (std::set<std::string>{changed, halfSaved}));
  ASSERT_TRUE(SettingsSave(all, other).Ok);
  const std::map<std::string, std::string> written = Databases(Dumps(env_.DataFolder));
  const std::map<std::string, std::string> writtenAll = Databases(Dumps(other.DataFolder));
  EXPECT_EQ(written, writtenAll);
  EXPECT_EQ(written.size(), 6u);
  EXPECT_EQ(Load().VexorUnitRows.at(1).Identification, s.VexorUnitRows.at(1).Identification);
}

// A refused check writes nothing and names the place to go back to.
TEST_F(SetupSaveTest, RefusedChecksNameTheField) {
  SetupUnitsState initial = Initial();
  ASSERT_TRUE(SettingsSave(initial, env_).Ok);
  const std::map<std::string, std::string> before = Dumps(env_.DataFolder);
  struct Case {
    const char* what;
    std::function<void(SetupUnitsState&)> edit;
    std::int32_t text;
    bool facility;
  };
  const Case cases[] = {
      {"porta", [](SetupUnitsState& s) { s.MeterUnitRows[0].ConnType = 1, s.MeterUnitRows[0].Port = 99999; }, 6, false},
      {"porta 0", [](SetupUnitsState& s) { s.VexorUnitRows[0].ConnType = 0, s.VexorUnitRows[0].Port = 0; }, 6, false},
      {"nome", [](SetupUnitsState& s) { s.HotelUnitRows[0].Identification = "<Total>"; }, 0, false},
      {"medidor", [](SetupUnitsState& s) { s.VexorUnitRows[0].Id = "004321-5"; }, -1, false},
      {"id", [](SetupUnitsState& s) { s.MeterUnitRows[0].Id = "../../x"; }, -1, false},
      {"mesmo registro",
       [](SetupUnitsState& s) {
         // A second node for the registrar's row under another type.
         SetupVexorUnitRow copy = s.VexorUnitRows[0];
         copy.UnitType = 1;
         s.VexorUnitRows.push_back(copy);
         s.UnitTreeMap.push_back({static_cast<std::int32_t>(s.VexorUnitRows.size()) - 1, 1});
         s.Tree.Add("Units", TreeChild, "extra", "Cópia", "Vexor");
         s.Tree.Find("extra")->Tag = s.UnitTreeMapLast();
       },
       -1, false},
      {"código",
       [](SetupUnitsState& s) {
         s.Facilities[0].Members.push_back(s.Facilities[0].Members[0]);
         s.Facilities[0].Members[1].Key = "Vexor-004321-1";
       },
       -1, true},
      {"data", [](SetupUnitsState& s) { s.Facilities[0].Billings[1].Date = s.Facilities[0].Billings[0].Date + 1e-7; },
       -1, true},
      {"chave", [](SetupUnitsState& s) { s.Facilities[0].Members[0].Key = "Kron-MultK-../../a"; }, -1, true},
      {"nome na instalação", [](SetupUnitsState& s) { s.Facilities[0].Members[0].ShownName = "a>b"; }, -1, true},
  };
  for (const Case& c : cases) {
    SetupUnitsState s = Load();
    c.edit(s);
    const SetupResult r = SettingsSave(s, env_);
    EXPECT_FALSE(r.Ok) << c.what;
    EXPECT_TRUE(r.Refused) << c.what << ": " << r.Message;
    EXPECT_EQ(r.TextIndex, c.text) << c.what;
    EXPECT_EQ(r.Facility >= 0, c.facility) << c.what;
    EXPECT_EQ(r.NodeKey.empty(), c.facility) << c.what;
    EXPECT_EQ(Dumps(env_.DataFolder), before) << c.what;
  }
}

// A save keeps the rows of every table the window does not edit, one it
// does not know included.
TEST_F(SetupSaveTest, KeepsEveryTableTheWindowDoesNotEdit) {
  SetupUnitsState initial = Initial();
  ASSERT_TRUE(SettingsSave(initial, env_).Ok);
  {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(SettingsPath());
    ASSERT_TRUE(db.ok());
    DaoTableDef later;
    later.name = "Tabela nova";
    later.fields = {{"Id", DaoType::Long}, {"Nome", DaoType::Text, 50}};
    ASSERT_TRUE(db->CreateTable(later).ok());
    DaoResult<std::vector<std::string>> tables = db->TableNames();
    ASSERT_TRUE(tables.ok());
    for (const std::string& table : *tables) {
      // A listed unit without a database of its own is not loaded, so not saved.
      if (table.rfind("Unidades remotas ", 0) == 0 || db->RecordCount(table).value_or(0) > 0) continue;
      ASSERT_TRUE(AddRow(*db, table).ok()) << table;
    }
  }
  const std::map<std::string, std::string> before = Dumps(env_.DataFolder);
  SetupUnitsState s = Load();
  const SetupResult r = SettingsSave(s, env_);
  ASSERT_TRUE(r.Ok) << r.Message;
  EXPECT_EQ(Dumps(env_.DataFolder), before);

  // The unit save alone, the first of the window's savers, keeps them too.
  ASSERT_TRUE(UnitsSave(s, env_).Ok);
  DaoResult<DaoDatabase> db = DaoDatabase::Open(SettingsPath());
  ASSERT_TRUE(db.ok());
  for (const char* table : {"Grupos", "Unidades virtuais Vexor", "Log de conexão", "Tabela nova"}) {
    EXPECT_EQ(db->RecordCount(table).value_or(0), 1) << table;
  }
}

// The transports go on logging while the window saves: a row logged at any
// step before the swap is in the new settings file.
TEST_F(SetupSaveTest, ConnectionLogWrittenDuringTheSaveIsKept) {
  SetupUnitsState initial = Initial();
  ASSERT_TRUE(SettingsSave(initial, env_).Ok);
  int logged = 0;
  SetupEnvironment env = env_;
  env.BreakAt = [&](const std::string& step) {
    if (step == "lista" || step == "menus" || step == "unidade" || step == "instalação") {
      DaoResult<DaoDatabase> db = DaoDatabase::Open(SettingsPath());
      EXPECT_TRUE(db.ok() && AddRow(*db, "Log de conexão", ++logged).ok()) << step;
    }
    return false;
  };
  SetupUnitsState s = Load();
  const SetupResult r = SettingsSave(s, env);
  ASSERT_TRUE(r.Ok) << r.Message;
  DaoResult<DaoDatabase> db = DaoDatabase::Open(SettingsPath());
  ASSERT_TRUE(db.ok());
  EXPECT_GT(logged, 3);
  EXPECT_EQ(db->RecordCount("Log de conexão").value_or(0), logged);
}

// Rows committed on connections kept open on the settings and a facility
// database just before a save are in the files the save copies, puts back
// and swaps in; those connections are closed with the move, and no log is
// left beside any file.
TEST_F(SetupSaveTest, RowsCommittedOnKeptConnectionsJustBeforeTheSaveAreKept) {
  SetupUnitsState initial = Initial();
  ASSERT_TRUE(SettingsSave(initial, env_).Ok);
  const std::string facility = env_.DataFolder + "Instalação-000001.mdb";
  const auto count = [](const std::string& path, const char* table) {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(path, {.readOnly = true});
    return db.ok() ? db->RecordCount(table).value_or(-1) : -1;
  };
  const auto logs = [&] {
    std::vector<std::string> out;
    for (const fs::directory_entry& e : fs::directory_iterator(env_.DataFolder)) {
      const std::string name = e.path().filename().string();
      if (name.ends_with("-wal") || name.ends_with("-shm")) out.push_back(name);
    }
    return out;
  };
  const long long groups = count(facility, "Grupos");
  const long long logged = count(SettingsPath(), "Log de conexão");

  DaoResult<DaoDatabase> keptFacility = DaoDatabase::Open(facility);
  DaoResult<DaoDatabase> keptSettings = DaoDatabase::Open(SettingsPath());
  ASSERT_TRUE(keptFacility.ok() && keptSettings.ok());
  ASSERT_TRUE(AddRow(*keptFacility, "Grupos", 7).ok());
  ASSERT_TRUE(AddRow(*keptSettings, "Log de conexão", 7).ok());
  SetupEnvironment broken = env_;
  broken.BreakAt = [](const std::string& at) { return at == "troca"; };
  SetupUnitsState s = Edited();
  ASSERT_FALSE(SettingsSave(s, broken).Ok);
  EXPECT_FALSE(keptFacility->IsOpen());
  EXPECT_EQ(count(facility, "Grupos"), groups + 1);
  EXPECT_EQ(count(SettingsPath(), "Log de conexão"), logged + 1);

  ASSERT_TRUE(AddRow(*keptSettings, "Log de conexão", 8).ok());
  s = Load();
  ASSERT_TRUE(SettingsSave(s, env_).Ok);
  EXPECT_FALSE(keptSettings->IsOpen());
  EXPECT_EQ(count(SettingsPath(), "Log de conexão"), logged + 2);
  EXPECT_EQ(logs(), std::vector<std::string>{});
}

// An undone save deletes the databases it created through the database
// layer: a connection opened on one meanwhile is closed, and no log or
// shared memory of it is left behind.
TEST_F(SetupSaveTest, UndoneSaveLeavesNoLogOfTheFilesItCreated) {
  SetupUnitsState initial = Initial();
  ASSERT_TRUE(SettingsSave(initial, env_).Ok);
  const std::map<std::string, std::string> before = Dumps(env_.DataFolder);
  SetupUnitsState s = Edited();
  const SetupVexorUnitRow& added = s.VexorUnitRows.back();
  const std::string created = env_.DataFolder + UnitDatabaseFileName(added.UnitType, added.Id);
  ASSERT_FALSE(fs::exists(created));
  std::optional<DaoResult<DaoDatabase>> kept;
  SetupEnvironment env = env_;
  env.BreakAt = [&](const std::string& step) {
    if (step != "instalação") return false;
    kept = DaoDatabase::Open(created);
    return true;
  };
  ASSERT_FALSE(SettingsSave(s, env).Ok);
  ASSERT_TRUE(kept && kept->ok());
  EXPECT_FALSE((*kept)->IsOpen());
  EXPECT_EQ(Dumps(env_.DataFolder), before);
}

// A unit file another program holds for longer than the save waits: the
// save fails naming it, nothing is left changed, and no undo of a row that
// was never written is reported as failed.
TEST_F(SetupSaveTest, AHeldUnitFileFailsTheSaveWithNothingToRestore) {
  SetupUnitsState initial = Initial();
  ASSERT_TRUE(SettingsSave(initial, env_).Ok);
  const std::map<std::string, std::string> before = Dumps(env_.DataFolder);
  const std::string held = env_.DataFolder + "004322.mdb";
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(held.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  SetupUnitsState s = Edited();
  const SetupResult r = SettingsSave(s, env_);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  ASSERT_FALSE(r.Ok);
  EXPECT_NE(r.Message.find(held), std::string::npos) << r.Message;
  EXPECT_EQ(r.Message.find("restaurar"), std::string::npos) << r.Message;
  EXPECT_EQ(Dumps(env_.DataFolder), before);
}

// A save that fails ends the program: the log says why first, whatever
// step failed, the swap of the settings file and the check of the member
// units' bills after it included.
TEST_F(SetupSaveTest, AFailedSaveLogsWhy) {
  DataHome home(dir_.path());
  ASSERT_TRUE(home.ready);
  SetupUnitsState initial = Initial();
  ASSERT_TRUE(SettingsSave(initial, env_).Ok);
  for (const char* step : {"unidade", "troca", "faturamentos"}) {
    fs::remove(DataFolder() + "Log.txt");
    SetupUnitsState s = Edited();
    SetupEnvironment env = env_;
    env.BreakAt = [&](const std::string& at) { return at == step; };
    const SetupResult r = SettingsSave(s, env);
    ASSERT_FALSE(r.Ok) << step;
    ASSERT_FALSE(r.Refused) << step;
    std::ifstream in(DataFolder() + "Log.txt", std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find(r.Message), std::string::npos) << step << ": " << log;
  }
}

// Another program holds a member unit's file for a second just as the save
// reaches the check of its bills: the save waits it out and drops the stale
// bill, while the window's events run and the window's own stores are still
// refused at once.
TEST_F(SetupSaveTest, ASaveWaitsOutAMemberFileHeldForAMoment) {
  SetupUnitsState initial = Initial();
  ASSERT_TRUE(SettingsSave(initial, env_).Ok);
  const std::string member = env_.DataFolder + "Kron-MultK-00000007.mdb";
  {
    // A bill of a period the facility does not have.
    DaoResult<DaoDatabase> db = DaoDatabase::Open(member);
    ASSERT_TRUE(db.ok()) << db.status().description();
    DaoResult<DaoRecordset> rs = OpenTable(*db, "Faturamentos");
    ASSERT_TRUE(rs.ok());
    ASSERT_TRUE(rs->AddNew().ok());
    ASSERT_TRUE(rs->SetField("Data", DaoValue(DateTimeSerial(2026, 6, 1, 0, 0, 0))).ok());
    ASSERT_TRUE(rs->SetField("Faturamento", DaoValue(std::string("<Início>2026.05.01 00:00:00</Início>"
                                                                 "<Término>2026.06.01 00:00:00</Término>")))
                    .ok());
    ASSERT_TRUE(rs->Update().ok());
  }
  std::optional<test::FileHeldByAnotherProgram> shell;
  bool held = false;
  std::thread release;
  SetupEnvironment env = env_;
  env.BreakAt = [&](const std::string& step) {
    // The facilities are written; the bill check comes next.
    if (step == "instalação" && !shell) {
      shell.emplace(member);
      held = shell->Held();
      if (held) {
        release = std::thread([&] {
          std::this_thread::sleep_for(std::chrono::seconds(1));
          shell->Release();
        });
      }
    }
    return false;
  };
  int refusedAtOnce = 0;
  SetupWindowHooks hooks;
  hooks.RunEvents = [&] {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(member);
    if (!db.ok()) return;
    const DaoStatus s = db->BeginTrans();
    if (s.ok()) {
      (void)db->Rollback();
    } else if (s.number() == kDaoErrLocked) {
      ++refusedAtOnce;
    }
  };
  SetupUnitsState s = Edited();
  const SetupResult r = SettingsSave(s, env, hooks);
  if (release.joinable()) release.join();
  if (!held) VEXOR_SKIP_WITHOUT_PEER() << test::FileHeldByAnotherProgram::kShell << " is missing";
  ASSERT_TRUE(r.Ok) << r.Message;
  EXPECT_GT(refusedAtOnce, 0);
  EXPECT_EQ(Load().Facilities.at(0).Name, "Outro condomínio");
  DaoResult<DaoDatabase> db = DaoDatabase::Open(member);
  ASSERT_TRUE(db.ok());
  EXPECT_EQ(db->RecordCount("Faturamentos").value_or(-1), 0);
}

// A member with no stale bill has nothing for the bill check to write: held
// by another program past the save's wait from the check on, it does not
// keep the save from ending.
TEST_F(SetupSaveTest, AMemberWithNoStaleBillIsNotWaitedFor) {
  SetupUnitsState initial = Initial();
  ASSERT_TRUE(SettingsSave(initial, env_).Ok);
  const std::string member = env_.DataFolder + "Kron-MultK-00000007.mdb";
  std::optional<test::FileHeldByAnotherProgram> shell;
  SetupEnvironment env = env_;
  env.LockWait = std::chrono::milliseconds(200);
  env.BreakAt = [&](const std::string& step) {
    // The facilities are written; the bill check comes next.
    if (step == "instalação" && !shell) shell.emplace(member);
    return false;
  };
  SetupUnitsState s = Edited();
  const SetupResult r = SettingsSave(s, env);
  const bool held = shell && shell->Held();
  shell.reset();
  if (!held) VEXOR_SKIP_WITHOUT_PEER() << test::FileHeldByAnotherProgram::kShell << " is missing";
  ASSERT_TRUE(r.Ok) << r.Message;
  EXPECT_EQ(Load().Facilities.at(0).Name, "Outro condomínio");
}

// Another program holds, in turn, the facility file, "Configurações.mdb" and
// a member unit's file just as the save comes to it, and last both the
// facility file and "Configurações.mdb" once the facility is written. Held
// for a moment, the save waits it out and saves. Held past the wait, the save
// is undone (the member's check comes after the swap: only it is left), names
// the file as held rather than ending the program, and a second save of the
// same edits, once the file is free, saves everything. A facility file held
// through the undo keeps the new content, the box says so, and its old
// content stays under a backup name the start-up's cleaner leaves alone.
TEST_F(SetupSaveTest, AFileAnotherProgramHoldsIsWaitedForOrLeavesTheSaveToBeTriedAgain) {
  struct Case {
    const char* file;
    const char* holdFrom;   // the step at which the hold starts
    const char* stillHeld;  // a later step just before the file is written, if any
    bool afterSwap;
    const char* alsoHeld = nullptr;  // held from the same step, and past the undo
  };
  const Case cases[] = {
      {"Instalação-000001.mdb", "unidade", nullptr, false},
      {kSettingsDatabaseFileName, "unidade", "tabelas", false},
      {"Kron-MultK-00000007.mdb", "instalação", "faturamentos", true},
      {kSettingsDatabaseFileName, "instalação", nullptr, false, "Instalação-000001.mdb"},
  };
  const std::string facility = "Instalação-000001.mdb";
  const std::string facilityBackup = "Instalação-000001 bak (1).mdb";
  const double staleDate = DateTimeSerial(2026, 6, 1, 0, 0, 0);
  const auto staleBills = [&] {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(env_.DataFolder + "Kron-MultK-00000007.mdb");
    if (!db.ok()) return -1L;
    DaoResult<DaoRecordset> rs = OpenTable(*db, "Faturamentos");
    if (!rs.ok() || !rs->Seek(DaoSeek::Equal, {DaoValue(staleDate)}).ok()) return -1L;
    return rs->NoMatch() ? 0L : 1L;
  };
  for (const Case& c : cases) {
    for (const bool pastTheWait : {false, true}) {
      SCOPED_TRACE(std::string(c.file) + (pastTheWait ? ", past the wait" : ", for a moment"));
      fs::remove_all(dir_ / "dados");
      SetUp();
      SetupUnitsState initial = Initial();
      ASSERT_TRUE(SettingsSave(initial, env_).Ok);
      {
        // A bill of a period the facility does not have: the member's check drops it.
        DaoResult<DaoDatabase> db = DaoDatabase::Open(env_.DataFolder + "Kron-MultK-00000007.mdb");
        ASSERT_TRUE(db.ok());
        DaoResult<DaoRecordset> rs = OpenTable(*db, "Faturamentos");
        ASSERT_TRUE(rs.ok() && rs->AddNew().ok());
        ASSERT_TRUE(rs->SetField("Data", DaoValue(staleDate)).ok());
        ASSERT_TRUE(rs->SetField("Faturamento", DaoValue(std::string("<Início>2026.05.01 00:00:00</Início>"
                                                                     "<Término>2026.06.01 00:00:00</Término>")))
                        .ok());
        ASSERT_TRUE(rs->Update().ok());
      }
      const std::map<std::string, std::string> before =
          pastTheWait && !c.afterSwap ? Databases(Dumps(env_.DataFolder)) : std::map<std::string, std::string>{};
      const std::string path = env_.DataFolder + c.file;
      std::optional<test::FileHeldByAnotherProgram> holder;
      std::optional<test::FileHeldByAnotherProgram> alsoHolder;
      std::atomic<bool> released = false;
      std::atomic<bool> heldWhenReached = c.stillHeld == nullptr;
      std::thread release;
      SetupEnvironment env = env_;
      // Past the wait, the hold outlasts the save itself.
      if (pastTheWait) env.LockWait = std::chrono::milliseconds(200);
      env.BreakAt = [&](const std::string& step) {
        if (step == c.holdFrom && !holder) {
          holder.emplace(path);
          if (c.alsoHeld) alsoHolder.emplace(env_.DataFolder + c.alsoHeld);
          if (holder->Held() && !pastTheWait) {
            release = std::thread([&] {
              // Held until the save has come to the file however slow the
              // machine, then a moment more, well inside the save's wait.
              for (int i = 0; i < 3000 && !heldWhenReached; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
              std::this_thread::sleep_for(c.stillHeld ? std::chrono::milliseconds(300) : std::chrono::seconds(1));
              if (alsoHolder) alsoHolder->Release();
              holder->Release();
              released = true;
            });
          }
        }
        if (holder && c.stillHeld && step == c.stillHeld && !released) heldWhenReached = true;
        return false;
      };
      SetupUnitsState s = Edited();
      const SetupResult r = SettingsSave(s, env);
      if (release.joinable()) release.join();
      const bool held = holder && (holder->Held() || released);
      if (!held) VEXOR_SKIP_WITHOUT_PEER() << test::FileHeldByAnotherProgram::kShell << " is missing";
      if (pastTheWait) {
        ASSERT_FALSE(r.Ok);
        EXPECT_FALSE(r.Refused);
        EXPECT_EQ(r.HeldFile, path) << r.Message;
        EXPECT_EQ(r.Replaced, c.afterSwap);
        // Put back as it was; the holder's own log beside the file is no change.
        std::map<std::string, std::string> expected = before;
        if (c.alsoHeld) {
          ASSERT_TRUE(alsoHolder && alsoHolder->Held());
          const std::string backup = env_.DataFolder + facilityBackup;
          // Each file the undo could not put back is named with where its old content is.
          EXPECT_NE(r.Message.find("\"" + env_.DataFolder + facility + "\""), std::string::npos) << r.Message;
          EXPECT_NE(r.Message.find("\"" + backup + "\""), std::string::npos) << r.Message;
          ASSERT_FALSE(r.NotRestored.empty());
          EXPECT_NE(SetupHeldText(r).find("\"" + backup + "\""), std::string::npos);
          EXPECT_FALSE(DaoIsWorkFileName(facilityBackup));
          expected[facilityBackup] = before.at(facility);
          expected[facility] = Databases(Dumps(env_.DataFolder))[facility];
          EXPECT_NE(expected[facility], before.at(facility)) << "the facility was never written";
        } else {
          EXPECT_EQ(r.Message.find("restaurar"), std::string::npos) << r.Message;
        }
        if (!c.afterSwap) {
          EXPECT_TRUE(Databases(Dumps(env_.DataFolder)) == expected) << "not all put back";
        }
        if (holder) holder->Release();
        if (alsoHolder) alsoHolder->Release();
        EXPECT_EQ(staleBills(), 1);
        // The window kept the edits: the same ones are saved again.
        const SetupResult again = SettingsSave(s, env);
        ASSERT_TRUE(again.Ok) << again.Message;
        if (c.alsoHeld) {
          EXPECT_EQ(Databases(Dumps(env_.DataFolder))[facilityBackup], before.at(facility)) << "the old copy went";
        }
      } else {
        ASSERT_TRUE(r.Ok) << r.Message;
        EXPECT_TRUE(heldWhenReached) << "the save never met the hold";
        EXPECT_FALSE(fs::exists(env_.DataFolder + facilityBackup)) << "a save left its copy behind";
      }
      SetupUnitsState saved = Load();
      EXPECT_EQ(saved.Facilities.at(0).Name, "Outro condomínio");
      EXPECT_EQ(saved.Facilities.size(), 2u);
      ASSERT_EQ(saved.VexorUnitRows.size(), 3u);
      EXPECT_TRUE(std::any_of(saved.VexorUnitRows.begin(), saved.VexorUnitRows.end(),
                              [](const SetupVexorUnitRow& row) { return row.Identification == "Outro nome"; }));
      EXPECT_EQ(staleBills(), 0);
    }
  }
}

// A write of the window's own thread (a server order rebuilding a member's
// marks) keeps a member unit's file past the save's wait while the window's
// events run: the save names the file as held instead of ending the
// program, and saves once the write is over.
TEST_F(SetupSaveTest, AWriteOfTheWindowsOwnThreadPastTheWaitLeavesTheSaveToBeTriedAgain) {
  SetupUnitsState initial = Initial();
  ASSERT_TRUE(SettingsSave(initial, env_).Ok);
  const std::string member = env_.DataFolder + "Kron-MultK-00000007.mdb";
  ASSERT_NO_FATAL_FAILURE(test::AddBillRow(member, DateTimeSerial(2026, 6, 1, 0, 0, 0)));
  std::optional<DaoResult<DaoDatabase>> writing;
  SetupWindowHooks hooks;
  hooks.RunEvents = [&] {
    if (writing) return;
    writing = DaoDatabase::Open(member);
    if (writing->ok()) {
      DaoResult<DaoRecordset> rs = OpenTable(**writing, "Faturamentos");
      if ((*writing)->BeginTrans().ok() && rs.ok() && rs->AddNew().ok() &&
          rs->SetField("Data", DaoValue(DateTimeSerial(2026, 7, 1, 0, 0, 0))).ok())
        (void)rs->Update();
    }
  };
  SetupEnvironment env = env_;
  env.LockWait = std::chrono::milliseconds(200);
  SetupUnitsState s = Edited();
  const SetupResult r = SettingsSave(s, env, hooks);
  ASSERT_TRUE(writing && writing->ok());
  ASSERT_TRUE((*writing)->Rollback().ok());
  ASSERT_FALSE(r.Ok);
  EXPECT_FALSE(r.Refused);
  EXPECT_EQ(r.HeldFile, member) << r.Message;
  EXPECT_TRUE(r.Replaced);
  const SetupResult again = SettingsSave(s, env, {});
  ASSERT_TRUE(again.Ok) << again.Message;
  DaoResult<DaoDatabase> db = DaoDatabase::Open(member);
  ASSERT_TRUE(db.ok());
  EXPECT_EQ(db->RecordCount("Faturamentos").value_or(-1), 0);
}

// A broken save whose undoing fails too says so, in its message and in the
// log file.
TEST_F(SetupSaveTest, FailedRestoreIsReportedAndLogged) {
  DataHome home(dir_.path());
  ASSERT_TRUE(home.ready);
  SetupUnitsState initial = Initial();
  ASSERT_TRUE(SettingsSave(initial, env_).Ok);
  SetupUnitsState s = Edited();
  SetupEnvironment env = env_;
  env.BreakAt = [](const std::string& step) { return step == "instalação" || step == "desfazer"; };
  const SetupResult r = SettingsSave(s, env);
  ASSERT_FALSE(r.Ok);
  EXPECT_FALSE(r.Refused);
  const std::string failure =
      "Não foi possível restaurar as configurações gerais de \"004321-1\" em \"" + env_.DataFolder + "004321.mdb\"";
  EXPECT_NE(r.Message.find("Não foi possível gravar a instalação"), std::string::npos) << r.Message;
  EXPECT_NE(r.Message.find(failure), std::string::npos) << r.Message;
  std::ifstream in(DataFolder() + "Log.txt", std::ios::binary);
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find(failure), std::string::npos) << log;
  // Why the save failed comes first, then what could not be undone.
  const std::size_t reason = log.find("Não foi possível gravar a instalação");
  EXPECT_NE(reason, std::string::npos) << log;
  EXPECT_LT(reason, log.find(failure)) << log;
  // The settings file itself was never swapped.
  EXPECT_EQ(Load().VexorUnitRows.size(), 2u);
}

// A Salvar of a unit whose file lost its general settings is the user's
// statement of them: the name and link the unit list keeps, and whatever he
// changed of the page, stay as typed when the server's copy comes back; what
// the page only showed as a new unit's is left to the server. A later Salvar
// while the restore is still owed adds what it changed.
TEST_F(SetupSaveTest, ASalvarOfALostUnitStatesWhatTheUserTyped) {
  struct Case {
    std::int32_t type, serial, context;
    const char* file;
    const char* id;
  };
  for (const Case& c :
       {Case{62, 12345678, 0, "ABB-M1M30-12345678.mdb", "12345678"}, Case{0, 4321, 1, "004321.mdb", "004321-1"}}) {
    SCOPED_TRACE(c.id);
    fs::remove_all(dir_ / "dados");
    SetUp();
    {
      SetupUnitsState s;
      s.Tree.AddRoot("Units", "Menu Unidades (padrão)", "MenuClosed");
      Add(s, c.type, c.serial, c.context);
      // A registrar's second meter shares its file, and loses its row with it.
      if (c.type == 0) Add(s, c.type, c.serial, 2);
      ASSERT_TRUE(SettingsSave(s, env_).Ok);
    }
    const std::string file = env_.DataFolder + c.file;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "DELETE FROM [Configurações gerais]", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    SetupUnitsState lost = Load();
    ConnSettings* link = nullptr;
    std::string* name = nullptr;
    std::string* phone = nullptr;
    if (c.type == 0) {
      ASSERT_TRUE(lost.VexorUnitRows.at(0).SettingsLost);
      link = &lost.VexorUnitRows[0], name = &lost.VexorUnitRows[0].Identification;
      phone = &lost.VexorUnitRows[0].Telephone;
    } else {
      ASSERT_TRUE(lost.MeterUnitRows.at(0).SettingsLost);
      link = &lost.MeterUnitRows[0], name = &lost.MeterUnitRows[0].Identification;
      phone = &lost.MeterUnitRows[0].Telephone;
    }
    *name = "Loja Gama 2";
    link->Port = 4;
    link->Address = 5;
    *phone = "5555-0000";
    ASSERT_TRUE(SettingsSave(lost, env_).Ok);
    const auto stated = [&] {
      auto unitDb = DaoDatabase::Open(file, {.readOnly = true});
      EXPECT_TRUE(unitDb.ok());
      const DaoResult<FileRestore> restore = ReadFileRestore(*unitDb);
      EXPECT_TRUE(restore.ok() && restore->Pending && restore->GeneralLost);
      return restore.ok() ? GeneralStatedColumns(*restore, c.id) : std::vector<std::string>{};
    };
    const auto has = [](const std::vector<std::string>& columns, const char* column) {
      return std::find(columns.begin(), columns.end(), column) != columns.end();
    };
    std::vector<std::string> columns = stated();
    for (const char* typed : {"Identificação", "Porta", "Endereço Modbus", "Endereço IP", "Telefone"})
      EXPECT_TRUE(has(columns, typed)) << typed;
    for (const char* shown : {"Empresa", "Email", "Leitura completa", "Exportação - XLS"})
      EXPECT_FALSE(has(columns, shown)) << shown;
    if (c.type == 0) {
      auto unitDb = DaoDatabase::Open(file, {.readOnly = true});
      ASSERT_TRUE(unitDb.ok());
      EXPECT_TRUE(has(GeneralStatedColumns(*ReadFileRestore(*unitDb), "004321-2"), "Identificação"))
          << "each meter's statement kept beside the other's";
    }

    SetupUnitsState again = Load();
    ASSERT_EQ(again.VexorUnitRows.size() + again.MeterUnitRows.size(), c.type == 0 ? 2u : 1u);
    if (c.type == 0)
      again.VexorUnitRows[0].Company = "Gama Ltda";
    else
      again.MeterUnitRows[0].Company = "Gama Ltda";
    ASSERT_TRUE(SettingsSave(again, env_).Ok);
    columns = stated();
    EXPECT_TRUE(has(columns, "Empresa"));
    EXPECT_TRUE(has(columns, "Identificação"));
    EXPECT_FALSE(has(columns, "Email"));
  }
}

// A unit whose own file cannot be read (cut to half, or a link planted in
// its place) is listed in the window with why, as the unit list keeps it; a
// Salvar of another unit keeps it listed, leaves its file as it is and goes
// on (its bills unchecked, said so); once the file is back it loads as it was.
TEST_F(SetupSaveTest, AUnitWhoseFileCannotBeReadStaysListedUntilTheCauseIsGone) {
  for (const bool link : {false, true}) {
    SCOPED_TRACE(link ? "planted as a link" : "cut to half");
    fs::remove_all(dir_ / "dados");
    SetUp();
    {
      SetupUnitsState s = Initial();
      s.MeterUnitRows[0].Identification = "Loja Kron";
      ASSERT_TRUE(SettingsSave(s, env_).Ok);
    }
    const std::string file = env_.DataFolder + "Kron-MultK-00000007.mdb";
    const std::string kept = (dir_ / "Kron-MultK-00000007.mdb").string();
    fs::rename(file, kept);
    if (link) {
      fs::create_symlink(kept, file);
    } else {
      fs::copy_file(kept, file);
      fs::resize_file(file, fs::file_size(file) / 2);
    }
    const std::string damaged = Dumps(env_.DataFolder).at("Kron-MultK-00000007.mdb");

    SetupUnitsState s = Load();
    ASSERT_EQ(s.MeterUnitRows.size(), 1u);
    const SetupMeterUnitRow& kron = s.MeterUnitRows[0];
    EXPECT_EQ(kron.Identification, "Loja Kron") << "as the list keeps it";
    EXPECT_NE(kron.Unreadable.find(file), std::string::npos) << kron.Unreadable;
    EXPECT_FALSE(kron.SettingsLost);
    EXPECT_EQ(s.Tree.ChildKeys("Units").size(), 4u) << "in the tree with the others";

    s.VexorUnitRows[0].Identification = "Outro nome";
    const SetupResult r = SettingsSave(s, env_);
    ASSERT_TRUE(r.Ok) << r.Message;
    const auto said = [&](const char* text) {
      return std::any_of(r.Warnings.begin(), r.Warnings.end(),
                         [&](const std::string& w) { return w.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(said("\"Loja Kron\" continua na lista")) << ::testing::PrintToString(r.Warnings);
    EXPECT_TRUE(said("não foram verificados")) << ::testing::PrintToString(r.Warnings);
    {
      DaoResult<DaoDatabase> db = DaoDatabase::Open(SettingsPath(), {.readOnly = true});
      ASSERT_TRUE(db.ok());
      EXPECT_EQ(*db->RecordCount(UnitSettingsTable(32)), 1) << "still listed";
    }
    EXPECT_EQ(Dumps(env_.DataFolder).at("Kron-MultK-00000007.mdb"), damaged) << "its file untouched";
    if (link) {
      EXPECT_TRUE(fs::is_symlink(file));
    }

    // The cause gone, it loads as it was, after the other unit's change.
    fs::remove(file);
    fs::rename(kept, file);
    SetupUnitsState back = Load();
    ASSERT_EQ(back.MeterUnitRows.size(), 1u);
    EXPECT_EQ(back.MeterUnitRows[0].Unreadable, "");
    EXPECT_EQ(back.MeterUnitRows[0].Identification, "Loja Kron");
    EXPECT_EQ(back.MeterUnitRows[0].Address, 300);
    EXPECT_EQ(back.VexorUnitRows[0].Identification, "Outro nome");
  }
}

// A unit typed in the setup whose new file owes the server's copy: what the
// page held is the user's statement, so the restore does not bring the
// server's general settings over it.
TEST_F(SetupSaveTest, ANewUnitsFileStatesWhatTheUserTyped) {
  SetupUnitsState s;
  s.Tree.AddRoot("Units", "Menu Unidades (padrão)", "MenuClosed");
  Add(s, 0, 4321, 1);
  s.VexorUnitRows[0].Identification = "Loja Gama";
  s.VexorUnitRows[0].Port = 4;
  ASSERT_TRUE(SettingsSave(s, env_).Ok);
  DaoResult<DaoDatabase> db = DaoDatabase::Open(env_.DataFolder + "004321.mdb", {.readOnly = true});
  ASSERT_TRUE(db.ok());
  const FileRestore restore = *ReadFileRestore(*db);
  EXPECT_TRUE(restore.Pending);
  EXPECT_EQ(restore.Cause, RestoreCause::NewFile);
  const std::vector<std::string> stated = GeneralStatedColumns(restore, "004321-1");
  for (const char* typed : {"Identificação", "Porta", "Conexão", "Empresa"})
    EXPECT_NE(std::find(stated.begin(), stated.end(), typed), stated.end()) << typed;
  EXPECT_EQ(std::find(stated.begin(), stated.end(), "Leitura completa"), stated.end()) << "left as a new unit's";
}

}  // namespace
}  // namespace vexor
