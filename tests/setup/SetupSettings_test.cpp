/*
 * Checks that the state of the setup window (units, facilities and menus) survives being saved to
 * and loaded from real database files in a temporary folder. The fixture gives each test a fresh
 * settings database and a fixed clock, and its helpers build a state the way the window would: a
 * tree node, a map entry and a row for each unit. UnitsSave writes a list of units to the settings
 * database and the details to a database file per unit, and UnitsLoad puts both together again.
 * Many tests alter those files between a save and a load, or replace a hook in the environment,
 * and then compare whole rows, tree order or raw bytes. Where the whole window is saved, units go
 * first, then facilities, then menus.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "common/DaySerial.h"
#include "common/Tick.h"
#include "platform/DaoDatabase.h"
#include "support/TempDir.h"
#include "units/framework/SettingsRows.h"
#include "setup/SetupSettings.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modDatabaseSchema.h"
#include "units/framework/modUnit.h"

namespace vexor {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode so that two results can be compared byte for byte, with no line-end
// conversion. A file that cannot be opened gives an empty string, not an error.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A data folder with an empty settings database.
class SetupSettingsTest : public ::testing::Test {
 protected:
  // Besides the normal call before each test, one test calls this directly after wiping "dados",
  // so it must be able to run more than once on the same fixture. Both folder strings end in "/"
  // because paths are made by plain joining, as in SettingsPath. The clock stands still at noon on
  // 2026-12-14, which the billing period cases depend on.
  void SetUp() override {
    fs::create_directories(dir_ / "dados");
    env_.DataFolder = (dir_ / "dados").string() + "/";
    env_.ExportFolder = (dir_ / "exp").string() + "/";
    env_.Now = [] { return DateTimeSerial(2026, 12, 14, 12, 0, 0); };
    ASSERT_TRUE(DatabaseCreate(SettingsPath(), GetSettingsDatabaseSchema()).ok());
  }

  std::string SettingsPath() const { return env_.DataFolder + kSettingsDatabaseFileName; }

  // Adds a unit of a family to the state as the window does with "Nova Unidade".
  template <class Row>
  void AddUnit(SetupUnitsState& s, std::vector<Row>& rows, Row row, std::int32_t type) {
    // The map only grows, so its size gives a new key for each node: "node0", "node1" and so on.
    // The same number goes into the node's Tag below, which is how a node finds its map entry.
    const std::string key = "node" + std::to_string(s.UnitTreeMap.size());
    if (!s.Tree.Find("Units")) s.Tree.AddRoot("Units", "Menu Unidades (padrão)", "MenuClosed");
    // A failed ASSERT only leaves this helper, not the test that called it. It does so before the
    // map and the rows grow, so those two still agree.
    ASSERT_TRUE(s.Tree.Add("Units", TreeChild, key, row.Identification, "Meter"));
    s.Tree.Find(key)->Tag = static_cast<std::int32_t>(s.UnitTreeMap.size());
    // The entry holds the row's index and type, so it must be made before the row is pushed:
    // rows.size() is still the index the new row will get. Row indexes count per family, which is
    // why the type is needed to tell which vector is meant.
    s.UnitTreeMap.push_back({static_cast<std::int32_t>(rows.size()), type});
    rows.push_back(std::move(row));
  }

  // One unit of every family, with values the load keeps as they are.
  SetupUnitsState EveryFamily() {
    SetupUnitsState s;
    SetupVexorUnitRow reg;
    reg.Id = "012345-2";
    reg.UnitType = 1;
    // Bit 7 plus the number 2, the same 2 that ends the Id "012345-2". Tests that drop the stored
    // context expect just the 2 back, since the Id cannot supply bit 7.
    reg.Context = 0x82;
    reg.Identification = "Registrador & cia";
    reg.Company = "Empresa";
    reg.Enabled = true;
    reg.ConnType = 4;
    reg.Port = 40000;
    reg.Baudrate = 9600;
    reg.PhoneNumber = "0800123";
    // The range test stores 40 here and gets 0 back, while 39 has to come through the round trip
    // unchanged.
    reg.AccessMode = 39;
    reg.AccessTime = TimeSerial(8, 0, 0);
    reg.Delay = 20;
    reg.SilentInterval = 50;
    reg.Timeout = 1500;
    reg.FullReading = true;
    // The empty entry in the middle makes the round trip prove that entries keep their positions;
    // dropping blanks would shift "False;b" and break the row comparison.
    reg.Exportation = {"True;a", "", "False;b"};
    reg.MinLimit = {1, 0.5, 2, 0};
    reg.MaxLimit = {100, 1, 200, 0};
    reg.UnitPrefix = {1, 1, 2, 0};
    reg.Decimals = {0, 2, 3, 0};
    AddUnit(s, s.VexorUnitRows, reg, 1);

    SetupVexorUnitRow hy;
    hy.Id = "000077";
    hy.UnitType = 5;
    hy.Identification = "Quantidades";
    hy.ConnType = 1;
    hy.IpAddress = "10.0.0.7";
    hy.Port = 502;
    hy.Exportation = {"True;x", "True;y", ""};
    hy.ChannelEnabled = {true, false, true, false};
    hy.ChannelIdentification = {"Água", "Gás", "", "Vapor"};
    hy.K1 = {1.5, 2, 3, 4};
    hy.K2 = {0.1, 0, 0, -1};
    hy.UnitPrefix = {2, 1, 0, 0};
    hy.Decimals = {3, 0, 1, 2};
    AddUnit(s, s.VexorUnitRows, hy, 5);

    // Copied from hy, so the two differ only in Id, type, identification and K2. They still need
    // different types on load, also when the stored type is lost.
    SetupVexorUnitRow hx = hy;
    hx.Id = "000078";
    hx.UnitType = 4;
    hx.Identification = "Vazão";
    hx.K2 = {};
    AddUnit(s, s.VexorUnitRows, hx, 4);

    SetupHotelUnitRow hotel;
    hotel.Id = "000009";
    hotel.Identification = "Hotel";
    hotel.Brand = 3;
    hotel.Capacity = 120;
    hotel.ConnType = 3;
    hotel.DataSource = "/srv/hotel.dbf";
    hotel.MinLimit = 0;
    hotel.MaxLimit = 120;
    hotel.UnitPrefix = 1;
    AddUnit(s, s.HotelUnitRows, hotel, 100);

    // Common values for the meter types; each caller then overrides what its type needs. The
    // Identification built here, such as "Medidor 00004567", is also what the whole-window test
    // expects to see as the unit name of a facility member.
    const auto meter = [](std::int32_t type, const char* id) {
      SetupMeterUnitRow m;
      m.Id = id;
      m.UnitType = type;
      m.Identification = std::string("Medidor ") + id;
      m.Enabled = true;
      m.ConnType = 0;
      m.Port = 3;
      m.Baudrate = 19200;
      m.Address = 7;
      m.Timeout = 800;
      m.MinLimit = {100, 0, 0, 0.7};
      m.MaxLimit = {250, 50, 900, 1};
      m.UnitPrefix = {0, 1, 1, 1};
      m.Decimals = {1, 1, 2, 2};
      m.PuVoltage = 127;
      m.PuCurrent = 5;
      m.K = 1;
      m.Kv = 2;
      m.Ki = 40;
      return m;
    };
    SetupMeterUnitRow m62 = meter(62, "00004567");
    // Names the registrar added first in this state, so the reference points to a unit that is
    // really there.
    m62.MasterId = "012345-2";
    m62.MeterKEnabled = true;
    m62.Exportation = {"True;1", ""};
    m62.Context = 0;
    AddUnit(s, s.MeterUnitRows, m62, 62);

    SetupMeterUnitRow m32 = meter(32, "00000032");
    m32.MasterId = "012345-2";
    m32.MeterKEnabled = true;
    m32.Context = 0x80;
    m32.Exportation = {"", "True;2"};
    AddUnit(s, s.MeterUnitRows, m32, 32);

    SetupMeterUnitRow m50 = meter(50, "00000050");
    m50.ProtocolMode = 2;
    m50.MeasurementSet = 3;
    m50.MeterKEnabled = false;
    // The number of export entries varies with the type: six here, four for type 200 and two for
    // types 62, 32 and 61. The round trip compares the lists whole, so a wrong count fails as well
    // as a wrong entry.
    m50.Exportation = {"a", "b", "c", "d", "e", "f"};
    AddUnit(s, s.MeterUnitRows, m50, 50);

    SetupMeterUnitRow m90 = meter(90, "00000090");
    m90.ProtocolMode = 1;
    m90.MasterId = "012345-2";
    m90.MeterKEnabled = true;
    // The shared values are replaced by ones and zeros for this type. Rows are compared whole
    // after a load, so a value that this type does not get back unchanged would fail the round
    // trip.
    m90.K = m90.Kv = m90.Ki = 1;
    m90.MinLimit[0] = m90.MinLimit[1] = m90.MaxLimit[0] = m90.MaxLimit[1] = 0;
    m90.UnitPrefix[0] = m90.UnitPrefix[1] = m90.Decimals[0] = m90.Decimals[1] = 0;
    m90.PuVoltage = m90.PuCurrent = 0;
    AddUnit(s, s.MeterUnitRows, m90, 90);

    SetupMeterUnitRow m200 = meter(200, "00000200");
    m200.MeterKEnabled = true;
    m200.MeasurementSet = 1;
    m200.Exportation = {"w", "x", "y", "z"};
    AddUnit(s, s.MeterUnitRows, m200, 200);

    SetupMeterUnitRow m61 = meter(61, "123456");
    m61.MeterKEnabled = true;
    m61.Exportation = {"", ""};
    AddUnit(s, s.MeterUnitRows, m61, 61);
    return s;
  }

  test::TempDir dir_;
  SetupEnvironment env_;
};

// The exportation folder comes from the folders, not from the database.
template <class Rows>
void FillFolders(Rows& rows, const SetupEnvironment& env) {
  // Rows are compared with ==, folder included, so the expected folder has to be put into the
  // saved rows first. The first folder of the list is the one used, and at(0) throws if the list
  // is empty.
  for (auto& r : rows) {
    r.ExportationFolder = GetExportationFolders(env.ExportFolder, r.UnitType, r.Id).at(0);
  }
}

TEST_F(SetupSettingsTest, EveryFamilyRoundTrips) {
  SetupUnitsState saved = EveryFamily();
  FillFolders(saved.VexorUnitRows, env_);
  FillFolders(saved.MeterUnitRows, env_);
  // A virtual unit is carried over from the old file.
  {
    // Put in directly, since nothing in the state describes virtual units. The inner scope ends
    // the recordset and the database object before UnitsSave works on the same file.
    DaoResult<DaoDatabase> db = DaoDatabase::Open(SettingsPath());
    ASSERT_TRUE(db.ok());
    DaoResult<DaoRecordset> rs = OpenTable(*db, "Unidades virtuais Vexor");
    ASSERT_TRUE(rs.ok());
    ASSERT_TRUE(rs->AddNew().ok());
    ASSERT_TRUE(rs->SetField("Id", DaoValue("000000-000001")).ok());
    ASSERT_TRUE(rs->SetField("Tipo", DaoValue(-3)).ok());
    ASSERT_TRUE(rs->Update().ok());
  }
  const SetupResult save = UnitsSave(saved, env_);
  ASSERT_TRUE(save.Ok) << save.Message;

  SetupUnitsState first;
  const SetupResult load = UnitsLoad(first, env_);
  ASSERT_TRUE(load.Ok) << load.Message;
  EXPECT_TRUE(load.Warnings.empty());
  // Load order: maker's table by Id, hotel, then the meter tables.
  ASSERT_EQ(first.VexorUnitRows.size(), 3u);
  // Ids sort as text, "000077" before "000078" before "012345-2", so the rows added as 0, 1, 2
  // come back in the order 1, 2, 0.
  EXPECT_EQ(first.VexorUnitRows[0], saved.VexorUnitRows[1]);  // 000077 HY
  EXPECT_EQ(first.VexorUnitRows[1], saved.VexorUnitRows[2]);  // 000078 HX
  EXPECT_EQ(first.VexorUnitRows[2], saved.VexorUnitRows[0]);  // 012345-2
  ASSERT_EQ(first.HotelUnitRows.size(), 1u);
  EXPECT_EQ(first.HotelUnitRows[0], saved.HotelUnitRows[0]);
  ASSERT_EQ(first.MeterUnitRows.size(), saved.MeterUnitRows.size());
  // Meter rows come back grouped by table, not in the order they were added, so each one is looked
  // up by its Id. The size check above rules out extra rows.
  for (const SetupMeterUnitRow& m : saved.MeterUnitRows) {
    const auto it = std::find_if(first.MeterUnitRows.begin(), first.MeterUnitRows.end(),
                                 [&](const SetupMeterUnitRow& r) { return r.Id == m.Id; });
    ASSERT_NE(it, first.MeterUnitRows.end()) << m.Id;
    EXPECT_EQ(*it, m) << m.Id;
  }
  // The tree keeps the saved order.
  std::vector<std::string> texts;
  // Texts are compared instead of keys because the keys differ by design: the saved tree has
  // "node0" and the like, while a loaded meter has a key such as "ABB-M1M30-00004567".
  for (const std::string& key : first.Tree.ChildKeys("Units")) {
    texts.push_back(first.Tree.Find(key)->Text);
  }
  std::vector<std::string> expected;
  for (const std::string& key : saved.Tree.ChildKeys("Units")) {
    expected.push_back(saved.Tree.Find(key)->Text);
  }
  EXPECT_EQ(texts, expected);

  // Saving what was loaded and loading again changes nothing.
  ASSERT_TRUE(UnitsSave(first, env_).Ok);
  SetupUnitsState second;
  ASSERT_TRUE(UnitsLoad(second, env_).Ok);
  EXPECT_EQ(second.VexorUnitRows, first.VexorUnitRows);
  EXPECT_EQ(second.MeterUnitRows, first.MeterUnitRows);
  EXPECT_EQ(second.HotelUnitRows, first.HotelUnitRows);
  EXPECT_EQ(second.UnitTreeMap, first.UnitTreeMap);

  DaoResult<DaoDatabase> db = DaoDatabase::Open(SettingsPath());
  ASSERT_TRUE(db.ok());
  // Two saves have run by now, so a count of 1 shows that the virtual unit was neither lost nor
  // doubled. A count that fails turns into 0 and fails the check too.
  EXPECT_EQ(db->RecordCount("Unidades virtuais Vexor").value_or(0), 1);
  EXPECT_EQ(db->RecordCount("Unidades remotas Vexor").value_or(0), 3);
  // No work file is left beside the settings database.
  int files = 0;
  for (const auto& e : fs::directory_iterator(env_.DataFolder)) {
    // rfind with start 0 can only match at the beginning, so this adds 1 for each name that starts
    // with "~".
    files += e.path().filename().string().rfind("~", 0) == 0;
  }
  EXPECT_EQ(files, 0);
}

TEST_F(SetupSettingsTest, FailedSaveLeavesTheOldFile) {
  SetupUnitsState state = EveryFamily();
  ASSERT_TRUE(UnitsSave(state, env_).Ok);
  const std::string before = Slurp(SettingsPath());

  // A new unit whose database cannot be created, after others were written.
  SetupMeterUnitRow extra = state.MeterUnitRows[0];
  extra.Id = "00009999";
  AddUnit(state, state.MeterUnitRows, extra, 62);
  // Fails for the new unit's path alone and hands other paths to the real DatabaseCreate, so the
  // save breaks at a known point. The path in the message lets the test check that the error names
  // the unit.
  env_.CreateDatabase = [](const std::string& path, const DatabaseSchema& schema, std::string& message) {
    if (path.find("00009999") != std::string::npos) {
      message = "Não foi possível criar o banco de dados \"" + path + "\". Erro 3026: cheio";
      return false;
    }
    return DatabaseCreate(path, schema).ok();
  };
  const SetupResult r = UnitsSave(state, env_);
  EXPECT_FALSE(r.Ok);
  EXPECT_NE(r.Message.find("00009999"), std::string::npos);
  EXPECT_EQ(SetupFatalText(r), r.Message + "\r\n\r\nO Sistema será encerrado.");
  EXPECT_EQ(Slurp(SettingsPath()), before);
  for (const auto& e : fs::directory_iterator(env_.DataFolder)) {
    EXPECT_NE(e.path().filename().string().rfind("~", 0), 0u) << e.path();
  }
}

TEST_F(SetupSettingsTest, InvalidIdIsRefusedBeforeAnyPath) {
  SetupUnitsState state;
  SetupMeterUnitRow m;
  // An Id becomes part of a file name, as in "ABB-M1M30-00000001.mdb", so separators in it would
  // change the folder the path leads to. The save has to refuse it, leave the settings file byte
  // for byte the same and create no "x.mdb" in the temporary folder.
  m.Id = "../../x";
  m.UnitType = 62;
  AddUnit(state, state.MeterUnitRows, m, 62);
  const std::string before = Slurp(SettingsPath());
  const SetupResult r = UnitsSave(state, env_);
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(Slurp(SettingsPath()), before);
  EXPECT_FALSE(fs::exists(dir_ / "x.mdb"));
}

// A bad Id late in the tree leaves the databases of the units before it as
// they were: nothing is written until every Id has been checked.
TEST_F(SetupSettingsTest, BadIdLateInTheTreeWritesNoUnitDatabase) {
  SetupUnitsState state = EveryFamily();
  ASSERT_TRUE(UnitsSave(state, env_).Ok);
  std::vector<std::pair<fs::path, std::string>> before;
  // Records each file with its bytes after a good save, to be compared once the refused save has
  // run.
  for (const auto& e : fs::directory_iterator(env_.DataFolder)) before.emplace_back(e.path(), Slurp(e.path()));

  // Every unit changed; the last one gets an Id that cannot name a file.
  for (SetupVexorUnitRow& r : state.VexorUnitRows) r.Company = "Outra";
  for (SetupMeterUnitRow& r : state.MeterUnitRows) r.Company = "Outra";
  for (SetupHotelUnitRow& r : state.HotelUnitRows) r.Company = "Outra";
  SetupMeterUnitRow bad = state.MeterUnitRows[0];
  bad.Id = "../00000001";
  AddUnit(state, state.MeterUnitRows, bad, 62);
  const SetupResult r = UnitsSave(state, env_);
  EXPECT_FALSE(r.Ok);
  EXPECT_NE(r.Message.find("../00000001"), std::string::npos);

  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(env_.DataFolder)) {
    ++files;
    const auto it = std::find_if(before.begin(), before.end(), [&](const auto& b) { return b.first == e.path(); });
    ASSERT_NE(it, before.end()) << e.path();
    EXPECT_EQ(Slurp(e.path()), it->second) << e.path();
  }
  // Each file found was looked up in the earlier list, which rules out new ones; equal counts then
  // rule out missing ones.
  EXPECT_EQ(files, before.size());
}

TEST_F(SetupSettingsTest, PositionsCountTypedNodesOnly) {
  SetupUnitsState state;
  const auto meter = [&](const char* id) {
    SetupMeterUnitRow m;
    m.Id = id;
    m.UnitType = 62;
    AddUnit(state, state.MeterUnitRows, m, 62);
  };
  // Adds a node and its map entry but no row, which AddUnit cannot do. The arguments choose the
  // case: a row index of -1 for a node with no unit, or a type that belongs to no family.
  const auto bareNode = [&](std::int32_t rowIndex, std::int32_t type) {
    const std::string key = "bare" + std::to_string(state.UnitTreeMap.size());
    ASSERT_TRUE(state.Tree.Add("Units", TreeChild, key, "Nova Unidade", "Meter"));
    state.Tree.Find(key)->Tag = static_cast<std::int32_t>(state.UnitTreeMap.size());
    state.UnitTreeMap.push_back({rowIndex, type});
  };
  meter("00000001");
  bareNode(-1, 62);   // "Nova Unidade" never given a unit: no place
  bareNode(0, 1000);  // a type without a family: a place, nothing written
  meter("00000002");
  ASSERT_TRUE(UnitsSave(state, env_).Ok);

  DaoResult<DaoDatabase> settings = DaoDatabase::Open(SettingsPath());
  EXPECT_EQ(settings->RecordCount("Unidades remotas ABB-M1M30").value_or(-1), 2);
  // Positions run 0 for the first meter, none for the node with row index -1, 1 for the node of
  // type 1000 and 2 for the second meter. The second meter is the fourth node, so counting all
  // nodes would give 3 and counting only written units would give 1.
  for (const auto& [id, position] : {std::pair{"00000001", 0}, std::pair{"00000002", 2}}) {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(env_.DataFolder + "ABB-M1M30-" + id + ".mdb");
    ASSERT_TRUE(db.ok()) << id;
    DaoResult<DaoRecordset> rs = OpenTable(*db, "Configurações gerais");
    ASSERT_TRUE(rs->Seek(DaoSeek::Equal, {DaoValue(std::string(id))}).ok());
    EXPECT_EQ(RowReader(*rs).Long("Índice"), position) << id;
  }
}

TEST_F(SetupSettingsTest, LoadHoldsStoredValuesInTheirRanges) {
  SetupUnitsState state = EveryFamily();
  ASSERT_TRUE(UnitsSave(state, env_).Ok);
  // Changes one field in a unit's own database, behind the back of the save. The NoMatch check
  // matters because after a failed Seek there is no valid current record to edit, and SetField
  // needs the Edit before it and the Update after it to reach the file.
  const auto store = [&](const std::string& file, const std::string& id, const char* column, std::int32_t value) {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(env_.DataFolder + file);
    ASSERT_TRUE(db.ok()) << file;
    DaoResult<DaoRecordset> rs = OpenTable(*db, "Configurações gerais");
    ASSERT_TRUE(rs->Seek(DaoSeek::Equal, {DaoValue(id)}).ok());
    ASSERT_FALSE(rs->NoMatch()) << id;
    ASSERT_TRUE(rs->Edit().ok());
    ASSERT_TRUE(rs->SetField(column, DaoValue(value)).ok()) << column;
    ASSERT_TRUE(rs->Update().ok());
  };
  store("012345.mdb", "012345-2", "Modo de acesso", 40);
  store("012345.mdb", "012345-2", "Casas decimais - demandas", 6);
  store("012345.mdb", "012345-2", "Conexão", 3);
  store("012345.mdb", "012345-2", "Unidade - fatores de potência", 2);
  store("Fidelio-000009.mdb", "000009", "Bandeira", 9);
  store("Fidelio-000009.mdb", "000009", "Conexão", 0);
  store("ABB-M1M30-00004567.mdb", "00004567", "Unidade - tensões", 3);
  store("ABB-M1M30-00004567.mdb", "00004567", "Unidade - demandas", 3);

  SetupUnitsState loaded;
  ASSERT_TRUE(UnitsLoad(loaded, env_).Ok);
  const SetupVexorUnitRow& reg = loaded.VexorUnitRows.at(2);
  // A value out of range falls back to a fixed value for its field rather than to the nearest
  // allowed one: 40 becomes 0 although 39 is valid.
  EXPECT_EQ(reg.AccessMode, 0);
  // The unit was saved with 0 decimals and the file then got 6, so the 2 is the fallback and not a
  // leftover of the saved value.
  EXPECT_EQ(reg.Decimals[0], 2);
  EXPECT_EQ(reg.ConnType, 2);
  EXPECT_EQ(reg.UnitPrefix[1], 0);
  const SetupHotelUnitRow& hotel = loaded.HotelUnitRows.at(0);
  EXPECT_EQ(hotel.Brand, 0);
  EXPECT_EQ(hotel.ConnType, 2);
  EXPECT_EQ(loaded.Tree.Find("Fidelio-000009")->ImageKey, "VeltoOffGrayed");
  const auto m62 = std::find_if(loaded.MeterUnitRows.begin(), loaded.MeterUnitRows.end(),
                                [](const SetupMeterUnitRow& m) { return m.Id == "00004567"; });
  ASSERT_NE(m62, loaded.MeterUnitRows.end());
  EXPECT_EQ(m62->UnitPrefix[0], 1);
  // The same stored 3 gives 1 for voltages and 0 for demands, so the fallback depends on the
  // quantity. Both differ from what was saved, which was 0 and 1.
  EXPECT_EQ(m62->UnitPrefix[2], 0);
  EXPECT_EQ(loaded.Tree.Find("ABB-M1M30-00004567")->ImageKey, "ABB");
}

TEST_F(SetupSettingsTest, TreeFollowsIndexThenLoadOrder) {
  SetupUnitsState state;
  // Added out of Id order on purpose: a load that followed the Ids would give 1, 2, 3, while the
  // stored positions 0, 1, 2 give 3, 1, 2.
  for (const char* id : {"00000003", "00000001", "00000002"}) {
    SetupMeterUnitRow m;
    m.Id = id;
    m.UnitType = 62;
    m.Identification = id;
    AddUnit(state, state.MeterUnitRows, m, 62);
  }
  ASSERT_TRUE(UnitsSave(state, env_).Ok);
  // Reverse the stored positions: 00000003 got 0, 00000001 got 1, 00000002 got 2.
  SetupUnitsState loaded;
  ASSERT_TRUE(UnitsLoad(loaded, env_).Ok);
  std::vector<std::string> keys = loaded.Tree.ChildKeys("Units");
  EXPECT_EQ(keys, (std::vector<std::string>{"ABB-M1M30-00000003", "ABB-M1M30-00000001", "ABB-M1M30-00000002"}));
}

// A unit whose file cannot be read keeps its place in the tree, whether the
// list keeps the places or was written before it kept them (its own order
// then says where), first, in the middle or last; a Salvar writes that
// order, and once the file is back every unit is where it was.
TEST_F(SetupSettingsTest, AUnitWhoseFileCannotBeReadKeepsItsPlace) {
  const std::vector<std::string> ids = {"00000001", "00000002", "00000003"};
  const auto keys = [&] {
    std::vector<std::string> k;
    for (const std::string& id : ids) k.push_back("ABB-M1M30-" + id);
    return k;
  }();
  for (const bool older : {false, true}) {
    for (std::size_t lost = 0; lost < ids.size(); ++lost) {
      SCOPED_TRACE(std::string(older ? "older list, " : "list keeps the places, ") + ids[lost]);
      // Each of the six combinations starts from an empty data folder and a new settings database,
      // so a damaged file from one round cannot affect the next.
      fs::remove_all(dir_ / "dados");
      SetUp();
      SetupUnitsState state;
      for (const std::string& id : ids) {
        SetupMeterUnitRow m;
        m.Id = id;
        m.UnitType = 62;
        m.Identification = "Loja " + id;
        AddUnit(state, state.MeterUnitRows, m, 62);
      }
      ASSERT_TRUE(UnitsSave(state, env_).Ok);
      if (older) {
        // Sets the position to null in each row of the settings list. The unit databases are left
        // alone, so the readable units can still supply their own positions and only the lost one
        // has to be placed by its spot in the list.
        DaoResult<DaoDatabase> db = DaoDatabase::Open(SettingsPath());
        ASSERT_TRUE(db.ok());
        DaoResult<DaoRecordset> rs = OpenTable(*db, UnitSettingsTable(62));
        ASSERT_TRUE(rs.ok());
        for (DaoStatus st = rs->MoveFirst(); st.ok() && !rs->Eof(); st = rs->MoveNext()) {
          ASSERT_TRUE(rs->Edit().ok());
          ASSERT_TRUE(rs->SetField("Índice", DaoValue()).ok());
          ASSERT_TRUE(rs->Update().ok());
        }
      }
      const std::string file = env_.DataFolder + "ABB-M1M30-" + ids[lost] + ".mdb";
      const std::string kept = (dir_ / "kept.mdb").string();
      // The good copy lies outside "dados", so neither the load nor the save comes across it.
      // Cutting the original to half its size leaves a file that exists but cannot be read.
      fs::copy_file(file, kept, fs::copy_options::overwrite_existing);
      fs::resize_file(file, fs::file_size(file) / 2);

      SetupUnitsState loaded;
      // The load still succeeds with one file damaged, and the tree must show all three units in
      // their old order.
      ASSERT_TRUE(UnitsLoad(loaded, env_).Ok);
      EXPECT_EQ(loaded.Tree.ChildKeys("Units"), keys);
      // Saves while the unit is still unreadable. This is the step that could lose its place, so
      // the order is checked both right after it and again with the file restored.
      ASSERT_TRUE(UnitsSave(loaded, env_).Ok);
      SetupUnitsState again;
      ASSERT_TRUE(UnitsLoad(again, env_).Ok);
      EXPECT_EQ(again.Tree.ChildKeys("Units"), keys) << "after a Salvar";

      fs::remove(file);
      fs::rename(kept, file);
      SetupUnitsState back;
      ASSERT_TRUE(UnitsLoad(back, env_).Ok);
      EXPECT_EQ(back.Tree.ChildKeys("Units"), keys) << "with the file back";
    }
  }
}

TEST_F(SetupSettingsTest, OlderSettingsRowsGetTypeAndContextFromTheirIds) {
  SetupUnitsState state = EveryFamily();
  ASSERT_TRUE(UnitsSave(state, env_).Ok);
  // Forget the stored type and context, as an upgraded older file holds them.
  {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(SettingsPath());
    DaoResult<DaoRecordset> rs = OpenTable(*db, "Unidades remotas Vexor");
    // Walks the whole table, so all three units lose their type and context and the load has to
    // work both out. Each row needs its own Edit and Update.
    for (DaoStatus s = rs->MoveFirst(); s.ok() && !rs->Eof(); s = rs->MoveNext()) {
      ASSERT_TRUE(rs->Edit().ok());
      ASSERT_TRUE(rs->SetField("Tipo", DaoValue(0)).ok());
      ASSERT_TRUE(rs->SetField("Contexto", DaoValue(0)).ok());
      ASSERT_TRUE(rs->Update().ok());
    }
  }
  SetupUnitsState loaded;
  ASSERT_TRUE(UnitsLoad(loaded, env_).Ok);
  ASSERT_EQ(loaded.VexorUnitRows.size(), 3u);
  EXPECT_EQ(loaded.VexorUnitRows[0].UnitType, 5);  // has "Canal 1 - K1"
  EXPECT_EQ(loaded.VexorUnitRows[1].UnitType, 4);
  // The original type 1 does not come back: unlike types 4 and 5, which are told apart, the
  // registrar loads as 0.
  EXPECT_EQ(loaded.VexorUnitRows[2].UnitType, 0);
  EXPECT_EQ(loaded.VexorUnitRows[2].Context, 2);  // the meter number
}

TEST_F(SetupSettingsTest, RegistrarTakesItsBillingPeriodInForceNow) {
  SetupUnitsState state = EveryFamily();
  ASSERT_TRUE(UnitsSave(state, env_).Ok);
  // Meter 2 of registrar 012345 (now is 2026-12-14 12:00).
  struct {
    std::vector<double> dates;
    std::int32_t count;
    // The latest start date that is not after the clock, or 0 if there is none. With periods from
    // January and June 2026 and January 2027, and now in December 2026, June is in force while the
    // count is still 3. A period that starts exactly now is already in force.
    double inForce;
  } cases[] = {
      {{DateSerial(2026, 1, 1), DateSerial(2026, 6, 1), DateSerial(2027, 1, 1)}, 3, DateSerial(2026, 6, 1)},
      {{DateTimeSerial(2026, 12, 14, 12, 0, 0)}, 1, DateTimeSerial(2026, 12, 14, 12, 0, 0)},
      {{DateSerial(2027, 1, 1), DateSerial(2027, 2, 1)}, 2, 0},
      {{}, 0, 0},
  };
  for (const auto& c : cases) {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(env_.DataFolder + "012345.mdb");
    ASSERT_TRUE(db.ok());
    DaoResult<DaoRecordset> rs = OpenTable(*db, "Medidor 2 - configurações");
    ASSERT_TRUE(rs.ok());
    // Removes the rows left by EveryFamily's save or by the case before, so that the count is the
    // number of dates in this case.
    for (DaoStatus s = rs->MoveFirst(); s.ok() && !rs->Eof(); s = rs->MoveNext()) {
      ASSERT_TRUE(rs->Delete().ok());
    }
    for (double d : c.dates) {
      ASSERT_TRUE(rs->AddNew().ok());
      ASSERT_TRUE(rs->SetField("Data", DaoValue(d)).ok());
      ASSERT_TRUE(rs->Update().ok());
    }
    db->Close();
    SetupUnitsState loaded;
    ASSERT_TRUE(UnitsLoad(loaded, env_).Ok);
    const SetupVexorUnitRow& reg = loaded.VexorUnitRows.at(2);
    ASSERT_EQ(reg.Id, "012345-2");
    EXPECT_EQ(reg.BillingPeriodCount, c.count) << c.dates.size();
    // Dates are doubles with the time in the fraction, so they are compared to the second and not
    // bit for bit.
    EXPECT_TRUE(SameSecond(reg.CurrentBillingPeriodStart, c.inForce)) << c.dates.size();
    // Read again when the meter settings editor closes.
    SetupVexorUnitRow again = reg;
    // Neither -1 nor 1 is a right answer in any of the cases, so a refresh that leaves a field
    // untouched fails, also when there are no periods and both must become 0.
    again.BillingPeriodCount = -1;
    again.CurrentBillingPeriodStart = 1;
    RefreshMeterBilling(env_, again);
    EXPECT_EQ(again.BillingPeriodCount, c.count) << c.dates.size();
    EXPECT_TRUE(SameSecond(again.CurrentBillingPeriodStart, c.inForce)) << c.dates.size();
  }
}

// The window opens while units collect: a file a unit has open is read
// beside it, and the unit goes on writing.
TEST_F(SetupSettingsTest, AUnitFileOpenElsewhereLoadsAndStaysWritable) {
  SetupUnitsState state = EveryFamily();
  ASSERT_TRUE(UnitsSave(state, env_).Ok);
  // A load with nothing else open gives the reference for the second load, which runs while
  // another handle holds the registrar's file.
  SetupUnitsState all;
  ASSERT_TRUE(UnitsLoad(all, env_).Ok);
  DaoResult<DaoDatabase> unit = DaoDatabase::Open(env_.DataFolder + "012345.mdb");
  ASSERT_TRUE(unit.ok());
  SetupUnitsState loaded;
  const SetupResult r = UnitsLoad(loaded, env_);
  ASSERT_TRUE(r.Ok);
  EXPECT_TRUE(r.Warnings.empty());
  ASSERT_EQ(loaded.VexorUnitRows.size(), all.VexorUnitRows.size());
  EXPECT_EQ(loaded.VexorUnitRows.at(2).Identification, all.VexorUnitRows.at(2).Identification);
  // Uses the handle opened before the load. Adding a row through it shows that the load left
  // nothing behind that keeps the unit from writing.
  DaoResult<DaoRecordset> rs = OpenTable(*unit, "Medidor 2 - configurações");
  ASSERT_TRUE(rs.ok());
  ASSERT_TRUE(rs->AddNew().ok());
  ASSERT_TRUE(rs->SetField("Data", DaoValue(DateSerial(2026, 1, 1))).ok());
  EXPECT_TRUE(rs->Update().ok());
}

TEST_F(SetupSettingsTest, SettingsFileFromBeforeTypeAndContextIsUpgradedAndLoads) {
  SetupUnitsState state = EveryFamily();
  ASSERT_TRUE(UnitsSave(state, env_).Ok);
  SetupUnitsState current;
  ASSERT_TRUE(UnitsLoad(current, env_).Ok);

  // The same units listed by Id alone, in tables without "Tipo" and "Contexto".
  std::vector<std::pair<std::string, std::string>> listed;
  {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(SettingsPath());
    for (const DatabaseTableSchema& t : GetSettingsDatabaseSchema()) {
      // Only the tables of remote units matter here; the prefix test skips the other tables of the
      // settings database.
      if (t.TableName.rfind("Unidades remotas ", 0) != 0) continue;
      DaoResult<DaoRecordset> rs = OpenTable(*db, t.TableName);
      for (DaoStatus s = rs->MoveFirst(); s.ok() && !rs->Eof(); s = rs->MoveNext()) {
        listed.emplace_back(t.TableName, RowReader(*rs).Text("Id"));
      }
    }
  }
  DatabaseSchema older = GetSettingsDatabaseSchema();
  for (DatabaseTableSchema& t : older) {
    if (t.TableName.rfind("Unidades remotas ", 0) != 0) continue;
    // Cuts each table down to its first column, the Id that is written below. Names, types and
    // sizes are parallel lists and must be cut to the same length.
    t.FieldNames.resize(1);
    t.FieldTypes.resize(1);
    t.FieldSizes.resize(1);
  }
  // Only the settings file is replaced. The unit databases stay as saved, and the load has to get
  // the rest of each row from them.
  fs::remove(SettingsPath());
  ASSERT_TRUE(DatabaseCreate(SettingsPath(), older).ok());
  {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(SettingsPath());
    for (const auto& [table, id] : listed) {
      DaoResult<DaoRecordset> rs = OpenTable(*db, table);
      ASSERT_TRUE(rs->AddNew().ok());
      ASSERT_TRUE(rs->SetField("Id", DaoValue(id)).ok());
      ASSERT_TRUE(rs->Update().ok());
    }
  }

  const DatabaseOpenResult opened = DatabaseOpenOrCreate(SettingsPath(), GetSettingsDatabaseSchema(), true);
  ASSERT_TRUE(opened.Ok) << opened.Message;
  // An upgrade counts as success but still brings a message, so Ok alone does not tell whether the
  // file was changed.
  EXPECT_NE(opened.Message.find("desatualizado"), std::string::npos) << opened.Message;
  SetupUnitsState loaded;
  const SetupResult load = UnitsLoad(loaded, env_);
  ASSERT_TRUE(load.Ok) << load.Message;
  // Only what the older file could not hold differs: the registrar's bit 7,
  // and its model (the registrar models share one database layout).
  SetupVexorUnitRow& registrar = current.VexorUnitRows.at(2);
  // 0x82 becomes 2, the part that the Id "012345-2" still gives.
  registrar.Context &= 0x7F;
  registrar.UnitType = 0;
  // A meter's context, such as the 0x80 of the type 32 unit, was held in the column that has been
  // cut away, so it is expected as 0.
  for (SetupMeterUnitRow& m : current.MeterUnitRows) m.Context = 0;
  EXPECT_EQ(loaded.VexorUnitRows, current.VexorUnitRows);
  EXPECT_EQ(loaded.HotelUnitRows, current.HotelUnitRows);
  EXPECT_EQ(loaded.MeterUnitRows, current.MeterUnitRows);
}

TEST_F(SetupSettingsTest, MenusRoundTripAndUnitsMenuIsNotDoubled) {
  SetupUnitsState state;
  ASSERT_TRUE(MenusLoad(state, env_).Ok);
  // A new settings database has no stored flags, so these are the defaults. The flags set next
  // differ from them in four places, so a load that just returned the defaults would be caught.
  EXPECT_EQ(state.MenuFlags, (std::array<bool, 6>{true, false, true, false, true, false}));
  state.MenuFlags = {false, true, true, false, false, true};
  state.UnitsMenuItems = {{"1", "Medidores", ""}, {"1.1", "", "ABB-M1M30-00004567"}, {"2", "-", ""}};
  state.FacilitiesMenuItems = {{"1", "Prédio", "000001"}};
  ASSERT_TRUE(UnitsSave(state, env_).Ok);
  ASSERT_TRUE(MenusSave(state, env_).Ok);
  // The next save carries the units menu over, then writes it again.
  ASSERT_TRUE(UnitsSave(state, env_).Ok);
  ASSERT_TRUE(MenusSave(state, env_).Ok);
  SetupUnitsState loaded;
  ASSERT_TRUE(MenusLoad(loaded, env_).Ok);
  EXPECT_EQ(loaded.MenuFlags, state.MenuFlags);
  EXPECT_EQ(loaded.UnitsMenuItems, state.UnitsMenuItems);
  EXPECT_EQ(loaded.FacilitiesMenuItems, state.FacilitiesMenuItems);
  EXPECT_TRUE(loaded.GroupsMenuItems.empty());
}

// The window's whole load and save, in its order.
SetupResult LoadAll(SetupUnitsState& s, const SetupEnvironment& env) {
  // The braced list runs the three loads from left to right before the loop starts, so a failure
  // in one does not stop the later ones. The loop only picks the first failure to return.
  for (SetupResult r : {UnitsLoad(s, env), FacilitiesLoad(s, env), MenusLoad(s, env)}) {
    if (!r.Ok) return r;
  }
  return {};
}
SetupResult SaveAll(SetupUnitsState& s, const SetupEnvironment& env) {
  // Unlike LoadAll, this stops at the first step that fails. The empty hooks are passed explicitly
  // because default arguments do not apply to a call through a function pointer.
  for (auto step : {&UnitsSave, &FacilitiesSave}) {
    SetupResult r = step(s, env, {});
    if (!r.Ok) return r;
  }
  return MenusSave(s, env);
}

TEST_F(SetupSettingsTest, WholeWindowLoadSaveLoadChangesNothing) {
  SetupUnitsState state = EveryFamily();
  SetupFacilityRow a;
  a.Id = "000001";
  a.Name = "Edifício";
  a.Groups = {{"0000", "Lojas"}};
  a.Members = {{"0000.0000", "ABB-M1M30-00004567", "", "Loja", 0.25, 2}};
  SetupFacilityBillingRow bill;
  bill.Date = DateSerial(2026, 11, 1);
  bill.TariffPerKwh = 0.7;
  a.Billings = {bill};
  SetupFacilityRow b;
  b.Id = "000002";
  b.Index = 1;
  b.Name = "Galpão";
  state.Facilities = {a, b};
  state.MenuFlags = {true, true, false, false, true, false};
  state.UnitsMenuItems = {{"1", "Lojas", ""}, {"1.1", "Loja", "ABB-M1M30-00004567"}};
  state.GroupsMenuItems = {{"1", "Grupo", "0001"}};
  ASSERT_TRUE(SaveAll(state, env_).Ok);

  SetupUnitsState first;
  ASSERT_TRUE(LoadAll(first, env_).Ok);
  ASSERT_TRUE(SaveAll(first, env_).Ok);
  SetupUnitsState second;
  ASSERT_TRUE(LoadAll(second, env_).Ok);
  // Rows are compared between two loads, not with the state built above, because a load also fills
  // in values the test never set, such as the export folders. Flags and menu items have no such
  // values and are compared with the original.
  EXPECT_EQ(second.VexorUnitRows, first.VexorUnitRows);
  EXPECT_EQ(second.MeterUnitRows, first.MeterUnitRows);
  EXPECT_EQ(second.HotelUnitRows, first.HotelUnitRows);
  EXPECT_EQ(second.Tree.ChildKeys("Units"), first.Tree.ChildKeys("Units"));
  ASSERT_EQ(first.Facilities.size(), 2u);
  EXPECT_EQ(second.Facilities, first.Facilities);
  // This name is not among the values given to the member; it matches the Identification of the
  // unit the member refers to. The shown name is the one entered for the member and stays as it
  // was.
  EXPECT_EQ(first.Facilities[0].Members[0].UnitName, "Medidor 00004567");
  EXPECT_EQ(first.Facilities[0].Members[0].ShownName, "Loja");
  EXPECT_EQ(second.MenuFlags, state.MenuFlags);
  EXPECT_EQ(second.UnitsMenuItems, state.UnitsMenuItems);
  EXPECT_EQ(second.GroupsMenuItems, state.GroupsMenuItems);
}

TEST_F(SetupSettingsTest, SlowSaveShowsItsProgressFromTheThirdNode) {
  SetupUnitsState state;
  for (const char* id : {"00000001", "00000002", "00000003", "00000004", "00000005"}) {
    SetupMeterUnitRow m;
    m.Id = id;
    m.UnitType = 62;
    AddUnit(state, state.MeterUnitRows, m, 62);
  }
  std::uint32_t clock = 0;
  // Each reading of the clock moves it on by 600, so the save looks slow without any waiting.
  SetTickSource([&] { return clock += 600; });
  std::vector<std::string> seen;
  SetupWindowHooks hooks;
  hooks.ProgressLabel = [&](const std::string& t) { seen.push_back(t); };
  hooks.ProgressValue = [&](std::int32_t v) { seen.push_back(std::to_string(v)); };
  hooks.ProgressShow = [&] { seen.push_back("show"); };
  hooks.ProgressClose = [&] { seen.push_back("close"); };
  const SetupResult r = UnitsSave(state, env_, hooks);
  // The tick source outlives this test and refers to the local clock, so it is reset before the
  // ASSERT, which could leave the function early.
  SetTickSource({});
  ASSERT_TRUE(r.Ok);
  // With five nodes the third stands at 2 of 4 steps, or 50, followed by 75 and 100. The label and
  // the first value come before "show", so the window opens already filled in.
  EXPECT_EQ(seen, (std::vector<std::string>{"Salvando configurações ...", "50", "show", "75", "100", "close"}));
}

// A slow load of many units draws its progress window (running its events)
// only when the percentage moves, never once per unit.
TEST_F(SetupSettingsTest, SlowLoadDrawsItsProgressOncePerPercent) {
  SetupUnitsState state;
  // With 300 units and about a hundred percentages, several units in a row share the same value,
  // which is the case the test needs.
  for (int i = 0; i < 300; ++i) {
    SetupMeterUnitRow m;
    m.Id = std::to_string(10000001 + i);
    m.UnitType = 62;
    AddUnit(state, state.MeterUnitRows, m, 62);
  }
  ASSERT_TRUE(UnitsSave(state, env_).Ok);
  std::uint32_t clock = 0;
  SetTickSource([&] { return clock += 600; });
  std::vector<std::int32_t> values;
  SetupWindowHooks hooks;
  hooks.ProgressValue = [&](std::int32_t v) { values.push_back(v); };
  SetupUnitsState loaded;
  const SetupResult r = UnitsLoad(loaded, env_, hooks);
  SetTickSource({});
  ASSERT_TRUE(r.Ok) << r.Message;
  EXPECT_EQ(loaded.MeterUnitRows.size(), 300u);
  ASSERT_FALSE(values.empty());
  EXPECT_EQ(values.back(), 100);
  // Looks for a neighbouring pair in which the first value is greater than or equal to the second.
  // Finding none means the values rise strictly, so neither a repeat nor a step back gets through.
  EXPECT_TRUE(std::adjacent_find(values.begin(), values.end(), std::greater_equal<>()) == values.end());
}

}  // namespace
}  // namespace vexor
