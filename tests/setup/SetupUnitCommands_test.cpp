/*
 * Checks the helpers that take outside results into the setup tables: a device's connection
 * report, an exportation edited elsewhere, and the ids and keys that name a unit.
 * ApplyDeviceConnReport and TakeExportation change the rows they are given and report what
 * changed, so the tests look at both the result and the rows.
 */
#include "setup/SetupUnitCommands.h"

#include <gtest/gtest.h>

#include "support/UnitTypesRegistered.h"

namespace vexor {
namespace {

TEST(SetupUnitCommands, MeterEditorTarget) {
  struct Case {
    const char* id;
    std::int32_t unit, channel;
  };
  // The number before "-" is the unit and the one after it the channel; without "-" the channel is
  // 1, and an empty id gives unit 0.
  const Case cases[] = {{"005678-3", 5678, 3}, {"005678", 5678, 1}, {"000001-1", 1, 1}, {"", 0, 1}};
  for (const Case& c : cases) {
    const MeterEditorTarget t = MeterEditorTargetOf(c.id);
    EXPECT_EQ(t.UnitId, c.unit) << c.id;
    EXPECT_EQ(t.Channel, c.channel) << c.id;
  }
}

// A TCP report changes the link, the address, the IP address and the port of
// every live row of the serial, and nothing else.
TEST(SetupUnitCommands, DeviceReportTouchesTheLinksFieldsOnly) {
  SetupVexorUnitRow a;
  a.Id = "005678-1";
  a.Baudrate = 9600;
  a.PhoneNumber = "0800";
  a.Delay = 77;
  SetupVexorUnitRow b = a;
  b.Id = "005678-2";
  SetupVexorUnitRow other = a;
  other.Id = "005679-1";
  SetupVexorUnitRow gone = a;
  gone.Removed = true;
  std::vector<SetupVexorUnitRow> rows{a, b, other, gone};
  // Link type 1 is TCP, so the 19200 baud and the phone "999" in the report must not reach the
  // rows.
  const DeviceConnReport tcp{"005678", 5, 19200, 1, "10.0.0.9", "999", 502};
  EXPECT_EQ(ApplyDeviceConnReport(rows, tcp), (std::vector<std::int32_t>{0, 1}));
  for (int i : {0, 1}) {
    SetupVexorUnitRow expected = i == 0 ? a : b;
    expected.ConnType = 1;
    expected.Address = 5;
    expected.IpAddress = "10.0.0.9";
    expected.Port = 502;
    EXPECT_EQ(rows[i], expected);
  }
  EXPECT_EQ(rows[2], other);
  EXPECT_EQ(rows[3], gone);
  // Link type 4 is the modem: phone and baud are taken now, and the IP address "x" is left out.
  const DeviceConnReport modem{"005679", 2, 2400, 4, "x", "0800-1", 3};
  ApplyDeviceConnReport(rows, modem);
  EXPECT_EQ(rows[2].PhoneNumber, "0800-1");
  EXPECT_EQ(rows[2].Baudrate, 2400);
  EXPECT_EQ(rows[2].IpAddress, "");
}

TEST(SetupUnitCommands, ExportationTakenOnlyWhenChanged) {
  std::vector<std::string> row{"True,False,,False,", "False,False,,False,"};
  EXPECT_FALSE(TakeExportation(row, row).Changed);
  // One differing string is enough: the first goes from True to False, and the caption follows it.
  const ExportationTaken t = TakeExportation(row, {"False,False,,False,", "False,False,,False,"});
  EXPECT_TRUE(t.Changed);
  EXPECT_EQ(t.Caption, "Exportação automática desabilitada");
  EXPECT_EQ(row[0], "False,False,,False,");
  // Every type with settings strings takes them back, the HX and HY too.
  for (std::int32_t t : {-1, 0, 3, 4, 5, 32, 50, 61, 62, 70, 81, 200, 201, 202}) EXPECT_TRUE(TakesExportation(t)) << t;
  for (std::int32_t t : {-3, 10, 60, 90, 100}) EXPECT_FALSE(TakesExportation(t)) << t;
}

TEST(SetupUnitCommands, DatabaseCheckKeys) {
  EXPECT_EQ(DatabaseCheckKey(0, "005678-1"), "Vexor-005678-1");
  EXPECT_EQ(DatabaseCheckKey(90, "00001234"), "Landis+Gyr-E34A-00001234");
  EXPECT_EQ(DatabaseCheckKey(50, "00001234"), "");
}

}  // namespace
}  // namespace vexor
