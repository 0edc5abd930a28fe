// The flow and quantities registrar units: settings as loaded, the stored
// newest row, the web access lock, the rebuild of the marks and the events.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "comm/WebManager.h"
#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "units/framework/UnitTypes.h"
#include "units/vexor/channels/ChannelsStorage.h"
#include "units/vexor/channels/channels_unit_fixture.h"

namespace vexor {
namespace {

// Gives each test its own temporary data folder, so the tests can create, rename and damage unit
// databases without touching one another. Nothing is created up front: a test first calls
// CreateChannelsDatabase and only then loads a unit from the file.
class ChannelsUnit : public ::testing::Test {
 protected:
  std::string Path() const { return DataFolder() + "005306.mdb"; }
  test::TempDir dir;
  // Built from dir.path(), so dir must stay declared above it: members are constructed in
  // declaration order and destroyed in reverse, which also ends the data home before its directory
  // goes.
  test::DataHome home{dir.path()};
};

TEST_F(ChannelsUnit, SettingsAsLoaded) {
  // Most values here are out of range or oddly formed on purpose, to show what loading makes of
  // each one: 4000000 for the delay comes back as 3600000, 70000 for the timeout as 60000, and the
  // baud rate 1234 as 115200.
  ASSERT_TRUE(test::CreateChannelsDatabase(4, "005306",
                                           {{"Delay", 4000000},
                                            {"Timeout", 70000},
                                            {"Baud", 1234},
                                            {"Índice", 40000},
                                            {"Porta", 70000},
                                            {"Endereço IP", " 10.0.0.9 "},
                                            {"Canal 2 - unidade", 5},
                                            {"Canal 2 - casas decimais", 7},
                                            {"Canal 3 - K", 0.25},
                                            {"Empresa", "Alguma"},
                                            {"Leitura completa", true}})
                  .ok());
  Unit_Vexor_HX unit;
  ASSERT_TRUE(unit.LoadSettings("005306", "", 0));
  const cConnPars& p = unit.ConnPars();
  EXPECT_EQ(p.Delay, 3600000);
  EXPECT_EQ(p.Timeout, 60000);
  EXPECT_EQ(p.Baudrate, 115200);
  // Masking to 16 bits would give 70000 - 65536 = 4464, a valid-looking but wrong port; 0 shows
  // that the value was dropped instead.
  EXPECT_EQ(p.Port, 0);  // refused, not masked onto 4464
  EXPECT_EQ(p.IpAddress, "10.0.0.9");
  EXPECT_EQ(p.StopBit, 1);
  // The stored index 40000 comes back as 40000 - 32768 = 7232, so unlike the port it is reduced,
  // not refused.
  EXPECT_EQ(unit.TabIndex(), 7232);
  // Setting names count channels from 1 and these accessors from 0: "Canal 2" is index 1 here, and
  // "Canal 3 - K" is ChannelK()[2] below.
  EXPECT_EQ(unit.VarsGraphPars().Prefix(1), "m³");
  EXPECT_EQ(unit.VarsGraphPars().PrefixFactor(1), 1);
  EXPECT_EQ(unit.VarsGraphPars().Format(1), "#,###,##0.000");
  EXPECT_EQ(unit.VarsGraphPars().Prefix(0), "l");
  EXPECT_EQ(unit.ChannelK()[2], 0.25);
  EXPECT_TRUE(unit.MemMassFullReading());
  EXPECT_EQ(unit.UserCompany, "");
  EXPECT_EQ(unit.Id(), "005306");
  // The byte form of the Id holds the number 5306, so the leading zeros exist only in the text
  // form.
  EXPECT_EQ(unit.Id(true), CoerceLongToBytes(5306));
  EXPECT_EQ(unit.Key(), "Vexor-005306");
  EXPECT_EQ(unit.UnitType(), 4);
  EXPECT_EQ(unit.Index(), 0);
  // Setting 3 has no effect on this unit: the protocol still reads 0 afterwards.
  unit.Protocol(3);
  EXPECT_EQ(unit.Protocol(), 0);
}

TEST_F(ChannelsUnit, QuantitiesPrefixesAndTheCloudContext) {
  ASSERT_TRUE(test::CreateChannelsDatabase(
                  5, "005306",
                  {{"Canal 2 - unidade", 3}, {"Canal 3 - unidade", 2}, {"Canal 2 - casas decimais", 6}, {"Conexão", 0}})
                  .ok());
  Unit_Vexor_HY unit;
  ASSERT_TRUE(unit.LoadSettings("005306", "", kContextCloudOnly));
  EXPECT_EQ(unit.VarsGraphPars().Prefix(1), "ºC");
  EXPECT_EQ(unit.VarsGraphPars().Prefix(2), "K");
  EXPECT_EQ(unit.VarsGraphPars().Format(1), "#,###,##0.00");
  // The cloud-only context wins over the stored "Conexão" of 0.
  EXPECT_EQ(unit.ConnPars().ConnType, ConnTypeWebServer);
  EXPECT_EQ(unit.UnitType(), 5);

  Unit_Vexor_HY missing;
  // The load fails because no such file exists, yet the context has already set the connection
  // type. The key stays empty, so a failed load does not leave the unit looking identified.
  EXPECT_FALSE(missing.LoadSettings("004444", "", kContextCloudOnly));
  EXPECT_EQ(missing.ConnPars().ConnType, ConnTypeWebServer);
  EXPECT_EQ(missing.Key(), "");
  // An Id that is no six digits never becomes a path.
  Unit_Vexor_HY bad;
  EXPECT_FALSE(bad.LoadSettings("../x", "", 0));
}

TEST_F(ChannelsUnit, NewestStoredRowBecomesTheNewestRecord) {
  ASSERT_TRUE(test::CreateChannelsDatabase(4, "005306", {}).ok());
  // A row alternates forward and reverse totals channel by channel, so 20, the third value, is the
  // forward total of channel 2, read below at index 1.
  ASSERT_TRUE(FlowStoreLastRecord(Path(), DateTimeSerial(2024, 5, 17, 10, 0, 0), {10, 1, 20, 2, 0, 0, 0, 0}));
  {
    Unit_Vexor_HX one;
    ASSERT_TRUE(one.LoadSettings("005306", "", 0));
    EXPECT_EQ(one.CurrentValues().LastRecordTotalPlus[1], 20);
    // With a single stored row there is nothing to subtract from, so the delta is 0 and the memory
    // period starts and ends on that same row.
    EXPECT_EQ(one.CurrentValues().LastRecordDeltaPlus[1], 0);
    EXPECT_TRUE(SameSecond(one.MemMassStartDate(), one.MemMassEndDate()));
    // Scaled values wait for the first answer.
    EXPECT_EQ(*one.Vars(-1).Value(0, -20017), 0);
  }
  // A second row gives the deltas a predecessor: 26 - 20 = 6 for channel 2 and 15 - 10 = 5 for
  // channel 1. A new unit is loaded because the row is written straight to the file, behind any
  // unit already loaded.
  ASSERT_TRUE(FlowStoreLastRecord(Path(), DateTimeSerial(2024, 5, 17, 10, 15, 0), {15, 1, 26, 2, 0, 0, 0, 0}));
  Unit_Vexor_HX two;
  ASSERT_TRUE(two.LoadSettings("005306", "", 0));
  EXPECT_EQ(two.CurrentValues().LastRecordDeltaPlus[1], 6);
  EXPECT_EQ(two.CurrentValues().LastRecordDeltaPlus[0], 5);
  EXPECT_TRUE(SameSecond(two.MemMassEndDate(), DateTimeSerial(2024, 5, 17, 10, 15, 0)));

  ASSERT_TRUE(test::CreateChannelsDatabase(5, "005307", {}).ok());
  ASSERT_TRUE(QuantitiesStoreCurrentRecord(DataFolder() + "005307.mdb", DateTimeSerial(2024, 5, 17, 10, 0, 0),
                                           {-1, -25536, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  Unit_Vexor_HY hy;
  ASSERT_TRUE(hy.LoadSettings("005307", "", 0));
  // -1 stays -1 as the marker of a missing reading, while other negative 16-bit values are read as
  // unsigned: -25536 + 65536 = 40000. Widening both alike would turn the marker into 65535.
  EXPECT_EQ(hy.CurrentRecord()[22], -1);
  EXPECT_EQ(hy.CurrentRecord()[23], 40000);
}

// The loader reads each file on a worker and hands the read to the unit it
// makes: the unit takes it only for its own file and Id, and then opens the
// file no second time, the row before the newest coming with it.
TEST_F(ChannelsUnit, ALoadTakesWhatWasReadAheadForItsOwnFileAndIdOnly) {
  // Changes the identification in the file after it was read ahead, so the text a unit ends up
  // with tells whether it used the earlier read or opened the file itself.
  const auto identify = [&](const std::string& text) {
    auto db = DaoDatabase::Open(Path());
    ASSERT_TRUE(db.ok());
    auto rs = db->OpenRecordset("Configurações gerais");
    ASSERT_TRUE(rs.ok());
    ASSERT_TRUE(rs->Edit().ok());
    ASSERT_TRUE(rs->SetField("Identificação", text).ok());
    ASSERT_TRUE(rs->Update().ok());
  };
  ASSERT_TRUE(test::CreateChannelsDatabase(4, "005306", {{"Identificação", std::string("Lida antes")}}).ok());
  const double newest = DateTimeSerial(2024, 5, 17, 10, 15, 0);
  ASSERT_TRUE(FlowStoreLastRecord(Path(), DateTimeSerial(2024, 5, 17, 10, 0, 0), {10, 1, 20, 2, 0, 0, 0, 0}));
  ASSERT_TRUE(FlowStoreLastRecord(Path(), newest, {15, 1, 26, 2, 0, 0, 0, 0}));
  const UnitTypeDescriptor* type = FindUnitType(4);
  ASSERT_NE(type, nullptr);
  ASSERT_NE(type->readSettings, nullptr);
  // The database is open only inside this call, so whatever the read returns has to be complete
  // before the handle closes.
  const auto readFor = [&](const std::string& id) {
    auto db = DaoDatabase::Open(Path());
    return db ? type->readSettings(*db, Path(), id) : nullptr;
  };
  // Both reads come from the same file and must precede identify; they differ only in the Id they
  // were made for.
  const std::shared_ptr<const UnitSettingsRead> own = readFor("005306"), other = readFor("005307");
  ASSERT_NE(own, nullptr);
  ASSERT_NE(other, nullptr);
  identify("Lida depois");
  // Holds for either route, since the rows do not change between them: 15 - 10 = 5 and 26 - 20 =
  // 6, with the period running from the earlier row to the newest.
  const auto expectNewest = [&](const Unit_Vexor_HX& unit) {
    EXPECT_EQ(unit.CurrentValues().LastRecordDeltaPlus[0], 5);
    EXPECT_EQ(unit.CurrentValues().LastRecordDeltaPlus[1], 6);
    EXPECT_TRUE(SameSecond(unit.MemMassEndDate(), newest));
    EXPECT_TRUE(SameSecond(unit.MemMassStartDate(), DateTimeSerial(2024, 5, 17, 10, 0, 0)));
  };
  {
    Unit_Vexor_HX notOwn;
    // The read carries Id 005307, so loading 005306 ignores it and takes the newer text from the
    // file.
    notOwn.SettingsRead(other);
    ASSERT_TRUE(notOwn.LoadSettings("005306", "", 0));
    EXPECT_EQ(notOwn.Identification(), "Lida depois");
    expectNewest(notOwn);
  }
  // With the file moved away any attempt to open it fails, so a successful load proves that
  // settings and both rows came from the read alone.
  std::filesystem::rename(Path(), Path() + ".away");
  Unit_Vexor_HX ahead;
  ahead.SettingsRead(own);
  ASSERT_TRUE(ahead.LoadSettings("005306", "", 0)) << ahead.LoadSettingsStatus().description();
  EXPECT_EQ(ahead.Identification(), "Lida antes");
  EXPECT_EQ(ahead.Key(), "Vexor-005306");
  expectNewest(ahead);
  // A read is taken once: the next load reads the file, which is gone.
  EXPECT_FALSE(ahead.LoadSettings("005306", "", 0));
}

TEST_F(ChannelsUnit, AccessLockedTable) {
  ASSERT_TRUE(test::CreateChannelsDatabase(
                  4, "005306", {{"Auto-sincronismo - configurações", true}, {"Auto-sincronismo - dados", true}})
                  .ok());
  Unit_Vexor_HX unit;
  ASSERT_TRUE(unit.LoadSettings("005306", "", 0));
  auto context = std::make_shared<WebManagerContext>();
  context->ServerUrl = [] { return std::string("https://central.example.com/"); };
  unit.WebContext(context);
  unit.HTTPServerPermissions({1, 0, 0, 0, 1, 0});
  EXPECT_TRUE(unit.AccessLocked()) << "no server address";
  unit.HTTPServerUrl("https://other.example.net/");
  EXPECT_TRUE(unit.AccessLocked()) << "an address on another host is refused";
  // The host matches the central server's regardless of case, and the differing path does not
  // matter. The lock that remains comes from the empty permissions.
  unit.HTTPServerUrl("https://CENTRAL.example.com/v2");
  unit.HTTPServerPermissions({});
  EXPECT_TRUE(unit.AccessLocked());  // no permissions yet
  web::WebPermissions all{1, 1, 1, 1, 0, 0};
  unit.HTTPServerPermissions(all);
  // A polled unit waits for a whole reading of its memory.
  EXPECT_TRUE(unit.AccessLocked());
  // A forced download with its permission opens it.
  unit.HTTPServerPermissions({1, 0, 0, 0, 1, 0});
  EXPECT_FALSE(unit.AccessLocked());
  // The explicit lock overrides permissions that would otherwise open access, and clearing it
  // restores them.
  unit.Locked(true);
  EXPECT_TRUE(unit.AccessLocked());
  unit.Locked(false);
  // A unit of the web server type does not wait for a whole reading, so an ordinary permission is
  // enough, without the forced download.
  unit.ConnPars().ConnType = ConnTypeWebServer;
  unit.HTTPServerPermissions({0, 0, 1, 0, 0, 0});
  EXPECT_FALSE(unit.AccessLocked());
  // The same request for mode 2 yields 1 on a web server connection and 2 on a serial one, so the
  // mode depends on the connection type.
  EXPECT_EQ(unit.WebSyncMode(2), 1);
  unit.ConnPars().ConnType = ConnTypeSerial;
  EXPECT_EQ(unit.WebSyncMode(2), 2);
  EXPECT_EQ(unit.WebSyncMode(0), 2);
  // A file met damaged waits for its repair: its marks would compare what the damage left.
  unit.ConnPars().ConnType = ConnTypeWebServer;
  // Confirms access is open again first, so that the lock after DamageMet can only come from the
  // owed repair.
  ASSERT_FALSE(unit.AccessLocked());
  ASSERT_TRUE(unit.DamageMet(DaoStatus(kDaoErrUnrecognisedFormat, "danificado")));
  ASSERT_TRUE(unit.RepairOwed());
  EXPECT_TRUE(unit.AccessLocked());
}

TEST_F(ChannelsUnit, AFailedRebuildLeavesTheWebOpenAndTheDatesAlone) {
  ASSERT_TRUE(
      test::CreateChannelsDatabase(4, "005306", {{"Sincronismo - medições", 45000.0}, {"Habilitado", true}}).ok());
  Unit_Vexor_HX unit;
  ASSERT_TRUE(unit.LoadSettings("005306", "", 0));
  test::EventLog log;
  unit.EventHandlerAdd(log.handler, EventGroupData);
  std::filesystem::rename(Path(), Path() + ".away");
  EXPECT_FALSE(unit.MemMassSynchronize().ok());
  // The flag must be cleared on the failure path too, or the unit would go on reporting a rebuild
  // that has ended.
  EXPECT_FALSE(unit.Synchronizing());
  EXPECT_EQ(unit.SyncDates()[1], 45000.0);
  EXPECT_TRUE(log.Codes().empty());
  std::filesystem::rename(Path() + ".away", Path());
  EXPECT_TRUE(unit.MemMassSynchronize().ok());
  // Only a successful rebuild resets the measurements date to 0 and raises event 9; the failed one
  // left 45000 and raised nothing.
  EXPECT_EQ(unit.SyncDates()[1], 0);
  EXPECT_EQ(log.Codes(), (std::vector<std::int32_t>{9}));
  // The contract member runs the same rebuild.
  unit.MemMassSynchronize({}, {});
  EXPECT_EQ(log.Codes(), (std::vector<std::int32_t>{9, 9}));
}

TEST_F(ChannelsUnit, SyncDatesSaveWritesTheGivenDatesOnly) {
  ASSERT_TRUE(test::CreateChannelsDatabase(4, "005306", {{"Início de sincronização - medições", 44000.0}}).ok());
  Unit_Vexor_HX unit;
  ASSERT_TRUE(unit.LoadSettings("005306", "", 0));
  // Channel numbers do not apply here: the 2 selects the entry read back at index 1. No start date
  // is passed, so the stored 44000 must survive.
  ASSERT_TRUE(unit.SyncDatesSave(2, 45001.0).ok());
  Unit_Vexor_HX again;
  ASSERT_TRUE(again.LoadSettings("005306", "", 0));
  EXPECT_EQ(again.SyncDates()[1], 45001.0);
  EXPECT_EQ(again.SyncStartDates()[1], 44000.0);
}

TEST_F(ChannelsUnit, ConnectionSettingsWrittenBack) {
  ASSERT_TRUE(test::CreateChannelsDatabase(4, "005306", {}).ok());
  Unit_Vexor_HX unit;
  ASSERT_TRUE(unit.LoadSettings("005306", "", 0));
  unit.ConnPars().ConnType = ConnTypeDataSource;
  unit.ConnPars().Address = 9;
  unit.ConnPars().Port = 77;
  ASSERT_TRUE(unit.MemMassUpdateConnSettings().ok());
  // A second unit is loaded so that the values checked come from the file, not from the memory of
  // the unit that wrote them.
  Unit_Vexor_HX again;
  ASSERT_TRUE(again.LoadSettings("005306", "", 0));
  EXPECT_EQ(again.ConnPars().Address, 9);
  EXPECT_EQ(again.ConnPars().Port, 9);  // type 3 writes connection and address only
}

TEST_F(ChannelsUnit, FactoriesMakeTheUnits) {
  // The cast checks the concrete class behind the base pointer. The created unit is a temporary,
  // so the pointer is only compared with null within the same expression and never kept.
  EXPECT_NE(dynamic_cast<Unit_Vexor_HX*>(CreateUnit(4).get()), nullptr);
  EXPECT_NE(dynamic_cast<Unit_Vexor_HY*>(CreateUnit(5).get()), nullptr);
}

}  // namespace
}  // namespace vexor
