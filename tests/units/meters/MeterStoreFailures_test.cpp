// The polled meters whose file is held: each boundary row not stored is kept
// and stored once the file is free, each refused pass fails its exchange and
// is shown on the connection page with whose the lock is, and the log gains
// one line when the run begins and one when it ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/DaySerial.h"
#include "common/LocaleFormat.h"
#include "common/ServerTime.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/SystemFolders.h"
#include "support/CommandOutput.h"
#include "support/DataHome.h"
#include "support/HeldFile.h"
#include "support/PeerSkip.h"
#include "support/TempDir.h"
#include "support/UnitTypesRegistered.h"
#include "units/framework/DamagedFiles.h"
#include "units/framework/ServerRestore.h"
#include "units/framework/modDatabase.h"
#include "units/meters/MeterSources.h"
#include "units/meters/cBillingMeterUnit.h"
#include "units/modbus/meter_fixture.h"
#include "units/modbus/modUnit_ABB_M1M30.h"
#include "units/nbr14522/Unit_LandisGyr_E34A.h"
#include "units/nbr14522/e34a_answer_fixture.h"
#include "units/nbr14522/modUnit_LandisGyr_E34A.h"

namespace vexor {
namespace {

// The units' millisecond clock, fixed: the server's offset gives the time.
constexpr double kTickMs = 5000;

// One family's meter, loaded in the test's data folder and read at a time
// given through the server's clock.
class PolledMeter {
 public:
  virtual ~PolledMeter() = default;
  virtual void Load() = 0;
  // The unit stopped cleanly and loaded again, as a restart does.
  virtual void Restart() = 0;
  // One reading with this total; whether its last exchange failed.
  virtual bool Read(double total) = 0;
  virtual cUnitBase& Unit() = 0;
  [[nodiscard]] virtual std::string Path() const = 0;
};

class M1M30Meter : public PolledMeter {
 public:
  void Load() override {
    // Its data synchronised with the server: a loss waits for the server's copy.
    ASSERT_TRUE(test::CreateMeterDatabase("00123456", {{"Auto-sincronismo - dados", DaoValue(true)}}).ok());
    ASSERT_TRUE(unit_->LoadSettings("00123456", "", 0)) << unit_->LoadSettingsStatus().description();
    unit_->Clock([] { return kTickMs; });
  }
  void Restart() override {
    unit_->Terminate();
    unit_.emplace();
    ASSERT_TRUE(unit_->LoadSettings("00123456", "", 0)) << unit_->LoadSettingsStatus().description();
    unit_->Clock([] { return kTickMs; });
  }
  bool Read(double total) override {
    (void)unit_->ConnGetNextMessage();
    EXPECT_FALSE(
        unit_->ConnProcessResponse(test::M1M30SerialAnswer(1, ByteString("00123456") + ByteString(2, '\0')), 15, false)
            .Finished);
    (void)unit_->ConnGetNextMessage();
    return unit_->ConnProcessResponse(test::M1M30TotalsAnswer(1, {total, 0, 0, 0}), 45, false).Error;
  }
  cUnitBase& Unit() override { return *unit_; }
  [[nodiscard]] std::string Path() const override { return test::MeterDatabasePath("00123456"); }

 private:
  std::optional<Unit_ABB_M1M30> unit_{std::in_place};
};

class E34aMeter : public PolledMeter {
 public:
  void Load() override {
    ASSERT_TRUE(DatabaseCreate(Path(), GetLandisGyrE34ADatabaseSchema()).ok());
    {
      auto db = DaoDatabase::Open(Path());
      ASSERT_TRUE(db.ok());
      auto rs = db->OpenRecordset("Configurações gerais");
      ASSERT_TRUE(rs->AddNew().ok());
      ASSERT_TRUE(rs->SetField("Id", DaoValue("12345678")).ok());
      ASSERT_TRUE(rs->SetField("Habilitado", DaoValue(true)).ok());
      ASSERT_TRUE(rs->SetField("Auto-sincronismo - dados", DaoValue(true)).ok());
      ASSERT_TRUE(rs->Update().ok());
    }
    ASSERT_TRUE(unit_->LoadSettings("12345678", "", 0)) << unit_->LoadSettingsStatus().description();
    unit_->Clock([] { return kTickMs; });
  }
  void Restart() override {
    unit_->Terminate();
    unit_.emplace();
    ASSERT_TRUE(unit_->LoadSettings("12345678", "", 0)) << unit_->LoadSettingsStatus().description();
    unit_->Clock([] { return kTickMs; });
  }
  bool Read(double total) override {
    (void)unit_->ConnGetNextMessage();
    return unit_->ConnProcessResponse(test::E34aReadingAnswer(12345678, {total, 0, 0}), 258, false).Error;
  }
  cUnitBase& Unit() override { return *unit_; }
  [[nodiscard]] std::string Path() const override { return DataFolder() + "Landis+Gyr-E34A-12345678.mdb"; }

 private:
  std::optional<Unit_LandisGyr_E34A> unit_{std::in_place};
};

struct Family {
  const char* name;
  std::function<std::unique_ptr<PolledMeter>()> make;
  friend void PrintTo(const Family& f, std::ostream* os) { *os << f.name; }
};

class MeterStoreFailures : public ::testing::TestWithParam<Family> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.ready);
    savedOffset = ServerTimeOffset;
    meter = GetParam().make();
    ASSERT_NO_FATAL_FAILURE(meter->Load());
  }
  void TearDown() override { ServerTimeOffset = savedOffset; }
  // A reading at hh:mm of one day, the server's clock set to it.
  bool ReadAt(int hour, int minute, double total) {
    ServerTimeOffset = At(hour, minute) * 86400000.0 - kTickMs;
    return meter->Read(total);
  }
  [[nodiscard]] static double At(int hour, int minute) {
    return DateTimeSerial(2024, 5, 17, 0, 0, 0) + (hour * 60 + minute) / 1440.0;
  }
  // The rows stored: time and "Tot Ep+" (which follows "Data" in both families).
  [[nodiscard]] std::vector<std::pair<double, double>> Stored() const {
    std::vector<std::pair<double, double>> out;
    auto db = DaoDatabase::Open(meter->Path());
    auto rs = db->OpenRecordset("Medições");
    for ((void)rs->MoveFirst(); !rs->Eof(); (void)rs->MoveNext())
      out.emplace_back(rs->FieldDouble(0), rs->FieldDouble(1));
    return out;
  }
  [[nodiscard]] std::vector<double> Totals() const {
    std::vector<double> out;
    for (const auto& row : Stored()) out.push_back(row.second);
    return out;
  }
  // The unit's lines of the program's log, from its Id on.
  [[nodiscard]] std::vector<std::string> LogLines() const {
    const std::string id = meter->Unit().Id() + ": ";
    std::ifstream log(DataFolder() + "Log.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.find(id) != std::string::npos) lines.push_back(line.substr(line.find(id) + id.size()));
    }
    return lines;
  }

  test::TempDir dir;
  test::DataHome home{dir.path()};
  double savedOffset = 0;
  std::unique_ptr<PolledMeter> meter;
};

// A file held by another program across a boundary: the boundary row is
// kept, each pass's store is refused at once and fails its exchange, the page
// says why while it lasts, and the first pass after the release stores the
// row with its own time and totals; the log has one line when the run begins
// and one with its count when it ends.
TEST_P(MeterStoreFailures, ABoundaryRowRefusedByAHeldFileIsStoredOnceTheFileIsFree) {
  EXPECT_FALSE(ReadAt(10, 10, 1000));
  {
    test::FileHeldByAnotherProgram shell(meter->Path());
    if (!shell.Held()) VEXOR_SKIP_WITHOUT_PEER() << test::FileHeldByAnotherProgram::kShell << " is missing";
    // 10:16 is the reading nearest 10:15; the pass after it tries again.
    const bool failed[] = {ReadAt(10, 16, 1060), ReadAt(10, 17, 1070)};
    EXPECT_TRUE(failed[0]);
    EXPECT_TRUE(failed[1]);
    EXPECT_EQ(meter->Unit().ConnStoreFailure(),
              "medição não gravada 2 vezes seguidas: o arquivo está em uso por outro programa");
    EXPECT_TRUE(Stored().empty());
  }
  EXPECT_FALSE(ReadAt(10, 18, 1080));
  EXPECT_EQ(meter->Unit().ConnStoreFailure(), "");
  ASSERT_EQ(Stored().size(), 1u);
  EXPECT_NEAR(Stored()[0].first, At(10, 16), 1.0 / 86400);
  EXPECT_EQ(Stored()[0].second, 1060);

  EXPECT_FALSE(ReadAt(10, 31, 1210));
  EXPECT_EQ(Totals(), (std::vector<double>{1060, 1210}));
  const std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0].rfind("medição não gravada (erro 3218: ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "dados gravados de novo após 2 falhas seguidas (medição não gravada)");
}

// Rows kept over several boundaries go in order, each with its own time.
TEST_P(MeterStoreFailures, RowsKeptOverSeveralBoundariesAreStoredInOrder) {
  EXPECT_FALSE(ReadAt(10, 10, 1000));
  {
    test::FileHeldByAnotherProgram shell(meter->Path());
    if (!shell.Held()) VEXOR_SKIP_WITHOUT_PEER() << test::FileHeldByAnotherProgram::kShell << " is missing";
    EXPECT_FALSE(ReadAt(10, 14, 1040));
    EXPECT_TRUE(ReadAt(10, 20, 1100));  // 10:14 was the reading nearest 10:15
    EXPECT_TRUE(ReadAt(10, 31, 1210));
  }
  EXPECT_FALSE(ReadAt(10, 33, 1230));
  ASSERT_EQ(Stored().size(), 2u);
  EXPECT_NEAR(Stored()[0].first, At(10, 14), 1.0 / 86400);
  EXPECT_NEAR(Stored()[1].first, At(10, 31), 1.0 / 86400);
  EXPECT_EQ(Totals(), (std::vector<double>{1040, 1210}));
}

// A unit that goes (a reload of the settings, the program's end) gives its
// kept rows a last try, and names in the log any the file still refuses.
TEST_P(MeterStoreFailures, AUnitThatGoesStoresItsKeptRows) {
  EXPECT_FALSE(ReadAt(10, 10, 1000));
  {
    test::FileHeldByAnotherProgram shell(meter->Path());
    if (!shell.Held()) VEXOR_SKIP_WITHOUT_PEER() << test::FileHeldByAnotherProgram::kShell << " is missing";
    EXPECT_TRUE(ReadAt(10, 16, 1060));
    EXPECT_TRUE(ReadAt(10, 31, 1210));
  }
  meter->Unit().Terminate();
  EXPECT_EQ(Totals(), (std::vector<double>{1060, 1210}));
}

TEST_P(MeterStoreFailures, AUnitThatGoesWhileItsFileIsHeldLogsTheRowsLost) {
  EXPECT_FALSE(ReadAt(10, 10, 1000));
  test::FileHeldByAnotherProgram shell(meter->Path());
  if (!shell.Held()) VEXOR_SKIP_WITHOUT_PEER() << test::FileHeldByAnotherProgram::kShell << " is missing";
  EXPECT_TRUE(ReadAt(10, 16, 1060));
  EXPECT_TRUE(ReadAt(10, 31, 1210));
  meter->Unit().Terminate();
  shell.Release();
  EXPECT_TRUE(Stored().empty());
  const std::vector<std::string> lines = LogLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(),
            "2 medições não gravadas perdidas (2024.05.17 10:16:00 a 2024.05.17 10:31:00) ao encerrar a unidade");
}

// A lock of this program's own (another connection in a transaction, as the
// setup's save holds one) is not blamed on another program.
TEST_P(MeterStoreFailures, ALockOfThisProgramsOwnIsNotBlamedOnAnotherProgram) {
  EXPECT_FALSE(ReadAt(10, 10, 1000));
  auto own = DaoDatabase::Open(meter->Path());
  ASSERT_TRUE(own.ok());
  ASSERT_TRUE(own->BeginTrans().ok());
  EXPECT_TRUE(ReadAt(10, 16, 1060));
  EXPECT_EQ(meter->Unit().ConnStoreFailure(), "medição não gravada: o arquivo está bloqueado por outra conexão");
  ASSERT_TRUE(own->Rollback().ok());
  EXPECT_FALSE(ReadAt(10, 17, 1070));
  EXPECT_EQ(Totals(), std::vector<double>{1060});
}

// A unit file damaged after a clean stop and met while the unit runs.
class MeterFileMetDamaged : public MeterStoreFailures {
 protected:
  test::CommandOutput Sql(const std::string& q) const {
    return test::RunCommand("/usr/bin/sqlite3 '" + meter->Path() + "' \"" + q + "\"");
  }
  // Stops the unit cleanly with a stored row at 10:16 and earlier days' rows
  // enough for the readings to span many pages, zeroes the page the query
  // `which` names in the file itself, and starts the unit again.
  void DamageAfterACleanStop(const std::string& which) {
    EXPECT_FALSE(ReadAt(10, 10, 1000));
    EXPECT_FALSE(ReadAt(10, 16, 1060));
    ASSERT_EQ(Totals(), std::vector<double>{1060});
    meter->Unit().Terminate();
    ASSERT_TRUE(Sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                    "INSERT INTO \\\"Medições\\\"(\\\"Data\\\", \\\"Tot Ep+\\\") SELECT 45000 + i / 96.0, i FROM n")
                    .Ok());
    ASSERT_TRUE(Sql("PRAGMA wal_checkpoint(TRUNCATE)").Ok());
    const test::CommandOutput page = Sql(which);
    const test::CommandOutput pageSize = Sql("PRAGMA page_size");
    ASSERT_TRUE(page.Ok() && pageSize.Ok() && !page.Text.empty()) << page.Text;
    const long at = std::stol(page.Text), size = std::stol(pageSize.Text);
    ASSERT_GT(at, 1);
    {
      std::fstream f(meter->Path(), std::ios::in | std::ios::out | std::ios::binary);
      f.seekp((at - 1) * size);
      const std::string zeros(static_cast<std::size_t>(size), '\0');
      f.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    }
    ASSERT_NO_FATAL_FAILURE(meter->Restart());
    EXPECT_FALSE(ReadAt(10, 29, 1190)) << "the first reading of a run stores nothing";
  }
  // Repaired as the start's check repairs: the log says so and what was lost,
  // the restore from the server is owed, the file is sound and off the note,
  // and its newest rows are `newest` (after the earlier days' rows the
  // repair kept, fewer when it lost readings).
  void ExpectRepaired(const std::vector<double>& newest, bool readingsLost) const {
    EXPECT_EQ(meter->Unit().ConnStoreFailure(), "");
    const std::vector<double> totals = Totals();
    ASSERT_GE(totals.size(), newest.size());
    EXPECT_EQ(std::vector<double>(totals.end() - static_cast<std::ptrdiff_t>(newest.size()), totals.end()), newest);
    if (readingsLost)
      EXPECT_LT(totals.size(), 3000 + newest.size()) << "the zeroed page's rows are lost";
    else
      EXPECT_EQ(totals.size(), 3000 + newest.size());
    const test::CommandOutput integrity = Sql("PRAGMA integrity_check");
    EXPECT_TRUE(integrity.Ok());
    EXPECT_EQ(integrity.Text, "ok\n");
    {
      auto db = DaoDatabase::Open(meter->Path());
      ASSERT_TRUE(db.ok());
      const DaoResult<FileRestore> restore = ReadFileRestore(*db);
      ASSERT_TRUE(restore.ok()) << restore.status().description();
      EXPECT_TRUE(restore->Pending);
      EXPECT_EQ(restore->Cause, RestoreCause::Repair);
    }
    const std::vector<std::string> lines = LogLines();
    const std::string repaired = "O banco de dados \"" + meter->Path() + "\" estava danificado e foi reparado.";
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.rfind(repaired, 0) == 0;
    })) << ::testing::PrintToString(lines);
    EXPECT_FALSE(TakeDamagedFilesNote(DataFolder())) << "off the note once repaired";
  }
};

// The day marks' page met by a store: the pass that met it repairs the file
// and stores its row; the passes after it store as before.
TEST_P(MeterFileMetDamaged, ByAStoreIsRepairedInThePassThatMetItAndTheRowStored) {
  ASSERT_NO_FATAL_FAILURE(
      DamageAfterACleanStop("SELECT rootpage FROM sqlite_master WHERE name = 'Medições - sincronismos'"));
  EXPECT_FALSE(ReadAt(10, 31, 1210)) << "repaired, then the row stored";
  const std::vector<std::string> lines = LogLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "banco de dados danificado; será reparado agora, sem esperar um novo início do Sistema."),
            lines.end());
  ExpectRepaired({1060, 1210}, false);
  EXPECT_FALSE(ReadAt(10, 46, 1360));
  ExpectRepaired({1060, 1210, 1360}, false);
}

// An interior page of the readings (earlier days) met by a read, a report's
// or a graph's: that read repairs the file as a store would and reads again
// on the repaired file; the passes after it store as before.
TEST_P(MeterFileMetDamaged, ByAReadIsRepairedByThatRead) {
  ASSERT_NO_FATAL_FAILURE(DamageAfterACleanStop(
      "SELECT pageno FROM dbstat WHERE name = 'Medições' AND pagetype = 'leaf' ORDER BY path LIMIT 1 OFFSET 1"));
  meter->Unit().GetVars(0, 45000, 45040);
  EXPECT_TRUE(meter->Unit().VarsStatus(0).ok()) << meter->Unit().VarsStatus(0).description();
  ExpectRepaired({1060}, true);
  EXPECT_TRUE(meter->Unit().ServerRestoreRunning());
  EXPECT_FALSE(ReadAt(10, 31, 1210));
  ExpectRepaired({1060, 1210}, true);
}

// The readings a repair lost, exported while the server's copy is still on
// its way back: the export names the days and writes nothing, rather than a
// profile whose lost days are estimated lines; once nothing can bring them
// back it is written, naming them.
TEST_P(MeterFileMetDamaged, AnExportOverLostDaysWaitsForTheRestoreThenIsWrittenNamingThem) {
  ASSERT_NO_FATAL_FAILURE(DamageAfterACleanStop(
      "SELECT pageno FROM dbstat WHERE name = 'Medições' AND pagetype = 'leaf' ORDER BY path LIMIT 1 OFFSET 1"));
  const std::string file = meter->Path() + ".txt";
  auto& source = dynamic_cast<cBillingMeterUnit&>(meter->Unit()).ExportationSource();
  std::string error;
  EXPECT_EQ(
      source.Export(file, 1, 45000, 45031,
                    BuildExportationOptions(MeterProfileExportationSource::kOptions, {true, false, false, true, 15}),
                    error),
      ExportationStatus::Failed);
  EXPECT_TRUE(meter->Unit().ServerRestoreRunning());
  EXPECT_NE(error.find("\"" + meter->Unit().Id() + "\""), std::string::npos) << error;
  EXPECT_NE(error.find("restauração em andamento"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(file));

  // The restore ended without those days: nothing brings them back, so the
  // profile is written from what the file holds and the days are named.
  {
    auto db = DaoDatabase::Open(meter->Path());
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(EndServerRestore(*db, meter->Unit().Id(), {}, Now()).ok());
  }
  error.clear();
  EXPECT_EQ(
      source.Export(file, 1, 45000, 45031,
                    BuildExportationOptions(MeterProfileExportationSource::kOptions, {true, false, false, true, 15}),
                    error),
      ExportationStatus::Written)
      << error;
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_NE(error.find("\"" + meter->Unit().Id() + "\": sem medições de "), std::string::npos) << error;
  EXPECT_NE(error.find("(perdidas no reparo de " + FormatGeneralDate(std::floor(Now())) + ")"), std::string::npos)
      << error;
}

INSTANTIATE_TEST_SUITE_P(Families, MeterFileMetDamaged,
                         ::testing::Values(Family{"Modbus", [] { return std::make_unique<M1M30Meter>(); }},
                                           Family{"E34A", [] { return std::make_unique<E34aMeter>(); }}),
                         [](const ::testing::TestParamInfo<Family>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Families, MeterStoreFailures,
                         ::testing::Values(Family{"Modbus", [] { return std::make_unique<M1M30Meter>(); }},
                                           Family{"E34A", [] { return std::make_unique<E34aMeter>(); }}),
                         [](const ::testing::TestParamInfo<Family>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vexor
