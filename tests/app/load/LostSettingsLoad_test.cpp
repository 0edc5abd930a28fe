// A unit whose own file holds no settings row for it is loaded at the next
// start from what the unit list keeps of it (its typed name and its link),
// or with a new unit's defaults where the list keeps nothing, and the box
// says which.
#include <gtest/gtest.h>

#include <filesystem>

#include "loader_fixture.h"
#include "platform/DaoDatabase.h"
#include "units/framework/IConnClient_.h"
#include "units/framework/ServerRestore.h"
#include "units/framework/UnitLoadFailures.h"
#include "units/framework/UnitTypes.h"
#include "units/framework/cConnPars.h"
#include "units/modbus/meter_fixture.h"

namespace vexor::test {
namespace {

// Deletes the unit's row from its own file, and with `listBlank` the list's
// copy of its name (a list written before it kept one).
void LoseSettings(const std::string& unitFile, const std::string& settings, const std::string& table,
                  const std::string& id, bool listBlank) {
  {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(unitFile);
    ASSERT_TRUE(db.ok());
    DaoResult<DaoRecordset> rs = db->OpenRecordset("Configurações gerais");
    ASSERT_TRUE(rs.ok());
    ASSERT_TRUE(rs->Seek(DaoSeek::Equal, {DaoValue(id)}).ok());
    ASSERT_FALSE(rs->NoMatch());
    ASSERT_TRUE(rs->Delete().ok());
  }
  if (!listBlank) return;
  DaoResult<DaoDatabase> db = DaoDatabase::Open(settings);
  ASSERT_TRUE(db.ok());
  DaoResult<DaoRecordset> rs = db->OpenRecordset(table);
  ASSERT_TRUE(rs.ok());
  ASSERT_FALSE(rs->Eof());
  ASSERT_TRUE(rs->Edit().ok());
  ASSERT_TRUE(rs->SetField("Identificação", DaoValue("")).ok());
  ASSERT_TRUE(rs->Update().ok());
}

TEST_F(LoaderTest, AUnitWhoseFileLostItsSettingsLoadsFromTheListsCopyOrATypesDefaults) {
  struct Case {
    const char* name;
    bool registrar;
    bool listBlank;
  };
  for (const Case& c : {Case{"meter, list keeps its copy", false, false}, Case{"meter, older list", false, true},
                        Case{"registrar meter, list keeps its copy", true, false}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(Data());
    std::filesystem::create_directories(Data());
    std::string id, table, file, name;
    if (c.registrar) {
      SetupVexorUnitRow r = Registrar("000018-1", 0, "Loja Gama");
      r.ConnType = 0;
      r.Port = 14;
      r.Address = 1;
      ASSERT_NO_FATAL_FAILURE(SaveRegistrars({r}));
      id = r.Id, table = "Unidades remotas Vexor", file = Data() + "000018.mdb", name = "Loja Gama";
    } else {
      ASSERT_EQ(SaveMeterThroughSetup("00000258", 14, 3000), "");
      id = "00000258", table = UnitSettingsTable(62), file = MeterDatabasePath(id);
      name = "Medidor 00000258";
    }
    ASSERT_NO_FATAL_FAILURE(LoseSettings(file, Settings(), table, id, c.listBlank));

    frmLoadSettings loader(objects_, RealShell());
    bool logged = false;
    ASSERT_TRUE(loader.LoadDatabases(false, {}, logged)) << LogText();
    ASSERT_EQ(objects_.UnitsCount(), 1) << LogText();
    EXPECT_TRUE(UnitLoadFailures().empty());
    ASSERT_EQ(UnitsSettingsRecreated().size(), 1u);
    EXPECT_EQ(UnitsSettingsRecreated()[0].FromList, !c.listBlank);
    Unit_& unit = *objects_.Units[0];
    const cConnPars& pars = dynamic_cast<IConnClient_&>(unit).ConnPars();
    if (c.listBlank) {
      // Nothing to poll it by: the box names what to check.
      EXPECT_NE(LoadReportText({}).find("confira o nome, a conexão"), std::string::npos) << LoadReportText({});
    } else {
      // Polled as it was reached, under its typed name.
      EXPECT_EQ(unit.Identification(), name);
      EXPECT_EQ(pars.ConnType, 0);
      EXPECT_EQ(pars.Port, 14);
      EXPECT_NE(LoadReportText({}).find(name), std::string::npos) << LoadReportText({});
    }
    {
      // What the server keeps of its settings comes back before anything goes up.
      DaoResult<DaoDatabase> db = DaoDatabase::Open(file, {.readOnly = true});
      ASSERT_TRUE(db.ok());
      const DaoResult<FileRestore> restore = ReadFileRestore(*db);
      ASSERT_TRUE(restore.ok());
      EXPECT_TRUE(restore->Pending);
      EXPECT_TRUE(restore->GeneralLost);
    }
    for (auto& u : objects_.Units) u->Terminate();
    objects_.Units.clear();

    // The row written back serves the next start as any other.
    frmLoadSettings next(objects_, RealShell());
    ASSERT_TRUE(next.LoadDatabases(false, {}, logged)) << LogText();
    EXPECT_EQ(objects_.UnitsCount(), 1);
    EXPECT_TRUE(UnitsSettingsRecreated().empty());
    for (auto& u : objects_.Units) u->Terminate();
    objects_.Units.clear();
  }
}

}  // namespace
}  // namespace vexor::test
