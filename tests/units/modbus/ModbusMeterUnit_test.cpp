// The meter unit over its own database: settings, lifecycle, stored rows and
// marks, and the variable sets.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/DaySerial.h"
#include "common/ServerTime.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/SystemFolders.h"
#include "support/DataHome.h"
#include "support/TempDir.h"
#include "support/UnitFileCut.h"
#include "support/UnitTypesRegistered.h"
#include "units/framework/DatabaseSynchronize.h"
#include "units/framework/LoadedUnits.h"
#include "units/framework/ServerRestore.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/UnitTypes.h"
#include "units/framework/cMeterUnitBase.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modSyncMarks.h"
#include "units/modbus/ModbusUnitTypes.h"
#include "units/modbus/meter_fixture.h"
#include "units/modbus/modUnit_ABB_M1M30.h"
#include "units/vexor/Unit_Vexor.h"
#include "units/vexor/modUnit_Vexor.h"

namespace vexor {
namespace {

using test::M1M30SerialAnswer;
using test::M1M30TotalsAnswer;

class MeterUnit : public ::testing::Test {
 protected:
  static constexpr const char* kId = "00123456";

  void SetUp() override {
    ASSERT_TRUE(home.ready);
    savedOffset = ServerTimeOffset;
  }
  void TearDown() override { ServerTimeOffset = savedOffset; }

  // A unit of the database given, its clock at `now` through the server's time.
  void Load(const test::SettingsValues& values = {}) {
    ASSERT_TRUE(test::CreateMeterDatabase(kId, values).ok());
    ASSERT_TRUE(unit.LoadSettings(kId, "", 0)) << unit.LoadSettingsStatus().description();
    unit.Clock([this] { return tick; });
    unit.EventHandlerAdd(log.handler, EventGroupConnection | EventGroupData | EventGroupUnit);
  }
  void SetTime(double serial) { ServerTimeOffset = serial * 86400000.0 - tick; }
  // One full cycle answered with the totals at time t; its last exchange
  // fails only when the boundary row is not stored.
  void Read(double t, const std::array<double, 4>& totals, bool storeFails = false) {
    SetTime(t);
    (void)unit.ConnGetNextMessage();
    ResponseOutcome o =
        unit.ConnProcessResponse(M1M30SerialAnswer(1, ByteString("00123456") + ByteString(2, '\0')), 15, false);
    ASSERT_FALSE(o.Finished);
    (void)unit.ConnGetNextMessage();
    o = unit.ConnProcessResponse(M1M30TotalsAnswer(1, totals), 45, false);
    ASSERT_TRUE(o.Finished);
    ASSERT_EQ(o.Error, storeFails);
  }
  std::string Path() const { return test::MeterDatabasePath(kId); }

  test::TempDir dir;
  test::DataHome home{dir.path()};
  double savedOffset = 0;
  double tick = 5000;
  Unit_ABB_M1M30 unit;
  test::MeterEvents log;
};

TEST_F(MeterUnit, SettingsAsLoaded) {
  struct Case {
    const char* field;
    DaoValue stored;
    std::function<void(ModbusMeterUnit&)> check;
  } cases[] = {
      {"Delay", 5000000, [](ModbusMeterUnit& u) { EXPECT_EQ(u.ConnPars().Delay, 3600000); }},
      {"Delay", -1, [](ModbusMeterUnit& u) { EXPECT_EQ(u.ConnPars().Delay, 3600000); }},
      {"Timeout", 120000, [](ModbusMeterUnit& u) { EXPECT_EQ(u.ConnPars().Timeout, 60000); }},
      {"Timeout", -1, [](ModbusMeterUnit& u) { EXPECT_EQ(u.ConnPars().Timeout, 60000); }},
      {"Timeout", 0, [](ModbusMeterUnit& u) { EXPECT_EQ(u.ConnPars().Timeout, 0); }},
      // Refused, not masked onto another device or port.
      {"Endereço Modbus", 257,
       [](ModbusMeterUnit& u) {
         EXPECT_EQ(u.ConnPars().Address, 0);
         EXPECT_FALSE(u.ConnPollable());
         EXPECT_TRUE(u.ConnGetNextMessage().Message.empty());
       }},
      {"Porta", 40000, [](ModbusMeterUnit& u) { EXPECT_EQ(u.ConnPars().Port, 40000); }},
      {"Índice", 32768, [](ModbusMeterUnit& u) { EXPECT_EQ(u.TabIndex(), 0); }},
      {"Baud", 19200, [](ModbusMeterUnit& u) { EXPECT_EQ(u.ConnPars().Baudrate, 19200); }},
      {"Baud", 1000, [](ModbusMeterUnit& u) { EXPECT_EQ(u.ConnPars().Baudrate, 9600); }},
      {"Casas decimais - tensões", 6,
       [](ModbusMeterUnit& u) { EXPECT_EQ(u.VarsGraphPars().Format(3), "#,###,##0.00"); }},
      {"Unidade - demandas", 2,
       [](ModbusMeterUnit& u) {
         EXPECT_EQ(u.VarsGraphPars().Prefix(0), "M");
         EXPECT_EQ(u.VarsGraphPars().PrefixFactor(0), 0.000001);
       }},
      {"Unidade - demandas", 3,
       [](ModbusMeterUnit& u) {
         EXPECT_EQ(u.VarsGraphPars().Prefix(0), "");
         EXPECT_EQ(u.VarsGraphPars().PrefixFactor(0), 1);
       }},
      {"Unidade - tensões", 2,
       [](ModbusMeterUnit& u) {
         EXPECT_EQ(u.VarsGraphPars().Prefix(3), "");
         EXPECT_EQ(u.VarsGraphPars().PrefixFactor(3), 1);
       }},
      {"1 PU - tensões", 0, [](ModbusMeterUnit& u) { EXPECT_EQ(u.VarsGraphPars().PU(0), 115); }},
      {"1 PU - tensões", -220.0, [](ModbusMeterUnit& u) { EXPECT_EQ(u.VarsGraphPars().PU(0), 115); }},
      {"1 PU - tensões", 220.0, [](ModbusMeterUnit& u) { EXPECT_EQ(u.VarsGraphPars().PU(0), 220); }},
      {"1 PU - correntes", 0, [](ModbusMeterUnit& u) { EXPECT_EQ(u.VarsGraphPars().PU(1), 5); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.stored.AsText());
    std::filesystem::remove(Path());
    ASSERT_TRUE(test::CreateMeterDatabase(kId, {{c.field, c.stored}}).ok());
    Unit_ABB_M1M30 u;
    ASSERT_TRUE(u.LoadSettings(kId, "", 0));
    EXPECT_EQ(u.ConnPars().SilentInterval, 667);
    EXPECT_EQ(u.ConnPars().StopBit, 1);
    EXPECT_EQ(u.VarsGraphPars().UBound(), 4);
    c.check(u);
  }
}

TEST_F(MeterUnit, IdentityAndRefusedIds) {
  ASSERT_TRUE(test::CreateMeterDatabase("00000258", {{"Identificação", "Quadro geral"}}).ok());
  Unit_ABB_M1M30 u;
  EXPECT_FALSE(u.LoadSettings("00000259", "", 0));
  EXPECT_EQ(u.Key(), "");
  EXPECT_EQ(u.Id(), "");
  EXPECT_FALSE(u.LoadSettings("0000025A", "", 0));
  EXPECT_FALSE(u.LoadSettings("../../x", "", 0));
  ASSERT_TRUE(u.LoadSettings("00000258", "", 0x80));
  EXPECT_EQ(u.Key(), "ABB-M1M30-00000258");
  EXPECT_EQ(u.Id(true), Bytes({0, 0, 1, 2}));
  EXPECT_EQ(u.IdNumber(), 258);
  EXPECT_EQ(u.Identification(), "Quadro geral");
  EXPECT_EQ(u.UnitType(), 62);
  // Context bit 7 plays no part for this model.
  EXPECT_EQ(u.ConnPars().ConnType, ConnTypeSerial);
  // No master by that name: the server's time.
  EXPECT_EQ(u.Master(), nullptr);
  EXPECT_EQ(u.MemMassStartDate(), 0);
  EXPECT_EQ(u.MemMassEndDate(), 0);
}

TEST_F(MeterUnit, TheFactoryMakesTheM1M30) {
  UnitTypeRegistry registry;
  RegisterModbusUnitTypes(registry);
  const UnitTypeDescriptor* info = registry.Find(62);
  ASSERT_NE(info, nullptr);
  ASSERT_NE(info->factory, nullptr);
  const std::unique_ptr<Unit_> made = info->factory();
  ASSERT_NE(dynamic_cast<Unit_ABB_M1M30*>(made.get()), nullptr);
  EXPECT_EQ(made->UnitType(), 62);
}

TEST_F(MeterUnit, AccessLocked) {
  Load({{"Auto-sincronismo - configurações", true}, {"Auto-sincronismo - dados", true}});
  WebPermissions all{1, 1, 1, 1, 0, 0};
  EXPECT_TRUE(unit.AccessLocked());  // no permission
  unit.HTTPServerPermissions(all);
  // A serially read unit without a reading yet.
  EXPECT_TRUE(unit.AccessLocked());
  unit.HTTPServerPermissions({0, 1, 0, 0, 0, 0});
  Read(test::MeterTestAt(10, 0), {1000, 0, 0, 0});
  EXPECT_FALSE(unit.AccessLocked());
  unit.Locked(true);
  EXPECT_TRUE(unit.AccessLocked());
  unit.Locked(false);
  unit.OnLine(false);
  EXPECT_TRUE(unit.AccessLocked());
  unit.OnLine(true);
  // Fed by the server with the data read permission.
  unit.ConnPars().ConnType = ConnTypeWebServer;
  unit.HTTPServerPermissions({0, 0, 1, 0, 0, 0});
  EXPECT_FALSE(unit.AccessLocked());
}

TEST_F(MeterUnit, ProgressTextsAndNoReadingWithoutTime) {
  Load();
  ServerTimeOffset = 0;
  EXPECT_EQ(unit.ConnGetProgressInfo(), "Aguardando a referência temporal do servidor HTTP ...");
  (void)unit.ConnGetNextMessage();
  const ResponseOutcome o =
      unit.ConnProcessResponse(M1M30SerialAnswer(1, ByteString("00123456") + ByteString(2, '\0')), 15, false);
  EXPECT_TRUE(o.Finished);
  EXPECT_FALSE(o.Error);
  EXPECT_EQ(log.Count(ObjectEventCode::CurrentValuesUpdated), 0);
  EXPECT_EQ(log.Count(ObjectEventCode::ConnProgress), 1);
  SetTime(test::MeterTestAt(10, 0));
  EXPECT_EQ(unit.ConnGetProgressInfo(), "Lendo registradores ...");
}

TEST_F(MeterUnit, BoundaryRowsAndTheirStamps) {
  Load();
  Read(test::MeterTestAt(10, 14, 50), {1000, 0, 0, 0});
  Read(test::MeterTestAt(10, 15, 0), {1010, 0, 0, 0});
  EXPECT_TRUE(test::StoredRows(Path()).empty());
  Read(test::MeterTestAt(10, 15, 20), {1020, 0, 0, 0});
  auto rows = test::StoredRows(Path());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(SameSecond(rows[0][0], test::MeterTestAt(10, 15)));
  EXPECT_EQ(rows[0][1], 1010);
  // 10:40 after 10:05: one row, the 10:40 reading, for 10:30.
  Read(test::MeterTestAt(10, 20), {1100, 0, 0, 0});
  Read(test::MeterTestAt(10, 40), {1500, 0, 0, 0});
  rows = test::StoredRows(Path());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(SameSecond(rows[1][0], test::MeterTestAt(10, 40)));
  EXPECT_TRUE(SameSecond(unit.MemMassEndDate(), test::MeterTestAt(10, 30)));
  EXPECT_TRUE(SameSecond(unit.MemMassStartDate(), test::MeterTestAt(10, 15)));
  EXPECT_EQ(log.Count(ObjectEventCode::RecordsStored), 2);
  EXPECT_EQ(log.Count(ObjectEventCode::CurrentValuesUpdated), 5);
  EXPECT_TRUE(SameSecond(unit.Reading()[kRecRecordDate], test::MeterTestAt(10, 40)));
  // The mark of the day equals the framework's rebuild.
  const auto marks = test::StoredMarks(Path());
  ASSERT_EQ(marks.size(), 1u);
  const std::string copy = Path() + ".copy.mdb";
  // Copied as the program copies a database it keeps open.
  ASSERT_TRUE(DaoCopyFile(Path(), copy).ok());
  ASSERT_TRUE(DatabaseSynchronize(copy, GetABBM1M30DatabaseSchema()).ok());
  EXPECT_EQ(test::StoredMarks(copy), marks);
}

// The boundary test takes the readings' moments to the millisecond: 10:15:00.6
// is not yet past 10:15, and with 10:15:20 it is the nearer reading: the row
// keeps its totals, not those of 10:14:59.8.
TEST_F(MeterUnit, TheBoundaryTestIsNotRoundedToTheSecond) {
  Load({{"Delay", 0}});
  const auto atMs = [](int second, int ms) { return test::MeterTestAt(10, 14) + (second * 1000.0 + ms) / 86400000.0; };
  Read(atMs(59, 800), {1010, 0, 0, 0});
  Read(atMs(60, 600), {1020, 0, 0, 0});
  EXPECT_TRUE(test::StoredRows(Path()).empty());
  Read(atMs(80, 0), {1030, 0, 0, 0});
  const auto rows = test::StoredRows(Path());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(SameSecond(rows[0][0], atMs(60, 600)));
  EXPECT_EQ(rows[0][1], 1020);
}

TEST_F(MeterUnit, TheMidnightRowMarksTheDayBefore) {
  Load();
  Read(test::MeterTestAt(23, 59, 50), {1000, 0, 0, 0});
  Read(test::MeterTestAt(24, 0, 5), {1010, 0, 0, 0});
  const auto rows = test::StoredRows(Path());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(SameSecond(rows[0][0], test::MeterTestAt(24, 0, 5)));
  const auto marks = test::StoredMarks(Path());
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0][0], SyncDayNumber(test::kMeterTestDay + 0.5));
  const auto windows = log.Args<DatePair>(ObjectEventCode::RecordsStored);
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_TRUE(SameSecond(windows[0][0], test::MeterTestAt(0, 7, 30)));
  EXPECT_TRUE(SameSecond(windows[0][1], test::MeterTestAt(24, 7, 29)));
}

// A row chosen at 00:25 for 00:15 from a reading at 00:06 lies in the day
// before: its mark is that day's, not the boundary's.
TEST_F(MeterUnit, TheMarkFollowsTheStoredRowsOwnDay) {
  Load();
  Read(test::MeterTestAt(23, 59, 0), {1000, 0, 0, 0});
  Read(test::MeterTestAt(24, 6, 0), {1010, 0, 0, 0});
  Read(test::MeterTestAt(24, 25, 0), {1030, 0, 0, 0});
  const auto rows = test::StoredRows(Path());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(SameSecond(rows[1][0], test::MeterTestAt(24, 6)));
  const auto marks = test::StoredMarks(Path());
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0][0], SyncDayNumber(test::kMeterTestDay + 0.5));
  const auto windows = log.Args<DatePair>(ObjectEventCode::RecordsStored);
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_TRUE(SameSecond(windows[1][1], test::MeterTestAt(24, 7, 29)));
  const std::string copy = Path() + ".copy.mdb";
  // Copied as the program copies a database it keeps open.
  ASSERT_TRUE(DaoCopyFile(Path(), copy).ok());
  ASSERT_TRUE(DatabaseSynchronize(copy, GetABBM1M30DatabaseSchema()).ok());
  EXPECT_EQ(test::StoredMarks(copy), marks);
}

// The row is written, its mark cannot be: neither stays.
TEST_F(MeterUnit, AStoreThatFailsHalfWayWritesNothing) {
  Load();
  Read(test::MeterTestAt(10, 10), {1000, 0, 0, 0});
  const auto rename = [&](const char* from, const char* to) {
    auto db = DaoDatabase::Open(Path());
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(db->RenameTable(from, to).ok());
  };
  rename("Medições - sincronismos", "away");
  Read(test::MeterTestAt(10, 16), {1060, 0, 0, 0}, true);
  rename("away", "Medições - sincronismos");
  EXPECT_TRUE(test::StoredRows(Path()).empty());
  EXPECT_TRUE(test::StoredMarks(Path()).empty());
  EXPECT_EQ(log.Count(ObjectEventCode::RecordsStored), 0);
  EXPECT_EQ(unit.Reading()[kRecRecordDate], 0);
  // The reading stays current; the next pass stores the row kept, with its
  // own time and totals, before the next boundary's.
  EXPECT_EQ(unit.Reading()[kRecEpPos], 1060);
  EXPECT_EQ(log.Count(ObjectEventCode::CurrentValuesUpdated), 2);
  Read(test::MeterTestAt(10, 31), {1200, 0, 0, 0});
  const auto rows = test::StoredRows(Path());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(SameSecond(rows[0][0], test::MeterTestAt(10, 16)));
  EXPECT_EQ(rows[0][1], 1060);
  EXPECT_TRUE(SameSecond(rows[1][0], test::MeterTestAt(10, 31)));
  EXPECT_EQ(test::StoredMarks(Path()).size(), 1u);
}

// The marks of a copy of the database rebuilt from its rows.
std::vector<std::array<std::int64_t, 2>> RebuiltMarks(const std::string& path) {
  const std::string copy = path + ".rebuilt.mdb";
  EXPECT_TRUE(DaoCopyFile(path, copy).ok());
  EXPECT_TRUE(DatabaseSynchronize(copy, GetABBM1M30DatabaseSchema()).ok());
  return test::StoredMarks(copy);
}

// The unit keeps its database open between rows. A store failing half-way
// after rows went in through it leaves those rows, their mark and the stored
// position as they were; the next pass stores the row kept and its own
// through a fresh connection.
TEST_F(MeterUnit, AFailureAfterKeptRowsLeavesTheRowsAndTheStoredPosition) {
  Load();
  Read(test::MeterTestAt(10, 10), {1000, 0, 0, 0});
  Read(test::MeterTestAt(10, 16), {1060, 0, 0, 0});
  const auto rows = test::StoredRows(Path());
  const auto marks = test::StoredMarks(Path());
  ASSERT_EQ(rows.size(), 1u);
  const auto rename = [&](const char* from, const char* to) {
    auto db = DaoDatabase::Open(Path());
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(db->RenameTable(from, to).ok()) << "the unit's idle connection must not hold the file";
  };
  rename("Medições - sincronismos", "away");
  Read(test::MeterTestAt(10, 31), {1200, 0, 0, 0}, true);
  rename("away", "Medições - sincronismos");
  EXPECT_EQ(test::StoredRows(Path()), rows);
  EXPECT_EQ(test::StoredMarks(Path()), marks);
  EXPECT_EQ(log.Count(ObjectEventCode::RecordsStored), 1);
  EXPECT_TRUE(SameSecond(unit.Reading()[kRecRecordDate], test::MeterTestAt(10, 16)));
  EXPECT_EQ(unit.Reading()[kRecRecordTotals], 1060);
  EXPECT_TRUE(SameSecond(unit.MemMassEndDate(), test::MeterTestAt(10, 15)));
  Read(test::MeterTestAt(10, 46), {1300, 0, 0, 0});
  const auto after = test::StoredRows(Path());
  ASSERT_EQ(after.size(), 3u);
  EXPECT_TRUE(SameSecond(after[1][0], test::MeterTestAt(10, 31)));
  EXPECT_EQ(after[1][1], 1200);
  EXPECT_TRUE(SameSecond(after[2][0], test::MeterTestAt(10, 46)));
  EXPECT_EQ(after[2][1], 1300);
  EXPECT_EQ(test::StoredMarks(Path()), RebuiltMarks(Path()));
  EXPECT_TRUE(SameSecond(unit.MemMassEndDate(), test::MeterTestAt(10, 45)));
}

// A database replaced between rows (a rebuild, a restored copy): the next
// row goes into the new file.
TEST_F(MeterUnit, ARowAfterTheFileWasReplacedGoesIntoTheNewFile) {
  Load();
  Read(test::MeterTestAt(10, 10), {1000, 0, 0, 0});
  Read(test::MeterTestAt(10, 16), {1060, 0, 0, 0});
  ASSERT_EQ(test::StoredRows(Path()).size(), 1u);
  ASSERT_TRUE(test::CreateMeterDatabase("00654321", {}).ok());
  ASSERT_TRUE(DaoRenameFile(test::MeterDatabasePath("00654321"), Path()).ok());
  Read(test::MeterTestAt(10, 31), {1200, 0, 0, 0});
  const auto rows = test::StoredRows(Path());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(SameSecond(rows[0][0], test::MeterTestAt(10, 31)));
  EXPECT_EQ(test::StoredMarks(Path()), RebuiltMarks(Path()));
}

// Rows another connection writes between the unit's rows (a download from
// the server) count in the mark of the unit's next row.
TEST_F(MeterUnit, RowsWrittenElsewhereBetweenRowsCountInTheNextMark) {
  Load();
  Read(test::MeterTestAt(10, 10), {1000, 0, 0, 0});
  Read(test::MeterTestAt(10, 16), {1060, 0, 0, 0});
  {
    auto db = DaoDatabase::Open(Path());
    ASSERT_TRUE(db.ok());
    auto rs = db->OpenRecordset("Medições");
    ASSERT_TRUE(rs.ok());
    ASSERT_TRUE(rs->AddNew().ok());
    ASSERT_TRUE(rs->SetField("Data", test::MeterTestAt(11, 0)).ok());
    ASSERT_TRUE(rs->SetField("Tot Ep+", 1500).ok());
    ASSERT_TRUE(rs->Update().ok());
  }
  Read(test::MeterTestAt(10, 31), {1200, 0, 0, 0});
  const auto rows = test::StoredRows(Path());
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_TRUE(SameSecond(rows[1][0], test::MeterTestAt(10, 31)));
  EXPECT_TRUE(SameSecond(rows[2][0], test::MeterTestAt(11, 0)));
  EXPECT_EQ(test::StoredMarks(Path()), RebuiltMarks(Path()));
}

TEST_F(MeterUnit, LastRowAndPeriodAfterAReload) {
  Load();
  Read(test::MeterTestAt(10, 10), {1000, 0, 0, 0});
  Read(test::MeterTestAt(10, 16), {1060, 20, 30, 40});
  Unit_ABB_M1M30 again;
  ASSERT_TRUE(again.LoadSettings(kId, "", 0));
  EXPECT_TRUE(SameSecond(again.MemMassStartDate(), test::MeterTestAt(10, 16)));
  EXPECT_TRUE(SameSecond(again.Reading()[kRecRecordDate], test::MeterTestAt(10, 16)));
  EXPECT_EQ(again.Reading()[kRecRecordTotals + 3], 40);
}

// The loader reads each file on a worker and hands the read to the unit it
// makes: the unit takes it only for its own file and Id, and then opens the
// file no second time.
TEST_F(MeterUnit, ALoadTakesWhatWasReadAheadForItsOwnFileAndIdOnly) {
  Load({{"Identificação", "Lida antes"}});
  Read(test::MeterTestAt(10, 10), {1000, 0, 0, 0});
  Read(test::MeterTestAt(10, 16), {1060, 20, 30, 40});
  {
    auto db = DaoDatabase::Open(Path());
    ASSERT_TRUE(db.ok());
    auto calls = OpenTable(*db, "Log de conexão");
    ASSERT_TRUE(calls.ok());
    ASSERT_TRUE(calls->AddNew().ok());
    RowWriter call(*calls);
    call.Set("Data", test::MeterTestAt(10, 20));
    call.Set("Resultado", std::string("Sucesso"));
    ASSERT_TRUE(call.status().ok()) << call.status().description();
    ASSERT_TRUE(calls->Update().ok());
  }
  const UnitTypeDescriptor* type = FindUnitType(kABBM1M30Model.UnitType);
  ASSERT_NE(type, nullptr);
  ASSERT_NE(type->readSettings, nullptr);
  std::shared_ptr<const UnitSettingsRead> read;
  {
    auto db = DaoDatabase::Open(Path());
    ASSERT_TRUE(db.ok());
    read = type->readSettings(*db, Path(), kId);
  }
  ASSERT_NE(read, nullptr);
  {
    auto db = DaoDatabase::Open(Path());
    ASSERT_TRUE(db.ok());
    auto rs = OpenTable(*db, "Configurações gerais");
    ASSERT_TRUE(rs.ok());
    ASSERT_TRUE(rs->Seek(DaoSeek::Equal, {kId}).ok());
    ASSERT_TRUE(rs->Edit().ok());
    ASSERT_TRUE(rs->SetField("Identificação", std::string("Lida depois")).ok());
    ASSERT_TRUE(rs->Update().ok());
  }
  const auto readFor = [&](const std::string& path, const std::string& id) {
    auto other = std::make_shared<MeterLoadRead>(dynamic_cast<const MeterLoadRead&>(*read));
    other->DatabasePath = path;
    other->Id = id;
    return other;
  };
  struct Case {
    const char* what;
    std::shared_ptr<const UnitSettingsRead> read;
    const char* identification;
  } cases[] = {
      {"its own", read, "Lida antes"},
      {"another file", readFor(Path() + ".other", kId), "Lida depois"},
      {"another Id", readFor(Path(), "00123457"), "Lida depois"},
  };
  DatePair period{};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit_ABB_M1M30 again;
    again.SettingsRead(c.read);
    ASSERT_TRUE(again.LoadSettings(kId, "", 0)) << again.LoadSettingsStatus().description();
    EXPECT_EQ(again.Identification(), c.identification);
    EXPECT_TRUE(SameSecond(again.Reading()[kRecRecordDate], test::MeterTestAt(10, 16)));
    EXPECT_EQ(again.Reading()[kRecRecordTotals + 3], 40);
    period = {again.MemMassStartDate(), again.MemMassEndDate()};
  }
  // Taken whole: with the file gone the unit still loads, settings and stored period alike.
  std::filesystem::rename(Path(), Path() + ".away");
  Unit_ABB_M1M30 ahead;
  ahead.SettingsRead(read);
  ASSERT_TRUE(ahead.LoadSettings(kId, "", 0)) << ahead.LoadSettingsStatus().description();
  EXPECT_EQ(ahead.Identification(), "Lida antes");
  EXPECT_EQ(ahead.MemMassStartDate(), period[0]);
  EXPECT_EQ(ahead.MemMassEndDate(), period[1]);
  EXPECT_EQ(ahead.Reading()[kRecRecordTotals + 3], 40);
  EXPECT_TRUE(SameSecond(ahead.ConnPars().LastAccessDate, test::MeterTestAt(10, 20)));
  EXPECT_EQ(ahead.ConnPars().LastAccessResult, "Sucesso");
  // A read is taken once: the next load reads the file, which is gone.
  EXPECT_FALSE(ahead.LoadSettings(kId, "", 0));
}

TEST_F(MeterUnit, SetsKeepTheirPeriodUntilTheirDayChanges) {
  Load();
  for (int q = 0; q <= 8; ++q) Read(test::MeterTestAt(0, 15 * q, 20), {1000.0 + q * 100, 0, 0, 0});
  unit.GetVars(0, test::kMeterTestDay, test::kMeterTestDay + 1);
  unit.GetVars(0, test::kMeterTestDay, test::kMeterTestDay + 1);
  EXPECT_EQ(unit.VarsLoads(), 1);
  VarsSetView v = unit.Vars(0);
  EXPECT_TRUE(v.Loaded());
  EXPECT_EQ(v.RecordCount(), 7u);
  // A range that only touches the kept period leaves it.
  unit.VarsPeriodsInvalidate({test::kMeterTestDay + 1, test::kMeterTestDay + 2});
  unit.GetVars(0, test::kMeterTestDay, test::kMeterTestDay + 1);
  EXPECT_EQ(unit.VarsLoads(), 1);
  // A stored row of that day forgets it.
  Read(test::MeterTestAt(2, 30, 10), {2000, 0, 0, 0});
  unit.GetVars(0, test::kMeterTestDay, test::kMeterTestDay + 1);
  EXPECT_EQ(unit.VarsLoads(), 2);
  EXPECT_EQ(unit.Vars(0).RecordCount(), 9u);
  // Set 4: the facility's readings of the period.
  unit.GetVars(4, test::kMeterTestDay, test::kMeterTestDay + 1);
  EXPECT_TRUE(unit.VarsStatus(4).ok());
  EXPECT_EQ(unit.PeriodReadingsSet().EndReading, 2000);
  // Sets 1 to 3 keep their period only; 5 has nothing.
  unit.GetVars(2, test::kMeterTestDay, test::kMeterTestDay + 1);
  EXPECT_EQ(unit.VarsPeriod(2)[1], test::kMeterTestDay + 1);
  EXPECT_TRUE(unit.Vars(2).Empty());
  EXPECT_TRUE(unit.Vars(5).Map().empty());
  // Current values: the reading against the last row.
  const VarsSetView current = unit.Vars(-1);
  ASSERT_EQ(current.RecordCount(), 1u);
  EXPECT_EQ(*current.Value(-1, 15), 2000);
  EXPECT_EQ(*current.Value(-1, 51), 1);
}

TEST_F(MeterUnit, AFailedLoadKeepsTheOldPeriod) {
  Load();
  Read(test::MeterTestAt(0, 0, 20), {1000, 0, 0, 0});
  Read(test::MeterTestAt(0, 15, 20), {1100, 0, 0, 0});
  Read(test::MeterTestAt(0, 30, 20), {1200, 0, 0, 0});
  unit.GetVars(0, test::kMeterTestDay, test::kMeterTestDay + 1);
  ASSERT_EQ(unit.Vars(0).RecordCount(), 1u);
  std::filesystem::rename(Path(), Path() + ".away");
  unit.GetVars(0, test::kMeterTestDay - 1, test::kMeterTestDay);
  EXPECT_FALSE(unit.VarsStatus(0).ok());
  EXPECT_EQ(unit.VarsPeriod(0)[0], test::kMeterTestDay);
  EXPECT_EQ(unit.Vars(0).RecordCount(), 1u);
  std::filesystem::rename(Path() + ".away", Path());
  unit.GetVars(0, test::kMeterTestDay - 1, test::kMeterTestDay);
  EXPECT_TRUE(unit.VarsStatus(0).ok());
  EXPECT_EQ(unit.VarsPeriod(0)[0], test::kMeterTestDay - 1);
}

// A damage met by a read is repaired by that read, which is made again on the
// repaired file; the days it lost are the restore's to bring back.
TEST_F(MeterUnit, ADamageMetByAReadIsRepairedThen) {
  Load();
  for (int q = 0; q <= 8; ++q) Read(test::MeterTestAt(0, 15 * q, 20), {1000.0 + q * 100, 0, 0, 0});
  ASSERT_NO_FATAL_FAILURE(test::ZeroTablePage(Path(), "Medições"));
  unit.GetVars(4, test::kMeterTestDay, test::kMeterTestDay + 1);
  EXPECT_TRUE(unit.VarsStatus(4).ok()) << unit.VarsStatus(4).description();
  EXPECT_FALSE(unit.RepairOwed());
  EXPECT_TRUE(unit.ServerRestoreRunning());
}

// The file no longer a database while the meter polls (its first page
// zeroed, or random bytes in its place): the store of the next boundary row
// sets it aside and makes it again, and the row goes into the new file in
// that same pass; the file owes the server all it held.
TEST_F(MeterUnit, AFileNoLongerADatabaseIsMadeAgainByTheStoreThatMetIt) {
  Load();
  Read(test::MeterTestAt(10, 10), {1000, 0, 0, 0});
  Read(test::MeterTestAt(10, 16), {1060, 0, 0, 0});
  ASSERT_EQ(test::StoredRows(Path()).size(), 1u);
  for (const bool randomBytes : {false, true}) {
    SCOPED_TRACE(randomBytes ? "random bytes" : "first page zeroed");
    if (randomBytes) {
      ASSERT_NO_FATAL_FAILURE(test::ReplaceWithRandomBytes(Path(), 100 * 1024));
    } else {
      ASSERT_NO_FATAL_FAILURE(test::ZeroFirstPage(Path()));
    }
    const double t = randomBytes ? test::MeterTestAt(10, 46) : test::MeterTestAt(10, 31);
    Read(t, {randomBytes ? 1300.0 : 1200.0, 0, 0, 0});
    const auto rows = test::StoredRows(Path());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(SameSecond(rows[0][0], t));
    EXPECT_FALSE(unit.RepairOwed());
    EXPECT_TRUE(unit.ServerRestoreRunning());
    auto db = DaoDatabase::Open(Path());
    ASSERT_TRUE(db.ok());
    const DaoResult<FileRestore> restore = ReadFileRestore(*db);
    ASSERT_TRUE(restore.ok()) << restore.status().description();
    EXPECT_TRUE(restore->Pending);
    EXPECT_TRUE(restore->GeneralLost);
  }
}

TEST_F(MeterUnit, SynchronizeClearsTheDatesAndIsNeverLeftBusy) {
  Load({{"Sincronismo - faturamentos", 45000.0}, {"Sincronismo - configurações gerais", 45001.0}});
  EXPECT_TRUE(unit.MemMassSynchronize().ok());
  EXPECT_EQ(unit.SyncDates()[1], 0);
  EXPECT_EQ(unit.SyncDates()[0], 45001);
  EXPECT_FALSE(unit.SyncBusy());
  EXPECT_EQ(log.Count(ObjectEventCode::DataStored), 1);
  std::filesystem::remove(Path());
  EXPECT_FALSE(unit.MemMassSynchronize().ok());
  EXPECT_FALSE(unit.SyncBusy());
  EXPECT_EQ(log.Count(ObjectEventCode::DataStored), 1);
}

TEST_F(MeterUnit, IdMismatchRaisedOnTheThird) {
  Load();
  SetTime(test::MeterTestAt(10, 0));
  for (int i = 0; i < 4; ++i) {
    (void)unit.ConnGetNextMessage();
    (void)unit.ConnProcessResponse(M1M30SerialAnswer(1, ByteString("00000048") + ByteString(2, '\0')), 15, false);
  }
  const auto args = log.Args<TextPair>(ObjectEventCode::IdMismatch);
  ASSERT_EQ(args.size(), 1u);
  EXPECT_EQ(args[0], (TextPair{"00123456", "00000048"}));
}

TEST_F(MeterUnit, ConnStatusEvents) {
  Load();
  unit.ConnStatus(ConnStatusIdle);
  EXPECT_TRUE(log.events.empty());
  unit.ConnStatus(ConnStatusConnected);
  EXPECT_EQ(log.Count(ObjectEventCode::ConnStatusChanged), 1);
  EXPECT_EQ(log.Count(ObjectEventCode::ConnProgress), 1);
  EXPECT_EQ(unit.ConnStats().StartTimestamp, tick);
  unit.ConnStats({1, 0, 8, 15, -1}, false);
  EXPECT_EQ(unit.ConnStats().StartTimestamp, tick);
  EXPECT_EQ(log.Count(ObjectEventCode::ConnStatsChanged), 1);
}

TEST_F(MeterUnit, TerminateTellsEveryListenerOnce) {
  Load();
  unit.Terminate();
  EXPECT_EQ(log.Count(ObjectEventCode::Terminate), 1);
}

}  // namespace
}  // namespace vexor

namespace vexor {
namespace {

// A registrar named by the caller's MasterId stamps the readings with its clock
// until it ends; until it has read one, the server's time is not taken instead.
TEST_F(MeterUnit, TheMastersClockStampsTheReadings) {
  ASSERT_TRUE(DatabaseCreate(DataFolder() + "000042.mdb", GetVexorDatabaseSchema(false)).ok());
  {
    auto db = DaoDatabase::Open(DataFolder() + "000042.mdb");
    auto rs = db->OpenRecordset("Configurações gerais");
    ASSERT_TRUE(rs->AddNew().ok());
    ASSERT_TRUE(rs->SetField("Id", DaoValue("000042-1")).ok());
    ASSERT_TRUE(rs->Update().ok());
  }
  Unit_Vexor master;
  ASSERT_TRUE(master.LoadSettings("000042-1", "", 0));
  SetLoadedUnitsProvider([&] { return std::vector<Unit_*>{&master}; });
  ASSERT_TRUE(test::CreateMeterDatabase(kId, {}).ok());
  ASSERT_TRUE(unit.LoadSettings(kId, "000042-1", 0));
  SetLoadedUnitsProvider({});
  ASSERT_EQ(unit.Master(), &master);
  unit.Clock([this] { return tick; });
  SetTime(test::MeterTestAt(12, 0));
  EXPECT_EQ(unit.ConnGetProgressInfo(), "Aguardando a referência temporal da unidade master ...");
  EXPECT_FALSE(unit.PresentTime());
  TimeReference ref;
  ref.TickMs = 4000;
  ref.UnitClock = test::MeterTestAt(10, 0);
  master.TimeReferenceReceived(ref);
  EXPECT_EQ(unit.ConnGetProgressInfo(), "Lendo registradores ...");
  ASSERT_TRUE(unit.PresentTime());
  EXPECT_TRUE(SameSecond(*unit.PresentTime(), test::MeterTestAt(10, 0, 1)));  // a second after the registrar's reading
  // A registrar that ends is let go, never reached dangling: the server's time.
  master.Terminate();
  EXPECT_EQ(unit.Master(), nullptr);
  ASSERT_TRUE(unit.PresentTime());
  EXPECT_TRUE(SameSecond(*unit.PresentTime(), test::MeterTestAt(12, 0)));
}

}  // namespace
}  // namespace vexor

namespace vexor {
namespace {

// A day without rows is marked as the server marks it: 512,000 zero bytes.
TEST(ModbusMeterMarks, TheEmptyDayMark) { EXPECT_EQ(SyncMarkOf(ByteString(kSyncPeriodMaxBytes, '\0')), 64005); }

}  // namespace
}  // namespace vexor
