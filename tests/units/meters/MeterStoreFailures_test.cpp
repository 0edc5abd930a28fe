// The polled meters whose file is held: each boundary row not stored is kept
// and stored once the file is free, each refused pass fails its exchange and
// is shown on the connection page with whose the lock is, and the log gains
// one line when the run begins and one when it ends.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <ostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/DaySerial.h"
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
#include "units/framework/modDatabase.h"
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
    ASSERT_TRUE(test::CreateMeterDatabase("00123456", {}).ok());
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
    EXPECT_FALSE(unit_->ConnProcessResponse(test::M1M30SerialAnswer(1, ByteString("00123456") + ByteString(2, '\0')),
                                           15, false)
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

// A file met damaged while the unit runs (the page of its day marks zeroed
// after a clean stop): the store fails, the row is kept, the page and the log
// say the file is damaged and will be repaired, and the file is noted for the
// full check of the next start, however the program stops.
TEST_P(MeterStoreFailures, AFileMetDamagedIsNotedForTheNextStartsCheck) {
  EXPECT_FALSE(ReadAt(10, 10, 1000));
  EXPECT_FALSE(ReadAt(10, 16, 1060));
  ASSERT_EQ(Totals(), std::vector<double>{1060});
  meter->Unit().Terminate();
  // The marks table's root page, zeroed in place in the file itself.
  const std::string path = meter->Path();
  ASSERT_TRUE(test::RunCommand("/usr/bin/sqlite3 '" + path + "' 'PRAGMA wal_checkpoint(TRUNCATE)'").Ok());
  const test::CommandOutput root = test::RunCommand(
      "/usr/bin/sqlite3 '" + path + "' \"SELECT rootpage FROM sqlite_master WHERE name='Medições - sincronismos'\"");
  const test::CommandOutput pageSize = test::RunCommand("/usr/bin/sqlite3 '" + path + "' 'PRAGMA page_size'");
  ASSERT_TRUE(root.Ok() && pageSize.Ok()) << root.Text;
  const long page = std::stol(root.Text), size = std::stol(pageSize.Text);
  ASSERT_GT(page, 1);
  {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp((page - 1) * size);
    const std::string zeros(static_cast<std::size_t>(size), '\0');
    f.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
  }
  ASSERT_NO_FATAL_FAILURE(meter->Restart());
  EXPECT_FALSE(ReadAt(10, 29, 1190));
  EXPECT_TRUE(ReadAt(10, 31, 1210));
  EXPECT_EQ(meter->Unit().ConnStoreFailure(), "medição não gravada: o arquivo está danificado");
  const std::vector<std::string> lines = LogLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "banco de dados danificado; será verificado e reparado no próximo início do Sistema.");
  EXPECT_TRUE(TakeDamagedFilesNote(DataFolder()));
  EXPECT_TRUE(ReadAt(10, 46, 1360));
  EXPECT_FALSE(TakeDamagedFilesNote(DataFolder())) << "noted once per run of the unit";
}

INSTANTIATE_TEST_SUITE_P(Families, MeterStoreFailures,
                         ::testing::Values(Family{"Modbus", [] { return std::make_unique<M1M30Meter>(); }},
                                           Family{"E34A", [] { return std::make_unique<E34aMeter>(); }}),
                         [](const ::testing::TestParamInfo<Family>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vexor
