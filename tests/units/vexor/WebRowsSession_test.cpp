// The web session's kept connection under the shared reply transaction: a
// reply whose commit is refused leaves nothing open behind it, and a unit
// database replaced between replies is the one the next reply goes to.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <vector>

#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "support/TempDir.h"
#include "units/framework/DatabaseSynchronize.h"
#include "units/framework/SessionDatabase.h"
#include "units/framework/modDatabase.h"
#include "units/vexor/modUnit_Vexor.h"
#include "units/websync/WebRows.h"

namespace vexor {
namespace {

constexpr const char* kMarks = "Medidor 2 - sincronismos";

struct Folder {
  test::TempDir dir;
  std::string path = (dir / "u.mdb").string();
  SessionDatabase session;
  Folder() { EXPECT_TRUE(DatabaseCreate(path, GetVexorDatabaseSchema(false)).ok()); }

  DaoStatus AddMark(std::int32_t day) {
    return webrows::InTransaction(path, &session, [&](DaoDatabase& db) -> DaoStatus {
      DaoResult<DaoRecordset> marks = db.OpenRecordset(kMarks);
      if (!marks) return marks.status();
      return WriteSyncMark(*marks, "Dia", day, day);
    });
  }
  // Read by the engine alone, apart from the code under test.
  std::vector<int> Days() const {
    sqlite3* db = nullptr;
    std::vector<int> days;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db, "SELECT \"Dia\" FROM \"Medidor 2 - sincronismos\" ORDER BY 1", -1, &st, nullptr);
      while (st != nullptr && sqlite3_step(st) == SQLITE_ROW) days.push_back(sqlite3_column_int(st, 0));
      sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return days;
  }
};

TEST(WebRowsSession, ARefusedCommitLeavesNoTransactionOnTheKeptConnection) {
  Folder f;
  ASSERT_TRUE(f.AddMark(1).ok());
  {
    // Another process holding the write lock (readers no longer block a
    // commit): the write cannot take the file.
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open_v2(f.path.c_str(), &writer, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_FALSE(f.AddMark(2).ok());
    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
  }
  // Another writer (a polled store, say) gets the file at once.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2(f.path.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(other,
                         "BEGIN IMMEDIATE; INSERT INTO \"Medidor 2 - sincronismos\" (\"Dia\", \"Sincronismo\") "
                         "VALUES (3, 3); COMMIT;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(other);
  sqlite3_close(other);
  // The next reply is its own transaction again, and stays.
  ASSERT_TRUE(f.AddMark(4).ok());
  f.session.Close();
  EXPECT_EQ(f.Days(), (std::vector<int>{1, 3, 4}));
}

TEST(WebRowsSession, AReplyAfterTheFileWasReplacedGoesToTheNewFile) {
  Folder f;
  ASSERT_TRUE(f.AddMark(1).ok());
  // Copied and swapped in as the program moves a database it keeps open.
  ASSERT_TRUE(DaoCopyFile(f.path, f.path + ".novo").ok());
  ASSERT_TRUE(DaoRenameFile(f.path + ".novo", f.path).ok());
  ASSERT_TRUE(f.AddMark(2).ok());
  EXPECT_EQ(f.Days(), (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace vexor
