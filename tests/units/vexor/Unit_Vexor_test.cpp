// Contract members, events, settings loading and virtual members of the registrar unit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/SystemFolders.h"
#include "support/TempDir.h"
#include "units/framework/LoadedUnits.h"
#include "units/framework/UnitTypes.h"
#include "units/framework/modDatabase.h"
#include "units/vexor/Unit_Vexor.h"
#include "units/vexor/modUnit_Vexor.h"
#include "units/vexor/registrar_fixture.h"
#include "units/vexor/storage_fixture.h"
#include "support/DataHome.h"

namespace vexor {
namespace {

// The three members work together: handler appends to events and sources in the same call, so
// events[i] came from sources[i]. The handler captures this, so a Recorder has to stay where it
// was built while it is registered; a copy's handler would still write into the first object.
struct Recorder {
  std::vector<std::pair<std::int32_t, EventArgs>> events;
  std::vector<ObjectEventSource*> sources;
  EventHandler handler{[this](ObjectEventSource& src, std::int32_t code, const EventArgs& args) {
    events.emplace_back(code, args);
    sources.push_back(&src);
  }};
  // Drops the arguments so that the order of a whole event sequence can be compared in one
  // expectation.
  std::vector<std::int32_t> Codes() const {
    std::vector<std::int32_t> out;
    for (const auto& e : events) out.push_back(e.first);
    return out;
  }
};

using test::DataHome;

// Several values lie outside what the loader keeps, so that loading the row shows how each is
// treated: address 300 becomes 0, baud rate 12345 becomes 115200, delay 5000000 becomes 3600000
// and timeout -1 becomes 60000. A unit loaded from it therefore has no address to poll; tests that
// poll build their own row.
VexorSettingsRow SampleRow() {
  VexorSettingsRow row;
  row.Indice = 40000;
  row.Enabled = true;
  row.Identification = "  Subestação  ";
  row.Address = 300;
  row.Baudrate = 12345;
  row.ConnType = 0;
  row.Delay = 5000000;
  row.IpAddress = "  10.0.0.1 ";
  row.Port = 40000;
  row.Timeout = -1;
  row.LeituraCompleta = true;
  row.CasasDecimais = {5, 7, 0};
  row.Unidade = {3, 3, 1};
  row.Sincronismo = {1, 2, 3, 4, 5};
  row.InicioDeSincronizacao = {9, 8, 7, 6, 5};
  return row;
}

TEST(Unit_VexorSettings, RegistrarMeterRow) {
  Unit_Vexor u;
  test::RecordingStorage storage;
  storage.period = std::array<double, 2>{45000, 45010};
  storage.logRow = ConnLogRow{45005.5, 0.001, 0.002, "Ok!"};
  // The storage is handed over before the load, because the stored period and the last access
  // checked below come from it and not from the settings row.
  u.SetStorage(&storage);
  ASSERT_TRUE(u.LoadSettingsFrom("204816-2", SampleRow(), {}, {}, "/data/"));
  EXPECT_EQ(u.SerialNumber(), 204816);
  EXPECT_EQ(u.MeterNumber(), 2);
  EXPECT_EQ(u.Key(), "Vexor-204816-2");
  EXPECT_EQ(u.Id(), "204816-2");
  // The binary form is the serial number as four bytes, high byte first, then the meter: 204816 =
  // 3 * 65536 + 32 * 256 + 16, which gives 0, 3, 32, 16, followed by meter 2.
  EXPECT_EQ(u.Id(true), Bytes({0, 3, 32, 16, 2}));
  EXPECT_EQ(u.UnitType(), 3);
  // Unlike the port, the index is folded to 15 bits: 40000 - 32768 = 7232.
  EXPECT_EQ(u.TabIndex(), 7232);
  EXPECT_EQ(u.Identification(), "  Subestação  ");  // loaded untrimmed
  EXPECT_TRUE(u.OnLine());
  // The file is named after the serial number without the meter, so all meters of one registrar
  // share a database.
  EXPECT_EQ(u.MemMassName(), "/data/204816.mdb");
  const cConnPars& p = u.ConnPars();
  EXPECT_EQ(p.Address, 0);  // 300 is refused, never masked onto device 44
  EXPECT_EQ(p.Baudrate, 115200);
  EXPECT_EQ(p.Delay, 3600000);
  EXPECT_EQ(p.Timeout, 60000);
  EXPECT_EQ(p.Port, 40000);  // never folded to 15 bits
  // The address text is trimmed on loading, while the identification above keeps its spaces.
  EXPECT_EQ(p.IpAddress, "10.0.0.1");
  EXPECT_EQ(p.StopBit, 1);
  EXPECT_TRUE(u.MemMassFullReading());
  EXPECT_EQ(u.MemMassStartDate(), 45000);
  EXPECT_EQ(u.MemMassEndDate(), 45010);
  EXPECT_EQ(p.LastAccessDate, 45005.5);
  EXPECT_EQ(p.LastAccessResult, "Ok!");
  EXPECT_EQ(u.VarsGraphPars().Format(0), "#,###,##0.0");
  EXPECT_EQ(u.VarsGraphPars().Format(1), "0.000");
  EXPECT_EQ(u.VarsGraphPars().Prefix(1), "%");
  EXPECT_EQ(u.VarsGraphPars().PrefixFactor(0), 1);
  // The stored pair 3, 3 is not kept; it reads back as 2, 1, the same pair that a later call of
  // Unit(5, 3) gives.
  EXPECT_EQ(u.Unit(), (std::array<std::int32_t, 2>{2, 1}));
  // Slot 0 reads 0 although the row holds 9 there, whereas slot 1 keeps its 8. The first
  // synchronization start in the row is not taken over.
  EXPECT_EQ(u.SyncStartDates()[0], 0);
  EXPECT_EQ(u.SyncStartDates()[1], 8);
  EXPECT_EQ(u.LocalSyncDates()[4], 5);
  EXPECT_TRUE(u.SimulationParsStale());
}

TEST(Unit_VexorSettings, IdsAndMissingRows) {
  // In turn: no meter part, an empty meter, a meter of two digits, and the virtual prefix with
  // five digits after it where six are needed, as in 000000-000017.
  for (const char* id : {"204816", "204816-", "204816-12", "000000-00001"}) {
    Unit_Vexor u;
    EXPECT_FALSE(u.LoadSettingsFrom(id, SampleRow(), {}, {}, "/data/")) << id;
    EXPECT_TRUE(u.SimulationParsStale());
  }
  Unit_Vexor missing;
  // The id is well formed here, so the refusal comes from the absent row alone. UnitType still
  // answers 3 after it.
  EXPECT_FALSE(missing.LoadSettingsFrom("204816-1", std::nullopt, {}, {}, "/data/"));
  EXPECT_EQ(missing.UnitType(), 3);
  Unit_Vexor noSource;
  EXPECT_FALSE(noSource.LoadSettings("204816-1", "", 0));
}

TEST(Unit_VexorVirtual, MembersPeriodsAndForwardedEvents) {
  test::RecordingStorage sa, sb;
  // The two periods overlap without either containing the other, so the start has to come from one
  // member and the end from the other.
  sa.period = std::array<double, 2>{DateSerial(2024, 3, 1), DateSerial(2024, 3, 20)};
  sb.period = std::array<double, 2>{DateSerial(2024, 3, 5), DateSerial(2024, 3, 25)};
  Unit_Vexor a, b, other;
  a.SetStorage(&sa);
  b.SetStorage(&sb);
  ASSERT_TRUE(a.LoadSettingsFrom("000001-1", SampleRow(), {}, {}, "/d/"));
  ASSERT_TRUE(b.LoadSettingsFrom("000001-2", SampleRow(), {}, {}, "/d/"));
  Unit_Vexor v;
  // The middle key belongs to no unit in the list handed to the load, so its row is dropped. The
  // third row then becomes SubUnits()[1] and brings its own factor 2, not the 1 of the dropped
  // row.
  const std::vector<VexorMemberRow> rows = {
      {"Vexor-000001-1", 1, 0.5, false}, {"Vexor-000009-9", 2, 1, false}, {"Vexor-000001-2", 3, 2, true}};
  ASSERT_TRUE(v.LoadSettingsFrom("000000-000017", SampleRow(), rows, {&a, &other, &b}, "/d/"));
  // The 000000 prefix is what makes the unit virtual: the type turns negative, the binary id is
  // empty, and the unit is off line although the row has Enabled set. Its file name carries the
  // whole id, not just the part before the dash.
  EXPECT_EQ(v.UnitType(), -3);
  EXPECT_EQ(v.Id(true), "");
  EXPECT_FALSE(v.OnLine());
  EXPECT_EQ(v.MemMassName(), "/d/000000-000017.mdb");
  ASSERT_EQ(v.SubUnits().size(), 2u);
  EXPECT_EQ(v.SubUnits()[1].K, 2);
  EXPECT_EQ(v.MemMassStartDate(), DateSerial(2024, 3, 1));
  EXPECT_EQ(v.MemMassEndDate(), DateSerial(2024, 3, 25));

  Recorder r;
  // The recorder hears v for all three groups but b for the connection group only, so the data
  // events below can reach it only by way of v.
  v.EventHandlerAdd(r.handler, EventGroupConnection | EventGroupData | EventGroupUnit);
  const DatePair window{DateSerial(2024, 3, 2), DateSerial(2024, 3, 3)};
  b.EventHandlerAdd(r.handler, EventGroupConnection);  // not a data listener of b
  static_cast<ObjectEventSource&>(b).DispatchListenerEvent(ObjectEventCode::RecordsStored, window);
  static_cast<ObjectEventSource&>(b).DispatchListenerEvent(ObjectEventCode::DataStored, 0);
  static_cast<ObjectEventSource&>(b).DispatchListenerEvent(ObjectEventCode::CurrentValuesUpdated, 45000.5);
  // Of the three events raised on b, v passes on RecordsStored (6) and CurrentValuesUpdated (7).
  // DataStored is not forwarded, although the recorder listens to v's data group.
  EXPECT_EQ(r.Codes(), (std::vector<std::int32_t>{6, 7}));
  // A forwarded event names the virtual unit as its source, not the member that raised it, while
  // the arguments arrive unchanged.
  EXPECT_EQ(r.sources[0], static_cast<ObjectEventSource*>(&v));
  EXPECT_EQ(std::get<DatePair>(r.events[0].second), window);
  // A member's new values only mark v's current set as stale; asking for set -1 is what brings it
  // up to date.
  EXPECT_TRUE(v.CurrentVarsStale());
  (void)v.Vars(-1);
  EXPECT_FALSE(v.CurrentVarsStale());

  // A terminated member is detached from v: its pointer is cleared, so v does not keep the address
  // of a unit that is going away. The entry and its factor stay, so the other members keep their
  // positions.
  b.Terminate();
  EXPECT_EQ(v.SubUnits()[1].MemberUnit, nullptr);
  EXPECT_EQ(v.SubUnits()[1].K, 2);
  EXPECT_EQ(v.SubUnits()[0].MemberUnit, &a);
}

// A member that has stored nothing yet does not pull the virtual unit's
// start back to 0; with no member holding data the start is 0.
TEST(Unit_VexorVirtual, StartIsTheEarliestOverMembersWithData) {
  test::RecordingStorage sa, sEmpty, sb;
  sa.period = std::array<double, 2>{DateSerial(2024, 3, 5), DateSerial(2024, 3, 20)};
  sb.period = std::array<double, 2>{DateSerial(2024, 3, 1), DateSerial(2024, 3, 25)};
  Unit_Vexor a, empty, b;
  a.SetStorage(&sa);
  empty.SetStorage(&sEmpty);
  b.SetStorage(&sb);
  ASSERT_TRUE(a.LoadSettingsFrom("000001-1", SampleRow(), {}, {}, "/d/"));
  ASSERT_TRUE(empty.LoadSettingsFrom("000001-2", SampleRow(), {}, {}, "/d/"));
  ASSERT_TRUE(b.LoadSettingsFrom("000001-3", SampleRow(), {}, {}, "/d/"));
  // Guards the point of the cases below: an empty member answers 0, which a plain minimum over all
  // members would pick.
  ASSERT_EQ(empty.MemMassStartDate(), 0);

  struct Case {
    std::vector<Unit_*> members;
    double start;
  };
  // The empty member stands first, last, in the middle and alone, so the result cannot depend on
  // which member is visited first. With a, empty and b, the start is b's 1 March and not a's 5
  // March or the 0 of the empty one.
  const Case cases[] = {
      {{&empty, &a}, DateSerial(2024, 3, 5)},
      {{&a, &empty}, DateSerial(2024, 3, 5)},
      {{&a, &empty, &b}, DateSerial(2024, 3, 1)},
      {{&empty}, 0},
  };
  for (const Case& c : cases) {
    std::vector<VexorMemberRow> rows;
    // The size is read before the row is appended, so the row ids run 1, 2, 3 in the order of the
    // members.
    for (Unit_* m : c.members) rows.push_back({m->Key(), static_cast<std::int32_t>(rows.size()) + 1, 1, false});
    Unit_Vexor v;
    ASSERT_TRUE(v.LoadSettingsFrom("000000-000017", SampleRow(), rows, c.members, "/d/"));
    // The empty member is still a member; it is left out of the start date only.
    ASSERT_EQ(v.SubUnits().size(), c.members.size());
    EXPECT_EQ(v.MemMassStartDate(), c.start) << c.members.size();
  }
}

// A virtual unit read from its own database finds its members among the
// units loaded before it, in the order of the member rows' Ids.
TEST(Unit_VexorVirtual, LoadsItsMembersFromItsDatabase) {
  test::TempDir dir;
  DataHome home(dir.path());
  ASSERT_TRUE(home.ready);
  const std::string db = DataFolder() + "000000-000017.mdb";
  // The schema for a virtual unit (true) has the Unidades table that holds its members. Registrar
  // files are created with false and have the meter tables and the connection log instead.
  ASSERT_TRUE(DatabaseCreate(db, GetVexorDatabaseSchema(true)).ok());
  {
    // The handle and both recordsets end with this block, before v opens the same file for its own
    // load.
    auto open = DaoDatabase::Open(db);
    ASSERT_TRUE(open);
    auto settings = open->OpenRecordset("Configurações gerais");
    ASSERT_TRUE(settings);
    ASSERT_TRUE(settings->AddNew().ok());
    ASSERT_TRUE(settings->SetField("Id", DaoValue("000000-000017")).ok());
    ASSERT_TRUE(settings->SetField("Identificação", DaoValue("Soma")).ok());
    ASSERT_TRUE(settings->Update().ok());
    auto members = open->OpenRecordset("Unidades");
    ASSERT_TRUE(members);
    // The rows are written in neither id order nor the order of the loaded units, and 000009-9 is
    // not loaded. What must come out is a with 0.5, then b, with no gap for the unknown member.
    for (const auto& [id, k] : std::vector<std::pair<const char*, double>>{
             {"Vexor-000001-2", 2}, {"Vexor-000009-9", 9}, {"Vexor-000001-1", 0.5}}) {
      ASSERT_TRUE(members->AddNew().ok());
      ASSERT_TRUE(members->SetField("Id", DaoValue(id)).ok());
      ASSERT_TRUE(members->SetField("K", DaoValue(k)).ok());
      ASSERT_TRUE(members->Update().ok());
    }
  }
  test::RecordingStorage sa, sb;
  Unit_Vexor a, b;
  a.SetStorage(&sa);
  b.SetStorage(&sb);
  ASSERT_TRUE(a.LoadSettingsFrom("000001-1", SampleRow(), {}, {}, DataFolder()));
  ASSERT_TRUE(b.LoadSettingsFrom("000001-2", SampleRow(), {}, {}, DataFolder()));
  // The provider is shared state and its lambda refers to locals of this test. It must be removed
  // before they go out of scope.
  SetLoadedUnitsProvider([&] { return std::vector<Unit_*>{&b, &a}; });
  Unit_Vexor v;
  // The result is kept and asserted only after the provider is reset, since a failing ASSERT
  // returns at once and would leave the provider pointing at dead locals.
  const bool loaded = v.LoadSettings("000000-000017", "", 0);
  SetLoadedUnitsProvider(nullptr);
  ASSERT_TRUE(loaded) << v.LoadSettingsStatus().description();
  EXPECT_EQ(v.Identification(), "Soma");
  ASSERT_EQ(v.SubUnits().size(), 2u);
  EXPECT_EQ(v.SubUnits()[0].MemberUnit, &a);
  EXPECT_EQ(v.SubUnits()[0].K, 0.5);
  EXPECT_EQ(v.SubUnits()[1].MemberUnit, &b);
}

// The settings row, the stored period and the last access all come from the
// meter's own file, read over one open that ends with the load; a unit of
// another file is never given them.
TEST(Unit_VexorSettings, LoadingReadsTheStoredPeriodAndLastAccessOfItsOwnFile) {
  test::TempDir dir;
  DataHome home(dir.path());
  ASSERT_TRUE(home.ready);
  // An ASSERT inside a lambda leaves that lambda only. A failed insert marks the test as failed,
  // but make and the test body carry on, and the missing row shows up again in the expectations
  // below.
  const auto make = [](const std::string& path, const std::string& id, double first, double last, double access) {
    ASSERT_TRUE(DatabaseCreate(path, GetVexorDatabaseSchema(false)).ok());
    auto db = DaoDatabase::Open(path);
    ASSERT_TRUE(db);
    const auto add = [&](const std::string& table, const std::vector<std::pair<const char*, DaoValue>>& values) {
      auto rs = db->OpenRecordset(table);
      ASSERT_TRUE(rs) << table;
      ASSERT_TRUE(rs->AddNew().ok());
      for (const auto& [field, value] : values) ASSERT_TRUE(rs->SetField(field, value).ok()) << field;
      ASSERT_TRUE(rs->Update().ok()) << table;
    };
    add("Configurações gerais", {{"Id", DaoValue(id)}, {"Identificação", DaoValue("Medidor " + id)}});
    // Two records are enough to span a period: the first gives the start and the second the end.
    // The table is that of meter 1, which matches the -1 at the end of both ids.
    add("Medidor 1 - medições", {{"Data", DaoValue(first)}});
    add("Medidor 1 - medições", {{"Data", DaoValue(last)}});
    add("Log de conexão", {{"Data", DaoValue(access)}, {"Resultado", DaoValue("Ok!")}});
  };
  make(DataFolder() + "000042.mdb", "000042-1", 45000, 45010.5, 45011.25);
  // No number is shared with the first file, so a value taken from the wrong one is recognizable.
  make(DataFolder() + "000043.mdb", "000043-1", 46000, 46002, 46003.5);

  Unit_Vexor u;
  ASSERT_TRUE(u.LoadSettings("000042-1", "", 0)) << u.LoadSettingsStatus().description();
  EXPECT_EQ(u.Identification(), "Medidor 000042-1");
  EXPECT_EQ(u.MemMassStartDate(), 45000);
  EXPECT_EQ(u.MemMassEndDate(), 45010.5);
  EXPECT_EQ(u.ConnPars().LastAccessDate, 45011.25);
  EXPECT_EQ(u.ConnPars().LastAccessResult, "Ok!");
  // On Linux each entry here is a symbolic link from an open descriptor to its target. A target
  // inside the data folder means that the load left the database open.
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
    // rfind with position 0 is a plain test for a prefix. A link that cannot be read, such as that
    // of a descriptor closed meanwhile, is passed over.
    EXPECT_TRUE(ec || target.rfind(DataFolder(), 0) != 0) << target;
  }
  // Pointed at another file later, the unit reads that one.
  u.MemMassName(DataFolder() + "000043.mdb");
  // Setting the name has to discard the period and last access already held; otherwise 45000 and
  // 45011.25 would still be answered here.
  EXPECT_EQ(u.MemMassStartDate(), 46000);
  EXPECT_EQ(u.ConnPars().LastAccessDate, 46003.5);
}

// The instantaneous block of types 0 to 3 is taken by the registrar's lowest
// configured meter, whichever meter that is.
TEST(Unit_VexorSettings, TheLowestConfiguredMeterTakesTheInstantaneousBlock) {
  test::TempDir dir;
  DataHome home(dir.path());
  ASSERT_TRUE(home.ready);
  struct Case {
    std::vector<const char*> ids;
    int blockMeter;
  };
  // The lowest meter is placed in the middle or at the end of the rows, so taking the first row
  // would give the wrong one: for meters 3, 2, 4 the block belongs to 2.
  for (const Case& c : {Case{{"000042-3", "000042-2", "000042-4"}, 2}, Case{{"000042-4", "000042-3"}, 3},
                        Case{{"000042-2", "000042-1"}, 1}}) {
    SCOPED_TRACE(c.ids.front());
    const std::string db = DataFolder() + "000042.mdb";
    // All cases use the same serial number and so the same file. Without the removal, meters of an
    // earlier case could count as configured; removing a file that does not exist yet is no error.
    std::filesystem::remove(db);
    ASSERT_TRUE(DatabaseCreate(db, GetVexorDatabaseSchema(false)).ok());
    {
      auto open = DaoDatabase::Open(db);
      ASSERT_TRUE(open);
      auto rs = open->OpenRecordset("Configurações gerais");
      ASSERT_TRUE(rs);
      for (const char* id : c.ids) {
        ASSERT_TRUE(rs->AddNew().ok());
        ASSERT_TRUE(rs->SetField("Id", DaoValue(id)).ok());
        ASSERT_TRUE(rs->SetField("Identificação", DaoValue(std::string("Medidor ") + id)).ok());
        ASSERT_TRUE(rs->Update().ok());
      }
    }
    for (const char* id : c.ids) {
      // A fresh unit for each meter: each has to find the lowest meter from the rows in the file,
      // not from the other units.
      Unit_Vexor u;
      ASSERT_TRUE(u.LoadSettings(id, "", 0)) << u.LoadSettingsStatus().description();
      // Each meter its own row, whichever rows of the file come before it.
      EXPECT_EQ(u.Identification(), std::string("Medidor ") + id);
      EXPECT_EQ(u.Polling().BlockMeter, c.blockMeter) << id;
      // Exactly one unit of each case takes the block. With meters 3, 2, 4 that is meter 2, while
      // 3 and 4 leave it alone.
      EXPECT_EQ(u.Polling().TakesBlock(), u.MeterNumber() == c.blockMeter) << id;
    }
  }
}

// A registrar database whose connection log cannot be read is not loaded
// as if it had an empty one.
TEST(Unit_VexorSettings, UnreadableConnectionLogStopsTheLoading) {
  test::TempDir dir;
  DataHome home(dir.path());
  ASSERT_TRUE(home.ready);
  const std::string db = DataFolder() + "000042.mdb";
  ASSERT_TRUE(DatabaseCreate(db, GetVexorDatabaseSchema(false)).ok());
  {
    auto open = DaoDatabase::Open(db);
    ASSERT_TRUE(open);
    auto rs = open->OpenRecordset("Configurações gerais");
    ASSERT_TRUE(rs);
    ASSERT_TRUE(rs->AddNew().ok());
    ASSERT_TRUE(rs->SetField("Id", DaoValue("000042-1")).ok());
    ASSERT_TRUE(rs->Update().ok());
  }
  // The control: an existing log without rows loads well, so the failure further down is due to
  // the missing table alone.
  Unit_Vexor intact;
  EXPECT_TRUE(intact.LoadSettings("000042-1", "", 0)) << intact.LoadSettingsStatus().description();
  {
    auto open = DaoDatabase::Open(db);
    ASSERT_TRUE(open);
    ASSERT_TRUE(open->DeleteTable("Log de conexão").ok());
  }
  Unit_Vexor damaged;
  EXPECT_FALSE(damaged.LoadSettings("000042-1", "", 0));
  // The status has to carry the error too, since the false result alone does not tell the caller
  // why the load failed.
  EXPECT_FALSE(damaged.LoadSettingsStatus().ok());
}

// A model this class cannot read is reported like another device, so that
// the main window locks and removes it, and no request is made any more.
TEST(Unit_VexorPolling, UnreadableModelIsReportedAndNotAskedAgain) {
  Unit_Vexor u;
  test::RecordingStorage storage;
  u.SetStorage(&storage);
  VexorSettingsRow row;
  row.Address = 1;
  ASSERT_TRUE(u.LoadSettingsFrom("000042-1", row, {}, {}, "/d/"));
  Recorder r;
  u.EventHandlerAdd(r.handler, EventGroupConnection | EventGroupUnit);
  test::RegistrarMap map;
  // The 42 matches the unit's serial number, so it is the 5 that makes the answer unacceptable;
  // the test after this one passes 0 there and gets its data stored.
  map.SetInfo(5, 42);
  const NextMessage first = u.ConnGetNextMessage();
  // A Modbus RTU request: device 1, function 3, first register 0, count 11, then the CRC with its
  // low byte first.
  EXPECT_EQ(first.Message, Bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x0B, 0x04, 0x0D}));
  // Address, function and byte count take 3 bytes, the 11 registers 22 and the CRC 2, which makes
  // 27.
  EXPECT_EQ(first.ResponseLength, 27);
  const ByteString answer = map.Answer(1, 0, 11);
  const ResponseOutcome out = u.ConnProcessResponse(answer, static_cast<std::int32_t>(answer.size()), false);
  EXPECT_TRUE(out.Finished);
  EXPECT_EQ(r.Codes(), (std::vector<std::int32_t>{2, 0}));
  // The event names the registrar by its six-digit serial number, without the meter.
  EXPECT_EQ(std::get<TextPair>(r.events[1].second)[0], "000042");
  EXPECT_TRUE(u.ConnGetNextMessage().Message.empty());
}

// Whoever hears that data were stored reads the stored period they brought.
TEST(Unit_VexorPolling, DataStoredFollowsTheReloadOfTheStoredPeriod) {
  Unit_Vexor u;
  test::RecordingStorage storage;
  u.SetStorage(&storage);
  VexorSettingsRow row;
  row.Address = 1;
  ASSERT_TRUE(u.LoadSettingsFrom("000042-1", row, {}, {}, "/d/"));
  // Set only after the load, so the unit can know the end date 45010 in the listener only if it
  // reloaded the period before raising the event.
  storage.period = std::array<double, 2>{45000, 45010};
  test::RegistrarMap map;
  map.SetInfo(0, 42);
  map.SetInstant(0, 42, 100, test::ClockBytes{24, 5, 17, 10, 3, 0}, test::ClockBytes{24, 5, 17, 10, 0, 0},
                 test::ClockBytes{24, 5, 17, 10, 0, 0});
  std::vector<std::pair<std::int32_t, double>> seen;
  // The listener asks the unit while the event is being delivered; reading the date after the loop
  // would not show whether the reload came first.
  EventHandler listener([&](ObjectEventSource&, std::int32_t code, const EventArgs&) {
    if (code == ObjectEventCode::DataStored || code == ObjectEventCode::RecordsStored)
      seen.emplace_back(code, u.MemMassEndDate());
  });
  u.EventHandlerAdd(listener, EventGroupData);
  // Answers whatever the unit asks until the first event arrives. The limit of ten keeps a unit
  // that stores nothing from looping for ever.
  for (int i = 0; i < 10 && seen.empty(); ++i) {
    const ByteString request = u.ConnGetNextMessage().Message;
    ASSERT_EQ(request.size(), 8u);
    // The register start is in bytes 2 and 3 of the request and the count in bytes 4 and 5, both
    // high byte first. The size check above must come before these reads.
    const ByteString answer = map.Answer(1, GetU16BE(request, 2), GetU16BE(request, 4));
    (void)u.ConnProcessResponse(answer, static_cast<std::int32_t>(answer.size()), false);
  }
  // DataStored (9) comes before RecordsStored (6), and both see the new end date. Both arrive in
  // one turn of the loop, since it stops once seen is filled.
  EXPECT_EQ(seen, (std::vector<std::pair<std::int32_t, double>>{{9, 45010}, {6, 45010}}));
}

// A wrong address asks nothing, ends the pass uncounted, and is logged once
// until the address changes; a right address set later is used as it is.
TEST(Unit_VexorPolling, WrongAddressIsNeverAskedAndLoggedOnce) {
  test::TempDir dir;
  DataHome home(dir.path());
  ASSERT_TRUE(home.ready);
  Unit_Vexor u;
  test::RecordingStorage storage;
  u.SetStorage(&storage);
  VexorSettingsRow row;
  // Masked to a byte, 257 would be 1 and would reach a real device.
  row.Address = 257;
  ASSERT_TRUE(u.LoadSettingsFrom("000042-1", row, {}, {}, "/d/"));
  // The second pass is there for the log: it must be refused in the same way without adding
  // another line.
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_TRUE(u.ConnGetNextMessage().Message.empty());
    const ResponseOutcome out = u.ConnProcessResponse({}, 0, false);
    EXPECT_TRUE(out.Finished);
    EXPECT_FALSE(out.Error);
    EXPECT_TRUE(out.PerformanceVarsLocked);
  }
  std::ifstream in(DataFolder() + "Log.txt", std::ios::binary);
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string line = UnitNamedText(u.UnitType(), u.Id(), u.Identification()) + ": Endereço Modbus inválido";
  const auto at = log.find(line);
  // This has to stop the test when nothing is found: npos + 1 wraps to 0, and the next search
  // would start again from the beginning.
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find(line, at + 1), std::string::npos) << log;
  // Written straight into the parameters without a reload, so the address has to be checked anew
  // for each request.
  u.ConnPars().Address = 200;
  EXPECT_EQ(u.ConnGetNextMessage().Message.substr(0, 2), Bytes({200, 0x03}));
}

// Every address a device accepts is read, 248 to 255 included; a broadcast
// or a value wider than a byte is never asked.
TEST(Unit_VexorPolling, StoredAddressesOneTo255AreRead) {
  test::TempDir dir;
  // The refused addresses in the list are logged, and the log file lies in the data folder, so the
  // test needs a folder of its own.
  DataHome home(dir.path());
  ASSERT_TRUE(home.ready);
  // The last two would pass for accepted addresses if cut to a byte: 511 would become 255 and -6
  // would become 250.
  for (std::int32_t stored : {1, 247, 248, 250, 255, 0, 256, 511, -6}) {
    Unit_Vexor u;
    VexorSettingsRow row;
    row.Address = stored;
    ASSERT_TRUE(u.LoadSettingsFrom("000042-1", row, {}, {}, "/d/"));
    const ByteString message = u.ConnGetNextMessage().Message;
    if (stored >= 1 && stored <= 255) {
      EXPECT_EQ(u.ConnPars().Address, stored);
      ASSERT_EQ(message.size(), 8u) << stored;
      EXPECT_EQ(ByteAt(message, 0), stored);
    } else {
      EXPECT_EQ(u.ConnPars().Address, 0) << stored;
      EXPECT_TRUE(message.empty()) << stored;
    }
  }
}

TEST(Unit_VexorContract, StatusStatisticsAndSmallMembers) {
  Unit_Vexor u;
  Recorder r;
  u.EventHandlerAdd(r.handler, EventGroupConnection | EventGroupUnit);
  // The unit is idle from the start, and setting the status it already has raises no event.
  u.ConnStatus(ConnStatusIdle);
  EXPECT_TRUE(r.events.empty());
  u.ConnStatus(ConnStatusConnected);
  EXPECT_EQ(r.Codes(), (std::vector<std::int32_t>{1, 2}));
  const double started = u.ConnStats().StartTimestamp;
  // With false the figures are added to those held: attempts 1 + 1 = 2, errors 1 + 0 = 1, bytes
  // received 27 + 27 = 54. The time stamp is not summed; the 5000 of the second call replaces it.
  u.ConnStats(ConnStats{1, 1, 8, 27, -1}, false);
  u.ConnStats(ConnStats{1, 0, 8, 27, 5000}, false);
  EXPECT_EQ(u.ConnStats().Attempts, 2);
  EXPECT_EQ(u.ConnStats().Errors, 1);
  EXPECT_EQ(u.ConnStats().BytesReceived, 54);
  EXPECT_EQ(u.ConnStats().StartTimestamp, 5000);
  EXPECT_GE(started, 0);
  // With true the counters are cleared and the figures passed along are ignored, so none of the
  // sevens shows up. Listeners are told by code 3 as for the two additions.
  u.ConnStats(ConnStats{7, 7, 7, 7, 7}, true);
  EXPECT_EQ(u.ConnStats().Attempts, 0);
  EXPECT_EQ(u.ConnStats().StartTimestamp, 0);
  EXPECT_EQ(r.Codes(), (std::vector<std::int32_t>{1, 2, 3, 3, 3}));

  EXPECT_EQ(u.ConnGetProgressInfo(), "Obtendo informações da unidade ...");
  u.ConnStatus(ConnStatusIdle);
  EXPECT_EQ(u.ConnGetProgressInfo(), "-");
  // A protocol the unit does not have is dropped without an error, and 0 stays.
  u.Protocol(9);
  EXPECT_EQ(u.Protocol(), 0);
  EXPECT_EQ(u.Index(), 0);
  u.Unit(5, 3);
  EXPECT_EQ(u.Unit(), (std::array<std::int32_t, 2>{2, 1}));
  // The setter trims, unlike loading, which keeps the spaces of the stored row.
  u.Identification("  Painel  ");
  EXPECT_EQ(u.Identification(), "Painel");
  EXPECT_EQ(u.MasterTimeReference().TickMs, 0);

  r.events.clear();
  u.Terminate();
  u.Terminate();
  // A second call of Terminate does no harm; the two calls leave two events of code -1 and nothing
  // else.
  EXPECT_EQ(r.Codes(), (std::vector<std::int32_t>{-1, -1}));
}

}  // namespace
}  // namespace vexor

namespace vexor {
namespace {

// Each set is seen over its own layout; sets without one, and numbers
// outside the sets, give an empty view that reads nothing. Nothing is
// loaded yet, so no set says it is.
TEST(Unit_VexorContract, VarsViewsFollowTheLayoutOfEachSet) {
  Unit_Vexor u;
  // The interval and aggregate maps name one position more than their
  // records hold (the interruption list, the reference power factor).
  struct {
    std::int32_t set;
    // Null marks a set without a layout: 3 and 4 within the range, 7 and -2 on either side of it.
    const std::vector<std::int32_t>* map;
    std::size_t length;
  } cases[] = {{-1, &GetVarsMapCurrent(), 35},
               {0, &GetVarsMapDay(), 21},
               {1, &GetVarsMapPeriod(), 149},
               {2, &GetVarsMapPeriod(), 149},
               {5, &GetVarsMapAcl(), 25},
               {6, &GetVarsMapPeriod(), 149},
               {3, nullptr, 0},
               {4, nullptr, 0},
               {7, nullptr, 0},
               {-2, nullptr, 0}};
  for (const auto& c : cases) {
    const VarsSetView view = u.Vars(c.set);
    if (c.map == nullptr) {
      EXPECT_TRUE(view.Map().empty()) << c.set;
      EXPECT_EQ(view.RecordLength(), 0u) << c.set;
    } else {
      // The data pointers are compared, so the view has to refer to the shared map itself and not
      // to a copy.
      EXPECT_EQ(view.Map().data(), c.map->data()) << c.set;
      EXPECT_EQ(view.RecordLength(), c.length) << c.set;
    }
    EXPECT_EQ(view.RecordCount(), 0u) << c.set;
    EXPECT_FALSE(view.Loaded()) << c.set;
    // Asks for a variable the layout does contain where there is one, so that the empty result is
    // due to the missing records and not to an unknown variable.
    EXPECT_FALSE(view.Value(-1, c.map != nullptr && !c.map->empty() ? (*c.map)[0] : 0).has_value()) << c.set;
  }
}

// On a modem line, connecting restarts the counters before the status
// changes, and listeners hear the three events in that order.
TEST(Unit_VexorContract, ModemConnectRestartsTheCountersFirst) {
  Unit_Vexor u;
  u.ConnPars().ConnType = ConnTypeModem;
  std::vector<std::int32_t> heard;
  ConnStatusCode seen = ConnStatusIdle;
  EventHandler handler([&](ObjectEventSource& source, std::int32_t code, const EventArgs&) {
    heard.push_back(code);
    // The status is read inside the listener, which shows that the new value is in place before
    // the event goes out.
    if (code == ObjectEventCode::ConnStatusChanged) seen = dynamic_cast<Unit_&>(source).ConnStatus();
  });
  u.EventHandlerAdd(handler, EventGroupConnection);
  // Gives the counters something to lose: the 0 attempts at the end then prove that they were
  // cleared.
  u.ConnStats({1, 0, 1, 1, -1}, false);
  u.ConnStatus(ConnStatusConnecting);
  u.ConnStatus(ConnStatusConnected);
  // The first 3 is the addition above, then 1, 2 for connecting. The second 3 is the restart,
  // ahead of the 1, 2 for connected; merely connecting leaves the counters alone.
  EXPECT_EQ(heard, (std::vector<std::int32_t>{3, 1, 2, 3, 1, 2}));
  EXPECT_EQ(seen, ConnStatusConnected);
  EXPECT_EQ(u.ConnStats().Attempts, 0);
  u.EventHandlerRemove(handler, EventGroupConnection);
  u.ConnStatus(ConnStatusIdle);
  // The change to idle went unheard after the removal, so the count stays at six.
  EXPECT_EQ(heard.size(), 6u);
}

// What makes a registrar unit one the transports pass over.
TEST(Unit_VexorContract, PollableOnlyWithARightAddressAndIdentity) {
  test::TempDir dir;
  DataHome home(dir.path());
  ASSERT_TRUE(home.ready);
  VexorSettingsRow row;
  row.Address = 1;
  Unit_Vexor u;
  test::RecordingStorage storage;
  u.SetStorage(&storage);
  ASSERT_TRUE(u.LoadSettingsFrom("000042-1", row, {}, {}, "/d/"));
  EXPECT_TRUE(u.ConnPollable());
  u.ConnPars().Address = 0;
  EXPECT_FALSE(u.ConnPollable());
  u.ConnPars().Address = 200;
  EXPECT_TRUE(u.ConnPollable());
  // The address is still the accepted 200, so the lock alone takes the unit out of polling.
  u.Locked(true);
  EXPECT_FALSE(u.ConnPollable());
  Unit_Vexor v;
  v.SetStorage(&storage);
  ASSERT_TRUE(v.LoadSettingsFrom("000000-000001", row, {}, {}, "/d/"));
  EXPECT_FALSE(v.ConnPollable());  // a virtual unit has no device
}

}  // namespace
}  // namespace vexor
