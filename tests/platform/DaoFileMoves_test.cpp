// Database files copied, renamed or replaced while connections to them are
// open: the moved file holds every committed row, no log is left behind or
// taken for another file's, and a crash between the checkpoint and the move
// leaves a file that opens whole.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/DaoConnection.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoFiles.h"
#include "platform/DaoLocks.h"
#include "support/EngineWords.h"
#include "support/OtherWriter.h"
#include "support/TempDir.h"

namespace vexor {
namespace {

namespace fs = std::filesystem;

using test::OtherWriter;

class DaoFileMovesTest : public ::testing::Test {
 protected:
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  // A database with table "T" (key "K") holding keys [first, first + rows).
  static void MakeWithRows(const std::string& path, int first, int rows) {
    auto db = DaoDatabase::Create(path);
    ASSERT_TRUE(db.ok()) << db.status().description();
    ASSERT_TRUE(db->CreateTable({"T", {{"K", DaoType::Long}, {"Nota", DaoType::Memo}}, 1}).ok());
    AddRows(*db, first, rows);
  }

  // Each row in a transaction of its own, as a unit commits its readings.
  static void AddRows(DaoDatabase& db, int first, int rows) {
    auto rs = db.OpenRecordset("T");
    ASSERT_TRUE(rs.ok()) << rs.status().description();
    for (int k = first; k < first + rows; ++k) {
      ASSERT_TRUE(db.BeginTrans().ok());
      ASSERT_TRUE(rs->AddNew().ok());
      ASSERT_TRUE(rs->SetField(0, DaoValue(k)).ok());
      ASSERT_TRUE(rs->SetField(1, DaoValue(std::string(2000, 'x'))).ok());
      ASSERT_TRUE(rs->Update().ok());
      ASSERT_TRUE(db.CommitTrans().ok());
    }
  }

  // The keys of a file, opened alone and checked whole.
  static std::vector<long long> Keys(const std::string& path) {
    std::vector<long long> keys;
    auto db = DaoDatabase::Open(path, {.verify = true});
    EXPECT_TRUE(db.ok()) << db.status().description();
    if (!db.ok()) return keys;
    auto rs = db->OpenRecordset("T");
    EXPECT_TRUE(rs.ok());
    for (; rs.ok() && !rs->Eof(); (void)rs->MoveNext()) keys.push_back(rs->Field(0)->AsInt64());
    return keys;
  }

  static std::vector<long long> Range(int first, int rows) {
    std::vector<long long> v;
    for (int k = first; k < first + rows; ++k) v.push_back(k);
    return v;
  }

  static bool Companions(const std::string& path) { return fs::exists(path + "-wal") || fs::exists(path + "-shm"); }

  static std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // A file cut to half its size: the engine no longer reads it.
  static void Damage(const std::string& path) { fs::resize_file(path, fs::file_size(path) / 2); }

  // A file with a log it cannot take (its pages of another size), as a fold
  // refused by a failing disk leaves one: the engine keeps the log beside
  // the file, and the file's content is the file and that log together.
  static void LeaveForeignLog(const std::string& path) {
    const auto exec = [](const std::string& file, const char* sql) {
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
      EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
      sqlite3_close(db);
    };
    const char* rows =
        "CREATE TABLE T (K INTEGER PRIMARY KEY, Nota); WITH RECURSIVE n(k) AS (SELECT 0 UNION ALL SELECT k + 1 "
        "FROM n WHERE k < 39) INSERT INTO T SELECT k, 'nota' FROM n;";
    exec(path, (std::string("PRAGMA page_size = 1024;") + rows).c_str());
    const std::string other = path + ".outro";
    exec(other, (std::string("PRAGMA page_size = 4096; PRAGMA journal_mode = WAL;") + rows).c_str());
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Commits and dies without closing: the change stays in the log.
      sqlite3* db = nullptr;
      sqlite3_open(other.c_str(), &db);
      const int rc = sqlite3_exec(db, "UPDATE T SET Nota = 'outra' WHERE K = 5", nullptr, nullptr, nullptr);
      _exit(rc == SQLITE_OK ? 0 : 4);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    fs::copy_file(other + "-wal", path + "-wal");
  }

  test::TempDir dir_;
};

// Rows committed on a kept connection just before the move are in the moved
// file; the kept connection was closed, so nothing writes to the old file.
TEST_F(DaoFileMovesTest, RenameAndCopyTakeEveryCommittedRowAndLeaveNoLog) {
  const std::string a = Path("a.mdb"), renamed = Path("renamed.mdb"), copied = Path("copied.mdb");
  MakeWithRows(a, 0, 5);
  auto kept = DaoDatabase::Open(a);
  ASSERT_TRUE(kept.ok());
  AddRows(*kept, 5, 20);
  // A recordset standing on a row holds a read snapshot.
  auto standing = kept->OpenRecordset("T");
  ASSERT_TRUE(standing.ok());
  ASSERT_TRUE(Companions(a));

  ASSERT_TRUE(DaoCopyFile(a, copied).ok());
  EXPECT_FALSE(kept->IsOpen());
  EXPECT_FALSE(Companions(a));
  EXPECT_FALSE(Companions(copied));
  EXPECT_EQ(Keys(copied), Range(0, 25));

  auto again = DaoDatabase::Open(a);
  ASSERT_TRUE(again.ok());
  AddRows(*again, 25, 3);
  ASSERT_TRUE(DaoRenameFile(a, renamed).ok());
  EXPECT_FALSE(again->IsOpen());
  EXPECT_FALSE(fs::exists(a));
  EXPECT_FALSE(Companions(a));
  EXPECT_FALSE(Companions(renamed));
  EXPECT_EQ(Keys(renamed), Range(0, 28));
}

// A file replaced by another takes none of the log a crash left beside it:
// replayed onto the new file, that log would bring the old file's pages.
TEST_F(DaoFileMovesTest, AReplacedFilesLeftLogIsNotTakenForTheNewOnes) {
  const std::string target = Path("unidade.mdb"), fresh = Path("novo.mdb");
  MakeWithRows(target, 100, 10);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Commits and dies without closing: the rows stay in the log only.
    auto db = DaoDatabase::Open(target);
    if (!db) _exit(3);
    auto rs = db->OpenRecordset("T");
    for (int k = 200; k < 260; ++k) {
      if (!rs->AddNew() || !rs->SetField(0, DaoValue(k)) || !rs->SetField(1, DaoValue(std::string(2000, 'y'))) ||
          !rs->Update())
        _exit(4);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_GT(fs::file_size(target + "-wal"), 0u);
  MakeWithRows(fresh, 0, 4);

  ASSERT_TRUE(DaoRenameFile(fresh, target).ok());
  EXPECT_FALSE(Companions(target));
  EXPECT_FALSE(Companions(fresh));
  EXPECT_EQ(Keys(target), Range(0, 4));
}

// A program that dies after the checkpoint and before the move leaves the
// file itself holding every committed row: a copy of the file alone, taken
// at that point, opens whole.
TEST_F(DaoFileMovesTest, ACrashBetweenCheckpointAndMoveLeavesTheFileWhole) {
  const std::string path = Path("unidade.mdb");
  MakeWithRows(path, 0, 3);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    auto db = DaoDatabase::Open(path);
    if (!db) _exit(3);
    auto rs = db->OpenRecordset("T");
    for (int k = 3; k < 50; ++k) {
      if (!db->BeginTrans() || !rs->AddNew() || !rs->SetField(0, DaoValue(k)) ||
          !rs->SetField(1, DaoValue(std::string(2000, 'z'))) || !rs->Update() || !db->CommitTrans())
        _exit(4);
    }
    if (!DaoCheckpointFile(path)) _exit(5);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  ASSERT_EQ(WEXITSTATUS(status), 0);
  const std::string copy = Path("cópia.mdb");
  fs::copy_file(path, copy);
  EXPECT_EQ(Keys(copy), Range(0, 50));
  // And the file with what the crash left beside it opens whole as well.
  EXPECT_EQ(Keys(path), Range(0, 50));
}

// A connection in the middle of a transaction is never closed under it: the
// move is refused and the file stays where it is.
TEST_F(DaoFileMovesTest, AMoveWaitsForNoTransaction) {
  const std::string a = Path("a.mdb"), b = Path("b.mdb");
  MakeWithRows(a, 0, 2);
  auto db = DaoDatabase::Open(a);
  ASSERT_TRUE(db.ok());
  ASSERT_TRUE(db->BeginTrans().ok());
  const DaoStatus s = DaoRenameFile(a, b);
  EXPECT_EQ(s.number(), kDaoErrLocked) << s.description();
  EXPECT_TRUE(fs::exists(a));
  EXPECT_FALSE(fs::exists(b));
  EXPECT_TRUE(db->IsOpen());
  ASSERT_TRUE(db->CommitTrans().ok());
}

// Another program reads a file for a moment (it has it open, and so holds
// its lock): a copy out of it, a move over it and its removal wait for it as
// long as their caller lets them, and are refused (nothing changed) once it
// keeps the file past that wait.
TEST_F(DaoFileMovesTest, AWholeFileOperationWaitsForAReaderAsLongAsItsCallerLetsIt) {
  enum class Op { CopyOut, MoveOver, Remove };
  const std::pair<Op, const char*> ops[] = {
      {Op::CopyOut, "copy out"}, {Op::MoveOver, "move over"}, {Op::Remove, "remove"}};
  for (const auto& [op, label] : ops) {
    for (const bool outlasts : {false, true}) {
      SCOPED_TRACE(std::string(label) + (outlasts ? ", read past the wait" : ", read for a moment"));
      const std::string held = Path("lido.mdb"), other = Path("outro.mdb"), copy = Path("copia.mdb");
      for (const std::string& f : {held, other, copy}) ASSERT_TRUE(DaoRemoveFile(f).ok());
      MakeWithRows(held, 0, 3);
      MakeWithRows(other, 100, 2);
      OtherWriter reader(held, "SELECT count(*) FROM T", "SELECT 1");
      ASSERT_TRUE(reader.Ready());
      const auto letGo = [&] { return reader.Go() && reader.Wait() == 0; };
      std::thread release;
      bool letGoOk = false;
      if (!outlasts) {
        release = std::thread([&] {
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          letGoOk = letGo();
        });
      }
      DaoStatus s;
      {
        const DaoLockWait mayWait(outlasts ? std::chrono::milliseconds(100) : std::chrono::milliseconds(2000));
        switch (op) {
          case Op::CopyOut: s = DaoCopyFile(held, copy); break;
          case Op::MoveOver: s = DaoRenameFile(other, held); break;
          case Op::Remove: s = DaoRemoveFile(held); break;
        }
      }
      if (release.joinable()) release.join();
      if (outlasts) {
        ASSERT_TRUE(letGo());
        EXPECT_EQ(s.number(), kDaoErrLocked) << s.description();
        EXPECT_EQ(Keys(held), Range(0, 3));
        EXPECT_FALSE(fs::exists(copy));
        continue;
      }
      ASSERT_TRUE(letGoOk);
      ASSERT_TRUE(s.ok()) << s.description();
      switch (op) {
        case Op::CopyOut: EXPECT_EQ(Keys(copy), Range(0, 3)); break;
        case Op::MoveOver: EXPECT_EQ(Keys(held), Range(100, 2)); break;
        case Op::Remove: EXPECT_FALSE(fs::exists(held)); break;
      }
    }
  }
}

// A removed file goes with its log and shared memory, its kept connection
// closed (a plain removal would leave both beside a file that is gone, to be
// taken for a later file's); a file in a transaction stays.
TEST_F(DaoFileMovesTest, RemoveTakesTheLogAlongAndWaitsForNoTransaction) {
  const std::string a = Path("a.mdb");
  MakeWithRows(a, 0, 2);
  auto kept = DaoDatabase::Open(a);
  ASSERT_TRUE(kept.ok());
  AddRows(*kept, 2, 3);
  ASSERT_TRUE(Companions(a));
  ASSERT_TRUE(kept->BeginTrans().ok());
  EXPECT_EQ(DaoRemoveFile(a).number(), kDaoErrLocked);
  EXPECT_TRUE(fs::exists(a));
  EXPECT_TRUE(kept->IsOpen());
  ASSERT_TRUE(kept->CommitTrans().ok());

  const DaoStatus s = DaoRemoveFile(a);
  EXPECT_TRUE(s.ok()) << s.description();
  EXPECT_FALSE(kept->IsOpen());
  EXPECT_FALSE(fs::exists(a));
  EXPECT_FALSE(Companions(a));
  EXPECT_TRUE(DaoRemoveFile(a).ok());
}

// Another process with the target open, idle between two commits (its log
// empty after a checkpoint): no rename, copy, move aside or removal goes
// over it, its log and shared memory stay, and its next commit reaches the
// file.
TEST_F(DaoFileMovesTest, NoMoveGoesOverAFileAnotherProcessHasOpen) {
  const std::string target = Path("alvo.mdb"), other = Path("outro.mdb");
  MakeWithRows(target, 0, 3);
  MakeWithRows(other, 100, 2);
  OtherWriter writer(target, "INSERT INTO T VALUES (50, 'a'); PRAGMA wal_checkpoint(TRUNCATE)",
                     "INSERT INTO T VALUES (51, 'b')");
  ASSERT_TRUE(writer.Ready());
  ASSERT_EQ(fs::file_size(target + "-wal"), 0u);

  EXPECT_EQ(DaoRenameFile(other, target).number(), kDaoErrLocked);
  EXPECT_EQ(DaoCopyFile(other, target).number(), kDaoErrLocked);
  // Nor is it moved aside or removed from under that process.
  EXPECT_EQ(DaoMoveToBackup(target).status().number(), kDaoErrLocked);
  EXPECT_EQ(DaoRemoveFile(target).number(), kDaoErrLocked);
  EXPECT_EQ(DaoDiscardLeftFile(target).number(), kDaoErrLocked);
  EXPECT_TRUE(fs::exists(other));
  EXPECT_TRUE(Companions(target));
  EXPECT_FALSE(fs::exists(Path("alvo bak (1).mdb")));

  ASSERT_TRUE(writer.Go());
  const int exit = writer.Wait();
  ASSERT_GE(exit, 0);
  EXPECT_EQ(exit, 0);
  std::vector<long long> expected = Range(0, 3);
  expected.push_back(50);
  expected.push_back(51);
  EXPECT_EQ(Keys(target), expected);
  // Once it has let go, the move goes through.
  EXPECT_TRUE(DaoRenameFile(other, target).ok());
  EXPECT_EQ(Keys(target), Range(100, 2));
}

// Another process has the target open but has not read it yet, so it holds
// no lock to be seen by. The target is replaced in place: its first write
// after the replace lands in the new content (or is refused), never in the
// old file through the new one's log, and nothing of the old rows comes back.
TEST_F(DaoFileMovesTest, AFileOpenedButUnreadElsewhereIsReplacedInPlace) {
  enum class Way { Rename, Copy, KeepBackup };
  for (const Way way : {Way::Rename, Way::Copy, Way::KeepBackup}) {
    SCOPED_TRACE(static_cast<int>(way));
    const std::string target = Path("u.mdb"), source = Path("s.mdb");
    (void)DaoRemoveFile(target);
    (void)DaoRemoveFile(source);
    MakeWithRows(target, 0, 2);
    MakeWithRows(source, 100, 3);
    // Opens lazily, as the engine's shell and most viewers do.
    OtherWriter writer(target, "", "INSERT INTO T VALUES (500, 'w')");
    ASSERT_TRUE(writer.Ready());

    std::string backup;
    if (way == Way::Rename) {
      const DaoStatus s = DaoRenameFile(source, target);
      ASSERT_TRUE(s.ok()) << s.description();
      EXPECT_FALSE(fs::exists(source));
    } else if (way == Way::Copy) {
      const DaoStatus s = DaoCopyFile(source, target);
      ASSERT_TRUE(s.ok()) << s.description();
      EXPECT_EQ(Keys(source), Range(100, 3));
    } else {
      const DaoResult<std::string> kept = DaoReplaceKeepingBackup(source, target);
      ASSERT_TRUE(kept.ok()) << kept.status().description();
      backup = *kept;
      EXPECT_EQ(backup, Path("u bak (1).mdb"));
      EXPECT_FALSE(fs::exists(source));
    }

    ASSERT_TRUE(writer.Go());
    const int exit = writer.Wait();
    ASSERT_TRUE(exit == 0 || exit == 7) << exit;
    std::vector<long long> expected = Range(100, 3);
    if (exit == 0) expected.push_back(500);
    EXPECT_EQ(Keys(target), expected);
    EXPECT_FALSE(Companions(target));
    if (!backup.empty()) {
      EXPECT_EQ(Keys(backup), Range(0, 2));
      EXPECT_TRUE(DaoRemoveFile(backup).ok());
    }
  }
}

// A damaged file is held and kept whole as its backup before a sound copy
// replaces it: the backup has the damaged file's bytes exactly.
TEST_F(DaoFileMovesTest, ADamagedFileIsKeptAsItWasWhenReplaced) {
  const std::string target = Path("u.mdb"), source = Path("s.mdb");
  MakeWithRows(target, 0, 40);
  MakeWithRows(source, 100, 3);
  fs::resize_file(target, fs::file_size(target) / 2);
  std::ifstream in(target, std::ios::binary);
  const std::string damaged{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  in.close();

  const DaoResult<std::string> kept = DaoReplaceKeepingBackup(source, target);
  ASSERT_TRUE(kept.ok()) << kept.status().description();
  EXPECT_EQ(Keys(target), Range(100, 3));
  std::ifstream back(*kept, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(back), std::istreambuf_iterator<char>()), damaged);
}

// A new file is named by a rename that never replaces: when another file
// took the name (here one another process is writing, its rows still in its
// log), the naming is refused and that file, its log and shared memory stay
// as they were, its next commit reaching it.
TEST_F(DaoFileMovesTest, ANewFileNeverTakesANameInUse) {
  const std::string target = Path("u.mdb"), work = Path("~u.mdb.1.tmp");
  MakeWithRows(target, 0, 2);
  // Its first row is kept in the log: the engine folds it in only at 1000 pages.
  OtherWriter writer(target, "INSERT INTO T VALUES (50, 'a')", "INSERT INTO T VALUES (51, 'b')");
  ASSERT_TRUE(writer.Ready());
  const auto logSize = fs::file_size(target + "-wal");
  ASSERT_GT(logSize, 0u);
  {
    auto made = DaoDatabase::Create(work, {.unsynced = true});
    ASSERT_TRUE(made.ok()) << made.status().description();
    ASSERT_TRUE(made->CreateTable({"T", {{"K", DaoType::Long}, {"Nota", DaoType::Memo}}, 1}).ok());
    ASSERT_TRUE(DaoCloseWhole(*made).ok());
  }

  EXPECT_EQ(DaoNameNewFile(work, target).number(), kDaoErrDatabaseExists);
  EXPECT_TRUE(fs::exists(work));
  std::error_code ec;
  EXPECT_EQ(fs::file_size(target + "-wal", ec), logSize);
  EXPECT_TRUE(fs::exists(target + "-shm"));

  ASSERT_TRUE(writer.Go());
  const int exit = writer.Wait();
  ASSERT_GE(exit, 0);
  EXPECT_EQ(exit, 0);
  EXPECT_EQ(Keys(target), (std::vector<long long>{0, 1, 50, 51}));
  EXPECT_TRUE(DaoDiscardLeftFile(work).ok());
}

// A connection is closed only by the thread that uses it: a release on
// another thread is refused while it is open, and the connection stays
// usable.
TEST_F(DaoFileMovesTest, AReleaseLeavesAnotherThreadsConnectionAlone) {
  const std::string a = Path("a.mdb");
  MakeWithRows(a, 0, 2);
  std::promise<void> opened, released;
  std::future<void> done = released.get_future();
  DaoStatus used;
  bool openAfter = false;
  std::thread worker([&] {
    auto db = DaoDatabase::Open(a);
    if (!db) return opened.set_value();
    opened.set_value();
    done.wait();
    openAfter = db->IsOpen();
    used = db->RecordCount("T").status();
  });
  opened.get_future().wait();
  const DaoStatus s = DaoReleaseFile(a);
  released.set_value();
  worker.join();
  EXPECT_EQ(s.number(), kDaoErrLocked) << s.description();
  EXPECT_TRUE(openAfter);
  EXPECT_TRUE(used.ok()) << used.description();
}

// A small disk of its own (a tmpfs), filled but for `room` bytes by a
// filler file; skipped where no tmpfs can be mounted.
class SmallDisk {
 public:
  explicit SmallDisk(const fs::path& at) : at_(at) {
    fs::create_directory(at_);
    mounted_ = mount("tmpfs", at_.c_str(), "tmpfs", 0, "size=4m") == 0;
  }
  ~SmallDisk() {
    if (mounted_) umount(at_.c_str());
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }
  // Fills the disk, then frees `room` bytes of the filler.
  void LeaveRoom(std::uintmax_t room) {
    {
      std::ofstream filler(at_ / "filler", std::ios::binary);
      const std::string block(4096, 'f');
      while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
      }
    }
    const auto size = fs::file_size(at_ / "filler");
    fs::resize_file(at_ / "filler", size > room ? size - room : 0);
  }
  void Empty() { fs::remove(at_ / "filler"); }

 private:
  fs::path at_;
  bool mounted_ = false;
};

// The engine's copy committed into the held file's log, and the disk had
// room for the log but not for the file's growth, so the fold is refused:
// the replace happened (every reader sees the new content), so it is
// reported done, the backup of the old content stays, and the next open
// reads the new content and folds it in.
TEST_F(DaoFileMovesTest, AReplaceWhoseFoldTheFullDiskRefusesIsDoneAndKeepsItsBackup) {
  for (const bool keepBackup : {true, false}) {
    SCOPED_TRACE(keepBackup);
    test::TempDir root;
    SmallDisk disk(root / "disco");
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    const std::string target = (root / "disco" / "u.mdb").string(), source = (root / "s.mdb").string();
    MakeWithRows(target, 0, 2);
    MakeWithRows(source, 100, 150);
    const auto old = fs::file_size(target), fresh = fs::file_size(source);
    // The log holds every page of the new content, each with its frame header.
    const auto log = fresh + fresh / 64 + 8192;
    disk.LeaveRoom((keepBackup ? old : 0) + log + (fresh - old) / 2);

    std::string backup;
    if (keepBackup) {
      const DaoResult<std::string> kept = DaoReplaceKeepingBackup(source, target);
      ASSERT_TRUE(kept.ok()) << kept.status().description();
      backup = *kept;
    } else {
      const DaoStatus s = DaoRenameFile(source, target);
      ASSERT_TRUE(s.ok()) << s.description();
    }
    // The fold was refused indeed: the new content waits in the log.
    ASSERT_GT(fs::file_size(target + "-wal"), 0u);
    EXPECT_FALSE(fs::exists(source));
    disk.Empty();
    EXPECT_EQ(Keys(target), Range(100, 150));
    EXPECT_FALSE(Companions(target));
    if (keepBackup) {
      EXPECT_EQ(Keys(backup), Range(0, 2));
    }
  }
}

// A source the engine refuses (damaged) is copied byte by byte only over a
// file with nothing sound to lose, or with a backup: a sound file without
// one stays as it was, and so does the source.
TEST_F(DaoFileMovesTest, BytesGoOverASoundFileOnlyWithABackup) {
  struct Case {
    const char* name;
    bool targetDamaged;
    bool keepBackup;
    bool replaced;
  };
  for (const Case& c : {Case{"sound, no backup", false, false, false}, Case{"damaged, no backup", true, false, true},
                        Case{"sound, backup", false, true, true}}) {
    SCOPED_TRACE(c.name);
    test::TempDir root;
    const std::string target = (root / "u.mdb").string(), source = (root / "s.mdb").string();
    MakeWithRows(target, 0, 40);
    MakeWithRows(source, 100, 40);
    Damage(source);
    if (c.targetDamaged) Damage(target);
    const std::string before = Bytes(target), damaged = Bytes(source);

    DaoStatus s = DaoStatus::Ok();
    std::string backup;
    if (c.keepBackup) {
      const DaoResult<std::string> kept = DaoReplaceKeepingBackup(source, target);
      s = kept.status();
      if (kept) backup = *kept;
    } else {
      s = DaoRenameFile(source, target);
    }
    EXPECT_EQ(s.ok(), c.replaced) << s.description();
    // The refusal is told in the user's language, never in the engine's.
    EXPECT_EQ(test::EngineWordsIn(s.description()), "") << s.description();
    EXPECT_EQ(Bytes(target), c.replaced ? damaged : before);
    EXPECT_EQ(fs::exists(source), !c.replaced);
    if (!backup.empty()) {
      EXPECT_EQ(Bytes(backup), before);
    }
  }
}

// Another program opened a file and has not read it yet (so it holds no
// lock to be seen by). The file is moved aside as a backup, removed, or
// discarded as a left work file, and a new file then takes its name: that
// program finds nothing to write (its fd's file was emptied), and the new
// file holds its own rows only, never the old ones through a shared log.
TEST_F(DaoFileMovesTest, NoRemovalLetsAnUnreadOpenerWriteIntoTheNextFileOfTheName) {
  enum class Way { MoveToBackup, Remove, DiscardLeft };
  for (const Way way : {Way::MoveToBackup, Way::Remove, Way::DiscardLeft}) {
    SCOPED_TRACE(static_cast<int>(way));
    test::TempDir root;
    const std::string target = (root / "u.mdb").string();
    MakeWithRows(target, 0, 2);
    OtherWriter writer(target, "", "INSERT INTO T VALUES (500, 'w')");
    ASSERT_TRUE(writer.Ready());

    std::string backup;
    if (way == Way::MoveToBackup) {
      const DaoResult<std::string> moved = DaoMoveToBackup(target);
      ASSERT_TRUE(moved.ok()) << moved.status().description();
      backup = *moved;
    } else {
      const DaoStatus s = way == Way::Remove ? DaoRemoveFile(target) : DaoDiscardLeftFile(target);
      ASSERT_TRUE(s.ok()) << s.description();
    }
    EXPECT_FALSE(fs::exists(target));
    MakeWithRows(target, 900, 1);
    // Open meanwhile, its log shared with whatever writes under its name.
    auto next = DaoDatabase::Open(target);
    ASSERT_TRUE(next.ok());

    ASSERT_TRUE(writer.Go());
    EXPECT_NE(writer.Wait(), 0);
    EXPECT_EQ(Keys(target), (std::vector<long long>{900}));
    next->Close();
    EXPECT_EQ(Keys(target), (std::vector<long long>{900}));
    if (!backup.empty()) {
      EXPECT_EQ(Keys(backup), Range(0, 2));
    }
  }
}

// Rows another program writes into a file while a copy of it is read (and
// that end in the file before the replace takes its hold) make the replace
// refuse: they are never left in the backup alone. Nothing is moved, and
// the file keeps them.
TEST_F(DaoFileMovesTest, AReplaceRefusesAFileChangedSinceItsCopyWasRead) {
  for (const bool changed : {true, false}) {
    SCOPED_TRACE(changed);
    test::TempDir root;
    const std::string target = (root / "u.mdb").string(), source = (root / "s.mdb").string();
    MakeWithRows(target, 0, 2);
    MakeWithRows(source, 100, 3);
    const DaoResult<DaoContentStamp> readFrom = DaoStampContent(target);
    ASSERT_TRUE(readFrom.ok()) << readFrom.status().description();
    if (changed) {
      OtherWriter writer(target, "", "INSERT INTO T VALUES (500, 'w')");
      ASSERT_TRUE(writer.Ready());
      ASSERT_TRUE(writer.Go());
      ASSERT_EQ(writer.Wait(), 0);
    }

    const DaoResult<std::string> kept = DaoReplaceKeepingBackup(source, target, &*readFrom);
    if (changed) {
      EXPECT_EQ(kept.status().number(), kDaoErrLocked) << kept.status().description();
      EXPECT_EQ(Keys(target), (std::vector<long long>{0, 1, 500}));
      EXPECT_TRUE(fs::exists(source));
      EXPECT_FALSE(fs::exists(root / "u bak (1).mdb"));
    } else {
      ASSERT_TRUE(kept.ok()) << kept.status().description();
      EXPECT_EQ(Keys(target), Range(100, 3));
      EXPECT_EQ(Keys(*kept), Range(0, 2));
    }
  }
}

// A log an older file of the name left beside a free name is not taken for
// the new file's: the new file, once named, holds its own rows alone.
TEST_F(DaoFileMovesTest, ANewFileTakesNoLogLeftBesideItsName) {
  const std::string target = Path("u.mdb"), work = Path("~u.mdb.000000001.tmp"), older = Path("velho.mdb");
  MakeWithRows(older, 0, 1);
  {
    OtherWriter writer(older, "INSERT INTO T VALUES (50, 'a')", "SELECT 1");
    ASSERT_TRUE(writer.Ready());
    ASSERT_GT(fs::file_size(older + "-wal"), 0u);
    fs::copy_file(older + "-wal", target + "-wal");
    ASSERT_TRUE(writer.Go());
    ASSERT_EQ(writer.Wait(), 0);
  }
  MakeWithRows(work, 7, 1);

  ASSERT_TRUE(DaoNameNewFile(work, target).ok());
  EXPECT_FALSE(fs::exists(work));
  EXPECT_FALSE(Companions(target));
  EXPECT_EQ(Keys(target), (std::vector<long long>{7}));
}

}  // namespace
}  // namespace vexor

namespace vexor {
namespace {

// A name that leads to another file (a link, or a second name of that file)
// is removed as a name: the file it leads to is never emptied, and keeps
// its rows.
TEST_F(DaoFileMovesTest, ANameOfAnotherFileGoesAsANameOnly) {
  enum class Way { DiscardLeft, Remove };
  enum class Plant { Link, HardLink };
  for (const Way way : {Way::DiscardLeft, Way::Remove}) {
    for (const Plant plant : {Plant::Link, Plant::HardLink}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(way)) + (plant == Plant::Link ? " link" : " hard link"));
      test::TempDir root;
      fs::create_directory(root / "outra");
      const std::string file = (root / "outra" / "u.mdb").string();
      const std::string name = (root / "~u.mdb.123456789.tmp").string();
      MakeWithRows(file, 0, 3);
      const std::string before = Bytes(file);
      if (plant == Plant::Link)
        fs::create_symlink(file, name);
      else
        fs::create_hard_link(file, name);
      std::ofstream(name + "-wal").close();

      const DaoStatus s = way == Way::Remove ? DaoRemoveFile(name) : DaoDiscardLeftFile(name);
      ASSERT_TRUE(s.ok()) << s.description();
      std::error_code ec;
      EXPECT_FALSE(fs::exists(fs::symlink_status(name, ec)));
      EXPECT_FALSE(fs::exists(fs::symlink_status(name + "-wal", ec)));
      EXPECT_EQ(Bytes(file), before);
      EXPECT_EQ(Keys(file), Range(0, 3));
    }
  }
}

// The old content's copy, a damaged file's log copy and then their names in
// the folder are synced before the file is touched: at the folder's sync the
// backup and its log are in place, and the file and its log are as they were.
TEST_F(DaoFileMovesTest, ABackupReachesTheDiskBeforeTheFileIsTouched) {
  struct Case {
    const char* name;
    bool moveAway;  // DaoMoveToBackup; else DaoReplaceKeepingBackup
    bool damagedWithLog;
  };
  for (const Case& c : {Case{"moved, damaged", true, true}, Case{"replaced, damaged", false, true},
                        Case{"replaced, sound", false, false}}) {
    SCOPED_TRACE(c.name);
    test::TempDir root;
    const std::string target = (root / "u.mdb").string(), source = (root / "s.mdb").string();
    const std::string backup = (root / "u bak (1).mdb").string();
    MakeWithRows(source, 100, 3);
    if (c.damagedWithLog)
      LeaveForeignLog(target);
    else
      MakeWithRows(target, 0, 40);
    ASSERT_EQ(fs::exists(target + "-wal"), c.damagedWithLog);
    const std::string file = Bytes(target), log = Bytes(target + "-wal");

    struct Synced {
      std::string path;
      bool untouched;  // the file and its log as they were
      bool backupNamed;
    };
    std::vector<Synced> synced;
    // The disk's own syncs, each followed by a look at the files.
    struct Watched : DaoDurability {
      std::function<void(const std::string&)> seen;
      bool SyncOpenFile(int fd, const std::string& path) const override {
        const bool ok = DaoDisk().SyncOpenFile(fd, path);
        seen(path);
        return ok;
      }
      bool SyncFolder(const std::string& folder) const override {
        const bool ok = DaoDisk().SyncFolder(folder);
        seen(folder);
        return ok;
      }
    } disk;
    disk.seen = [&](const std::string& path) {
      synced.push_back({path, Bytes(target) == file && Bytes(target + "-wal") == log,
                        fs::exists(backup) && fs::exists(backup + "-wal") == c.damagedWithLog});
    };
    const DaoResult<std::string> kept =
        c.moveAway ? DaoMoveToBackup(target, disk) : DaoReplaceKeepingBackup(source, target, nullptr, disk);
    ASSERT_TRUE(kept.ok()) << kept.status().description();
    ASSERT_EQ(*kept, backup);

    const auto folder =
        std::find_if(synced.begin(), synced.end(), [&](const Synced& s) { return fs::path(s.path) == root.path(); });
    ASSERT_NE(folder, synced.end());
    EXPECT_TRUE(folder->untouched);
    EXPECT_TRUE(folder->backupNamed);
    // Before it, the copy and (of a damaged file) its log, each under its work name.
    std::vector<std::string> before;
    for (auto it = synced.begin(); it != folder; ++it) {
      EXPECT_TRUE(it->untouched) << it->path;
      before.push_back(fs::path(it->path).filename().string());
    }
    ASSERT_EQ(before.size(), c.damagedWithLog ? 2u : 1u);
    EXPECT_TRUE(DaoIsWorkFileName(before[0])) << before[0];
    if (c.damagedWithLog) {
      EXPECT_EQ(before[1], before[0] + "-wal");
    }
    EXPECT_EQ(Bytes(backup), file);
    EXPECT_EQ(Bytes(backup + "-wal"), log);
    if (c.moveAway) {
      EXPECT_FALSE(fs::exists(target));
    } else {
      EXPECT_EQ(Keys(target), Range(100, 3));
    }
  }
}

// Another account's or program's names planted under every name a database
// goes by: the file's own, a source's, each companion's and a backup's. A
// link or a second name of an outside database (one the engine would gladly
// write into), a pipe, a folder. Every outside file keeps every byte, no
// backup is more readable than its file, nothing hangs, and a refusal names
// the planted name.
TEST_F(DaoFileMovesTest, APlantedNameNeverLeadsAWholeFileOperationOutside) {
  enum class Kind { Link, HardLink, Pipe, Folder };
  enum class Op { Open, Stamp, Rename, Copy, Replace, MoveToBackup, NameNew };
  struct Case {
    const char* planted;  // the name planted, beside the target "u.mdb" and the source "s.mdb"
    Op op;
    bool refused;  // the operation fails, naming the planted name; else it is done
  };
  const Case cases[] = {
      {"u.mdb", Op::Open, true},
      {"u.mdb", Op::Stamp, true},
      {"u.mdb", Op::Rename, true},
      {"u.mdb", Op::Copy, true},
      {"u.mdb", Op::Replace, true},
      {"u.mdb", Op::MoveToBackup, true},
      {"u.mdb", Op::NameNew, true},
      {"s.mdb", Op::Rename, true},
      {"s.mdb", Op::Copy, true},
      {"s.mdb", Op::Replace, true},
      {"u.mdb-journal", Op::Open, false},
      {"u.mdb-wal", Op::Open, false},
      {"u.mdb-shm", Op::Open, false},
      {"u.mdb-journal", Op::Replace, false},
      {"u.mdb-wal", Op::MoveToBackup, false},
      {"s.mdb-shm", Op::Rename, false},
      {"s.mdb-wal", Op::Copy, false},
      {"u bak (1).mdb", Op::MoveToBackup, false},
      {"u bak (1).mdb-wal", Op::Replace, false},
  };
  const auto name = [](Kind k) {
    return std::string(k == Kind::Link       ? "link"
                       : k == Kind::HardLink ? "hard link"
                       : k == Kind::Pipe     ? "pipe"
                                             : "folder");
  };
  // Each file made once, then copied as it is into every case.
  const auto image = [&](int first, int rows) {
    MakeWithRows(Path("modelo.mdb"), first, rows);
    const std::string bytes = Bytes(Path("modelo.mdb"));
    EXPECT_TRUE(DaoRemoveFile(Path("modelo.mdb")).ok());
    return bytes;
  };
  const std::string targetImage = image(0, 3), sourceImage = image(100, 2), outsideImage = image(500, 2);
  const auto write = [](const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  };
  for (const Case& c : cases) {
    for (const Kind kind : {Kind::Link, Kind::HardLink, Kind::Pipe, Kind::Folder}) {
      SCOPED_TRACE(std::string(c.planted) + ", " + name(kind) + ", op " + std::to_string(static_cast<int>(c.op)));
      test::TempDir root;
      fs::create_directory(root / "dados");
      fs::create_directory(root / "outra");
      const std::string target = (root / "dados" / "u.mdb").string(), source = (root / "dados" / "s.mdb").string();
      const std::string planted = (root / "dados" / c.planted).string();
      const std::string outside = (root / "outra" / "x.mdb").string();
      write(outside, outsideImage);
      const std::string outsideBytes = Bytes(outside);
      const bool plantsFile = planted == target || planted == source;
      if (planted != target) write(target, targetImage);
      if (planted != source) write(source, sourceImage);
      switch (kind) {
        case Kind::Link: fs::create_symlink(outside, planted); break;
        case Kind::HardLink: fs::create_hard_link(outside, planted); break;
        case Kind::Pipe: ASSERT_EQ(::mkfifo(planted.c_str(), 0600), 0); break;
        case Kind::Folder: fs::create_directory(planted); break;
      }

      DaoStatus s;
      std::string backup;
      switch (c.op) {
        case Op::Open: {
          DaoResult<DaoDatabase> db = DaoDatabase::Open(target);
          s = db.status();
          if (db) {
            auto rs = db->OpenRecordset("T");
            EXPECT_TRUE(rs.ok()) << rs.status().description();
          }
          break;
        }
        case Op::Stamp: s = DaoStampContent(target).status(); break;
        case Op::Rename: s = DaoRenameFile(source, target); break;
        case Op::Copy: s = DaoCopyFile(source, target); break;
        case Op::Replace: {
          const DaoResult<std::string> kept = DaoReplaceKeepingBackup(source, target);
          s = kept.status();
          if (kept) backup = *kept;
          break;
        }
        case Op::MoveToBackup: {
          const DaoResult<std::string> kept = DaoMoveToBackup(target);
          s = kept.status();
          if (kept) backup = *kept;
          break;
        }
        case Op::NameNew: {
          const std::string work = DaoWorkPathBeside(target);
          write(work, sourceImage);
          s = DaoNameNewFile(work, target);
          break;
        }
      }

      EXPECT_TRUE(Bytes(outside) == outsideBytes) << "the outside file changed";
      if (c.refused) {
        EXPECT_EQ(s.number(), kDaoErrRefusedName) << s.description();
        EXPECT_NE(s.description().find(planted), std::string::npos) << s.description();
        std::error_code ec;
        EXPECT_TRUE(fs::exists(fs::symlink_status(planted, ec)));
        if (!plantsFile || planted == source) {
          EXPECT_EQ(Keys(target), Range(0, 3));
        }
      } else {
        ASSERT_TRUE(s.ok()) << s.description();
        const bool moved = c.op == Op::Rename || c.op == Op::Copy || c.op == Op::Replace;
        if (c.op == Op::MoveToBackup) {
          EXPECT_FALSE(fs::exists(target));
        } else {
          EXPECT_EQ(Keys(target), moved ? Range(100, 2) : Range(0, 3));
        }
        if (!backup.empty()) {
          EXPECT_EQ(Keys(backup), Range(0, 3));
        }
      }
      // No backup, nor any copy left, readable by more than its file.
      for (const fs::directory_entry& e : fs::directory_iterator(root / "dados")) {
        if (e.path().filename().string().find("bak") == std::string::npos || !e.is_regular_file()) continue;
        if (fs::equivalent(e.path(), outside)) continue;
        const auto perms = fs::status(e.path()).permissions();
        EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none) << e.path();
      }
    }
  }
}

// A backup name whose log, shared memory or journal name holds a folder
// with files in it, a pipe or a link is passed over as a taken one: the
// replace keeps its old content under the next name, and leaves no stray
// backup nor anything of what lay there.
TEST_F(DaoFileMovesTest, ABackupNameWhoseCompanionIsNotAFileIsPassedOver) {
  enum class Kind { FullFolder, Pipe, Link };
  for (const char* companion : {"-wal", "-shm", "-journal"}) {
    for (const Kind kind : {Kind::FullFolder, Kind::Pipe, Kind::Link}) {
      SCOPED_TRACE(std::string(companion) + ", kind " + std::to_string(static_cast<int>(kind)));
      test::TempDir root;
      const std::string target = (root / "u.mdb").string(), source = (root / "s.mdb").string();
      const std::string planted = (root / "u bak (1).mdb").string() + companion;
      MakeWithRows(target, 0, 3);
      MakeWithRows(source, 100, 2);
      switch (kind) {
        case Kind::FullFolder:
          fs::create_directory(planted);
          std::ofstream(planted + "/dentro.txt") << "k";
          break;
        case Kind::Pipe: ASSERT_EQ(::mkfifo(planted.c_str(), 0600), 0); break;
        case Kind::Link: fs::create_symlink(root / "nenhum", planted); break;
      }
      const DaoResult<std::string> kept = DaoReplaceKeepingBackup(source, target);
      ASSERT_TRUE(kept.ok()) << kept.status().description();
      EXPECT_EQ(*kept, (root / "u bak (2).mdb").string());
      EXPECT_EQ(Keys(*kept), Range(0, 3));
      EXPECT_EQ(Keys(target), Range(100, 2));
      EXPECT_FALSE(fs::exists(root / "u bak (1).mdb"));
      EXPECT_TRUE(fs::exists(fs::symlink_status(planted)));
      if (kind == Kind::FullFolder) {
        EXPECT_EQ(Bytes(planted + "/dentro.txt"), "k");
      }
    }
  }
}

// A companion planted after the names were checked (a program swapping it
// in as fast as it can) reaches the engine's own open: the file the engine
// is given there is not followed, not waited on and not taken when it is
// not the name's own, and the read that needed it is refused by that name.
TEST_F(DaoFileMovesTest, ACompanionSwappedInAfterTheCheckNeitherHoldsNorLeadsTheEngine) {
  enum class Kind { Link, HardLink, Pipe, Folder };
  const std::string outside = Path("fora.mdb");
  MakeWithRows(outside, 500, 2);
  const std::string outsideBytes = Bytes(outside);
  for (const char* companion : {"-journal", "-wal", "-shm"}) {
    for (const Kind kind : {Kind::Link, Kind::HardLink, Kind::Pipe, Kind::Folder}) {
      SCOPED_TRACE(std::string(companion) + ", kind " + std::to_string(static_cast<int>(kind)));
      const std::string path = Path("u.mdb"), planted = path + companion;
      MakeWithRows(path, 0, 2);
      // The engine is reached as the layer reaches it, past the check.
      DaoGuardEngineOpens();
      switch (kind) {
        case Kind::Link: fs::create_symlink(outside, planted); break;
        case Kind::HardLink: fs::create_hard_link(outside, planted); break;
        case Kind::Pipe: ASSERT_EQ(::mkfifo(planted.c_str(), 0600), 0); break;
        case Kind::Folder: fs::create_directory(planted); break;
      }
      sqlite3* db = nullptr;
      int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_EXRESCODE, nullptr);
      if (rc == SQLITE_OK) rc = sqlite3_exec(db, "SELECT count(*) FROM T", nullptr, nullptr, nullptr);
      const DaoStatus s = DaoConnection::ErrorFor(rc, db ? sqlite3_errmsg(db) : "", path);
      sqlite3_close_v2(db);
      EXPECT_NE(rc, SQLITE_OK);
      EXPECT_EQ(s.number(), kDaoErrRefusedName) << s.description();
      EXPECT_NE(s.description().find(planted), std::string::npos) << s.description();
      EXPECT_TRUE(Bytes(outside) == outsideBytes) << "the outside file changed";
      // The check of the next open removes it unopened; the file is whole.
      ASSERT_TRUE(DaoCheckNames(path).ok());
      EXPECT_EQ(Keys(path), Range(0, 2));
      ASSERT_TRUE(DaoRemoveFile(path).ok());
    }
  }
}

// A companion name that cannot be removed unopened (a folder with files in
// it) keeps the database closed, refused with that name; the folder keeps
// what it holds.
TEST_F(DaoFileMovesTest, ACompanionThatCannotGoKeepsTheDatabaseClosed) {
  const std::string target = Path("u.mdb");
  MakeWithRows(target, 0, 2);
  fs::create_directory(target + "-journal");
  std::ofstream(target + "-journal/dentro.txt") << "k";
  const DaoResult<DaoDatabase> db = DaoDatabase::Open(target);
  ASSERT_FALSE(db.ok());
  EXPECT_EQ(db.status().number(), kDaoErrRefusedName);
  EXPECT_NE(db.status().description().find(target + "-journal"), std::string::npos) << db.status().description();
  EXPECT_EQ(Bytes(target + "-journal/dentro.txt"), "k");
}

// Only a file's own name is judged: a data folder reached through a link
// (a home moved to another disk) holds files that open, move and back up.
TEST_F(DaoFileMovesTest, AFolderReachedThroughALinkKeepsItsFilesUsable) {
  fs::create_directory(dir_ / "disco");
  fs::create_directory_symlink(dir_ / "disco", dir_ / "dados");
  const std::string target = (dir_ / "dados" / "u.mdb").string(), source = (dir_ / "dados" / "s.mdb").string();
  MakeWithRows(target, 0, 2);
  MakeWithRows(source, 100, 2);
  const DaoResult<std::string> kept = DaoReplaceKeepingBackup(source, target);
  ASSERT_TRUE(kept.ok()) << kept.status().description();
  EXPECT_EQ(Keys(target), Range(100, 2));
  EXPECT_EQ(Keys(*kept), Range(0, 2));
}

}  // namespace
}  // namespace vexor
