// A facility database made at start-up and one made by saving the setup
// window are the same file layout, as the engine itself reports it.
#include <gtest/gtest.h>

#include <filesystem>

#include "facility/Facility.h"
#include "facility/modFacility.h"
#include "loader_fixture.h"
#include "setup/SetupSettings.h"
#include "support/CommandOutput.h"
#include "support/SourcePath.h"

namespace vexor::test {
namespace {

std::string Layout(const std::string& file) {
  const std::string script = (TestSourceDir(__FILE__) / "table_info.py").string();
  const CommandOutput run = RunCommand("/usr/bin/python3 '" + script + "' '" + file + "' 2>&1");
  EXPECT_TRUE(run.Ok()) << run.Text;
  return run.Text;
}

TEST(FacilitySchema, FourTablesOfOneKeyField) {
  const DatabaseSchema schema = GetFacilityDatabaseSchema();
  ASSERT_EQ(schema.size(), 4u);
  const char* names[] = {"Configurações gerais", "Grupos", "Unidades", "Faturamentos"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(schema[i].TableName, names[i]);
    EXPECT_EQ(schema[i].KeyFieldCount, 1);
    EXPECT_FALSE(schema[i].ResetSyncFields);
    EXPECT_EQ(schema[i].SyncGranularity, 0);
  }
}

TEST_F(LoaderTest, FacilityDatabasesOfStartUpAndOfTheSetupMatch) {
  SaveRegistrars({Registrar("000017-1", 0)});
  ListId("Instalações", 7);
  frmLoadSettings loader(objects_, RealShell());
  bool logged = false;
  ASSERT_TRUE(loader.LoadDatabases(true, {}, logged)) << LogText();
  const std::string atStartUp = FacilityDatabaseName(Data(), 7);
  ASSERT_TRUE(std::filesystem::exists(atStartUp));

  SetupUnitsState state;
  state.Tree.AddRoot("Units", "Menu Unidades (padrão)", "MenuClosed");
  SetupFacilityRow f;
  f.Id = "000008";
  f.Name = "Edifício";
  state.Facilities = {f};
  SetupEnvironment env;
  env.DataFolder = Data();
  env.ExportFolder = Data() + "exp/";
  const SetupResult saved = SettingsSave(state, env);
  ASSERT_TRUE(saved.Ok) << saved.Message;
  const std::string bySetup = FacilityDatabaseName(Data(), 8);

  const std::string layout = Layout(atStartUp);
  EXPECT_EQ(layout, Layout(bySetup));
  for (const char* table : {"table Configurações gerais", "table Grupos", "table Unidades", "table Faturamentos"})
    EXPECT_NE(layout.find(table), std::string::npos) << table << "\n" << layout;
  EXPECT_NE(layout.find("(0, 'Data', "), std::string::npos) << layout;
}

}  // namespace
}  // namespace vexor::test
