// The connection settings typed in the setup window reach the registrar's
// loaded row and its connection parameters under the same names.
#include <gtest/gtest.h>

#include "common/DaySerial.h"
#include "support/TempDir.h"
#include "setup/SetupSettings.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modDatabaseSchema.h"
#include "units/vexor/Unit_Vexor.h"
#include "units/vexor/VexorSettingsReader.h"
#include "units/vexor/storage_fixture.h"

namespace vexor {
namespace {

// The values go through the whole chain: a typed setup row, UnitsSave, the database read by
// ReadVexorSettingsRow, and finally the parameters of a loaded unit. ConnSettings is compared
// after the read and after the load, so a failure tells which half lost a field.
TEST(ConnSettings, SetupRowLoadedRowAndConnParsAgree) {
  test::TempDir dir;
  SetupEnvironment env;
  // The folder needs its trailing slash, because file names are appended to it directly.
  env.DataFolder = dir.path().string() + "/";
  env.ExportFolder = dir.path().string() + "/exp/";
  ASSERT_TRUE(DatabaseCreate(env.DataFolder + kSettingsDatabaseFileName, GetSettingsDatabaseSchema()).ok());

  // The numbers differ from one another, so two fields swapped on the way would show up in the
  // comparison.
  ConnSettings typed;
  typed.AccessMode = 12;
  typed.AccessTime = TimeSerial(6, 30, 0);
  typed.Address = 17;
  typed.Baudrate = 19200;
  typed.ConnType = ConnTypeTcpClient;
  typed.Delay = 250;
  typed.IpAddress = "10.1.2.3";
  typed.PhoneNumber = "0800555";
  typed.Port = 4001;
  typed.SilentInterval = 40;
  typed.Timeout = 2500;

  SetupUnitsState state;
  SetupVexorUnitRow row;
  // Assigning through the base reference copies the connection part alone; the fields of the row
  // itself are filled in below.
  static_cast<ConnSettings&>(row) = typed;
  row.Id = "012345-1";
  row.UnitType = 0;
  row.Identification = "Registrador";
  ASSERT_TRUE(state.Tree.AddRoot("Units", "Menu Unidades (padrão)", "MenuClosed"));
  ASSERT_TRUE(state.Tree.Add("Units", TreeChild, "n0", row.Identification, "Meter"));
  state.Tree.Find("n0")->Tag = 0;
  state.UnitTreeMap.push_back({0, 0});
  state.VexorUnitRows.push_back(row);
  const SetupResult saved = UnitsSave(state, env);
  ASSERT_TRUE(saved.Ok) << saved.Message;

  const auto loaded = ReadVexorSettingsRow(env.DataFolder + "012345.mdb", "012345-1", false);
  ASSERT_TRUE(loaded.ok());
  // Two layers are checked: ok() tells that the read worked, has_value() that the row was found.
  // The double dereference below needs both.
  ASSERT_TRUE(loaded->has_value());
  EXPECT_EQ(static_cast<const ConnSettings&>(**loaded), typed);
  EXPECT_EQ((*loaded)->Identification, "Registrador");

  Unit_Vexor unit;
  test::RecordingStorage storage;
  unit.SetStorage(&storage);
  ASSERT_TRUE(unit.LoadSettingsFrom("012345-1", **loaded, {}, {}, env.DataFolder));
  // Values inside the cuts a unit applies come through unchanged.
  EXPECT_EQ(static_cast<const ConnSettings&>(unit.ConnPars()), typed);
}

}  // namespace
}  // namespace vexor
