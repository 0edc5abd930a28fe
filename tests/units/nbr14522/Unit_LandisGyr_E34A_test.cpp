// The condominium meter: request and answer checks, the row of each
// boundary and its day's mark, the master's clock, the load profile and bills.
#include "units/nbr14522/Unit_LandisGyr_E34A.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include <map>
#include <vector>

#include "common/DaySerial.h"
#include "common/ServerTime.h"
#include "common/moduleCRC16.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/SystemFolders.h"
#include "support/DataHome.h"
#include "support/TempDir.h"
#include "units/framework/DatabaseSynchronize.h"
#include "units/framework/LoadedUnits.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/modDatabase.h"
#include "units/nbr14522/e34a_answer_fixture.h"
#include "units/nbr14522/modUnit_LandisGyr_E34A.h"
#include "units/vexor/Unit_Vexor.h"
#include "units/vexor/modUnit_Vexor.h"

namespace vexor {
namespace {

using test::E34aReadingAnswer;

// Bytes are pushed one by one, so zeros inside a frame are kept, where a plain C string literal
// would end at the first of them.
ByteString Hex(std::initializer_list<int> bytes) {
  ByteString s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

TEST(E34aFrames, TheReadingRequestOfASerial) {
  const ByteString r = E34aRequest(12345678, {0x44, 0x17, 0x41});
  // The serial goes in as decimal digits, two to a byte: 12345678 becomes 12 34 56 78. These 11
  // bytes, the 58 zeros and the two closing bytes make 71, the message size that the fixture's
  // Read expects of the unit.
  ByteString want = Hex({0x99, 0x12, 0x34, 0x56, 0x78, 0x23, 0x44, 0x17, 0x41, 0x00, 0x00});
  want += ByteString(58, '\0');
  want += Hex({0xFC, 0xB0});
  EXPECT_EQ(r, want);
  // Fewer digits are padded on the left.
  EXPECT_EQ(E34aRequest(258, {0x44, 0x17, 0x41}).substr(0, 5), Hex({0x99, 0x00, 0x00, 0x02, 0x58}));
}

TEST(E34aFrames, AnswersThatAreRefused) {
  const ByteString good = E34aReadingAnswer(12345678, {1, 2, 3});
  ByteString corrupted = good;
  // One bit is flipped and the CRC left as it was, so the stored CRC no longer fits the bytes.
  corrupted[100] ^= 0x01;
  ByteString notDecimal = E34aReadingAnswer(12345678, {0, 2, 3});
  notDecimal[8] = static_cast<char>(0x0A);
  // 0x0A is no pair of decimal digits. The CRC is computed again over the first 256 bytes and
  // stored high byte first, so the answer passes the CRC check and only the bad digit can be the
  // reason to refuse it.
  const std::int32_t crc = Crc16Modbus(std::string_view(notDecimal).substr(0, 256), 0, -1, 0);
  notDecimal[256] = static_cast<char>(crc >> 8);
  notDecimal[257] = static_cast<char>(crc & 0xFF);
  for (const ByteString& a : {good.substr(0, 257), corrupted, notDecimal, ByteString()}) {
    // Each answer gets a new check, because E34aAnswerCheck counts mismatches from call to call
    // and one case must not influence the next.
    E34aAnswerCheck check;
    EXPECT_EQ(check.Check(a, 12345678).Kind, E34aAnswerKind::Invalid) << a.size();
  }
  // The unaltered answer is accepted, which shows that the refusals above come from the changes
  // made to it and not from the way the fixture builds answers.
  E34aAnswerCheck check;
  const E34aAnswer ok = check.Check(good, 12345678);
  ASSERT_EQ(ok.Kind, E34aAnswerKind::Valid);
  EXPECT_EQ(ok.Totals, (E34aTotals{1, 2, 3}));
}

TEST(E34aFrames, ThreeMismatchesInARowFailTheIdentity) {
  E34aAnswerCheck check;
  const ByteString other = E34aReadingAnswer(87654321, {1, 2, 3});
  EXPECT_EQ(check.Check(other, 12345678).Kind, E34aAnswerKind::Retry);
  // A matching answer starts the count again.
  EXPECT_EQ(check.Check(E34aReadingAnswer(12345678, {1, 2, 3}), 12345678).Kind, E34aAnswerKind::Valid);
  EXPECT_EQ(check.Check(other, 12345678).Kind, E34aAnswerKind::Retry);
  // This is the third foreign answer in all but the second since the matching one, so it is still
  // a Retry. Had the match not cleared the count, the Mismatch would come here.
  EXPECT_EQ(check.Check(other, 12345678).Kind, E34aAnswerKind::Retry);
  EXPECT_FALSE(check.Refused());
  const E34aAnswer third = check.Check(other, 12345678);
  EXPECT_EQ(third.Kind, E34aAnswerKind::Mismatch);
  // The serial that was asked for comes first and the one that answered second. The IdMismatch
  // event of the unit carries its pair in the same order.
  EXPECT_EQ(third.Serials, (std::array<std::string, 2>{"12345678", "87654321"}));
  EXPECT_TRUE(check.Refused());
}

TEST(E34aFrames, TheReadingNearestTheBoundaryIsKept) {
  struct Case {
    // Both are day serials, and a previous of 0 means that there is no earlier reading. Otherwise
    // the distances to the boundary crossed decide: 10:14:30 is 30 s from 10:15 and 10:16 is 60 s
    // from it, so the previous reading wins; with 10:13 and 10:15:40 it is 120 s against 40 s, and
    // the current one wins.
    double previous, now;
    BoundaryRow row;
  } cases[] = {
      {test::E34aTestAt(10, 14, 30), test::E34aTestAt(10, 16), BoundaryRow::Previous},
      {test::E34aTestAt(10, 13), test::E34aTestAt(10, 15, 40), BoundaryRow::Current},
      // 10:15:00 ends the interval of 10:15.
      {test::E34aTestAt(10, 14), test::E34aTestAt(10, 15), BoundaryRow::None},
      {test::E34aTestAt(10, 15), test::E34aTestAt(10, 16), BoundaryRow::Previous},
      // A tie keeps the new reading.
      {test::E34aTestAt(10, 14), test::E34aTestAt(10, 16), BoundaryRow::Current},
      {0, test::E34aTestAt(10, 16), BoundaryRow::None},
  };
  for (const Case& c : cases) EXPECT_EQ(BoundaryRowOf(c.previous, c.now), c.row) << c.previous << " " << c.now;
}

struct Events {
  std::vector<std::pair<std::int32_t, EventArgs>> events;
  // The handler captures this object's address, so an Events has to stay where it was built. The
  // fixture holds it as a member and passes the handler to the unit by name.
  EventHandler handler{
      [this](ObjectEventSource&, std::int32_t code, const EventArgs& args) { events.emplace_back(code, args); }};
  // Drops the arguments and keeps order and repeats, so that a test can compare the whole sequence
  // of events and notice an extra one.
  [[nodiscard]] std::vector<std::int32_t> Codes() const {
    std::vector<std::int32_t> out;
    for (const auto& e : events) out.push_back(e.first);
    return out;
  }
};

// Gives each test its own temporary data folder, a unit under test and a log of its events. Time
// does not flow here: the unit's tick is a fixed member and the server's offset is set by hand, so
// a test decides the exact second of each reading.
class E34aUnit : public ::testing::Test {
 protected:
  static constexpr const char* kId = "12345678";

  void SetUp() override {
    ASSERT_TRUE(home.ready);
    // ServerTimeOffset is global to the process. It is saved here and put back in TearDown so that
    // the time set by one test does not reach the next.
    savedOffset = ServerTimeOffset;
  }
  void TearDown() override {
    ServerTimeOffset = savedOffset;
    // The providers that tests install capture local variables by reference. One left in place
    // would refer to units that ended with the test body.
    SetLoadedUnitsProvider({});
  }
  // The name before the extension is the text that Key() returns for this id, as SettingsAsLoaded
  // checks.
  std::string Path() const { return DataFolder() + "Landis+Gyr-E34A-" + kId + ".mdb"; }
  // Creates the database with a single settings row. The helper returns void because the ASSERT
  // macros leave a function with a plain return; Read, which returns a value, uses EXPECT instead.
  void Create(const std::map<std::string, DaoValue>& values = {}) {
    ASSERT_TRUE(DatabaseCreate(Path(), GetLandisGyrE34ADatabaseSchema()).ok());
    auto db = DaoDatabase::Open(Path());
    auto rs = db->OpenRecordset("Configurações gerais");
    ASSERT_TRUE(rs->AddNew().ok());
    ASSERT_TRUE(rs->SetField("Id", DaoValue(kId)).ok());
    ASSERT_TRUE(rs->SetField("Habilitado", DaoValue(true)).ok());
    // Set after Id and Habilitado, so a test can replace these two as well as add other fields.
    for (const auto& [k, v] : values) ASSERT_TRUE(rs->SetField(k, v).ok()) << k;
    ASSERT_TRUE(rs->Update().ok());
  }
  void Load(const std::map<std::string, DaoValue>& values = {}) {
    Create(values);
    ASSERT_TRUE(unit.LoadSettings(kId, "", 0)) << unit.LoadSettingsStatus().description();
    // The clock and the log are attached after LoadSettings, so the log starts with what happens
    // once the unit is loaded. The lambda reads the member tick at each call.
    unit.Clock([this] { return tick; });
    unit.EventHandlerAdd(log.handler, EventGroupConnection | EventGroupData | EventGroupUnit);
  }
  // Chooses the offset so that tick plus offset equals the wanted time in milliseconds, with
  // 86400000 to a day. For serial 1.5 and tick 5000 the offset is 129595000, and the sum is
  // 129600000, a day and a half.
  void SetTime(double serial) { ServerTimeOffset = serial * 86400000.0 - tick; }
  // One whole polling pass: the clock is set first, the request is taken from the unit, then an
  // answer is handed back. Another serial plays a different meter on the line. A row is stored
  // only when a pass crosses a quarter-hour boundary, so tests often need one more Read to see the
  // row of the reading before.
  ResponseOutcome Read(double t, const E34aTotals& totals, std::uint32_t serial = 12345678) {
    SetTime(t);
    const NextMessage m = unit.ConnGetNextMessage();
    EXPECT_EQ(m.ResponseLength, 258);
    EXPECT_EQ(m.Message.size(), 71u);
    return unit.ConnProcessResponse(E34aReadingAnswer(serial, totals), 258, false);
  }
  // "Data" and totals of every row of "Medições".
  std::vector<std::array<double, 4>> Rows() const {
    // Opens a connection of its own, so it sees what the unit has committed and not what a
    // transaction still holds. The primary key gives the order in time that the tests index by.
    std::vector<std::array<double, 4>> out;
    auto db = DaoDatabase::Open(Path());
    auto rs = db->OpenRecordset("Medições");
    (void)rs->SetIndex("primarykey");
    for ((void)rs->MoveFirst(); !rs->Eof(); (void)rs->MoveNext())
      out.push_back({rs->FieldDouble(0), rs->FieldDouble(1), rs->FieldDouble(2), rs->FieldDouble(3)});
    return out;
  }
  // Maps the day number in the first column to the mark in the second. Comparing two of these maps
  // before and after DatabaseSynchronize checks the marks the unit wrote against computed ones.
  std::map<std::int32_t, std::int32_t> Marks() const {
    std::map<std::int32_t, std::int32_t> out;
    auto db = DaoDatabase::Open(Path());
    auto rs = db->OpenRecordset("Medições - sincronismos");
    for ((void)rs->MoveFirst(); !rs->Eof(); (void)rs->MoveNext())
      out[static_cast<std::int32_t>(rs->FieldDouble(0))] = static_cast<std::int32_t>(rs->FieldDouble(1));
    return out;
  }

  // Members are built in this order and destroyed in reverse: home needs the path of dir, and
  // unit, which keeps its database open between passes, ends before the folder does.
  test::TempDir dir;
  test::DataHome home{dir.path()};
  double savedOffset = 0;
  double tick = 5000;
  Unit_LandisGyr_E34A unit;
  Events log;
};

TEST_F(E34aUnit, SettingsAsLoaded) {
  // Each value is outside what the unit accepts. Masked to 16 bits, port 70000 would become 4464,
  // a valid port that nobody chose; the unit reports 0 instead.
  Load({{"Baud", 1234}, {"Porta", 70000}, {"Delay", 5000000}, {"Timeout", 90000}, {"Unidade - fatores de potência", 3},
        {"Casas decimais - demandas", 6}});
  EXPECT_EQ(unit.ConnPars().Baudrate, 9600);
  // Refused, never masked onto another port.
  EXPECT_EQ(unit.ConnPars().Port, 0);
  // A delay or timeout that is too long is cut to its upper limit, while the unknown baud rate
  // above falls back to 9600.
  EXPECT_EQ(unit.ConnPars().Delay, 3600000);
  EXPECT_EQ(unit.ConnPars().Timeout, 60000);
  EXPECT_EQ(unit.ConnPars().SilentInterval, 667);
  EXPECT_EQ(unit.Protocol(), 4);
  EXPECT_EQ(unit.Key(), "Landis+Gyr-E34A-12345678");
  // Here the id is a binary number, high byte first: 12345678 is 0x00BC614E. The request frame
  // carries the same serial as decimal digits.
  EXPECT_EQ(unit.Id(true), Hex({0x00, 0xBC, 0x61, 0x4E}));
  EXPECT_EQ(unit.VarsGraphPars().Prefix(1), "%");
  EXPECT_EQ(unit.VarsGraphPars().Format(0), "#,###,##0.00");
  EXPECT_EQ(unit.MemMassStartDate(), 0);
  Unit_LandisGyr_E34A web;
  ASSERT_TRUE(web.LoadSettings(kId, "", 128));
  EXPECT_EQ(web.ConnPars().ConnType, 2);
}

TEST_F(E34aUnit, WithoutATimeReferenceNothingIsStored) {
  Load();
  // An offset of 0 counts as no time reference yet. The request and answer are made by hand
  // because Read would set the time. The valid answer ends the turn without an error, but it is
  // dropped, since no stamp can be given to it.
  ServerTimeOffset = 0;
  EXPECT_EQ(unit.ConnGetProgressInfo(), "Aguardando a referência temporal do servidor HTTP ...");
  (void)unit.ConnGetNextMessage();
  const ResponseOutcome o = unit.ConnProcessResponse(E34aReadingAnswer(12345678, {1, 2, 3}), 258, false);
  EXPECT_TRUE(o.Finished);
  EXPECT_FALSE(o.Error);
  EXPECT_EQ(unit.LastReading().Date, 0);
  EXPECT_EQ(log.Codes(), (std::vector<std::int32_t>{ObjectEventCode::ConnProgress}));
  SetTime(test::E34aTestAt(10, 0));
  EXPECT_EQ(unit.ConnGetProgressInfo(), "Lendo registradores ...");
}

TEST_F(E34aUnit, RowsNearestTheBoundariesAndTheirMarks) {
  Load();
  const ResponseOutcome first = Read(test::E34aTestAt(10, 14, 30), {1000, 10, 5});
  EXPECT_TRUE(first.Finished);
  EXPECT_FALSE(first.Error);
  EXPECT_TRUE(Rows().empty());  // the first reading only primes the unit
  (void)Read(test::E34aTestAt(10, 16), {1010, 11, 5});
  (void)Read(test::E34aTestAt(10, 29), {1020, 12, 5});
  (void)Read(test::E34aTestAt(10, 30, 40), {1030, 13, 5});
  // The boundary at midnight belongs to the day before.
  (void)Read(test::E34aTestAt(23, 59, 50), {1100, 20, 5});
  (void)Read(test::E34aTestAt(24, 0, 5), {1110, 21, 6});
  // At 10:16 the reading of 10:14:30 is stored, 30 s from 10:15 against 60 s. At 10:29 no boundary
  // has passed. The reading of 10:30:40 is stored itself, being 40 s from 10:30 against 60 s.
  // After the long gap 23:59:50 is stored, and then 00:00:05, which is nearer to midnight than
  // 23:59:50 is.
  const std::vector<std::array<double, 4>> rows = Rows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_TRUE(SameSecond(rows[0][0], test::E34aTestAt(10, 14, 30)));
  EXPECT_EQ(rows[0][1], 1000);
  EXPECT_TRUE(SameSecond(rows[1][0], test::E34aTestAt(10, 30, 40)));
  EXPECT_TRUE(SameSecond(rows[2][0], test::E34aTestAt(23, 59, 50)));
  EXPECT_TRUE(SameSecond(rows[3][0], test::E34aTestAt(24, 0, 5)));
  EXPECT_EQ(rows[3][3], 6);
  std::vector<DatePair> spans;
  for (const auto& [c, a] : log.events)
    if (c == ObjectEventCode::RecordsStored) spans.push_back(std::get<DatePair>(a));
  ASSERT_EQ(spans.size(), 4u);
  // The last row is stamped 00:00:05 of the next date, yet its event spans day 7365, because its
  // boundary is the midnight that closes that day.
  EXPECT_EQ(spans[3], (DatePair{SyncDayFirst(7365), SyncDayLast(7365)}));
  // Every mark equals the one the rebuild computes; Dia 7365 is 2020-03-01.
  const std::map<std::int32_t, std::int32_t> marks = Marks();
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks.begin()->first, 7365);
  ASSERT_TRUE(DatabaseSynchronize(Path(), GetLandisGyrE34ADatabaseSchema(), {}, {}).ok());
  EXPECT_EQ(Marks(), marks);
  // The limits of the stored data are boundaries, not stamps: the row of 10:14:30 counts as 10:15
  // and that of 00:00:05 as midnight.
  EXPECT_TRUE(SameSecond(unit.MemMassStartDate(), test::E34aTestAt(10, 15)));
  EXPECT_TRUE(SameSecond(unit.MemMassEndDate(), test::E34aTestAt(24, 0)));
  EXPECT_EQ(unit.LastStored().Totals, (E34aTotals{1110, 21, 6}));
}

// A reading of 00:07:20 kept for the boundary of 00:15 belongs to the day
// before: that day's mark is written, and the boundary's day gets none.
TEST_F(E34aUnit, TheMarkIsOfTheDayOfTheRowsOwnStamp) {
  Load();
  (void)Read(test::E34aTestAt(24, 7, 20), {1000, 0, 0});
  (void)Read(test::E34aTestAt(24, 23), {1010, 0, 0});
  // 00:07:20 is 460 s before 00:15 and 00:23 is 480 s after it, so the earlier reading is kept.
  // But 00:07:20 is only 440 s from 00:00, so by its own stamp it falls on midnight, which belongs
  // to day 7365.
  const std::vector<std::array<double, 4>> rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(SameSecond(rows[0][0], test::E34aTestAt(24, 7, 20)));
  const std::map<std::int32_t, std::int32_t> marks = Marks();
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks.begin()->first, 7365);
  ASSERT_TRUE(DatabaseSynchronize(Path(), GetLandisGyrE34ADatabaseSchema(), {}, {}).ok());
  EXPECT_EQ(Marks(), marks);
}

TEST_F(E34aUnit, AnotherMeterThreeTimesIsAnIdentityMismatch) {
  Load();
  // The first two foreign answers neither finish the turn nor count as errors, which lets the unit
  // ask again. The third finishes it and raises a single IdMismatch event.
  for (int i = 0; i < 2; ++i) {
    const ResponseOutcome o = Read(test::E34aTestAt(10, 0), {1, 2, 3}, 87654321);
    EXPECT_FALSE(o.Finished);
    EXPECT_FALSE(o.Error);
  }
  const ResponseOutcome o = Read(test::E34aTestAt(10, 0), {1, 2, 3}, 87654321);
  EXPECT_TRUE(o.Finished);
  std::vector<TextPair> found;
  for (const auto& [c, a] : log.events)
    if (c == ObjectEventCode::IdMismatch) found.push_back(std::get<TextPair>(a));
  EXPECT_EQ(found, (std::vector<TextPair>{{"12345678", "87654321"}}));
  // Not polled again until reloaded.
  EXPECT_FALSE(unit.ConnPollable());
  ASSERT_TRUE(unit.LoadSettings(kId, "", 0));
  EXPECT_TRUE(unit.ConnPollable());
}

TEST_F(E34aUnit, InvalidAnswersEndTheTurnWithAnError) {
  Load();
  SetTime(test::E34aTestAt(10, 0));
  (void)unit.ConnGetNextMessage();
  // One byte short of 258. Unlike a foreign serial, an invalid answer is not tried again within
  // the turn: it ends at once, with the error set and no reading taken.
  const ResponseOutcome o = unit.ConnProcessResponse(E34aReadingAnswer(12345678, {1, 2, 3}).substr(0, 257), 257, false);
  EXPECT_TRUE(o.Error);
  EXPECT_TRUE(o.Finished);
  EXPECT_EQ(unit.LastReading().Date, 0);
}

// Only a registrar meter created before the unit is its master, and it is let go when it ends.
TEST_F(E34aUnit, TheMastersClockStampsTheReadings) {
  ASSERT_TRUE(DatabaseCreate(DataFolder() + "000042.mdb", GetVexorDatabaseSchema(false)).ok());
  {
    auto db = DaoDatabase::Open(DataFolder() + "000042.mdb");
    auto rs = db->OpenRecordset("Configurações gerais");
    ASSERT_TRUE(rs->AddNew().ok());
    ASSERT_TRUE(rs->SetField("Id", DaoValue("000042-1")).ok());
    ASSERT_TRUE(rs->Update().ok());
  }
  // Held by pointer so that the master can be ended while the unit that follows it lives on.
  auto master = std::make_unique<Unit_Vexor>();
  ASSERT_TRUE(master->LoadSettings("000042-1", "", 0));
  // Set before Load, so that the master is already among the loaded units when the unit reads its
  // "Id master".
  SetLoadedUnitsProvider([&] { return std::vector<Unit_*>{master.get()}; });
  Load({{"Id master", "000042-1"}});
  ASSERT_EQ(unit.Master(), master.get());
  SetTime(test::E34aTestAt(12, 0));
  // The server's time is known, and still the unit waits: while it has a master, the server is no
  // substitute for the master's clock.
  EXPECT_EQ(unit.ConnGetProgressInfo(), "Aguardando a referência temporal da unidade master ...");
  TimeReference ref;
  // The master's clock showed 10:00:00 at tick 4000. The unit's tick is 5000, so 1000 ms have
  // passed and its present time is 10:00:01.
  ref.TickMs = 4000;
  ref.UnitClock = test::E34aTestAt(10, 0);
  master->TimeReferenceReceived(ref);
  ASSERT_TRUE(unit.PresentTime());
  EXPECT_TRUE(SameSecond(*unit.PresentTime(), test::E34aTestAt(10, 0, 1)));
  master->Terminate();
  master.reset();
  // With the master gone, the unit goes back to the server's time, the 12:00 set above.
  EXPECT_EQ(unit.Master(), nullptr);
  EXPECT_TRUE(SameSecond(*unit.PresentTime(), test::E34aTestAt(12, 0)));
}

TEST_F(E34aUnit, AMasterOfAnotherClassIsNotTaken) {
  Create();
  // The neighbour carries the very id that the settings row is about to name, so only its class
  // can keep it from being taken as master.
  Unit_LandisGyr_E34A neighbour;
  ASSERT_TRUE(neighbour.LoadSettings(kId, "", 0));
  SetLoadedUnitsProvider([&] { return std::vector<Unit_*>{&neighbour}; });
  auto db = DaoDatabase::Open(Path());
  auto rs = db->OpenRecordset("Configurações gerais");
  ASSERT_TRUE(rs->MoveFirst().ok());
  ASSERT_TRUE(rs->Edit().ok());
  ASSERT_TRUE(rs->SetField("Id master", DaoValue(kId)).ok());
  ASSERT_TRUE(rs->Update().ok());
  ASSERT_TRUE(unit.LoadSettings(kId, "", 0));
  EXPECT_EQ(unit.Master(), nullptr);
}

TEST_F(E34aUnit, ABillIsWrittenOnceAndAnnounced) {
  Load();
  const std::string bill = "<Início>2020.02.01 00:00:00</Início><Término>2020.03.01 00:00:00</Término>";
  ASSERT_TRUE(unit.AddBilling(test::E34aTestAt(0, 0), bill, 1234));
  // The same date and text again also return true, but no second pair of events follows. True
  // therefore does not tell a caller that something new was written.
  ASSERT_TRUE(unit.AddBilling(test::E34aTestAt(0, 0), bill, 1234));
  EXPECT_EQ(log.Codes(),
            (std::vector<std::int32_t>{ObjectEventCode::BillingSettingsChanged, ObjectEventCode::DataStored}));
  auto db = DaoDatabase::Open(Path());
  auto rs = db->OpenRecordset("Faturamentos");
  ASSERT_TRUE(rs->MoveFirst().ok());
  EXPECT_EQ(RowReader(*rs).Text("Faturamento"), bill);
}

// Runs SQL from outside the unit, as another program would.
void Sql(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

std::int32_t StoredCount(const Events& log) {
  std::int32_t n = 0;
  for (const auto& e : log.events) n += e.first == ObjectEventCode::RecordsStored ? 1 : 0;
  return n;
}

// A store that fails after its row was written leaves neither the row nor
// its mark; the row is kept, and the database the unit keeps open between
// passes takes it, with its own time, and the next boundary's row and marks
// at the next pass, seen by any other reader.
TEST_F(E34aUnit, AStoreFailingHalfWayLeavesNothingAndTheNextStoresWhole) {
  Load();
  (void)Read(test::E34aTestAt(10, 14, 30), {1000, 10, 5});
  // The trigger lets the row into "Medições" and aborts the insert of its mark, so the failure
  // falls between the two writes. It is part of the file's schema, so it acts on the unit's own
  // connection too.
  Sql(Path(),
      "CREATE TRIGGER refuse BEFORE INSERT ON \"Medições - sincronismos\" BEGIN SELECT RAISE(ABORT, 'no'); END");
  EXPECT_TRUE(Read(test::E34aTestAt(10, 16), {1010, 11, 5}).Error);
  EXPECT_TRUE(Rows().empty());
  EXPECT_TRUE(Marks().empty());
  EXPECT_EQ(StoredCount(log), 0);
  EXPECT_EQ(unit.LastStored().Date, 0);
  Sql(Path(), "DROP TRIGGER refuse");
  (void)Read(test::E34aTestAt(10, 31), {1030, 13, 5});
  (void)Read(test::E34aTestAt(10, 44, 50), {1040, 14, 5});
  (void)Read(test::E34aTestAt(10, 46), {1041, 14, 5});
  // The pass at 10:31 stores two rows under one event: the kept 10:14:30 and 10:31 itself, 60 s
  // from 10:30 where 10:16 is 14 minutes away. The pass at 10:46 stores 10:44:50, 10 s from 10:45.
  // That makes three rows and two events.
  const std::vector<std::array<double, 4>> rows = Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_TRUE(SameSecond(rows[0][0], test::E34aTestAt(10, 14, 30)));
  EXPECT_EQ(rows[0][1], 1000);
  EXPECT_TRUE(SameSecond(rows[1][0], test::E34aTestAt(10, 31)));
  EXPECT_TRUE(SameSecond(rows[2][0], test::E34aTestAt(10, 44, 50)));
  EXPECT_EQ(StoredCount(log), 2);
  const std::map<std::int32_t, std::int32_t> marks = Marks();
  ASSERT_EQ(marks.size(), 1u);
  ASSERT_TRUE(DatabaseSynchronize(Path(), GetLandisGyrE34ADatabaseSchema(), {}, {}).ok());
  EXPECT_EQ(Marks(), marks);
}

// The file is replaced between passes (a restored copy, a rebuild): the next
// row goes into the new file, never into the one that left.
TEST_F(E34aUnit, ARowAfterTheFileWasReplacedGoesIntoTheNewFile) {
  Load();
  (void)Read(test::E34aTestAt(10, 14, 30), {1000, 10, 5});
  (void)Read(test::E34aTestAt(10, 16), {1010, 11, 5});
  ASSERT_EQ(Rows().size(), 1u);
  const std::string fresh = DataFolder() + "fresh.mdb";
  ASSERT_TRUE(DatabaseCreate(fresh, GetLandisGyrE34ADatabaseSchema()).ok());
  // The new file takes over the path while the unit may still hold the old one open. A handle
  // opened earlier would go on writing to the old file, so the unit has to notice the change
  // before it stores.
  ASSERT_TRUE(DaoRenameFile(fresh, Path()).ok());
  (void)Read(test::E34aTestAt(10, 29, 50), {1020, 12, 5});
  (void)Read(test::E34aTestAt(10, 31), {1030, 13, 5});
  const std::vector<std::array<double, 4>> rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(SameSecond(rows[0][0], test::E34aTestAt(10, 29, 50)));
  ASSERT_EQ(Marks().size(), 1u);
}

// Graph requests read through the database kept open: each sees the rows
// stored since, and none keeps another writer of the file waiting.
TEST_F(E34aUnit, TheLoadProfileSeesNewRowsAndHoldsNoWriterBack) {
  Load();
  (void)Read(test::E34aTestAt(10, 14, 30), {1000, 10, 5});
  (void)Read(test::E34aTestAt(10, 16), {1010, 11, 5});
  (void)Read(test::E34aTestAt(10, 30, 10), {1030, 13, 5});
  unit.GetVars(0, test::kE34aTestDay, test::kE34aTestDay + 1);
  ASSERT_TRUE(unit.Vars(0).Loaded());
  const std::size_t before = unit.Vars(0).RecordCount();
  (void)Read(test::E34aTestAt(10, 44, 50), {1040, 14, 5});
  (void)Read(test::E34aTestAt(10, 46), {1041, 14, 5});
  unit.GetVars(0, test::kE34aTestDay, test::kE34aTestDay + 1);
  // Only 10:44:50 was stored since the first request, for the boundary of 10:45, so the profile
  // grows by exactly one record.
  EXPECT_EQ(unit.Vars(0).RecordCount(), before + 1);
  auto db = DaoDatabase::Open(Path());
  ASSERT_TRUE(db);
  // A second connection writes while the unit's database is still open. A read that GetVars had
  // left unfinished could keep this transaction from completing.
  DaoTransaction tx(*db);
  ASSERT_TRUE(tx.Begin().ok());
  auto rs = db->OpenRecordset("Medições");
  ASSERT_TRUE(rs->AddNew().ok());
  ASSERT_TRUE(rs->SetField("Data", test::E34aTestAt(11, 0)).ok());
  ASSERT_TRUE(rs->Update().ok());
  rs->Close();
  EXPECT_TRUE(tx.Commit().ok());
}

// ---- Load profile -----------------------------------------------------------

std::vector<E34aRow> Quarter(int fromMinute, int toMinute, double perInterval, double start = 1000) {
  std::vector<E34aRow> rows;
  for (int m = fromMinute; m <= toMinute; m += 15) {
    const double n = (m - fromMinute) / 15.0;
    rows.push_back({test::kE34aTestDay + (m * 60 + 20) / 86400.0, {start + n * perInterval, 2 * n, n}});
  }
  return rows;
}

// The profile is one flat vector, record after record. Of the fields read here, 0 is the end of
// the interval, 7 its active energy and 9 the demand. Field 1 is the state: 2 for ordinary
// readings, 0 for a filled record, 4 for the first real reading after a gap.
double Field(const std::vector<double>& p, std::size_t record, std::size_t field) {
  return p[record * kE34aProfileFields + field];
}

TEST(E34aLoadProfile, AWholeDayOfReadings) {
  const std::vector<double> p = E34aMemMassCalculate(test::kE34aTestDay, test::kE34aTestDay + 1, Quarter(0, 1440, 10));
  ASSERT_EQ(p.size(), 96 * kE34aProfileFields);
  EXPECT_TRUE(SameSecond(Field(p, 0, 0), test::E34aTestAt(0, 15)));
  EXPECT_TRUE(SameSecond(Field(p, 95, 0), test::E34aTestAt(24, 0)));
  for (std::size_t k = 0; k < 96; ++k) EXPECT_EQ(Field(p, k, 1), 2) << k;
  EXPECT_NEAR(Field(p, 95, 14), 960, 1e-6);  // running sum of the active energy
  EXPECT_NEAR(Field(p, 3, 9), 40, 1e-6);     // 10 a quarter hour is 40 an hour
}

TEST(E34aLoadProfile, ReadingsUpToTwoPm) {
  const std::vector<double> p =
      E34aMemMassCalculate(test::kE34aTestDay, test::kE34aTestDay + 1, Quarter(0, 14 * 60, 10));
  // 57 readings bound 56 intervals. The profile ends with the last reading and does not fill the
  // rest of the day.
  ASSERT_EQ(p.size(), 56 * kE34aProfileFields);
  EXPECT_TRUE(SameSecond(Field(p, 55, 0), test::E34aTestAt(14, 0)));
}

TEST(E34aLoadProfile, MissingReadingsAreFilledOnTheLine) {
  std::vector<E34aRow> rows = Quarter(0, 1440, 10);
  rows.erase(rows.begin() + 41, rows.begin() + 44);  // 10:15, 10:30, 10:45
  const std::vector<double> p = E34aMemMassCalculate(test::kE34aTestDay, test::kE34aTestDay + 1, rows);
  ASSERT_EQ(p.size(), 96 * kE34aProfileFields);
  // Record k ends at row k + 1, so the erased rows 41 to 43 are the ends of records 40 to 42.
  // Record 43 ends at the real reading of 11:00.
  for (std::size_t k : {40u, 41u, 42u}) EXPECT_EQ(Field(p, k, 1), 0) << k;
  // On the line from the reading near 10:00 to the one near 11:00.
  EXPECT_NEAR(Field(p, 41, 7), 10, 1e-6);
  EXPECT_NEAR(Field(p, 42, 7), 10, 1e-6);
  // The outer two records are checked only through the sum. The stamps lie 20 s after the hour, so
  // on a line between them the first quarter would get about 9.78 and the last about 10.22, with
  // 10 only in the middle.
  EXPECT_NEAR(Field(p, 40, 7) + Field(p, 41, 7) + Field(p, 42, 7) + Field(p, 43, 7), 40, 1e-6);
  EXPECT_EQ(Field(p, 43, 1), 4);
  EXPECT_EQ(Field(p, 44, 1), 2);
}

TEST(E34aLoadProfile, TheFirstReadingOfTheDayAtSixAfterElevenTheDayBefore) {
  const std::vector<E34aRow> rows = {{test::kE34aTestDay - 1.0 / 24, {1000, 0, 0}},
                                     {test::E34aTestAt(6, 0), {1700, 0, 0}},
                                     {test::E34aTestAt(6, 15), {1710, 0, 0}}};
  const std::vector<double> p = E34aMemMassCalculate(test::kE34aTestDay, test::kE34aTestDay + 1, rows);
  // 24 records lead up to 06:00 and one more to 06:15. The reading of 23:00 serves as the starting
  // total and gets no record of its own.
  ASSERT_EQ(p.size(), 25 * kE34aProfileFields);
  EXPECT_TRUE(SameSecond(Field(p, 0, 2), test::kE34aTestDay - 1.0 / 24));  // the row of 00:00 holds 23:00
  EXPECT_EQ(Field(p, 0, 1), 0);
  // 700 over 28 quarter hours: the first record spans five of them.
  EXPECT_NEAR(Field(p, 0, 7), 125, 1e-6);
  EXPECT_NEAR(Field(p, 1, 7), 25, 1e-6);
  EXPECT_EQ(Field(p, 23, 1), 4);
  EXPECT_TRUE(SameSecond(Field(p, 23, 0), test::E34aTestAt(6, 0)));
}

TEST(E34aLoadProfile, AWrapIsConsumptionAFallIsNot) {
  const std::vector<E34aRow> wrap = {{test::E34aTestAt(0, 0), {99999990, 0, 0}},
                                     {test::E34aTestAt(0, 15), {15, 0, 0}},
                                     {test::E34aTestAt(0, 30), {20, 0, 0}}};
  std::vector<double> p = E34aMemMassCalculate(test::kE34aTestDay, test::kE34aTestDay + 1, wrap);
  ASSERT_EQ(p.size(), 2 * kE34aProfileFields);
  // The total wraps after eight digits: 100000000 - 99999990 + 15 = 25.
  EXPECT_EQ(Field(p, 0, 7), 25);
  EXPECT_EQ(Field(p, 1, 7), 5);
  // A meter swapped for a new one: no energy for that interval, then from the new total.
  const std::vector<E34aRow> swap = {{test::E34aTestAt(0, 0), {5000000, 0, 0}},
                                     {test::E34aTestAt(0, 15), {100, 0, 0}},
                                     {test::E34aTestAt(0, 30), {130, 0, 0}}};
  p = E34aMemMassCalculate(test::kE34aTestDay, test::kE34aTestDay + 1, swap);
  ASSERT_EQ(p.size(), 2 * kE34aProfileFields);
  // Taken as a wrap, the fall from 5000000 to 100 would be a consumption of 95000100, so it counts
  // as 0 and the next interval starts from 100.
  EXPECT_EQ(Field(p, 0, 7), 0);
  EXPECT_EQ(Field(p, 1, 7), 30);
}

TEST(E34aLoadProfile, PeriodsWithoutRecords) {
  EXPECT_TRUE(E34aMemMassCalculate(test::E34aTestAt(10, 0), test::E34aTestAt(9, 0), Quarter(0, 1440, 10)).empty());
  EXPECT_TRUE(E34aMemMassCalculate(test::kE34aTestDay, test::kE34aTestDay + 1, {}).empty());
  // Every reading on the row of the start.
  EXPECT_TRUE(E34aMemMassCalculate(test::kE34aTestDay, test::kE34aTestDay + 1,
                                   {{{test::E34aTestAt(0, 1), {10, 0, 0}}, {test::E34aTestAt(0, 5), {12, 0, 0}}}})
                  .empty());
}

TEST(E34aCurrentValues, DemandsSinceTheLastStoredRow) {
  const E34aCurrentRecord v =
      E34aVarsCalculate({test::E34aTestAt(10, 30), {1010, 5, 1}}, {test::E34aTestAt(10, 15), {1000, 2, 0}});
  EXPECT_NEAR(v[6], 10, 1e-9);
  // The second total rose by 3 and the third by 1, and this field holds the difference, 2. The
  // quarter hour between the stamps turns the energies 10 and 2 into the demands 40 and 8.
  EXPECT_NEAR(v[7], 2, 1e-9);
  EXPECT_NEAR(v[8], 40, 1e-6);
  EXPECT_NEAR(v[9], 8, 1e-6);
  // With equal stamps no time has passed to divide by, so the demand is 0 although the totals
  // differ, and field 10 is 1.
  const E34aCurrentRecord same =
      E34aVarsCalculate({test::E34aTestAt(10, 30), {1010, 5, 1}}, {test::E34aTestAt(10, 30), {1000, 2, 0}});
  EXPECT_EQ(same[8], 0);
  EXPECT_EQ(same[10], 1);
}

}  // namespace
}  // namespace vexor
