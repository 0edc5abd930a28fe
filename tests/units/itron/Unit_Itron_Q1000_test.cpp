// The Itron Q1000 unit over its own database: settings, storage, the settings
// check of the identification answer, the variable map and the schema.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "platform/SystemFolders.h"
#include "reports/ExportationSettings.h"
#include "support/DataHome.h"
#include "support/TempDir.h"
#include "support/UnitTypesRegistered.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/UnitTypes.h"
#include "units/itron/Unit_Itron_Q1000.h"
#include "units/itron/itron_fixture.h"
#include "units/itron/modUnit_Itron_Q1000.h"

namespace vexor {
namespace {

// Eight digits with leading zeros. The text form keys the settings row and appears in the file
// name, while the numeric form drops the zeros and is 12345.
constexpr const char* kUnitItronQ1000Id = "00012345";

// Gives each test its own temporary data folder and looks into the unit's file through handles of
// its own, so expectations can be compared with what was written and not only with what the unit
// holds in memory.
class ItronUnit : public ::testing::Test {
 protected:
  // The folder and the file name are joined without a separator, so this relies on DataFolder()
  // ending with one. It is worked out on every call and follows whichever DataHome is in force.
  std::string Path() const { return DataFolder() + "Itron-Q1000-" + kUnitItronQ1000Id + ".mdb"; }
  // Opens the file anew for each read, so a value the unit has just written is fetched from the
  // database rather than from a copy kept here.
  DaoValue Setting(const std::string& field) {
    auto db = DaoDatabase::Open(Path());
    auto rs = OpenTable(*db, "Configurações gerais");
    EXPECT_TRUE(rs->Seek(DaoSeek::Equal, {std::string(kUnitItronQ1000Id)}).ok());
    return RowReader(*rs).Get(field);
  }
  long long Rows() {
    auto db = DaoDatabase::Open(Path());
    return *db->RecordCount("Medições");
  }

  // Must stay declared before home: members are initialized in declaration order and home takes
  // its path from dir. Destruction runs the other way, so home goes first, while the directory
  // object still exists.
  test::TempDir dir;
  test::DataHome home{dir.path()};
};

// Mixes usable values with ones beyond their limits to show what loading makes of each: some are
// clamped, some give way to a default and the rest pass unchanged.
TEST_F(ItronUnit, SettingsAsLoaded) {
  ASSERT_TRUE(home.ready);
  ASSERT_TRUE(test::CreateItronDatabase(kUnitItronQ1000Id, {{"Índice", 40000},
                                                            {"Identificação", "Subestação"},
                                                            {"Baud", 12345},
                                                            {"Delay", 3600001},
                                                            {"Timeout", 60001},
                                                            {"Endereço Modbus", 7},
                                                            {"Porta", 4001},
                                                            {"Conjunto de medição", 1},
                                                            {"K", 1.2},
                                                            {"Kv", 3.0},
                                                            {"Ki", 40.0},
                                                            {"1 PU - tensões", -1.0},
                                                            {"Unidade - demandas", 3},
                                                            {"Unidade - fatores de potência", 1},
                                                            {"Casas decimais - tensões", 6}})
                  .ok());
  Unit_Itron_Q1000 unit;
  ASSERT_TRUE(unit.LoadSettings(kUnitItronQ1000Id, "", 0));
  EXPECT_EQ(unit.Key(), "Itron-Q1000-00012345");
  EXPECT_EQ(unit.IdNumber(), 12345);
  // The same id has two forms: true gives the bytes of the number 12345, false the text with its
  // leading zeros.
  EXPECT_EQ(unit.Id(true), CoerceLongToBytes(12345));
  EXPECT_EQ(unit.Id(false), kUnitItronQ1000Id);
  // The stored 40000 comes back as 7232, which is 40000 - 32768, so the index is wrapped and not
  // clamped.
  EXPECT_EQ(unit.TabIndex(), 7232);
  EXPECT_EQ(unit.Identification(), "Subestação");
  // 12345 is replaced by 115200. Delay and timeout behave differently: each is one above its limit
  // and is cut back to it, 3600001 to 3600000 and 60001 to 60000.
  EXPECT_EQ(unit.ConnPars().Baudrate, 115200);
  EXPECT_EQ(unit.ConnPars().Delay, 3600000);
  EXPECT_EQ(unit.ConnPars().Timeout, 60000);
  EXPECT_EQ(unit.ConnPars().Address, 7);
  EXPECT_EQ(unit.ConnPars().Port, 4001);
  EXPECT_EQ(unit.ConnPars().SilentInterval, 0);
  EXPECT_EQ(unit.ConnPars().StopBit, 1);
  EXPECT_EQ(unit.MeasuringSet(), 1);
  EXPECT_EQ(unit.MeterConstants(), (std::array<double, 3>{1.2, 3, 40}));
  EXPECT_EQ(unit.Protocol(), 5);
  EXPECT_EQ(unit.UnitType(), 70);
  VarsGraphPars& g = unit.VarsGraphPars();
  // An upper bound, not a count: indexes 0 to 3 are voltages, currents, demands and power factors.
  EXPECT_EQ(g.UBound(), 3);
  // The stored -1.0 is not accepted as a base and 115 takes its place. The current base on the
  // next line was not set by this test and comes out as 5.
  EXPECT_EQ(g.PU(0), 115);
  EXPECT_EQ(g.PU(1), 5);
  // Six decimal places were stored, yet the format shows two, so a value out of range does not
  // lengthen the format.
  EXPECT_EQ(g.Format(0), "#,###,##0.00");
  // Unit 3 for demands falls back to no prefix and factor 1, whereas unit 1 for power factors is
  // accepted and gives the percent sign with factor 100.
  EXPECT_EQ(g.Prefix(2), "");
  EXPECT_EQ(g.PrefixFactor(2), 1);
  EXPECT_EQ(g.Prefix(3), "%");
  EXPECT_EQ(g.PrefixFactor(3), 100);
  // With no records in the file the start date is 0, and the export source has no period to offer.
  EXPECT_EQ(unit.MemMassStartDate(), 0);
  EXPECT_TRUE(unit.ExportationSource().GetPeriodDates(0).empty());
  EXPECT_EQ(unit.ExportationSource().GetExportationOptions(), 43);
  EXPECT_EQ(unit.ExportationSource().GetIntervals(), (std::vector<std::int32_t>{5, 10, 15, 30, 60, 180, 360, 720, 1440}));
  EXPECT_EQ(unit.ExportationSource().Id(), "Itron-Q1000-00012345");
  // The export folder exists once the settings are loaded. Its name has a space before the id,
  // where the key and the database name have a hyphen.
  EXPECT_TRUE(std::filesystem::is_directory(ExportFolder() + "Itron-Q1000 00012345/CCEE-XML"));
  EXPECT_EQ(unit.ConnGetProgressInfo(), "-");
  EXPECT_TRUE(unit.AccessLocked());
  EXPECT_EQ(unit.ClientType(), 70);
}

// Masking would turn 300 into address 44 (300 - 256) and 70000 into port 4464 (70000 - 65536),
// both plausible but wrong targets. Zero is expected instead.
TEST_F(ItronUnit, OutOfRangeAddressAndPortAreRefusedNotMasked) {
  ASSERT_TRUE(
      test::CreateItronDatabase(kUnitItronQ1000Id, {{"Endereço Modbus", 300}, {"Porta", 70000}, {"Baud", 9600}}).ok());
  Unit_Itron_Q1000 unit;
  ASSERT_TRUE(unit.LoadSettings(kUnitItronQ1000Id, "", 0));
  EXPECT_EQ(unit.ConnPars().Address, 0);
  EXPECT_EQ(unit.ConnPars().Port, 0);
  // Refusal works field by field: the baud rate from the same row is kept.
  EXPECT_EQ(unit.ConnPars().Baudrate, 9600);
  // With address and port refused the unit cannot be polled: it offers an empty message, and a
  // response handed to it finishes the exchange at once.
  EXPECT_FALSE(unit.ConnPollable());
  EXPECT_TRUE(unit.ConnGetNextMessage().Message.empty());
  EXPECT_TRUE(unit.ConnProcessResponse({}, 0, false).Finished);
}

TEST_F(ItronUnit, NoRowOrAnIdThatIsNoNumberLoadsNothingButTheContextStillCounts) {
  // Only unit 00000001 gets a database, so the first load below, for 00012345, has nothing to
  // read.
  ASSERT_TRUE(test::CreateItronDatabase("00000001", {}).ok());
  Unit_Itron_Q1000 missing;
  // The load fails, but the connection type still follows the 0x80 context, just as it does for
  // the successful load at the end of the test.
  EXPECT_FALSE(missing.LoadSettings(kUnitItronQ1000Id, "", 0x80));
  EXPECT_EQ(missing.ConnPars().ConnType, ConnTypeWebServer);
  Unit_Itron_Q1000 letters;
  // The trailing X makes the id non-numeric. The reason is also kept in the load status, not only
  // in the false result.
  EXPECT_FALSE(letters.LoadSettings("0001234X", "", 0));
  EXPECT_FALSE(letters.LoadSettingsStatus().ok());
  Unit_Itron_Q1000 cloud;
  EXPECT_TRUE(cloud.LoadSettings("00000001", "", 0x80));
  EXPECT_EQ(cloud.ConnPars().ConnType, ConnTypeWebServer);
}

TEST_F(ItronUnit, RecordsAreStoredOnceAndMoveTheStoredDates) {
  ASSERT_TRUE(test::CreateItronDatabase(kUnitItronQ1000Id, {}).ok());
  Unit_Itron_Q1000 unit;
  ASSERT_TRUE(unit.LoadSettings(kUnitItronQ1000Id, "", 0));
  itron::Record a{DateTimeSerial(2024, 5, 17, 9, 5, 0), {}};
  itron::Record b{DateTimeSerial(2024, 5, 17, 9, 10, 0), {}};
  a.Counters[0] = 7;
  b.Counters[13] = 65535;
  // The newer record is passed first on purpose: the start and end dates must follow the record
  // dates, not the order of arrival.
  EXPECT_EQ(unit.StoreRecords({b, a}), 2);
  EXPECT_EQ(unit.MemMassStartDate(), a.Date);
  EXPECT_EQ(unit.MemMassEndDate(), b.Date);
  a.Counters[0] = 8;
  // Returns 0 because the result counts added rows only. The row for this date is still rewritten,
  // which the later read of 8 in place of 7 confirms.
  EXPECT_EQ(unit.StoreRecords({a}), 0);
  EXPECT_EQ(Rows(), 2);
  // A second unit loads from the same file, showing that the date range is recovered from storage
  // and not just held by the unit that stored the records.
  Unit_Itron_Q1000 again;
  ASSERT_TRUE(again.LoadSettings(kUnitItronQ1000Id, "", 0));
  EXPECT_EQ(again.MemMassStartDate(), a.Date);
  EXPECT_EQ(again.MemMassEndDate(), b.Date);
  // Both records fall on 17 May 2024, so they share one period date.
  EXPECT_EQ(again.ExportationSource().GetPeriodDates(0).size(), 1u);
  auto db = DaoDatabase::Open(Path());
  auto rs = OpenTable(*db, "Medições");
  ASSERT_TRUE(rs->Seek(DaoSeek::Equal, {a.Date}).ok());
  EXPECT_EQ(RowReader(*rs).Long("Wh +"), 8);
  ASSERT_TRUE(rs->Seek(DaoSeek::Equal, {b.Date}).ok());
  // Counter 13, the last, lands in this column, as counter 0 does in "Wh +". The value 65535 must
  // come back whole and not as a negative 16-bit number.
  EXPECT_EQ(RowReader(*rs).Long("SLC varh -"), 65535);
}

TEST_F(ItronUnit, ABlockAfterTheFileWasReplacedGoesIntoTheNewFile) {
  ASSERT_TRUE(test::CreateItronDatabase(kUnitItronQ1000Id, {}).ok());
  Unit_Itron_Q1000 unit;
  ASSERT_TRUE(unit.LoadSettings(kUnitItronQ1000Id, "", 0));
  const itron::Record a{DateTimeSerial(2024, 5, 17, 9, 5, 0), {}};
  const itron::Record b{DateTimeSerial(2024, 5, 17, 9, 10, 0), {}};
  ASSERT_EQ(unit.StoreRecords({a}), 1);
  // The database the session keeps open is replaced (a restored copy).
  ASSERT_TRUE(test::CreateItronDatabase("00054321", {}).ok());
  // Moves the other unit's empty database onto the path this unit has already written to.
  ASSERT_TRUE(DaoRenameFile(DataFolder() + "Itron-Q1000-00054321.mdb", Path()).ok());
  EXPECT_EQ(unit.StoreRecords({b}), 1);
  auto db = DaoDatabase::Open(Path());
  auto rs = OpenTable(*db, "Medições");
  ASSERT_TRUE(rs->Seek(DaoSeek::Equal, {b.Date}).ok());
  // A successful Seek only means the search ran, so whether the row was found has to be asked
  // separately.
  EXPECT_FALSE(rs->NoMatch());
  // One row, not two: record a went into the file that was replaced and is not written again.
  EXPECT_EQ(Rows(), 1);
}

TEST_F(ItronUnit, AFailingBlockStoresNothingAndLeavesTheDates) {
  ASSERT_TRUE(test::CreateItronDatabase(kUnitItronQ1000Id, {}).ok());
  Unit_Itron_Q1000 unit;
  ASSERT_TRUE(unit.LoadSettings(kUnitItronQ1000Id, "", 0));
  {
    // A table that lacks the last counter: every record fails at its last field.
    auto db = DaoDatabase::Open(Path());
    // Entry 1 of the schema is the measurements table. Removing its last field leaves the key and
    // the first 13 counters valid, so the failure comes late in the record.
    DaoTableDef def = TableDefOf(GetItronQ1000DatabaseSchema()[1]);
    def.fields.pop_back();
    ASSERT_TRUE(db->DeleteTable("Medições").ok());
    ASSERT_TRUE(db->CreateTable(def).ok());
  }
  const itron::Record a{DateTimeSerial(2024, 5, 17, 9, 5, 0), {}};
  // The failure shows as an empty result, distinct from 0, which means the block was stored but
  // added no row.
  EXPECT_FALSE(unit.StoreRecords({a, a}).has_value());
  EXPECT_EQ(unit.MemMassEndDate(), 0);
  EXPECT_EQ(Rows(), 0);
}

// Records the file refused are kept, not read again: they go in with the
// next block's.
TEST_F(ItronUnit, RecordsTheFileRefusedGoInWithTheNextBlock) {
  ASSERT_TRUE(test::CreateItronDatabase(kUnitItronQ1000Id, {}).ok());
  Unit_Itron_Q1000 unit;
  ASSERT_TRUE(unit.LoadSettings(kUnitItronQ1000Id, "", 0));
  const itron::Record a{DateTimeSerial(2024, 5, 17, 9, 5, 0), {}};
  const itron::Record b{DateTimeSerial(2024, 5, 17, 9, 10, 0), {}};
  {
    auto db = DaoDatabase::Open(Path());
    // Renaming the table makes the store fail without losing any data, and renaming it back below
    // lets the next block through.
    ASSERT_TRUE(db->RenameTable("Medições", "fora").ok());
  }
  EXPECT_FALSE(unit.StoreRecords({a}).has_value());
  // rfind with position 0 tests for a prefix, so the text after it may vary. The full message is
  // printed if the check fails.
  EXPECT_EQ(unit.ConnStoreFailure().rfind("registros não gravados", 0), 0u) << unit.ConnStoreFailure();
  {
    auto db = DaoDatabase::Open(Path());
    ASSERT_TRUE(db->RenameTable("fora", "Medições").ok());
  }
  // Only b is passed, yet 2 is returned: the a held back from the failed call is written and
  // counted too.
  EXPECT_EQ(unit.StoreRecords({b}), 2);
  EXPECT_EQ(Rows(), 2);
  EXPECT_EQ(unit.MemMassStartDate(), a.Date);
  EXPECT_EQ(unit.MemMassEndDate(), b.Date);
  // A successful store clears the earlier failure text.
  EXPECT_EQ(unit.ConnStoreFailure(), "");
}

TEST_F(ItronUnit, MeterConstantsReplaceTheStoredOnesOnlyWhenAskedAndDifferent) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // fromMeter is the stored switch, stored the constants before the check, used what the check
  // returns and after what the file then holds. Rows that leave out meter get 2, 3, 4. One bad
  // constant refuses the whole set: with 2, nan, 4 even K stays 1.
  struct Case {
    bool fromMeter;
    std::array<double, 3> stored;
    std::array<double, 3> used;
    std::array<double, 3> after;
    std::array<double, 3> meter{2, 3, 4};
  } cases[] = {
      {true, {1, 1, 1}, {2, 3, 4}, {2, 3, 4}},
      {false, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}},
      {true, {2, 3, 4}, {2, 3, 4}, {2, 3, 4}},
      // A constant that is no number is refused: the stored ones stay and the session goes on.
      {true, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {nan, 3, 4}},
      {true, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {2, nan, 4}},
      {true, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {2, 3, -inf}},
      {false, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {nan, nan, nan}},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh folder, or settings written by one case would reach the next. Path()
    // and Setting() follow the new DataHome while it lives.
    test::TempDir d;
    test::DataHome h{d.path()};
    ASSERT_TRUE(test::CreateItronDatabase(
                    kUnitItronQ1000Id,
                    {{"K do medidor", c.fromMeter}, {"K", c.stored[0]}, {"Kv", c.stored[1]}, {"Ki", c.stored[2]}})
                    .ok());
    Unit_Itron_Q1000 unit;
    ASSERT_TRUE(unit.LoadSettings(kUnitItronQ1000Id, "", 0));
    EXPECT_EQ(unit.CheckMeterSettings("X", c.meter), c.used) << c.meter[0] << " " << c.meter[1] << " " << c.meter[2];
    EXPECT_EQ(Setting("K").AsDouble(), c.after[0]);
    EXPECT_EQ(Setting("Kv").AsDouble(), c.after[1]);
    EXPECT_EQ(Setting("Ki").AsDouble(), c.after[2]);
  }
}

TEST_F(ItronUnit, TheMeterIdentificationGoesIntoTheCceeXmlSettingWhenAskedAndSound) {
  // The setting is a comma-separated list: the sixth item switches the replacement on and the
  // seventh holds the identification. In the first case seven items become nine, the missing ones
  // added empty. A comma in the identification would split it and shift the items after it.
  struct Case {
    std::string stored;
    std::string identification;
    std::string after;
  } cases[] = {
      {"True,False,,False,,True,OLD", "NEW01", "True,False,,False,,True,NEW01,,"},
      {"True,False,,False,,False,OLD,0,True", "NEW01", "True,False,,False,,False,OLD,0,True"},
      {"True,False,,False,,True,NEW01,0,True", "NEW01", "True,False,,False,,True,NEW01,0,True"},
      // Would become part of file names: refused, the setting stays.
      {"True,False,,False,,True,OLD,0,True", "A/B", "True,False,,False,,True,OLD,0,True"},
      {"True,False,,False,,True,OLD,0,True", "A<B>", "True,False,,False,,True,OLD,0,True"},
      {"True,False,,False,,True,OLD,0,True", "A,B", "True,False,,False,,True,OLD,0,True"},
  };
  for (const Case& c : cases) {
    test::TempDir d;
    test::DataHome h{d.path()};
    ASSERT_TRUE(test::CreateItronDatabase(kUnitItronQ1000Id, {{"Exportação - CCEE-XML", c.stored}}).ok());
    Unit_Itron_Q1000 unit;
    ASSERT_TRUE(unit.LoadSettings(kUnitItronQ1000Id, "", 0));
    // A refused identification does not fail the check; the constants are still returned, so the
    // session can go on.
    EXPECT_TRUE(unit.CheckMeterSettings(c.identification, {1, 1, 1}).has_value());
    EXPECT_EQ(Setting("Exportação - CCEE-XML").AsText(), c.after) << c.identification;
  }
}

TEST_F(ItronUnit, NoSettingsRowKeepsTheMetersConstants) {
  ASSERT_TRUE(test::CreateItronDatabase(kUnitItronQ1000Id, {}).ok());
  Unit_Itron_Q1000 unit;
  ASSERT_TRUE(unit.LoadSettings(kUnitItronQ1000Id, "", 0));
  {
    auto db = DaoDatabase::Open(Path());
    auto rs = OpenTable(*db, "Configurações gerais");
    ASSERT_TRUE(rs->Seek(DaoSeek::Equal, {std::string(kUnitItronQ1000Id)}).ok());
    // The row is deleted only after loading, since LoadSettings needs it. The check then has no
    // stored constants to read and hands back the meter's own 5, 6, 7.
    ASSERT_TRUE(rs->Delete().ok());
  }
  EXPECT_EQ(unit.CheckMeterSettings("X", {5, 6, 7}), (std::array<double, 3>{5, 6, 7}));
}

TEST_F(ItronUnit, CurrentValuesThroughTheMapAndNoOtherSet) {
  Unit_Itron_Q1000 unit;
  const VarsSetView v = unit.Vars(-1);
  EXPECT_EQ(v.Map().size(), 42u);
  EXPECT_EQ(v.RecordCount(), 1u);
  // Positions count from zero in map order, not by variable number: 85 sits at 38, ahead of 82.
  // Variable 87 is not in the map and has no position.
  EXPECT_EQ(v.Position(85), 38u);
  EXPECT_EQ(v.Position(51), 18u);
  EXPECT_FALSE(v.Position(87).has_value());
  for (int set = 0; set <= 6; ++set) EXPECT_TRUE(unit.Vars(set).Empty()) << set;
  // Compares addresses: repeated calls must return the same object, not equal copies.
  EXPECT_EQ(&GetItronQ1000VarsMap(), &GetItronQ1000VarsMap());
}

TEST_F(ItronUnit, TheFactoryMakesTheUnit) {
  std::unique_ptr<Unit_> unit = CreateUnit(70);
  ASSERT_NE(unit, nullptr);
  // The factory returns the base type, so the cast is what proves that type 70 built this class.
  EXPECT_NE(dynamic_cast<Unit_Itron_Q1000*>(unit.get()), nullptr);
  EXPECT_TRUE(IsCreatedUnitType(70));
}

// The layout as the unit's documentation gives it: names, DAO types, sizes.
TEST(ItronQ1000Schema, TablesFieldsTypesAndSizes) {
  const DatabaseSchema schema = GetItronQ1000DatabaseSchema();
  ASSERT_EQ(schema.size(), 3u);
  // Types are the numeric DAO codes, such as 10 for text and 8 for date. Only text fields carry a
  // size; the others have 0.
  struct F {
    const char* name;
    int type;
    int size;
  };
  const std::vector<F> settings = {
      {"Id", 10, 50},
      {"Índice", 4, 0},
      {"Habilitado", 1, 0},
      {"Identificação", 10, 100},
      {"Empresa", 10, 100},
      {"Usuário", 10, 100},
      {"Email", 10, 100},
      {"Telefone", 10, 100},
      {"Conexão", 4, 0},
      {"Protocolo", 4, 0},
      {"Endereço IP", 10, 50},
      {"Porta", 4, 0},
      {"Número de telefone", 10, 20},
      {"Modo de acesso", 4, 0},
      {"Horário de acesso", 8, 0},
      {"Endereço Modbus", 4, 0},
      {"Baud", 4, 0},
      {"Delay", 4, 0},
      {"Timeout", 4, 0},
      {"Conjunto de medição", 4, 0},
      {"K do medidor", 1, 0},
      {"K", 7, 0},
      {"Kv", 7, 0},
      {"Ki", 7, 0},
      {"1 PU - tensões", 7, 0},
      {"1 PU - correntes", 7, 0},
      {"Cota mínima - tensões", 7, 0},
      {"Cota mínima - correntes", 7, 0},
      {"Cota mínima - demandas", 7, 0},
      {"Cota mínima - fatores de potência", 7, 0},
      {"Cota máxima - tensões", 7, 0},
      {"Cota máxima - correntes", 7, 0},
      {"Cota máxima - demandas", 7, 0},
      {"Cota máxima - fatores de potência", 7, 0},
      {"Unidade - tensões", 4, 0},
      {"Unidade - correntes", 4, 0},
      {"Unidade - demandas", 4, 0},
      {"Unidade - fatores de potência", 4, 0},
      {"Casas decimais - tensões", 4, 0},
      {"Casas decimais - correntes", 4, 0},
      {"Casas decimais - demandas", 4, 0},
      {"Casas decimais - fatores de potência", 4, 0},
      {"Exportação - CCEE-XML", 12, 0},
      {"Exportação - CCEE-TXT", 12, 0},
      {"Exportação - XLS", 12, 0},
      {"Exportação - TXT", 12, 0},
      {"Auto-sincronismo - configurações", 1, 0},
      {"Auto-sincronismo - dados", 1, 0},
      {"Sincronismo - configurações gerais", 8, 0},
      {"Sincronismo - medições", 8, 0},
      {"Início de sincronização - medições", 8, 0},
  };
  std::vector<F> records = {{"Data", 8, 0}};
  // These names follow the order of the record's counters, so moving one would put readings in the
  // wrong column.
  for (const char* n : {"Wh +", "Wh -", "varh +", "varh -", "Vh a", "Vh b", "Vh c", "Ah a", "Ah b", "Ah c",
                        "SLC Wh +", "SLC Wh -", "SLC varh +", "SLC varh -"})
    records.push_back({n, 4, 0});
  const std::vector<F> log = {{"Data", 8, 0},          {"Duração - discagem", 8, 0}, {"Duração - total", 8, 0},
                              {"Número de telefone", 10, 20}, {"Modo de acesso", 4, 0},     {"Horário de acesso", 8, 0},
                              {"Resultado", 10, 20}};
  // Table order is part of the contract, as tables are also picked by index, like entry 1 in the
  // failing block test.
  const std::pair<const char*, const std::vector<F>*> tables[] = {
      {"Configurações gerais", &settings}, {"Medições", &records}, {"Log de conexão", &log}};
  for (std::size_t t = 0; t < 3; ++t) {
    const DatabaseTableSchema& s = schema[t];
    EXPECT_EQ(s.TableName, tables[t].first);
    EXPECT_EQ(s.KeyFieldCount, 1);
    EXPECT_EQ(s.SyncGranularity, kSyncNone);
    EXPECT_FALSE(s.ResetSyncFields);
    const auto& want = *tables[t].second;
    // Has to stop the test on a mismatch, because the loop below indexes the schema's lists by the
    // expected count.
    ASSERT_EQ(s.FieldCount(), want.size()) << s.TableName;
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(s.FieldNames[i], want[i].name) << s.TableName << " " << i;
      EXPECT_EQ(static_cast<int>(s.FieldTypes[i]), want[i].type) << want[i].name;
      EXPECT_EQ(static_cast<int>(s.FieldSizes[i]), want[i].size) << want[i].name;
    }
  }
}

TEST(ItronQ1000Schema, TheVariableMapInItsOrder) {
  // The order matters as much as the content, since a variable's place here is its position in a
  // record. It is not ascending: 59 to 62 come before 51 to 54, and 86 before 67.
  const std::array<std::int32_t, 42> want{1,  2,  35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46,
                                          59, 60, 61, 62, 51, 52, 53, 54, 86, 67, 68, 69, 70, 71,
                                          72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 85, 82, 83, 84};
  EXPECT_EQ(GetItronQ1000VarsMap(), want);
}

}  // namespace
}  // namespace vexor
