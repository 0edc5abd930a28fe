// The ION unit: its settings, the storage of recorder windows with their day
// marks, and its current values.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "common/DaySerial.h"
#include "common/Intervals.h"
#include "platform/DaoDatabase.h"
#include "support/DataHome.h"
#include "support/TempDir.h"
#include "support/UnitTypesRegistered.h"
#include "units/framework/VarsGraphPars.h"
#include "units/framework/modSyncMarks.h"
#include "units/ion/IonCurrentValues.h"
#include "units/ion/Unit_PM_ION.h"
#include "units/ion/ion_fixture.h"

namespace vexor {
namespace {

constexpr const char* kUnitPMIONId = "00000258";

// Reads the whole log of the test's data folder byte by byte. If the file does not exist, the
// stream iterators are at their end from the start and the result is an empty string.
std::string LogText() {
  std::ifstream in(DataFolder() + "Log.txt");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each test gets its own temporary folder as data home, with a unit that has loaded nothing until
// Load runs. SetUp stops the test if the data home could not be prepared, because the databases
// and the log are located through DataFolder().
class UnitPMION : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(home.ready); }
  // Creates the unit's database with `values` laid over the default settings row, then loads the
  // unit from it. The database has to exist first, as the unit reads its settings from that file.
  void Load(const test::IonSettings& values, std::uint8_t context = 0) {
    ASSERT_TRUE(test::CreateIonDatabase(kUnitPMIONId, values).ok());
    ASSERT_TRUE(unit.LoadSettings(kUnitPMIONId, "", context));
  }
  // A record whose energy input 0 holds `ep` kWh.
  static IonRecord Record(double date, float ep) {
    // The record holds energies in Wh, so 1.5 kWh becomes 1500. The ten values follow the stored
    // field order: four energies, three voltages, three currents. The voltages and currents differ
    // from one another, so a shifted column would show up.
    IonRecord r;
    r.Date = date;
    r.Values = {ep * 1000, 0, 0, 0, 220, 221, 222, 1, 2, 3};
    return r;
  }

  // The declaration order matters: `home` is built from the path of `dir`, and destruction runs in
  // reverse, so the unit goes before the folder its database lies in.
  test::TempDir dir;
  test::DataHome home{dir.path()};
  Unit_PM_ION unit;
};

TEST_F(UnitPMION, SettingsAreTakenWithTheirLimits) {
  // Nearly every value here lies outside its range or is a unit or decimals choice, and the checks
  // below show what each becomes. The index 40000 comes out as 7232, which is 40000 - 32768; the
  // delay and the timeout stop at their upper limits; the unusable baud rate and per-unit bases
  // give way to defaults.
  Load({{"Índice", 40000},
        {"Baud", 1000},
        {"Delay", 5000000},
        {"Timeout", 90000},
        {"Porta", 40000},
        {"1 PU - tensões", 0.0},
        {"1 PU - correntes", -1.0},
        {"Unidade - demandas", 2},
        {"Unidade - fatores de potência", 1},
        {"Casas decimais - tensões", 7},
        {"Leitura completa", true}});
  EXPECT_EQ(unit.TabIndex(), 7232);
  EXPECT_EQ(unit.ConnPars().Baudrate, 115200);
  EXPECT_EQ(unit.ConnPars().Delay, 3600000);
  EXPECT_EQ(unit.ConnPars().Timeout, 60000);
  EXPECT_EQ(unit.ConnPars().Port, 40000) << "a port is taken whole, never masked";
  EXPECT_EQ(unit.ConnPars().SilentInterval, 0);
  EXPECT_EQ(unit.ConnPars().StopBit, 1);
  EXPECT_EQ(unit.Key(), std::string("PM-ION-") + kUnitPMIONId);
  // The Id is the decimal number of the unit as four bytes, high byte first: 258 is 1 * 256 + 2,
  // hence 00 00 01 02. The length 4 must be given, since the literal starts with a zero byte and
  // would otherwise read as empty.
  EXPECT_EQ(unit.Id(true), ByteString("\0\0\x01\x02", 4));
  EXPECT_EQ(unit.UnitType(), 200);
  EXPECT_TRUE(unit.Polling().FullReading());
  VarsGraphPars& g = unit.VarsGraphPars();
  EXPECT_EQ(g.PU(0), 115);
  EXPECT_EQ(g.PU(1), 5);
  EXPECT_EQ(g.Prefix(2), "M");
  EXPECT_EQ(g.PrefixFactor(2), 0.000001);
  EXPECT_EQ(g.Prefix(3), "%");
  EXPECT_EQ(g.Format(0), "#,###,##0.000");
}

// A device address is 1 to 255: anything else is refused, never masked onto another meter.
TEST_F(UnitPMION, AnAddressOutsideOneTo255IsNeverPolled) {
  // 300 would become 44 if cut to one byte, and -1 would become 255, a valid address. The loop
  // ends with 255 itself, the highest address that is still polled.
  for (std::int32_t stored : {300, 0, -1, 255}) {
    Unit_PM_ION u;
    ASSERT_TRUE(test::CreateIonDatabase(kUnitPMIONId, {{"Endereço Modbus", stored}}).ok());
    ASSERT_TRUE(u.LoadSettings(kUnitPMIONId, "", 0));
    EXPECT_EQ(u.ConnPollable(), stored == 255) << stored;
    EXPECT_EQ(u.ConnGetNextMessage().Message.empty(), stored != 255) << stored;
    // The next pass creates a database under the same id, so this one is removed first.
    std::filesystem::remove(test::IonDatabasePath(kUnitPMIONId));
  }
}

TEST_F(UnitPMION, AMissingRowLoadsNothingButTakesTheWebContext) {
  ASSERT_TRUE(test::CreateIonDatabase("00000001", {}).ok());
  // No file bears this id, so loading fails before there is a row to look for. The connection type
  // must still follow from the context 0x80.
  EXPECT_FALSE(unit.LoadSettings("00000001x", "", 0x80));
  EXPECT_EQ(unit.ConnPars().ConnType, 2);
  Unit_PM_ION other;
  // The copy is a sound database under the name of unit 00000002, but its settings row still
  // carries the Id 00000001. This reaches the case of a file that opens and lacks the row.
  std::filesystem::copy_file(test::IonDatabasePath("00000001"), test::IonDatabasePath("00000002"));
  EXPECT_FALSE(other.LoadSettings("00000002", "", 0x80));
  EXPECT_EQ(other.ConnPars().ConnType, 2);
}

TEST_F(UnitPMION, RecordsAndMarksOfAWindow) {
  Load({});
  const double d = DateSerial(2020, 10, 14);
  // 23:55 and 00:00 belong to the 14th, 00:05 to the 15th.
  const std::vector<IonRecord> window{Record(d + 1 - 1 / 288.0, 1.5f), Record(d + 1, 2), Record(d + 1 + 1 / 288.0, 3)};
  // The returned span holds the dates of the first and the last record stored. Dates are compared
  // to the second, because steps of 1/288 day, five minutes, are not exact in a double.
  const std::optional<DatePair> span = unit.SaveRecords(window);
  ASSERT_TRUE(span);
  EXPECT_TRUE(SameSecond((*span)[0], window[0].Date));
  EXPECT_TRUE(SameSecond((*span)[1], window[2].Date));
  const auto rows = test::IonStoredRows(test::IonDatabasePath(kUnitPMIONId));
  ASSERT_EQ(rows.size(), 3u);
  // Column 0 of a stored row is the date, so value n of the record stands in column n + 1; column
  // 7 is the third voltage.
  EXPECT_EQ(rows[0][1], 1500) << "input 1.5 kWh is \"Ep+\" 1500";
  EXPECT_EQ(rows[0][7], 222);
  const auto marks = test::IonStoredMarks(test::IonDatabasePath(kUnitPMIONId));
  // Marks count their days from kSyncEpochSerial, so the serial date is shifted before it is
  // compared.
  const auto day = static_cast<std::int64_t>(d - kSyncEpochSerial);
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0][0], day);
  EXPECT_EQ(marks[1][0], day + 1);
  // The marks written along with the records must equal those that a full rebuild derives from the
  // stored rows. The rebuild works on a copy, so the unit's own file is not altered by the check.
  EXPECT_EQ(marks, test::IonRebuiltMarks(test::IonDatabasePath(kUnitPMIONId), dir.path()));
  // Storing the same window again changes nothing.
  ASSERT_TRUE(unit.SaveRecords(window));
  EXPECT_EQ(test::IonStoredRows(test::IonDatabasePath(kUnitPMIONId)), rows);
  EXPECT_EQ(test::IonStoredMarks(test::IonDatabasePath(kUnitPMIONId)), marks);
  EXPECT_TRUE(SameSecond(unit.MemMassStartDate(), window[0].Date));
  EXPECT_TRUE(SameSecond(unit.MemMassEndDate(), window[2].Date));
  EXPECT_TRUE(SameSecond(unit.LastRecordDate(), window[2].Date));
  EXPECT_EQ(unit.LastRecordValues()[0], 3000);
  // Older records move only the start; the end stays.
  ASSERT_TRUE(unit.SaveRecords({Record(d + 0.5, 1)}));
  // Noon of the 14th lies before the 23:55 record that opened the first window, so the start moves
  // back to it.
  EXPECT_TRUE(SameSecond(unit.MemMassStartDate(), d + 0.5));
  EXPECT_TRUE(SameSecond(unit.MemMassEndDate(), window[2].Date));
}

// The database a pass keeps open between windows is replaced (a restored copy):
// the next window goes into the new file.
TEST_F(UnitPMION, AWindowAfterTheFileWasReplacedGoesIntoTheNewFile) {
  Load({});
  const double d = DateSerial(2020, 10, 14);
  ASSERT_TRUE(unit.SaveRecords({Record(d + 0.5, 1)}));
  ASSERT_TRUE(test::CreateIonDatabase("00000259", {}).ok());
  // The second database takes over the path the unit has just written to. The noon record goes
  // with the old file, so one row, the 18:00 record, is expected below.
  ASSERT_TRUE(DaoRenameFile(test::IonDatabasePath("00000259"), test::IonDatabasePath(kUnitPMIONId)).ok());
  ASSERT_TRUE(unit.SaveRecords({Record(d + 0.75, 2)}));
  const auto rows = test::IonStoredRows(test::IonDatabasePath(kUnitPMIONId));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(SameSecond(rows[0][0], d + 0.75));
  EXPECT_EQ(test::IonStoredMarks(test::IonDatabasePath(kUnitPMIONId)),
            test::IonRebuiltMarks(test::IonDatabasePath(kUnitPMIONId), dir.path()));
}

TEST_F(UnitPMION, DayEdgesOfTheFiveMinuteWindow) {
  Load({});
  const double d = DateSerial(2020, 10, 15);
  // The border between two days lies half an interval after midnight: with five-minute records
  // that is 00:02:30. A record at that second opens the new day, one second earlier it still
  // closes the old one.
  ASSERT_TRUE(unit.SaveRecords({Record(d + TimeSerial(0, 2, 29), 1), Record(d + TimeSerial(0, 2, 30), 2)}));
  const auto marks = test::IonStoredMarks(test::IonDatabasePath(kUnitPMIONId));
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0][0], static_cast<std::int64_t>(d - kSyncEpochSerial) - 1) << "00:02:29 is the day before";
  EXPECT_EQ(marks[1][0], static_cast<std::int64_t>(d - kSyncEpochSerial));
}

// A recorded value that is no number, or an energy beyond a single once in Wh
// (1E36 kWh), is stored as the field's empty form: the database would refuse the whole window
// and every later pass would stop on it. The rest of the record and the records
// after it are kept, and the log hears of it once.
TEST_F(UnitPMION, AValueThatIsNoNumberIsStoredAsNoValue) {
  Load({});
  // Recorder input q feeds quantity q, so the ten floats of each simulated record below are in
  // stored field order.
  IonRecorderLayout layout;
  layout.InputCount = 10;
  for (std::size_t q = 0; q < kIonQuantities; ++q) layout.InputColumns[q] = static_cast<std::int32_t>(q);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // One window carries three bad values: a NaN voltage, an energy of 1E36 kWh, which is 1E39 Wh
  // and above the largest single of about 3.4E38, and a current of minus infinity. The third
  // record is sound and must survive them.
  const std::vector<test::IonSimRecord> sim{
      {1, test::UnixOf(2020, 10, 14, 10, 0, 0), {1, 2, 3, 4, nan, 221, 222, 1, 2, 3}},
      {2, test::UnixOf(2020, 10, 14, 10, 5, 0), {1e36f, 2, 3, 4, 220, 221, 222, -inf, 2, 3}},
      {3, test::UnixOf(2020, 10, 14, 10, 10, 0), {5, 2, 3, 4, 220, 221, 222, 1, 2, 3}}};
  const auto records = DecodeIonWindow(test::IonWindowAnswer(1, 10, sim), layout);
  ASSERT_TRUE(records);
  ASSERT_TRUE(unit.SaveRecords(*records)) << LogText();
  // A further window after the bad one shows that storing goes on.
  ASSERT_TRUE(unit.SaveRecords({Record(DateTimeSerial(2020, 10, 14, 10, 15, 0), 6)}));

  auto db = DaoDatabase::Open(test::IonDatabasePath(kUnitPMIONId));
  ASSERT_TRUE(db);
  auto rs = db->OpenRecordset("Medições");
  ASSERT_TRUE(rs);
  // The ten values of each row ("Ep+" .. "I3"); a field that must hold a
  // value has 0 as its empty form.
  const std::vector<std::array<double, 10>> expected{{1000, 2000, 3000, 4000, 0, 221, 222, 1, 2, 3},
                                                     {0, 2000, 3000, 4000, 220, 221, 222, 0, 2, 3},
                                                     {5000, 2000, 3000, 4000, 220, 221, 222, 1, 2, 3},
                                                     {6000, 0, 0, 0, 220, 221, 222, 1, 2, 3}};
  std::size_t row = 0;
  for (; !rs->Eof(); (void)rs->MoveNext(), ++row) {
    // Ends the test at a surplus row before `expected` is indexed past its end; the check after
    // the loop catches missing rows.
    ASSERT_LT(row, expected.size());
    for (int f = 1; f <= 10; ++f)
      EXPECT_EQ(rs->Field(f)->AsDouble(), expected[row][static_cast<std::size_t>(f - 1)])
          << "row " << row << " field " << f;
  }
  EXPECT_EQ(row, expected.size());
  EXPECT_EQ(test::IonStoredMarks(test::IonDatabasePath(kUnitPMIONId)),
            test::IonRebuiltMarks(test::IonDatabasePath(kUnitPMIONId), dir.path()));
  EXPECT_EQ(unit.LastRecordValues()[0], 6000);

  const std::string log = LogText();
  std::size_t told = 0;
  // Each search resumes one byte after the previous hit, so every occurrence of the message is
  // counted.
  for (std::size_t at = log.find("não numérico"); at != std::string::npos; at = log.find("não numérico", at + 1))
    ++told;
  EXPECT_EQ(told, 1u) << log;
}

TEST_F(UnitPMION, AWindowOfRecordsNotWrittenStoresNothing) {
  Load({});
  // Default records stand for recorder places not yet written. The call still succeeds, and a span
  // of two zeros says that nothing was stored, as opposed to the empty optional of a failure.
  const std::optional<DatePair> span = unit.SaveRecords({IonRecord{}, IonRecord{}, IonRecord{}});
  ASSERT_TRUE(span);
  EXPECT_EQ(*span, (DatePair{0, 0}));
  EXPECT_TRUE(test::IonStoredRows(test::IonDatabasePath(kUnitPMIONId)).empty());
  EXPECT_TRUE(test::IonStoredMarks(test::IonDatabasePath(kUnitPMIONId)).empty());
}

TEST_F(UnitPMION, TheRebuildKeepsTheMarksOfTheFiveMinuteDays) {
  Load({});
  const double d = DateSerial(2020, 10, 14);
  // 300 records at five minutes make 25 hours, in windows of three as the meter delivers them.
  // They run from 00:00 of the 14th, which still counts for the 13th, to 00:55 of the 15th, so the
  // marks cover one full day and two partial ones.
  for (int n = 0; n < 300; n += 3)
    ASSERT_TRUE(
        unit.SaveRecords({Record(d + n / 288.0, 1), Record(d + (n + 1) / 288.0, 2), Record(d + (n + 2) / 288.0, 3)}));
  const auto marks = test::IonStoredMarks(test::IonDatabasePath(kUnitPMIONId));
  test::IonEvents log;
  // The handler is added after the windows are stored, so the one DataStored event counted below
  // comes from the synchronization.
  unit.EventHandlerAdd(log.handler, EventGroupData);
  ASSERT_TRUE(unit.MemMassSynchronize().ok());
  EXPECT_EQ(test::IonStoredMarks(test::IonDatabasePath(kUnitPMIONId)), marks);
  EXPECT_EQ(log.Count(ObjectEventCode::DataStored), 1);
  EXPECT_EQ(unit.SyncDates()[1], 0);
}

TEST(IonCurrentValues, DerivedQuantities) {
  using namespace ion;
  // Phases 1 and 2 carry 1000 W with reactive powers of opposite sign, phase 3 carries nothing.
  // Line voltages come to 220 * sqrt(3) = 381.05, and S1 to sqrt(1000² + 1000²) = 1414.2, which
  // gives a power factor of 0.7071.
  IonCurrentRecord r{};
  r[kV1] = r[kV1 + 1] = r[kV1 + 2] = 220;
  r[kVAngle1 + 1] = -120;
  r[kVAngle1 + 2] = 120;
  r[kP1] = 1000;
  r[kQ1] = 1000;
  r[kP1 + 1] = 1000;
  r[kQ1 + 1] = -1000;
  IonVarsCalculate(r, 0.5);
  EXPECT_NEAR(r[kVmean], 220, 1e-9);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(r[kV12 + i], 381.05, 0.01) << i;
  EXPECT_NEAR(r[kVLineMean], 381.05, 0.01);
  EXPECT_NEAR(r[kS1], 1414.2, 0.05);
  EXPECT_NEAR(r[kPf1], 0.7071, 0.0001);
  EXPECT_NEAR(r[kPf1 + 1], 0.7071, 0.0001) << "power factors carry no sign";
  EXPECT_EQ(r[kPf1 + 2], 0) << "P3 0";
  // The second argument is the reference tangent: the reactive power it allows for the active
  // power is taken off, 1000 - 0.5 * 1000 = 500.
  EXPECT_EQ(r[kQr1], 1000 - 0.5 * 1000);
  EXPECT_EQ(r[kPt], 2000);
  // The mean current is the total apparent power over the sum of the three phase voltages, 3 * 220
  // = 660.
  EXPECT_NEAR(r[kImean], r[kSt] / 660, 1e-9);
  // With all inputs zero the divisors are zero too; the results must be 0 and not NaN.
  IonCurrentRecord zero{};
  IonVarsCalculate(zero, 0.5);
  EXPECT_EQ(zero[kPft], 0);
  EXPECT_EQ(zero[kImean], 0);
  EXPECT_NEAR(ReferenceTangent(), std::tan(std::acos(0.92)), 1e-12);
}

TEST(IonCurrentValues, CodeLists) {
  // -1 asks for the full list of current values, 0 to 3 for one group; 4 is past the last group
  // and gives an empty list.
  EXPECT_EQ(IonVarsMap(-1).size(), kIonCurrentValues);
  EXPECT_EQ(IonVarsMap(-1)[38], 85);
  EXPECT_EQ(IonVarsMap(3)[0], 3);
  EXPECT_EQ(IonVarsMap(2)[1], 8);
  EXPECT_TRUE(IonVarsMap(4).empty());
  Unit_PM_ION u;
  EXPECT_TRUE(u.Vars(4).Map().empty());
  EXPECT_EQ(u.Vars(-1).RecordCount(), 1u);
}

TEST_F(UnitPMION, GetVarsKeepsPeriodsUntilRecordsStoredInside) {
  Load({});
  const double a = DateSerial(2020, 10, 14), b = a + 1;
  unit.GetVars(2, a, b);
  EXPECT_EQ(unit.VarsPeriod(2), (DatePair{a, b}));
  // The stored span falls inside the remembered period, so the period is dropped and reads 0,
  // which makes the values due to be fetched again.
  unit.VarsPeriodsInvalidate({a + 0.5, a + 0.6});
  EXPECT_EQ(unit.VarsPeriod(2)[0], 0);
  unit.GetVars(2, a, b);
  // This span begins a day after the period ends, so the period has to stay.
  unit.VarsPeriodsInvalidate({b + 1, b + 2});
  EXPECT_EQ(unit.VarsPeriod(2)[0], a);
}

}  // namespace
}  // namespace vexor
