// A writer killed at any moment leaves the database openable with whole
// transactions only, and with every transaction whose commit had returned.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>

#include "platform/DaoDatabase.h"
#include "support/TempDir.h"

namespace vexor {
namespace {

constexpr int kBatch = 3000;

// Child: writes batches of rows, each in one transaction, forever; writes a
// byte to `ready` once the first transaction is half done, and the count of
// rows committed to `committed` after each commit returns. In a batch
// (DaoBatch) when `batch`.
[[noreturn]] void WriteUntilKilled(const std::string& path, int ready, int committed, bool batch) {
  auto db = DaoDatabase::Open(path);
  if (!db) _exit(3);
  std::optional<DaoBatch> bulk;
  if (batch) bulk.emplace(*db);
  long long next = db->RecordCount("Medições").value_or(-1);
  if (next < 0) _exit(4);
  auto rs = db->OpenRecordset("Medições");
  if (!rs) _exit(5);
  bool told = false;
  for (;;) {
    if (!db->BeginTrans()) _exit(6);
    for (int i = 0; i < kBatch; ++i, ++next) {
      if (!rs->AddNew() || !rs->SetField("Data", 40000.0 + static_cast<double>(next) / 96.0) ||
          !rs->SetField("Valor", next) || !rs->SetField("Nota", std::string(60, 'n')) || !rs->Update())
        _exit(7);
      if (!told && i == kBatch / 2) {
        told = true;
        if (write(ready, "x", 1) != 1) _exit(8);
      }
    }
    if (!db->CommitTrans()) _exit(9);
    if (write(committed, &next, sizeof next) != static_cast<ssize_t>(sizeof next)) _exit(10);
  }
}

void KillWriterAtTimes(bool batch) {
  test::TempDir dir;
  const std::string path = (dir / "Unidade.mdb").string();
  {
    auto db = DaoDatabase::Create(path);
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(db->CreateTable(
                      {"Medições", {{"Data", DaoType::Date}, {"Valor", DaoType::Long}, {"Nota", DaoType::Text, 80}}, 1})
                    .ok());
  }
  long long before = 0;
  // Kill at once (inside the first transaction) and then later, when commits
  // of later batches may be under way.
  for (int delayMs : {0, 15, 40, 90, 160}) {
    SCOPED_TRACE(delayMs);
    int fds[2];
    int counts[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(pipe(counts), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      close(counts[0]);
      WriteUntilKilled(path, fds[1], counts[1], batch);
    }
    close(fds[1]);
    close(counts[1]);
    char c = 0;
    const bool ready = read(fds[0], &c, 1) == 1;
    close(fds[0]);
    if (delayMs) usleep(static_cast<useconds_t>(delayMs) * 1000);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(ready) << "child exited with " << WEXITSTATUS(status);
    ASSERT_TRUE(WIFSIGNALED(status));
    // The last count the child reported: rows whose commit had returned.
    long long reported = before;
    for (long long v = 0; read(counts[0], &v, sizeof v) == static_cast<ssize_t>(sizeof v);) reported = v;
    close(counts[0]);

    auto db = DaoDatabase::Open(path, {.verify = true});
    ASSERT_TRUE(db.ok()) << db.status().description();
    const long long n = *db->RecordCount("Medições");
    EXPECT_EQ(n % kBatch, 0) << n;
    EXPECT_GE(n, before);
    EXPECT_GE(n, reported);
    if (delayMs == 0) {
      EXPECT_EQ(n, 0);
    }
    if (n > 0) {
      auto rs = db->OpenRecordset("Medições");
      ASSERT_TRUE(rs->MoveLast().ok());
      EXPECT_EQ(rs->Field("Valor")->AsInt64(), n - 1);
    }
    before = n;
  }
}

TEST(DaoPowerLossTest, KilledWriterLeavesWholeTransactionsOnly) { KillWriterAtTimes(false); }

// Commits inside a batch are not synced one by one; a writer killed there
// still loses none of them (the system keeps what was written to the log).
TEST(DaoPowerLossTest, KilledWriterInABatchLeavesWholeTransactionsOnly) { KillWriterAtTimes(true); }

}  // namespace
}  // namespace vexor
