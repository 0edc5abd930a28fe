/*
 * Runs the connection log through real database files in a temporary folder. A finished call is
 * written by ConnLogWrite to the settings database shared by the units and, if the unit has a
 * database, to its own log as well. The tests read both logs back to see how calls with the same
 * start are kept apart or replaced. Later tests go the other way, restoring the last call from a
 * unit's log and loading stored connection settings with their limits.
 */
#include <gtest/gtest.h>

#include "platform/DaoDatabase.h"
#include "support/TempDir.h"
#include "test_unit_fixture.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modDatabaseSchema.h"
#include "units/framework/modUnit.h"

namespace vexor::test {
namespace {

struct LogRow {
  double data;
  std::string id;
  std::string result;
};

// Rows come in the order the table delivers them, which the tests rely on when they index the
// result. A database that does not open gives the same empty list as an empty log.
std::vector<LogRow> ReadLog(const std::string& path) {
  std::vector<LogRow> rows;
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
  if (!db.ok()) return rows;
  DaoResult<DaoRecordset> rs = OpenTable(*db, "Log de conexão");
  for (DaoStatus s = rs->MoveFirst(); s.ok() && !rs->Eof(); s = rs->MoveNext()) {
    const RowReader r(*rs);
    rows.push_back({r.Date("Data"), r.Text("Id"), r.Text("Resultado")});
  }
  return rows;
}

class ConnLogWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Ends with a slash because file names are simply appended to it.
    folder_ = dir_.path().string() + "/";
    ASSERT_TRUE(DatabaseCreate(folder_ + kSettingsDatabaseFileName, GetSettingsDatabaseSchema()).ok());
  }

  // A unit that has just made a call that started at start.
  std::unique_ptr<TestUnit> Called(const std::string& id, std::int32_t type, double start, const char* result,
                                   bool withDatabase) {
    auto unit = std::make_unique<TestUnit>(std::map<std::string, TestUnitRow>{{id, {}}}, type);
    EXPECT_TRUE(unit->LoadSettings(id, "", 0));
    if (withDatabase) {
      const std::string path = folder_ + id + ".mdb";
      EXPECT_TRUE(DatabaseCreate(path, GetUnitDatabaseSchema(type)).ok());
      unit->MemMassName(path);
    } else {
      unit->MemMassName("");
    }
    // Set after LoadSettings, so that loading cannot replace the call's values.
    cConnPars& p = unit->ConnPars();
    p.LastAccessDate = start;
    p.LastAccessResult = result;
    p.PhoneNumber = "0800";
    return unit;
  }

  std::string SettingsLog() const { return folder_ + kSettingsDatabaseFileName; }

  TempDir dir_;
  std::string folder_;
};

// Both calls start at 08:00:00 and share one log. The second unit's row moves to 08:00:01 there,
// so neither call is lost, while its own log has no clash and needs no shift.
TEST_F(ConnLogWriteTest, SameSecondNeverOverwritesAnotherUnit) {
  const double start = DateTimeSerial(2026, 12, 14, 8, 0, 0);
  auto a = Called("00000001", 62, start, "Ok!", true);
  auto b = Called("00000002", 62, start, "Erro de timeout!", true);
  ASSERT_TRUE(ConnLogWrite(*a, folder_).ok());
  ASSERT_TRUE(ConnLogWrite(*b, folder_).ok());
  const std::vector<LogRow> rows = ReadLog(SettingsLog());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].id, "ABB-M1M30 00000001");
  EXPECT_EQ(rows[0].result, "Ok!");
  EXPECT_EQ(rows[1].id, "ABB-M1M30 00000002");
  EXPECT_TRUE(SameSecond(rows[1].data, AddSeconds(start, 1)));
  // Each unit's own log keeps the real start.
  ASSERT_EQ(ReadLog(folder_ + "00000002.mdb").size(), 1u);
  EXPECT_TRUE(SameSecond(ReadLog(folder_ + "00000002.mdb")[0].data, start));
}

// The same unit and start mean the same call: the later result replaces the row in both logs and
// no shifted second row appears.
TEST_F(ConnLogWriteTest, SameUnitTwiceKeepsOneRowWithTheSecondCall) {
  const double start = DateTimeSerial(2026, 12, 14, 8, 0, 0);
  auto a = Called("00000001", 62, start, "Ok!", true);
  ASSERT_TRUE(ConnLogWrite(*a, folder_).ok());
  a->ConnPars().LastAccessResult = "Erro de CRC16!";
  ASSERT_TRUE(ConnLogWrite(*a, folder_).ok());
  for (const std::string& path : {SettingsLog(), folder_ + "00000001.mdb"}) {
    const std::vector<LogRow> rows = ReadLog(path);
    ASSERT_EQ(rows.size(), 1u) << path;
    EXPECT_EQ(rows[0].result, "Erro de CRC16!");
  }
}

TEST_F(ConnLogWriteTest, HotelWritesNothingAndNoDatabaseMeansSettingsOnly) {
  const double start = DateTimeSerial(2026, 12, 14, 8, 0, 0);
  // A unit of type 100 is skipped, yet the write still counts as a success.
  auto hotel = Called("000009", 100, start, "Ok!", false);
  ASSERT_TRUE(ConnLogWrite(*hotel, folder_).ok());
  EXPECT_TRUE(ReadLog(SettingsLog()).empty());

  auto meter = Called("00000003", 62, start, "Ok!", false);
  ASSERT_TRUE(ConnLogWrite(*meter, folder_).ok());
  // The count of one also confirms that the hotel call left no row behind.
  EXPECT_EQ(ReadLog(SettingsLog()).size(), 1u);
}

}  // namespace
}  // namespace vexor::test

namespace vexor::test {
namespace {

TEST_F(ConnLogWriteTest, LastCallIsRestoredFromTheUnitLog) {
  const double first = DateTimeSerial(2026, 12, 9, 8, 0, 5);
  auto unit = Called("00000001", 62, first, "Ok!", true);
  unit->ConnPars().AccessMode = 1;
  unit->ConnPars().AccessTime = TimeSerial(8, 0, 0);
  ASSERT_TRUE(ConnLogWrite(*unit, folder_).ok());
  // Written second but dated a day earlier, so that writing order and time order disagree.
  unit->ConnPars().LastAccessDate = DateTimeSerial(2026, 12, 8, 8, 0, 5);
  unit->ConnPars().LastAccessResult = "Erro \"NO ANSWER\"!";
  ASSERT_TRUE(ConnLogWrite(*unit, folder_).ok());

  cConnPars p;
  // Mode and time must be in place before TakeLastAccess, which works out the next call from them
  // together with the restored date.
  p.AccessMode = 1;
  p.AccessTime = TimeSerial(8, 0, 0);
  DaoResult<DaoDatabase> db = DaoDatabase::Open(folder_ + "00000001.mdb");
  auto last = ReadLastAccess(*db);
  ASSERT_TRUE(last.ok());
  ASSERT_TRUE(last->has_value());
  // The first star opens the result, the second the optional row inside it.
  const RowReader row(**last);
  TakeLastAccess(&row, p, DateTimeSerial(2026, 12, 10, 7, 0, 0));
  // The last row in key order is the latest call, not the last written.
  EXPECT_TRUE(SameSecond(p.LastAccessDate, first));
  EXPECT_EQ(p.LastAccessResult, "Ok!");
  // Daily at 08:00, last called on the 9th at 08:00:05 and now the 10th at 07:00, so the next call
  // is on the 10th at 08:00.
  EXPECT_TRUE(SameSecond(p.NextAccess, DateTimeSerial(2026, 12, 10, 8, 0, 0)));
}

TEST(LoadConnPars, StoredValuesWithTheirCuts) {
  TempDir dir;
  const std::string path = (dir / "u.mdb").string();
  ASSERT_TRUE(DatabaseCreate(path, GetUnitDatabaseSchema(62)).ok());
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
  DaoResult<DaoRecordset> rs = OpenTable(*db, "Configurações gerais");
  ASSERT_TRUE(rs->AddNew().ok());
  RowWriter w(*rs);
  w.Set("Id", "00000001");
  // Most of these values break a rule on purpose: 4000 is replaced by 9600 baud, the delay and
  // timeout are cut to 3600000 and 60000, the address loses its blanks, and access mode 40 becomes
  // 0. Port 40000 must survive although it exceeds a signed 16-bit number.
  w.Set("Porta", 40000);
  w.Set("Baud", 4000);
  w.Set("Delay", 5000000);
  w.Set("Timeout", 90000);
  w.Set("Endereço IP", " 10.0.0.1 ");
  w.Set("Modo de acesso", 40);
  w.Set("Conexão", 1);
  ASSERT_TRUE(w.status().ok());
  ASSERT_TRUE(rs->Update().ok());
  // Makes the stored row current before RowReader looks at it.
  ASSERT_TRUE(rs->MoveFirst().ok());
  cConnPars p;
  LoadConnPars(RowReader(*rs), p);
  EXPECT_EQ(p.Port, 40000);
  EXPECT_EQ(p.Baudrate, 9600);
  EXPECT_EQ(p.Delay, 3600000);
  EXPECT_EQ(p.Timeout, 60000);
  EXPECT_EQ(p.IpAddress, "10.0.0.1");
  EXPECT_EQ(p.AccessMode, 0);
  // The stored connection 1 has no fixed meaning: context 127 makes it a TCP client and 128 a web
  // server, even when applied to the same object afterwards.
  ApplyContext(p, 127);
  EXPECT_EQ(p.ConnType, ConnTypeTcpClient);
  ApplyContext(p, 128);
  EXPECT_EQ(p.ConnType, ConnTypeWebServer);
}

}  // namespace
}  // namespace vexor::test
