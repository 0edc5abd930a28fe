/*
 * Pins the unit type table and the names derived from it to literal values. The first two tests
 * cover the rows themselves and the lookups by code; the others cover the database file name,
 * object key, log id and web-client id built from a code and a unit id. Unknown codes are tried
 * too, and they give a null pointer, an empty string or an empty optional depending on the
 * function.
 */
#include "units/framework/UnitTypes.h"

#include <gtest/gtest.h>

#include <set>

namespace vexor {
namespace {

TEST(UnitTypes, TableRowsAreWellFormed) {
  std::set<std::int32_t> codes;
  for (const UnitTypeInfo& t : UnitTypeTable()) {
    // insert reports false in second when the code is already in the set, so a duplicate row fails
    // here with its code.
    EXPECT_TRUE(codes.insert(t.code).second) << t.code;
    // Only types that become objects have a key.
    EXPECT_EQ(t.keyPrefix.has_value(), t.created) << t.code;
    // A class name goes with being created, except for the one code named here, which is not
    // created even if its row has a class name.
    EXPECT_EQ(t.created, !t.className.empty() && t.code != kUnitTypeCircutorCVM96) << t.code;
    EXPECT_TRUE(t.settingsTable.starts_with("Unidades ")) << t.code;
    EXPECT_TRUE(t.settingsTable.ends_with(t.name)) << t.code;
  }
  // Adding or removing a type means changing this count.
  EXPECT_EQ(codes.size(), 26u);
}

TEST(UnitTypes, LookupsByCode) {
  ASSERT_NE(FindUnitType(62), nullptr);
  EXPECT_EQ(FindUnitType(62)->className, "Unit_ABB_M1M30");
  EXPECT_EQ(FindUnitType(-3)->settingsTable, "Unidades virtuais Vexor");
  EXPECT_EQ(FindUnitType(4)->className, "Unit_Vexor_HX");
  for (int unknown : {-4, -2, 6, 11, 1000}) EXPECT_EQ(FindUnitType(unknown), nullptr) << unknown;

  for (int code : {-3, -1, 0, 5, 32, 50, 61, 62, 70, 81, 90, 100, 200, 201, 202})
    EXPECT_TRUE(IsCreatedUnitType(code)) << code;
  // These mix types that have a row but never become objects, such as 40, with codes that have no
  // row at all, such as -2.
  for (int code : {10, 20, 21, 30, 31, 40, 60, -2, 7}) EXPECT_FALSE(IsCreatedUnitType(code)) << code;

  EXPECT_EQ(UnitSettingsTable(40), "Unidades remotas H&B-ETE30");
  EXPECT_EQ(UnitSettingsTable(3), "Unidades remotas Vexor");
  EXPECT_EQ(UnitSettingsTable(7), "");
  EXPECT_EQ(FindUnitType(50)->exportFolderPrefix, "Medidor ");
  EXPECT_EQ(FindUnitType(40)->exportFolderPrefix, "HB-ETE30 ");
}

TEST(UnitTypes, DatabaseFileNames) {
  struct Case {
    std::int32_t code;
    const char* id;
    const char* file;
  };
  // For types 0 and -1 the file name drops the part after the dash, so 012345-1 and 012345-2 share
  // 012345.mdb. Type -3 keeps its dash and both halves. Other types may put a prefix before the
  // id, and an unknown code gives an empty name.
  const Case cases[] = {
      {0, "012345-1", "012345.mdb"},
      {0, "012345-2", "012345.mdb"},
      {-1, "654321-3", "654321.mdb"},
      {4, "123456", "123456.mdb"},
      {-3, "000000-000123", "000000-000123.mdb"},
      {50, "00001234", "00001234.mdb"},
      {40, "00000001", "HB-ETE30-00000001.mdb"},
      {62, "00005000", "ABB-M1M30-00005000.mdb"},
      {90, "12345678", "Landis+Gyr-E34A-12345678.mdb"},
      {100, "000777", "Fidelio-000777.mdb"},
      {1000, "1", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(UnitDatabaseFileName(c.code, c.id), c.file) << c.code << " " << c.id;
}

TEST(UnitTypes, KeysKeepTheIdAsStored) {
  // Unlike the file name, the key keeps the suffix, so 012345-1 and 012345-2 stay two objects
  // although they share one database.
  EXPECT_EQ(UnitKey(62, "00005000"), "ABB-M1M30-00005000");
  EXPECT_EQ(UnitKey(0, "012345-1"), "Vexor-012345-1");
  EXPECT_EQ(UnitKey(0, "012345-2"), "Vexor-012345-2");
  EXPECT_EQ(UnitKey(-3, "000000-000001"), "Vexor-000000-000001");
  EXPECT_EQ(UnitKey(50, "00000042"), "NBR14522-00000042");
  EXPECT_EQ(UnitKey(10, "00000042"), "");  // never an object
}

TEST(UnitTypes, ConnectionLogIds) {
  EXPECT_EQ(UnitLogId(0, "012345-1"), "Vexor-MW7L 012345-1");
  EXPECT_EQ(UnitLogId(1, "012345-1"), "Vexor-MW3L 012345-1");
  EXPECT_EQ(UnitLogId(-1, "012345-1"), "Vexor 012345-1");
  EXPECT_EQ(UnitLogId(40, "00000001"), "HB-ETE30 00000001");
  // An empty string and nullopt are different answers: type -3 gives an empty log id, while 100
  // and the unknown 999 give none.
  EXPECT_EQ(UnitLogId(-3, "000000-000001"), "");
  EXPECT_EQ(UnitLogId(100, "000777"), std::nullopt);
  EXPECT_EQ(UnitLogId(999, "1"), std::nullopt);
}

TEST(UnitTypes, WebClientIds) {
  // The id is read as a decimal number and stored high byte first: 5000 is 0x1388, hence 19 and
  // 136.
  EXPECT_EQ(UnitWebClientId(62, "00005000"), Bytes({0, 0, 19, 136}));
  EXPECT_EQ(UnitWebClientId(201, "12345678"), Bytes({0x00, 0xBC, 0x61, 0x4E}));
  EXPECT_EQ(UnitWebClientId(4, "123456"), Bytes({0x00, 0x01, 0xE2, 0x40}));
  // Registrars: the serial as four bytes, then the meter number.
  EXPECT_EQ(UnitWebClientId(0, "012345-2"), Bytes({0x00, 0x00, 0x30, 0x39, 2}));
  EXPECT_EQ(UnitWebClientId(-1, "999999-1"), Bytes({0x00, 0x0F, 0x42, 0x3F, 1}));
  EXPECT_EQ(UnitIdValue(""), 0);
  // Reading stops at the first character that is not a digit, so "12a4" counts as 12.
  EXPECT_EQ(UnitIdValue("12a4"), 12);
}

}  // namespace
}  // namespace vexor
