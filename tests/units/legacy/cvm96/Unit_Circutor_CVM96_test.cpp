// The analyser unit as its owner sets it up: identity, settings and database summary.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/moduleCRC16.h"
#include "platform/SystemFolders.h"

#include "common/DaySerial.h"
#include "support/DataHome.h"
#include "support/TempDir.h"
#include "units/framework/modUnit.h"
#include "units/legacy/cvm96/cvm96_fixture.h"

namespace vexor {
namespace {

// Exercises the unit object without a device on the line: values go in through its members and are
// read back, including those it alters on the way. Three tests need files and use a temporary
// folder, for the exportation folders, for the stored stamps and for the log. The lock rule runs
// through a table of cases, and the events are raised by hand to see who still hears them.
TEST(UnitCVM96, IdentityAndSettingsAsStored) {
  Unit_Circutor_CVM96 unit;
  const Unit_& contract = unit;
  EXPECT_EQ(unit.UnitType(), 10);
  EXPECT_EQ(contract.UnitType(), 10);
  EXPECT_TRUE(unit.LoadSettings("17", "", 0));
  EXPECT_EQ(unit.Id(), "");  // loads nothing
  EXPECT_EQ(Unit_Circutor_CVM96::StopBit(), 2);
  unit.Protocol(5);
  EXPECT_EQ(unit.Protocol(), 0);
  unit.TabIndex(40000);
  // 40000 comes back as 7232, which is 40000 - 32768, so a tab index above 32767 is not kept as
  // given.
  EXPECT_EQ(unit.TabIndex(), 7232);
  unit.Identification("  Subestação 2  ");
  EXPECT_EQ(unit.Identification(), "Subestação 2");
  unit.k(5.0, 2.5, 40.0, 0.0);
  double km = 0, kv = 0, ki = 0;
  unit.k(km, kv, ki);
  // The first factor reads back as 1 although 5.0 was set; the second and third come back
  // unchanged.
  EXPECT_EQ(km, 1);
  EXPECT_EQ(kv, 2.5);
  EXPECT_EQ(ki, 40.0);
  unit.Unit({1, 2, 3, 0});
  EXPECT_EQ(unit.Unit(), (CVM96GroupUnits{1, 2, 3, 0}));
  unit.Ymax({250.f, 100.f, 5000.f, 1.f});
  unit.Ymin({200.f, 0.f, -10.f, 0.5f});
  EXPECT_EQ(unit.Ymax()[2], 5000.f);
  EXPECT_EQ(unit.Ymin()[3], 0.5f);
  EXPECT_FALSE(Unit_Circutor_CVM96::WebServicesRequested());
  EXPECT_FALSE(unit.OnLine());
  EXPECT_EQ(unit.Key(), "");
  // The same record on every call, there from the start.
  EXPECT_EQ(&unit.ConnPars(), &unit.ConnPars());
  EXPECT_EQ(&unit.VarsGraphPars(), &unit.VarsGraphPars());
  CVM96Permissions perm;
  perm.PermissionDataWrite = 45000;
  perm.ForcedSyncData = 2;
  unit.HTTPServerPermissions(perm);
  // 45000 is more than a signed 16-bit integer holds, so this field must not be narrowed to one.
  EXPECT_EQ(unit.HTTPServerPermissions().PermissionDataWrite, 45000);
  EXPECT_EQ(unit.HTTPServerPermissions().ForcedSyncData, 2);
}

TEST(UnitCVM96, IdMakesTheExportationFoldersOnlyForANumber) {
  test::TempDir dir;
  test::DataHome home(dir.path());
  ASSERT_TRUE(home.ready);
  Unit_Circutor_CVM96 unit;
  ASSERT_TRUE(unit.Id("123").ok());
  EXPECT_EQ(unit.Id(), "123");
  for (const auto& f : GetExportationFolders(ExportFolder(), 10, "123")) EXPECT_TRUE(std::filesystem::is_directory(f)) << f;

  // A trailing letter, no text at all, a number beyond 32 bits, and a path that would climb out of
  // the exportation folder.
  for (const char* bad : {"12a", "", "99999999999", "../x"}) {
    const DaoStatus s = unit.Id(bad);
    EXPECT_FALSE(s.ok()) << bad;
    EXPECT_EQ(unit.Id(), bad);  // stored before the conversion fails
  }
  EXPECT_EQ(unit.Id("99999999999").number(), kDaoErrOverflow);
  // The id is part of the folder path, so the conversion has to fail before any folder is made.
  for (const auto& f : GetExportationFolders(ExportFolder(), 10, "12a")) EXPECT_FALSE(std::filesystem::exists(f)) << f;
}

TEST(UnitCVM96, AccessLockedFollowsPermissionsAndSync) {
  struct Case {
    const char* name;
    bool enabled, locked, autoSettings, autoData;
    CVM96Permissions perm;
    std::int32_t connType;
    double recordDate;
    bool expect;
  };
  CVM96Permissions settingsRead;
  settingsRead.PermissionSettingsRead = 1;
  settingsRead.ForcedSyncSettings = 1;
  CVM96Permissions dataWrite;
  dataWrite.PermissionDataWrite = 1;
  CVM96Permissions dataRead;
  dataRead.PermissionDataRead = 1;
  // The third and fourth rows differ only in autoSettings, and that flag alone turns the answer
  // from open to locked.
  const Case cases[] = {
      {"web access off", false, false, true, true, settingsRead, 0, 0, true},
      {"locked", true, true, true, true, settingsRead, 0, 0, true},
      {"forced settings read with auto-sync", true, false, true, false, settingsRead, 0, 0, false},
      {"forced settings read without auto-sync", true, false, false, false, settingsRead, 0, 0, true},
      {"fed by the web server, data read", true, false, false, true, dataRead, ConnTypeWebServer, 0, false},
      {"no record yet", true, false, false, true, dataWrite, 0, 0, true},
  };
  // Each case gets a new unit, so no flag or permission carries over from the row before.
  for (const Case& c : cases) {
    Unit_Circutor_CVM96 unit;
    unit.WebAccessEnabled(c.enabled);
    unit.Locked(c.locked);
    unit.AutoSync(c.autoSettings, c.autoData);
    unit.HTTPServerPermissions(c.perm);
    unit.ConnPars().ConnType = c.connType;
    EXPECT_EQ(unit.AccessLocked(), c.expect) << c.name;
  }
  test::TestCVM96 unit;
  unit.WebAccessEnabled(true);
  unit.AutoSync(false, true);
  unit.HTTPServerPermissions(dataWrite);
  // Same settings as the "no record yet" case; the dated record is what opens the access. The
  // record is reachable only through the test subclass.
  unit.MutableIntervalVars().Date = 45000;
  EXPECT_FALSE(unit.AccessLocked());
}

TEST(UnitCVM96, MemMassNameReadsTheFirstAndLastStamps) {
  test::TempDir dir;
  const std::string path = (dir.path() / "Circutor-CVM96-1.mdb").string();
  test::MakeCVM96Database(path);
  Unit_Circutor_CVM96 unit;
  unit.MemMassName(path);
  EXPECT_TRUE(unit.MemMassStatus().ok()) << unit.MemMassStatus().description();
  EXPECT_EQ(unit.MemMassStartDate(), 0);  // an empty table keeps both dates
  EXPECT_EQ(unit.MemMassEndDate(), 0);

  const double a = DateTimeSerial(2026, 3, 1, 10, 0, 0), b = DateTimeSerial(2026, 3, 2, 8, 15, 0);
  // Written out of order on purpose: taking the first and last rows as added would give b and the
  // noon stamp instead of a and b.
  test::AddCVM96Rows(path, {{b}, {a}, {DateTimeSerial(2026, 3, 1, 12, 0, 0)}});
  // Setting the same path again reads the file again, which is how rows added since then reach the
  // dates.
  unit.MemMassName(path);
  EXPECT_EQ(unit.MemMassName(), path);
  EXPECT_EQ(unit.MemMassStartDate(), a);
  EXPECT_EQ(unit.MemMassEndDate(), b);

  // A failed open still stores the new name and reports the error, but the dates stay those of the
  // last good reading, so the status must be looked at before the dates are used.
  unit.MemMassName((dir.path() / "missing.mdb").string());
  EXPECT_EQ(unit.MemMassStatus().number(), kDaoErrFileNotFound);
  EXPECT_EQ(unit.MemMassName(), (dir.path() / "missing.mdb").string());
  EXPECT_EQ(unit.MemMassStartDate(), a);
}

TEST(UnitCVM96, ARefusalIsAFailedAnswerLoggedWithItsCode) {
  test::TempDir dir;
  test::DataHome home(dir.path());
  ASSERT_TRUE(home.ready);
  Unit_Circutor_CVM96 unit;
  (void)unit.Id("7");
  // The address must match the first byte of the answer below, and a message is requested first so
  // that the answer belongs to step 0.
  unit.ConnPars().Address = 1;
  (void)unit.ConnGetNextMessage();
  // A Modbus refusal: address 1, function 3 with its top bit set (0x83), exception code 2. The
  // explicit length keeps the string to these three bytes.
  ByteString refusal("\x01\x83\x02", 3);
  // The checksum covers the three bytes as they stand before it is appended, which makes a
  // five-byte answer.
  PutU16BE(refusal, static_cast<std::uint16_t>(Crc16Modbus(refusal, 0, -1, 255)));
  const ResponseOutcome o = unit.ConnProcessResponse(refusal, 5, false);
  EXPECT_TRUE(o.Error);
  EXPECT_FALSE(o.Finished);
  std::ifstream in(DataFolder() + "Log.txt");
  std::stringstream log;
  log << in.rdbuf();
  // The line must carry the unit's id 7, the step and the exception code taken from the third
  // byte.
  EXPECT_NE(log.str().find("Circutor-CVM96 7: resposta recusada no passo 0 (exceção 2)"), std::string::npos)
      << log.str();
}

TEST(UnitCVM96, ClassEventsReachOnlyLiveListeners) {
  Unit_Circutor_CVM96 unit;
  int vars = 0;
  double stored = 0;
  // The returned handle keeps the listener subscribed. Both handles are declared after the unit
  // and the captured variables, so they are destroyed before them.
  auto a = unit.VarsUpdated.Subscribe([&] { ++vars; });
  auto b = unit.MemMassUpdated.Subscribe([&](double d) { stored = d; });
  unit.VarsUpdated.Raise();
  unit.MemMassUpdated.Raise(45000.5);
  EXPECT_EQ(vars, 1);
  EXPECT_EQ(stored, 45000.5);
  // Dropping the handle unsubscribes: the next raise leaves the count at 1.
  a.reset();
  unit.VarsUpdated.Raise();
  EXPECT_EQ(vars, 1);
  EXPECT_EQ(unit.VarsUpdated.ListenerCount(), 0u);
}

}  // namespace
}  // namespace vexor
