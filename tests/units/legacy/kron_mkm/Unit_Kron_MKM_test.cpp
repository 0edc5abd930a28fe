// The meter unit: its four frames, the answer check, the address it refuses,
// the web lock, the stored period and its database layout.
#include <gtest/gtest.h>

#include <string>

#include "common/moduleCRC16.h"
#include "support/TempDir.h"
#include "units/framework/modDatabase.h"
#include "units/legacy/kron_mkm/kron_mkm_fixture.h"
#include "units/legacy/modUnit_Kron_MKM.h"
#include "units/legacy/support/LegacyHex.h"

namespace vexor {
namespace {

using test::LegacyHex;

// Checks the meter unit without a line: the requests it builds, its verdict on answers made here,
// its access lock and its database layout. The helper builds a valid input-register answer whose
// registers hold 0, 1, 2 and so on, with the CRC over everything before it; two registers give 3 +
// 4 + 2 = 9 bytes. Tests then spoil one property at a time, or set the polling step by hand to
// reach a given block. An address has to be set first, as no frame is built without one.
ByteString InputAnswer(std::uint8_t address, int count) {
  ByteString a;
  PutU8(a, address);
  PutU8(a, 4);
  PutU8(a, static_cast<std::uint8_t>(2 * count));
  for (int i = 0; i < count; ++i) PutU16BE(a, static_cast<std::uint16_t>(i));
  return a + Crc16ModbusString(a);
}

TEST(KronMKMUnit, TheFourFramesOfItsBlocks) {
  test::TestKronMKM u;
  ASSERT_TRUE(u.Address(1));
  // Each length is 5 bytes of header and CRC plus two per register asked for: 2 registers give 9,
  // 12 give 29 and 8 give 21.
  const struct {
    const char* frame;
    std::int32_t length;
  } steps[] = {{"01 04 00 0E 00 02 10 08", 9},
               {"01 04 00 10 00 0C F1 CA", 29},
               {"01 04 00 1C 00 0C 31 C9", 29},
               {"01 04 00 34 00 08 B0 02", 21}};
  // Before any step is set, the first block is the one requested.
  EXPECT_EQ(LegacyHex(u.ConnGetNextMessage().Message), steps[0].frame);
  for (std::size_t i = 0; i < 4; ++i) {
    u.Polling().Step = static_cast<std::int32_t>(i);
    const NextMessage m = u.ConnGetNextMessage();
    EXPECT_EQ(LegacyHex(m.Message), steps[i].frame) << i;
    EXPECT_EQ(m.ResponseLength, steps[i].length) << i;
    EXPECT_EQ(m.MessageDelay, 0);
  }
}

TEST(KronMKMUnit, AnAddressOutsideOneTo255IsRefusedAndNothingIsBuiltWithoutOne) {
  test::TestKronMKM u;
  EXPECT_TRUE(u.ConnGetNextMessage().Message.empty());
  EXPECT_FALSE(u.Polling().RequestsBuilt());
  for (const std::int32_t bad : {0, 256, -1}) {
    EXPECT_FALSE(u.Address(bad)) << bad;
    // A refused value is not stored, so the unit still counts as having no address.
    EXPECT_EQ(u.Address(), 0);
  }
  ASSERT_TRUE(u.Address(255));
  EXPECT_EQ(LegacyHex(u.ConnGetNextMessage().Message.substr(0, 1)), "FF");
  ASSERT_TRUE(u.Address(2));  // the frames follow it
  EXPECT_EQ(LegacyHex(u.ConnGetNextMessage().Message.substr(0, 1)), "02");
}

TEST(KronMKMUnit, AnswersCheckedByLengthCrcAndAddress) {
  test::TestKronMKM u;
  ASSERT_TRUE(u.Address(1));
  (void)u.ConnGetNextMessage();
  EXPECT_FALSE(u.ConnProcessResponse(InputAnswer(1, 2), 9, false).Error);
  // The extra byte makes the length 10 where step 0 expects 9.
  ByteString tenBytes = InputAnswer(1, 2) + "x";
  const ResponseOutcome a = u.ConnProcessResponse(tenBytes, 10, false);
  EXPECT_TRUE(a.Error);
  EXPECT_FALSE(a.Finished);
  // Length and CRC are right here; the foreign address alone makes it an error.
  const ResponseOutcome b = u.ConnProcessResponse(InputAnswer(3, 2), 9, false);
  EXPECT_TRUE(b.Error);
  EXPECT_FALSE(b.Finished);
  // The error count survives the change of step: two failures came before, so the next is the
  // third, which ends the exchange and puts step and count back to 0. Step 2 expects 29 bytes, so
  // a well-formed answer of 9 fails.
  u.Polling().Step = 2;
  (void)u.ConnGetNextMessage();
  const ResponseOutcome c = u.ConnProcessResponse(InputAnswer(1, 2), 9, false);  // an answer to step 0
  EXPECT_TRUE(c.Error);
  EXPECT_TRUE(c.Finished);
  EXPECT_EQ(u.Polling().Step, 0);
  EXPECT_EQ(u.Polling().ErrorCount, 0);
}

TEST(KronMKMUnit, MembersAndTheWebLock) {
  test::TestKronMKM u;
  EXPECT_EQ(u.UnitType(), 30);
  double km = 0, kv = 0, ki = 0;
  u.k(5, 2, 3, 0);
  u.k(km, kv, ki);
  EXPECT_EQ(km, 1);
  EXPECT_FALSE(u.WebServicesRequested());
  u.Identification(" MKM 1  ");
  EXPECT_EQ(u.Identification(), "MKM 1");
  LegacyPermissions p;
  p.PermissionSettingsRead = 46000;
  p.PermissionSettingsWrite = 46000;
  p.PermissionDataWrite = 46000;
  // With the forced flag set, the lock opens although the unit has no interval date; once the flag
  // is cleared below, that date is needed.
  p.ForcedSyncSettings = 1;
  u.HTTPServerPermissions(p);
  u.WebAccess().AutoSync = {true, true};
  EXPECT_TRUE(u.AccessLocked());  // access not enabled: locked whatever the permissions
  u.WebAccess().WebAccessEnabled = true;
  EXPECT_FALSE(u.AccessLocked());
  p.ForcedSyncSettings = 0;
  u.HTTPServerPermissions(p);
  EXPECT_TRUE(u.AccessLocked());  // no interval date yet
  // Noon of day 46000, set against permissions given as 46000, is enough to open the lock.
  u.MutableIntervalVars().Date = 46000.5;
  EXPECT_FALSE(u.AccessLocked());
  u.ConnType = ConnTypeWebServer;
  // The connection type and the first sync flag change together, so this checks their combination
  // and not either one alone.
  u.WebAccess().AutoSync = {false, true};
  EXPECT_TRUE(u.AccessLocked());
}

TEST(KronMKMUnit, TheStoredPeriodAndTheSchema) {
  const DatabaseSchema s = GetKronMKMDatabaseSchema();
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].FieldNames.size(), 47u);
  EXPECT_EQ(s[1].FieldNames.size(), 88u);
  EXPECT_EQ(s[2].FieldNames.size(), 7u);
  EXPECT_EQ(s[0].FieldSizes[0], 50);

  test::TempDir dir;
  const std::string path = (dir.path() / "Kron-MKM-1.mdb").string();
  ASSERT_TRUE(DatabaseCreate(path, s).ok());
  test::TestKronMKM u;
  u.MemMassName(path);
  EXPECT_TRUE(u.MemMassStatus().ok());
  // A database with the right tables but no rows is no error: the status is good and the end date
  // is 0.
  EXPECT_EQ(u.MemMassEndDate(), 0);
  EXPECT_EQ(u.Id("31").number(), 0);
}

}  // namespace
}  // namespace vexor
