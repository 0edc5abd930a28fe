#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "comm/WebManager.h"
#include "loader_fixture.h"
#include "platform/DaoDatabase.h"
#include "platform/SystemFolders.h"
#include "setup/SetupSettings.h"
#include "setup/SetupUnitOps.h"
#include "support/OpenedFiles.h"
#include "support/SetupUnitsAdded.h"
#include "support/StubUnit.h"
#include "support/UnitFileCut.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/UnitLoadFailures.h"
#include "units/framework/UnitTypes.h"
#include "units/framework/cMeterUnitBase.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modDatabaseSchema.h"
#include "units/framework/modUnit.h"
#include "units/hotel/Unit_Fidelio.h"
#include "units/ion/Unit_PM_ION.h"
#include "units/itron/Unit_Itron_Q1000.h"
#include "units/modbus/modUnit_ABB_M1M30.h"
#include "units/modbus/modUnit_Kron_MultK.h"
#include "units/nbr14522/Unit_LandisGyr_E34A.h"
#include "units/vexor/channels/Unit_Vexor_HX.h"
#include "units/vexor/channels/Unit_Vexor_HY.h"

namespace vexor::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Keys(const LoadedObjects& o) {
  std::vector<std::string> keys;
  for (const auto& u : o.Units) keys.push_back(u->Key());
  return keys;
}

// Every remote-unit table gives its records in schema order, each with the
// Id, context and file its family's rules name.
TEST_F(LoaderTest, UnitTablesBecomeRecordsWithTheirFamilysPathsAndContexts) {
  for (int meter = 1; meter <= 4; ++meter)
    ListUnit("Unidades remotas Vexor", "000017-" + std::to_string(meter), 0, 0x80 | meter);
  ListUnit("Unidades remotas ABB-IDM96", "000042", 61, 42);
  ListUnit("Unidades remotas Landis+Gyr-E34A", "00001234", 90, 3);
  ListUnit("Unidades virtuais Vexor", "000000-000987");
  ListUnit("Unidades virtuais Vexor", "00000-000987");  // 12 characters: no record

  frmLoadSettings loader(objects_, ScriptedShell());
  bool logged = false;
  ASSERT_TRUE(loader.LoadDatabases(false, {}, logged));
  const std::vector<UnitLoadRecord> expected = {
      {0, "000017-1", "", 0x80, Data() + "000017.mdb"},
      {0, "000017-2", "", 0x80, Data() + "000017.mdb"},
      {0, "000017-3", "", 0x80, Data() + "000017.mdb"},
      {0, "000017-4", "", 0x80, Data() + "000017.mdb"},
      {90, "00001234", "", 3, Data() + "Landis+Gyr-E34A-00001234.mdb"},
      {61, "000042", "000042-1", 42, Data() + "ABB-IDM96-000042.mdb"},
      {-3, "000000-000987", "", 0, Data() + "000000-000987.mdb"},
  };
  EXPECT_EQ(loader.UnitLoadRecords(), expected);
  EXPECT_TRUE(logged);
  EXPECT_NE(LogText().find("00000-000987"), std::string::npos);
  // The shared registrar file, the meter and the virtual unit were created by the check.
  for (const auto& r : expected) EXPECT_TRUE(fs::exists(r.DatabasePath)) << r.DatabasePath;
  // Four rows of one type and three of others: one schema per type.
  EXPECT_EQ(loader.SchemaRequests(), 4);
}

// An IDM96 keeps no master of its own: it is the first meter's of the
// registrar of its serial. A MultK's master comes from nowhere in the list.
TEST_F(LoaderTest, TheIDM96BelongsToItsRegistrarsFirstMeter) {
  ListUnit("Unidades remotas ABB-IDM96", "001234", 61, 0);
  ListUnit("Unidades remotas Kron-MultK", "00004711", 32, 0x80);
  frmLoadSettings loader(objects_, ScriptedShell());
  bool logged = false;
  ASSERT_TRUE(loader.LoadDatabases(false, {}, logged));
  std::map<std::int32_t, std::string> masters;
  for (const UnitLoadRecord& r : loader.UnitLoadRecords()) masters[r.UnitType] = r.MasterId;
  ASSERT_EQ(masters.size(), 2u);
  EXPECT_EQ(masters[61], "001234-1");
  EXPECT_EQ(masters[32], "");
}

// Added as "17-42" in the setup window, an IDM96 is unit 42 under the
// registrar of serial 17; one under a registrar that is not there cannot
// load: it is logged once and listed, and the others load.
TEST_F(LoaderTest, TheIDM96TakesTheRegistrarSerialOfItsRowAndOneWithoutItsRegistrarIsLeftOut) {
  ASSERT_TRUE(SaveUnitsAsAdded({NewUnitEntry{0, 17, 1}, NewUnitEntry{61, 17, 42}, NewUnitEntry{61, 99, 43}}, Data(),
                               ExportFolder()));

  frmLoadSettings loader(objects_, RealShell());
  bool logged = false;
  ASSERT_TRUE(loader.LoadDatabases(false, {}, logged)) << LogText();
  std::map<std::string, UnitLoadRecord> records;
  for (const UnitLoadRecord& r : loader.UnitLoadRecords()) records[r.Id] = r;
  ASSERT_EQ(records.count("000042"), 1u);
  EXPECT_EQ(records["000042"].MasterId, "000017-1");
  EXPECT_EQ(records["000042"].Context, 42);
  EXPECT_EQ(records["000042"].DatabasePath, Data() + "ABB-IDM96-000042.mdb");
  EXPECT_EQ(records["000043"].MasterId, "000099-1");

  EXPECT_EQ(Keys(objects_), (std::vector<std::string>{"Vexor-000017-1", "ABB-IDM96-000042"}));
  const std::vector<UnitLoadFailure> failures = {
      {61, "000043", "nenhum registrador \"000099-1\" carregado para unidade master", "Unidade 000043"}};
  EXPECT_EQ(UnitLoadFailures(), failures);
  std::size_t named = 0;
  for (const std::string& line : LogLines()) named += line.find("000043") != std::string::npos ? 1 : 0;
  EXPECT_EQ(named, 1u) << LogText();
  SetUnitLoadFailures({});
}

// A unit that makes nothing itself and keeps what the loader hands it of its
// exportation folders.
class FoldersHandedUnit : public StubUnit {
 public:
  FoldersHandedUnit(std::int32_t type, std::vector<std::string>* handed) : type_(type), handed_(handed) {}
  std::string Key() const override { return std::to_string(type_) + "-" + id_; }
  std::int32_t UnitType() const override { return type_; }
  bool LoadSettings(const std::string& Id, const std::string&, std::uint8_t) override {
    id_ = Id;
    return true;
  }
  void ExportFoldersMade(std::int32_t type, const std::string& id, bool made) override {
    handed_->push_back(std::to_string(type) + " " + id + (made ? " made" : " not made"));
  }

 private:
  std::int32_t type_;
  std::string id_;
  std::vector<std::string>* handed_;
};

// The check makes every unit's exportation folders on its workers, the tree
// its family keeps (a registrar's meters all keep the one of type 3) and no
// other, and hands each unit what it made; a unit's load takes that for its
// own type and Id instead of looking at each folder again, and makes any other.
TEST_F(LoaderTest, TheCheckMakesEachUnitsExportationFoldersAndItsLoadTakesThem) {
  ASSERT_TRUE(SaveUnitsAsAdded({NewUnitEntry{0, 17, 1}, NewUnitEntry{70, 4715, 0}, NewUnitEntry{32, 4716, 1}}, Data(),
                               ExportFolder()));
  fs::remove_all(ExportFolder());
  fs::create_directories(ExportFolder());
  std::vector<std::string> handed;
  LoaderShell shell = RealShell();
  shell.CreateUnit = [&handed](std::int32_t type) -> std::unique_ptr<Unit_> {
    return std::make_unique<FoldersHandedUnit>(type, &handed);
  };
  {
    frmLoadSettings loader(objects_, shell);
    bool logged = false;
    ASSERT_TRUE(loader.LoadDatabases(false, {}, logged)) << LogText();
    ASSERT_EQ(objects_.UnitsCount(), 3) << LogText();
    std::set<std::string> expected, made;
    std::vector<std::string> told;
    for (const UnitLoadRecord& r : loader.UnitLoadRecords()) {
      const std::int32_t type = IsRegistrar(r.UnitType) ? 3 : r.UnitType;
      const std::vector<std::string> folders = GetExportationFolders(ExportFolder(), type, r.Id);
      ASSERT_FALSE(folders.empty()) << r.UnitType;
      for (const std::string& f : folders) expected.insert(fs::path(f).lexically_normal().string());
      told.push_back(std::to_string(type) + " " + r.Id + " made");
    }
    for (const auto& e : fs::recursive_directory_iterator(ExportFolder()))
      if (e.is_directory()) made.insert((e.path() / "").lexically_normal().string());
    EXPECT_EQ(made, expected);
    EXPECT_EQ(handed, told);
  }
  objects_.Units.clear();

  const std::string root = ExportFolder() + "Vexor 000017-1/";
  struct Case {
    const char* name;
    std::int32_t type;
    const char* id;
    bool madeAgain;
  };
  for (const Case c : {Case{"its own, made", 3, "000017-1", false}, Case{"another Id", 3, "000017-2", true},
                       Case{"another type", 0, "000017-1", true}}) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root);
    std::unique_ptr<Unit_> unit = FindUnitType(0)->factory();
    unit->ExportFoldersMade(c.type, c.id, true);
    ASSERT_TRUE(unit->LoadSettings("000017-1", "", 0)) << LogText();
    EXPECT_EQ(fs::is_directory(root + "XLS/"), c.madeAgain);
    unit->Terminate();
  }
}

// A load begun ahead checks the unit files while its caller goes on, and
// ends as the same load in one go does; a loader that goes first stops it.
TEST_F(LoaderTest, ALoadBegunAheadChecksTheFilesWhileItsCallerGoesOn) {
  ASSERT_TRUE(SaveUnitsAsAdded({NewUnitEntry{0, 17, 1}, NewUnitEntry{70, 4715, 0}, NewUnitEntry{32, 4716, 1}}, Data(),
                               ExportFolder()));
  std::vector<UnitLoadRecord> inOneGo;
  {
    frmLoadSettings loader(objects_, RealShell());
    bool logged = false;
    ASSERT_TRUE(loader.LoadDatabases(false, {}, logged)) << LogText();
    ASSERT_EQ(objects_.UnitsCount(), 3) << LogText();
    inOneGo = loader.UnitLoadRecords();
  }
  objects_.Units.clear();
  fs::remove_all(ExportFolder());
  fs::create_directories(ExportFolder());

  frmLoadSettings loader(objects_, RealShell());
  ASSERT_TRUE(loader.BeginLoadDatabases(false, {}));
  EXPECT_FALSE(loader.BeginLoadDatabases(false, {})) << "one load at a time";
  EXPECT_EQ(objects_.UnitsCount(), 0) << "a unit loaded before the load ended";
  // The check makes each unit's folders; bounded, for a check that never runs.
  const std::string folder = ExportFolder() + "Vexor 000017-1/XLS/";
  for (int i = 0; i < 3000 && !fs::is_directory(folder); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(fs::is_directory(folder)) << "the files were not checked before the load ended";
  bool logged = false;
  ASSERT_TRUE(loader.LoadDatabases(true, {}, logged)) << LogText();
  EXPECT_EQ(loader.UnitLoadRecords(), inOneGo);
  EXPECT_EQ(objects_.UnitsCount(), 3);
  // Begun again and never ended: the loader's end waits for its check.
  EXPECT_TRUE(loader.BeginLoadDatabases(false, {}));
}

TEST_F(LoaderTest, TheSchemaIsAskedOncePerType) {
  ListUnit("Unidades remotas Vexor", "000017-1", 0, 1);
  ListUnit("Unidades remotas Vexor", "000017-2", 0, 2);
  ListUnit("Unidades remotas Vexor", "000018-1", 0, 1);
  ListUnit("Unidades virtuais Vexor", "000000-000001");
  frmLoadSettings loader(objects_, ScriptedShell());
  bool logged = false;
  ASSERT_TRUE(loader.LoadDatabases(true, {}, logged));
  EXPECT_EQ(loader.UnitLoadRecords().size(), 4u);
  EXPECT_EQ(loader.SchemaRequests(), 2);
}

TEST_F(LoaderTest, AnOlderRegistrarTableIsRenamedAndScanned) {
  DatabaseSchema schema = GetSettingsDatabaseSchema();
  for (auto& t : schema) {
    if (t.TableName == "Unidades remotas Vexor") t.TableName = "Unidades Vexor";
  }
  ASSERT_TRUE(DatabaseCreate(Settings(), schema).ok());
  ListUnit("Unidades Vexor", "000021-1", 0, 1);
  frmLoadSettings loader(objects_, ScriptedShell());
  bool logged = false;
  ASSERT_TRUE(loader.LoadDatabases(false, {}, logged));
  ASSERT_EQ(loader.UnitLoadRecords().size(), 1u);
  EXPECT_EQ(loader.UnitLoadRecords()[0].Id, "000021-1");
  DaoResult<DaoDatabase> db = DaoDatabase::Open(Settings());
  ASSERT_TRUE(db.ok());
  EXPECT_TRUE(db->FindTable("Unidades remotas Vexor").ok());
  EXPECT_FALSE(db->FindTable("Unidades Vexor").ok() && *db->FindTable("Unidades Vexor") == "Unidades Vexor");
}

// A unit of its own file as the loader makes it on its own thread, noting
// what was read ahead for it on the check's workers.
template <class U>
struct ReadAheadSpy : U {
  explicit ReadAheadSpy(std::map<std::string, bool>* taken) : taken_(taken) {}
  void SettingsRead(std::shared_ptr<const UnitSettingsRead> read) override {
    const auto* row = dynamic_cast<const SettingsRowRead*>(read.get());
    (*taken_)[read->Id] = row != nullptr && row->Row.has_value();
    U::SettingsRead(std::move(read));
  }
  std::map<std::string, bool>* taken_;
};

// Meters, the flow and quantities registrars and the hotel keep their
// settings (and the meters their stored period and last call) in their own
// file: those reads are done on the check's workers, never on the loader's
// thread.
TEST_F(LoaderTest, UnitsOfTheirOwnFileTakeWhatTheWorkersRead) {
  ASSERT_TRUE(SaveUnitsAsAdded(
      {NewUnitEntry{62, 4711, 0}, NewUnitEntry{32, 4712, 0}, NewUnitEntry{200, 4713, 0}, NewUnitEntry{90, 4714, 0},
       NewUnitEntry{70, 4715, 0}, NewUnitEntry{4, 4716, 0}, NewUnitEntry{5, 4717, 0}, NewUnitEntry{100, 4718, 0}},
      Data(), ExportFolder()));
  std::map<std::string, bool> taken;
  LoaderShell shell = RealShell();
  shell.CreateUnit = [&taken](std::int32_t type) -> std::unique_ptr<Unit_> {
    switch (type) {
      case 62: return std::make_unique<ReadAheadSpy<Unit_ABB_M1M30>>(&taken);
      case 32: return std::make_unique<ReadAheadSpy<Unit_Kron_MultK>>(&taken);
      case 200: return std::make_unique<ReadAheadSpy<Unit_PM_ION>>(&taken);
      case 90: return std::make_unique<ReadAheadSpy<Unit_LandisGyr_E34A>>(&taken);
      case 70: return std::make_unique<ReadAheadSpy<Unit_Itron_Q1000>>(&taken);
      case 4: return std::make_unique<ReadAheadSpy<Unit_Vexor_HX>>(&taken);
      case 5: return std::make_unique<ReadAheadSpy<Unit_Vexor_HY>>(&taken);
      case 100: return std::make_unique<ReadAheadSpy<Unit_Fidelio>>(&taken);
      default: return CreateUnit(type);
    }
  };
  frmLoadSettings loader(objects_, shell);
  bool logged = false;
  ASSERT_TRUE(loader.LoadDatabases(false, {}, logged)) << LogText();
  EXPECT_EQ(objects_.UnitsCount(), 8) << LogText();
  const std::map<std::string, bool> all = {{"00004711", true}, {"00004712", true}, {"00004713", true},
                                           {"00004714", true}, {"00004715", true}, {"004716", true},
                                           {"004717", true},   {"004718", true}};
  EXPECT_EQ(taken, all);
}

TEST_F(LoaderTest, RegistrarMetersSavedByTheSetupLoadAsUnitsFiledWithTheWebManager) {
  SaveRegistrars({Registrar("000017-1", 0, "Subestação"), Registrar("000017-2", 1), Registrar("000018-1", 2)});
  ListId("Instalações", 7);
  frmLoadSettings loader(objects_, RealShell());
  bool logged = false;
  ASSERT_TRUE(loader.LoadDatabases(true, {}, logged)) << LogText();
  EXPECT_EQ(Keys(objects_), (std::vector<std::string>{"Vexor-000017-1", "Vexor-000017-2", "Vexor-000018-1"}));
  for (std::int32_t i = 0; i < objects_.UnitsCount(); ++i) EXPECT_EQ(objects_.Units[i]->TabIndex(), i);
  EXPECT_NE(objects_.GlobalWebManager, nullptr);
  // The facility's file is checked (created) even though it holds no row yet.
  EXPECT_TRUE(fs::exists(Data() + "Instalação-000007.mdb"));
  EXPECT_EQ(objects_.FacilitiesCount(), 0);
  EXPECT_EQ(objects_.Units[0]->Identification(), "Subestação");
}

// A registrar's file that a load checked and left as it found it is not
// opened by the loads after it (the reload after a Salvar): the check took
// no write, not even an empty one, that would have made it look changed.
TEST_F(LoaderTest, ARegistrarsFileTheCheckLeftAsItWasIsNotOpenedAgain) {
  SaveRegistrars({Registrar("000017-1", 0), Registrar("000017-2", 1)});
  frmLoadSettings loader(objects_, RealShell());
  bool logged = false;
  ASSERT_TRUE(loader.LoadDatabases(false, {}, logged)) << LogText();
  for (int load = 0; load < 2; ++load) {
    OpenedFiles opened(Data());
    ASSERT_TRUE(loader.LoadDatabases(false, {}, logged)) << LogText();
    EXPECT_EQ(objects_.UnitsCount(), 2);
    EXPECT_FALSE(opened.Databases().contains("000017.mdb")) << load;
  }
}

TEST_F(LoaderTest, AProgressBoxHearsTheCheckOnlyUnderAFullCheck) {
  std::vector<std::string> drawn;
  const DatabaseProgress box = [&](const std::string& line) { drawn.push_back(line); };
  frmLoadSettings loader(objects_, ScriptedShell());
  bool logged = false;
  ASSERT_TRUE(loader.LoadDatabases(false, box, logged));
  EXPECT_EQ(drawn, std::vector<std::string>{"Carregando bancos de dados ..."});
  drawn.clear();
  ASSERT_TRUE(loader.LoadDatabases(true, box, logged));
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn.front(), "Verificando bancos de dados ...");
  EXPECT_EQ(drawn.back(), "Carregando bancos de dados ...");
}

// A unit whose database cannot be used costs that unit only; the settings
// database alone stops the load.
class LoaderFailures : public LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    SaveRegistrars({Registrar("000017-1", 0), Registrar("000018-1", 1), Registrar("000019-1", 2)});
  }
  void Load(bool fullCheck, bool expected = true) {
    frmLoadSettings loader(objects_, RealShell());
    bool logged = false;
    ASSERT_EQ(loader.LoadDatabases(fullCheck, {}, logged), expected) << LogText();
    // What cost a unit, or the load, is in the log.
    if (!expected || objects_.UnitsCount() < 3) {
      EXPECT_TRUE(logged);
    }
    fatal = loader.FatalMessage();
  }
  std::string fatal;
};

// A file that is no database is set aside and made again in the same load,
// after a clean stop or not: its unit loads with the others.
TEST_F(LoaderFailures, AFileThatIsNoDatabaseIsMadeAgainAndItsUnitLoads) {
  for (bool fullCheck : {false, true}) {
    SCOPED_TRACE(fullCheck);
    {
      std::ofstream garbage(Data() + "000018.mdb", std::ios::binary | std::ios::trunc);
      garbage << std::string(4096, 'x');
    }
    Load(fullCheck);
    EXPECT_EQ(Keys(objects_), (std::vector<std::string>{"Vexor-000017-1", "Vexor-000018-1", "Vexor-000019-1"}))
        << LogText();
    EXPECT_NE(LogText().find("000018.mdb\" estava danificado e foi feito de novo."), std::string::npos) << LogText();
    EXPECT_TRUE(DaoDatabase::Open(Data() + "000018.mdb", {.verify = true}).ok());
  }
}

TEST_F(LoaderFailures, ALockedDatabaseCostsOnlyItsUnit) {
  sqlite3* lock = nullptr;
  ASSERT_EQ(sqlite3_open((Data() + "000019.mdb").c_str(), &lock), SQLITE_OK);
  // Under write-ahead logging an exclusive transaction alone still lets
  // readers in; the exclusive locking mode keeps every other connection out.
  ASSERT_EQ(sqlite3_exec(lock, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  Load(true);
  sqlite3_exec(lock, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(lock);
  EXPECT_EQ(Keys(objects_), (std::vector<std::string>{"Vexor-000017-1", "Vexor-000018-1"}));
  EXPECT_NE(LogText().find("000019.mdb"), std::string::npos);
}

// The first load opens each unit file for itself alone; a file another
// program has open (a copy being taken) is read all the same.
TEST_F(LoaderFailures, AFirstLoadReadsAFileAnotherConnectionHasOpen) {
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((Data() + "000018.mdb").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_EQ(objects_.UnitsCount(), 0);
  Load(false);
  sqlite3_close(other);
  EXPECT_EQ(Keys(objects_), (std::vector<std::string>{"Vexor-000017-1", "Vexor-000018-1", "Vexor-000019-1"}))
      << LogText();
}

// A unit file cut short after a clean stop (a copy, a disk) is repaired at
// the next ordinary load as after a crash: the unit loads, the file left
// as it was is kept and the repair logged.
TEST_F(LoaderFailures, AFileCutShortAfterACleanStopIsRepaired) {
  const std::string path = Data() + "000018.mdb";
  ASSERT_NO_FATAL_FAILURE(CutRegistrarFileWithRows(path, 40000.0));
  Load(false);
  EXPECT_EQ(Keys(objects_), (std::vector<std::string>{"Vexor-000017-1", "Vexor-000018-1", "Vexor-000019-1"}))
      << LogText();
  EXPECT_NE(LogText().find("estava danificado e foi reparado"), std::string::npos) << LogText();
  EXPECT_TRUE(DaoDatabase::Open(path, {.verify = true}).ok());
}

TEST_F(LoaderFailures, AnUpgradeFailingMidwayLeavesItsFileAsItWasAndCostsOnlyItsUnit) {
  // An older meter settings table whose goal value cannot become a number.
  {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(Data() + "000018.mdb");
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(db->DeleteTable("Medidor 1 - configurações").ok());
    DaoTableDef def;
    def.name = "Medidor 1 - configurações";
    def.fields = {DaoFieldDef("Data", DaoType::Date), DaoFieldDef("Atual - demanda PU", DaoType::Double),
                  DaoFieldDef("Meta", DaoType::Memo)};
    ASSERT_TRUE(db->CreateTable(def).ok());
    DaoResult<DaoRecordset> rs = db->OpenRecordset(def.name);
    ASSERT_TRUE(rs->AddNew().ok());
    ASSERT_TRUE(rs->SetField("Data", DaoValue(40000.0)).ok());
    ASSERT_TRUE(rs->SetField("Meta", DaoValue("muito")).ok());
    ASSERT_TRUE(rs->Update().ok());
  }
  Load(true);
  EXPECT_EQ(Keys(objects_), (std::vector<std::string>{"Vexor-000017-1", "Vexor-000019-1"}));
  DaoResult<DaoDatabase> db = DaoDatabase::Open(Data() + "000018.mdb");
  ASSERT_TRUE(db.ok());
  DaoResult<DaoTableDef> def = db->TableDef("Medidor 1 - configurações");
  ASSERT_TRUE(def.ok());
  EXPECT_GE(def->FieldIndex("Atual - demanda PU"), 0);
  EXPECT_LT(def->FieldIndex("Exibição de faturas"), 0);
}

// Many files checked at once: each unusable one is named in the log, first in
// the order of the records, and costs only its own meters; one that is no
// database is made again and its meters load.
TEST_F(LoaderTest, AmongManyDatabasesEachUnusableOneCostsOnlyItsMeters) {
  std::vector<SetupVexorUnitRow> rows;
  std::vector<std::string> expected;
  for (int r = 0; r < 40; ++r) {
    char serial[12];  // room for any int: GCC 12 checks the whole range
    std::snprintf(serial, sizeof serial, "%06d", 100 + r);
    for (int m = 1; m <= (r % 3 == 0 ? 2 : 1); ++m) {
      const std::string id = std::string(serial) + "-" + std::to_string(m);
      rows.push_back(Registrar(id, static_cast<std::int32_t>(rows.size())));
      if (r != 30) expected.push_back("Vexor-" + id);
    }
  }
  SaveRegistrars(rows);
  sqlite3* lock = nullptr;
  ASSERT_EQ(sqlite3_open((Data() + "000130.mdb").c_str(), &lock), SQLITE_OK);
  // Under write-ahead logging an exclusive transaction alone still lets
  // readers in; the exclusive locking mode keeps every other connection out.
  ASSERT_EQ(sqlite3_exec(lock, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  for (const bool fullCheck : {false, true}) {
    SCOPED_TRACE(fullCheck);
    // Garbled again each time: the check of either load moves such a file aside.
    for (const char* garbled : {"000103.mdb", "000111.mdb", "000112.mdb"}) {
      std::ofstream garbage(Data() + garbled, std::ios::binary | std::ios::trunc);
      garbage << std::string(4096, 'x');
    }
    log_.clear();
    frmLoadSettings loader(objects_, RealShell());
    bool logged = false;
    ASSERT_TRUE(loader.LoadDatabases(fullCheck, {}, logged));
    EXPECT_TRUE(logged);
    EXPECT_EQ(Keys(objects_), expected);
    std::vector<std::string> named;
    for (const std::string& line : LogLines()) {
      for (const char* file : {"000103.mdb", "000111.mdb", "000112.mdb", "000130.mdb"}) {
        if (line.find(file) != std::string::npos && std::find(named.begin(), named.end(), file) == named.end())
          named.emplace_back(file);
      }
    }
    EXPECT_EQ(named, (std::vector<std::string>{"000103.mdb", "000111.mdb", "000112.mdb", "000130.mdb"})) << LogText();
  }
  sqlite3_exec(lock, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(lock);
}

// Outdated files are rebuilt off the window's thread; what the rebuilds have
// to show reaches the progress box on the thread that draws it.
TEST_F(LoaderTest, RebuildsAtOnceReportToTheProgressBoxOnItsOwnThread) {
  std::vector<SetupVexorUnitRow> rows;
  for (int r = 0; r < 12; ++r) rows.push_back(Registrar("0002" + std::to_string(10 + r) + "-1", r));
  SaveRegistrars(rows);
  for (int r = 0; r < 12; ++r) {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(Data() + "0002" + std::to_string(10 + r) + ".mdb");
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(db->DeleteTable("Interrupções").ok());
  }
  const std::thread::id drawer = std::this_thread::get_id();
  std::vector<std::string> drawn;
  bool elsewhere = false;
  const DatabaseProgress box = [&](const std::string& line) {
    if (std::this_thread::get_id() != drawer) elsewhere = true;
    drawn.push_back(line);
  };
  frmLoadSettings loader(objects_, RealShell());
  bool logged = false;
  ASSERT_TRUE(loader.LoadDatabases(true, box, logged)) << LogText();
  EXPECT_FALSE(elsewhere);
  EXPECT_GT(drawn.size(), 2u);
  EXPECT_EQ(objects_.UnitsCount(), 12);
  std::size_t rebuilt = 0;
  for (const std::string& line : LogLines()) rebuilt += line.find("estava desatualizado") != std::string::npos;
  EXPECT_EQ(rebuilt, 12u) << LogText();
  for (int r = 0; r < 12; ++r) {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(Data() + "0002" + std::to_string(10 + r) + ".mdb");
    ASSERT_TRUE(db.ok());
    EXPECT_TRUE(db->TableDef("Interrupções").ok());
  }
}

TEST_F(LoaderFailures, ABrokenSettingsDatabaseGivesFalseAndKeepsThePreviousUnits) {
  Load(false);
  ASSERT_EQ(objects_.UnitsCount(), 3);
  const Unit_* first = objects_.Units[0].get();
  {
    std::ofstream garbage(Settings(), std::ios::binary | std::ios::trunc);
    garbage << std::string(4096, 'x');
  }
  Load(false, false);
  EXPECT_FALSE(fatal.empty());
  ASSERT_EQ(objects_.UnitsCount(), 3);
  EXPECT_EQ(objects_.Units[0].get(), first);
}

// Another account's names planted under the names a start opens, checks,
// repairs and backs up: a link or a second name of an outside file, a pipe,
// a folder. The start goes on (a pipe never holds it), the outside file
// keeps every byte and no file of the data folder holds a copy of it; a
// refused unit file costs its unit, a refused settings file leaves the
// start without units, each said in the box with the name.
TEST_F(LoaderFailures, APlantedNameNeverReachesAFileOutsideNorHoldsTheStart) {
  enum class Kind { Link, HardLink, Pipe, Folder };
  ListId("Instalações", 1);
  const std::string facility = Data() + "Instalação-000001.mdb";
  const std::string unit = Data() + "000018.mdb";
  struct Case {
    std::string planted;
    std::size_t units;  // loaded
    bool refused;       // named among the files not opened
  };
  const Case cases[] = {
      {unit, 2, false},
      {unit + "-journal", 3, false},
      {unit + "-wal", 3, false},
      {unit + "-shm", 3, false},
      {Settings(), 0, true},
      {Settings() + "-journal", 3, false},
      {Settings() + "-wal", 3, false},
      {Settings() + "-shm", 3, false},
      {facility, 3, true},
  };
  const fs::path outside = dir_ / "outra pasta" / "dados.bin";
  fs::create_directories(outside.parent_path());
  std::string content(100000, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 26);
  const auto read = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  // The loaded files as they are, so that each case starts from them.
  const fs::path saved = dir_ / "salvos";
  Load(false);
  ASSERT_EQ(objects_.UnitsCount(), 3);
  fs::copy(Data(), saved, fs::copy_options::recursive);

  for (const Case& c : cases) {
    for (const Kind kind : {Kind::Link, Kind::HardLink, Kind::Pipe, Kind::Folder}) {
      // The full check repairs, upgrades and backs up what it cannot read; a
      // companion is met alike by every open.
      for (const bool fullCheck : {false, true}) {
        if (!fullCheck && c.planted.find(".mdb-") != std::string::npos) continue;
        SCOPED_TRACE(c.planted + " " + std::to_string(static_cast<int>(kind)) + (fullCheck ? " full check" : ""));
        fs::remove_all(Data());
        fs::copy(saved, Data(), fs::copy_options::recursive);
        objects_.Units.clear();
        std::ofstream(outside, std::ios::binary | std::ios::trunc) << content;
        fs::permissions(outside, fs::perms::owner_read | fs::perms::owner_write);
        std::error_code ec;
        fs::remove(c.planted, ec);
        switch (kind) {
          case Kind::Link: fs::create_symlink(outside, c.planted); break;
          case Kind::HardLink: fs::create_hard_link(outside, c.planted); break;
          case Kind::Pipe: ASSERT_EQ(::mkfifo(c.planted.c_str(), 0600), 0); break;
          case Kind::Folder: fs::create_directory(c.planted); break;
        }

        frmLoadSettings loader(objects_, RealShell());
        bool logged = false;
        ASSERT_TRUE(loader.LoadDatabases(fullCheck, {}, logged)) << LogText();
        EXPECT_EQ(objects_.UnitsCount(), c.units) << LogText();
        EXPECT_TRUE(read(outside) == content) << "the outside file changed";
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(Data())) {
          if (e.is_symlink() || !e.is_regular_file() || fs::equivalent(e.path(), outside)) continue;
          EXPECT_FALSE(read(e.path()) == content) << e.path() << " holds the outside file's bytes";
        }
        const std::string report =
            LoadReportText(loader.RepairedWithLoss(), loader.RestoreNotes(), loader.RefusedFiles());
        if (c.refused || c.units < 3) {
          EXPECT_TRUE(logged);
          EXPECT_NE(report.find(c.planted), std::string::npos) << report;
        }
        EXPECT_EQ(loader.RefusedFiles().empty(), !c.refused);
        // A second name of the file is named for what it most often is, with what to do.
        if (kind == Kind::HardLink && (c.refused || c.units < 3)) {
          EXPECT_NE(report.find("outro nome do mesmo arquivo, como o de uma cópia de segurança por links"),
                    std::string::npos)
              << report;
        }
      }
    }
  }
  // A reload that meets a refused settings file keeps the units it has.
  fs::remove_all(Data());
  fs::copy(saved, Data(), fs::copy_options::recursive);
  objects_.Units.clear();
  Load(false);
  ASSERT_EQ(objects_.UnitsCount(), 3);
  fs::remove(Settings());
  fs::create_symlink(outside, Settings());
  Load(false, false);
  EXPECT_EQ(objects_.UnitsCount(), 3);
  EXPECT_TRUE(read(outside) == content);
}

TEST_F(LoaderTest, ASecondLoadWhileOneRunsIsRefused) {
  ListUnit("Unidades remotas Vexor", "000017-1", 0, 1);
  scripted_["000017-1"] = {};
  LoaderShell shell = ScriptedShell();
  frmLoadSettings* self = nullptr;
  bool inner = true;
  shell.ProcessEvents = [&] {
    bool logged = false;
    if (self) inner = self->LoadDatabases(false, {}, logged);
  };
  frmLoadSettings loader(objects_, shell);
  self = &loader;
  bool logged = false;
  ASSERT_TRUE(loader.LoadDatabases(false, {}, logged));
  EXPECT_FALSE(inner);
  EXPECT_EQ(objects_.UnitsCount(), 1);
}

TEST_F(LoaderTest, AfterALoadNoDatabaseStaysOpen) {
  SaveRegistrars({Registrar("000017-1", 0)});
  ListId("Instalações", 3);
  for (const bool fullCheck : {true, false}) {
    SCOPED_TRACE(fullCheck);
    frmLoadSettings loader(objects_, RealShell());
    bool logged = false;
    ASSERT_TRUE(loader.LoadDatabases(fullCheck, {}, logged));
    ASSERT_EQ(objects_.UnitsCount(), 1);
    MenuRecorder menus;
    loader.LoadMenus(menus);
    std::vector<std::string> open;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      const fs::path target = fs::read_symlink(fd.path(), ec);
      if (!ec && target.string().rfind(Data(), 0) == 0) open.push_back(target.string());
    }
    EXPECT_TRUE(open.empty()) << open.front();
  }
}

// The ordinary start runs the two upgrades of every load over one open of
// the file: both still reach it, and the unit loads from the result.
TEST_F(LoaderTest, AnOrdinaryLoadStillBringsOlderGeneralSettingsAndTagNamesUpToDate) {
  SaveRegistrars({Registrar("000017-1", 0, "Subestação"), Registrar("000017-2", 1), Registrar("000018-1", 2)});
  const std::string path = Data() + "000017.mdb";
  const char* consumption[] = {"Cota mínima - consumos", "Cota máxima - consumos", "Unidade - consumos",
                               "Casas decimais - consumos"};
  {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
    ASSERT_TRUE(db.ok());
    for (const char* field : consumption) ASSERT_TRUE(db->DeleteField("Configurações gerais", field).ok()) << field;
    DaoResult<DaoRecordset> rs = db->OpenRecordset("Medidor 1 - configurações");
    ASSERT_TRUE(rs.ok());
    ASSERT_TRUE(rs->AddNew().ok());
    ASSERT_TRUE(rs->SetField("Data", DaoValue(45000.0)).ok());
    ASSERT_TRUE(rs->SetField("Configurações", DaoValue("<Demanda P>120</Demanda P>")).ok());
    ASSERT_TRUE(rs->Update().ok());
  }
  frmLoadSettings loader(objects_, RealShell());
  bool logged = false;
  ASSERT_TRUE(loader.LoadDatabases(false, {}, logged)) << LogText();
  EXPECT_EQ(Keys(objects_), (std::vector<std::string>{"Vexor-000017-1", "Vexor-000017-2", "Vexor-000018-1"}));
  EXPECT_EQ(objects_.Units[0]->Identification(), "Subestação");

  DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
  ASSERT_TRUE(db.ok());
  DaoResult<DaoTableDef> def = db->TableDef("Configurações gerais");
  ASSERT_TRUE(def.ok());
  for (const char* field : consumption) EXPECT_GE(def->FieldIndex(field), 0) << field;
  DaoResult<DaoRecordset> rs = OpenTable(*db, "Medidor 1 - configurações");
  ASSERT_TRUE(rs.ok());
  bool found = false;
  for (; !rs->Eof(); (void)rs->MoveNext()) {
    const std::string text = RowReader(*rs).Text("Configurações");
    if (text.find("<Demanda P>120</Demanda P>") == std::string::npos) continue;
    found = true;
    EXPECT_NE(text.find("<ACL demanda P>120</ACL demanda P>"), std::string::npos) << text;
  }
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace vexor::test
