// A start-up repair of a meter's file stopped dead at one instant after
// another (a child process killed at a step of the repair, or just after
// its backup appears): whatever instant it was, the next start leaves the
// file as a repair that ran to its end leaves it (the tables lost named,
// the marks rebuilt, the restore owed, the device asked again) and says the
// repair once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "common/DaySerial.h"
#include "loader_fixture.h"
#include "platform/DaoDatabase.h"
#include "units/framework/ServerRestore.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modDatabaseSchema.h"
#include "units/modbus/meter_fixture.h"

namespace vexor::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRepairKillId = "00000258";
constexpr std::int32_t kType = 62;

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// What a start leaves in the file that matters after a repair.
struct FileState {
  FileRestore Restore;
  std::vector<std::array<std::int64_t, 2>> Marks;
  long long Rows = -1;
  bool operator==(const FileState&) const = default;
};

void PrintTo(const FileState& s, std::ostream* os) {
  *os << "pending " << s.Restore.Pending << " cause " << static_cast<int>(s.Restore.Cause) << " lost "
      << ::testing::PrintToString(s.Restore.Lost) << " readAgain " << s.Restore.ReadAgain << " untold \""
      << s.Restore.RepairUntold << "\" marks " << s.Marks.size() << " rows " << s.Rows;
}

FileState StateOf(const std::string& path) {
  FileState s;
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path, {.readOnly = true});
  if (!db) return s;
  if (DaoResult<FileRestore> r = ReadFileRestore(*db)) s.Restore = *r;
  // Everything up to the loss: the moment is each run's own.
  for (LostSpan& l : s.Restore.LostDays)
    if (l.Start == 0) l.End = l.At = 0;
  if (DaoResult<long long> n = db->RecordCount("Medições")) s.Rows = *n;
  db->Close();
  s.Marks = StoredMarks(path);
  return s;
}

// Where a child running the repair is stopped: before it began, at its n-th
// progress line (the splash's, drawn as the marks are rebuilt in the repaired
// copy), or a time after the damaged original's backup appears; none of
// them: the repair runs to its end, and the start that ran it stops before
// it says anything.
struct Instant {
  const char* name;
  int line = 0;
  double afterBackup = -1;
  bool began = true;
};

class RepairKill : public LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    ASSERT_EQ(SaveMeterThroughSetup(kRepairKillId, 14, 3000), "");
    path = MeterDatabasePath(kRepairKillId);
    {
      DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
      ASSERT_TRUE(db.ok());
      DaoResult<DaoRecordset> rows = db->OpenRecordset("Medições");
      ASSERT_TRUE(rows.ok());
      ASSERT_TRUE(db->BeginTrans().ok());
      for (int k = 1; k <= 40 * 96; ++k) {
        ASSERT_TRUE(rows->AddNew().ok());
        ASSERT_TRUE(rows->SetField("Data", DaoValue(DateSerial(2024, 3, 1) + k / 96.0)).ok());
        ASSERT_TRUE(rows->SetField("Tot Ep+", DaoValue(1000.0 + k)).ok());
        ASSERT_TRUE(rows->Update().ok());
      }
      ASSERT_TRUE(db->CommitTrans().ok());
    }
    ASSERT_TRUE(DatabaseSynchronize(path, GetUnitDatabaseSchema(kType)).ok());
    fs::resize_file(path, fs::file_size(path) / 2);
    damaged = ReadBytes(path);
  }

  // The data folder as the damage left it: the damaged file alone, no
  // backup or work file of an earlier round.
  void PutDamagedBack() {
    for (const auto& e : fs::directory_iterator(Data())) {
      const std::string name = e.path().filename().string();
      if (name.starts_with("ABB-M1M30-") || name.starts_with(".")) fs::remove(e.path());
    }
    WriteBytes(path, damaged);
  }

  bool BackupExists() const {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(Data(), ec))
      if (e.path().filename().string().find(" bak (") != std::string::npos) return true;
    return false;
  }

  // The repair the start runs on the file, in a child process stopped at `at`.
  void RepairInChild(const Instant& at) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int lines = 0;
      const DatabaseProgress progress = [&](const std::string&) {
        if (++lines == at.line) ::_exit(0);
      };
      const DatabaseOpenResult r =
          DatabaseOpenOrCreate(path, GetUnitDatabaseSchema(kType), true, progress, kRepairKillId);
      ::_exit(r.Ok ? 0 : 1);
    }
    int status = 0;
    pid_t ended = 0;
    if (at.afterBackup >= 0) {
      const auto start = std::chrono::steady_clock::now();
      while (!BackupExists() && (ended = ::waitpid(child, &status, WNOHANG)) == 0 &&
             std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      if (ended == 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(at.afterBackup));
        ::kill(child, SIGKILL);
      }
    }
    if (ended == 0) ended = ::waitpid(child, &status, 0);
    ASSERT_EQ(ended, child);
  }

  // A start of the program; whether it told the user of the repair (the box's
  // line and the log's), counting the times. boxShown: the start lived until
  // its box had been shown; else it was stopped after its log, before that.
  int StartTells(bool boxShown = true) {
    frmLoadSettings loader(objects_, RealShell());
    bool logged = false;
    EXPECT_TRUE(loader.LoadDatabases(false, {}, logged)) << LogText();
    EXPECT_EQ(objects_.UnitsCount(), 1) << LogText();
    const std::vector<std::string> lines = LogLines();
    const auto told = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
      return l.find("estava danificado e foi reparado") != std::string::npos;
    });
    EXPECT_EQ(static_cast<std::size_t>(told), loader.RepairedWithLoss().size()) << LogText();
    if (boxShown) loader.ReportShown()();
    for (auto& unit : objects_.Units) unit->Terminate();
    objects_.Units.clear();
    return static_cast<int>(told);
  }

  std::string path;
  std::string damaged;
};

TEST_F(RepairKill, EveryInstantOfAStartUpRepairLeavesTheNextStartAsAWholeRepairAndSaysItOnce) {
  // The repair run to its end by the start itself.
  PutDamagedBack();
  ASSERT_EQ(StartTells(), 1);
  const FileState whole = StateOf(path);
  ASSERT_TRUE(whole.Restore.Pending);
  ASSERT_EQ(whole.Restore.Cause, RestoreCause::Repair);
  ASSERT_FALSE(whole.Restore.Lost.empty()) << "the cut must cost the file a table for the test to mean anything";
  ASSERT_FALSE(whole.Marks.empty());
  EXPECT_TRUE(whole.Restore.RepairUntold.empty());
  EXPECT_EQ(StartTells(), 0) << "said once";

  // How many progress lines the repair draws.
  int lines = 0;
  PutDamagedBack();
  {
    const DatabaseProgress count = [&](const std::string&) { ++lines; };
    ASSERT_TRUE(DatabaseOpenOrCreate(path, GetUnitDatabaseSchema(kType), true, count, kRepairKillId).Ok);
  }
  ASSERT_GE(lines, 3);

  const Instant instants[] = {
      {"before it began", 0, -1, false},
      {"first line", 1},
      {"second line", 2},
      {"midway through the marks", lines / 2},
      {"last line before the copy replaces the file", lines - 1},
      {"marks done", lines},
      {"backup appears", 0, 0.0},
      {"0.05 s after the backup", 0, 0.05},
      {"0.1 s after the backup", 0, 0.1},
      {"replaced, not yet told", 0},
  };
  for (const Instant& at : instants) {
    SCOPED_TRACE(at.name);
    PutDamagedBack();
    if (at.began) {
      ASSERT_NO_FATAL_FAILURE(RepairInChild(at));
    }
    EXPECT_EQ(StartTells(), 1);
    EXPECT_EQ(StateOf(path), whole);
    EXPECT_EQ(StartTells(), 0) << "said once";
  }
}

// A start stopped after the repair's log line and before its box was shown
// (the log goes at the next load): each next start tells the repair again,
// until one has shown its box; then no start tells it. A box shown for an
// earlier repair does not end a later one's.
TEST_F(RepairKill, ARepairIsToldUntilTheBoxThatTellsItHasBeenShown) {
  PutDamagedBack();
  ASSERT_EQ(StartTells(false), 1);
  for (int stop = 0; stop < 3; ++stop) {
    SCOPED_TRACE(stop);
    EXPECT_FALSE(StateOf(path).Restore.RepairUntold.empty()) << "kept while untold";
    EXPECT_EQ(StartTells(false), 1) << "told again";
  }
  EXPECT_EQ(StartTells(), 1);
  EXPECT_TRUE(StateOf(path).Restore.RepairUntold.empty());
  EXPECT_EQ(StartTells(), 0) << "said once the box was shown";

  PutDamagedBack();
  frmLoadSettings first(objects_, RealShell());
  bool logged = false;
  ASSERT_TRUE(first.LoadDatabases(false, {}, logged)) << LogText();
  const std::function<void()> shownLate = first.ReportShown();
  for (auto& unit : objects_.Units) unit->Terminate();
  objects_.Units.clear();
  {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(DaoRunInTransaction(*db, [](DaoDatabase& d) { return NoteRepairUntold(d, "outro reparo"); }).ok());
  }
  shownLate();
  EXPECT_EQ(StateOf(path).Restore.RepairUntold, "outro reparo");
}

}  // namespace
}  // namespace vexor::test
