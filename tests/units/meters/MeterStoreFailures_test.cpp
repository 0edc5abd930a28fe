// The polled meters whose file another program holds: each boundary row not
// stored fails its exchange and is shown on the connection page, the log
// gains one line when the run begins and one when it ends, and the first
// boundary after the release stores again.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "common/DaySerial.h"
#include "common/ServerTime.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/SystemFolders.h"
#include "support/DataHome.h"
#include "support/TempDir.h"
#include "support/UnitTypesRegistered.h"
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
  // One reading with this total; whether its last exchange failed.
  virtual bool Read(double total) = 0;
  virtual cUnitBase& Unit() = 0;
  [[nodiscard]] virtual std::string Path() const = 0;
};

class M1M30Meter : public PolledMeter {
 public:
  void Load() override {
    ASSERT_TRUE(test::CreateMeterDatabase("00123456", {}).ok());
    ASSERT_TRUE(unit_.LoadSettings("00123456", "", 0)) << unit_.LoadSettingsStatus().description();
    unit_.Clock([] { return kTickMs; });
  }
  bool Read(double total) override {
    (void)unit_.ConnGetNextMessage();
    EXPECT_FALSE(unit_.ConnProcessResponse(test::M1M30SerialAnswer(1, ByteString("00123456") + ByteString(2, '\0')),
                                           15, false)
                     .Finished);
    (void)unit_.ConnGetNextMessage();
    return unit_.ConnProcessResponse(test::M1M30TotalsAnswer(1, {total, 0, 0, 0}), 45, false).Error;
  }
  cUnitBase& Unit() override { return unit_; }
  [[nodiscard]] std::string Path() const override { return test::MeterDatabasePath("00123456"); }

 private:
  Unit_ABB_M1M30 unit_;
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
    ASSERT_TRUE(unit_.LoadSettings("12345678", "", 0)) << unit_.LoadSettingsStatus().description();
    unit_.Clock([] { return kTickMs; });
  }
  bool Read(double total) override {
    (void)unit_.ConnGetNextMessage();
    return unit_.ConnProcessResponse(test::E34aReadingAnswer(12345678, {total, 0, 0}), 258, false).Error;
  }
  cUnitBase& Unit() override { return unit_; }
  [[nodiscard]] std::string Path() const override { return DataFolder() + "Landis+Gyr-E34A-12345678.mdb"; }

 private:
  Unit_LandisGyr_E34A unit_;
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
    ServerTimeOffset = (DateTimeSerial(2024, 5, 17, 0, 0, 0) + (hour * 60 + minute) / 1440.0) * 86400000.0 -
                       kTickMs;
    return meter->Read(total);
  }
  [[nodiscard]] std::vector<double> StoredTotals() const {
    std::vector<double> out;
    auto db = DaoDatabase::Open(meter->Path());
    auto rs = db->OpenRecordset("Medições");
    // "Tot Ep+" follows "Data" in both families.
    for ((void)rs->MoveFirst(); !rs->Eof(); (void)rs->MoveNext()) out.push_back(rs->FieldDouble(1));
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

TEST_P(MeterStoreFailures, AFileHeldByAnotherProgramFailsItsRowsOnceInTheLog) {
  EXPECT_FALSE(ReadAt(10, 10, 1000));
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(meter->Path().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  // Two boundaries pass while the file is held: each exchange fails.
  const bool failed[] = {ReadAt(10, 16, 1060), ReadAt(10, 31, 1210)};
  const std::string shown = meter->Unit().ConnStoreFailure();
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_TRUE(failed[0]);
  EXPECT_TRUE(failed[1]);
  EXPECT_EQ(shown, "medição não gravada 2 vezes seguidas: o arquivo está em uso por outro programa");
  EXPECT_TRUE(StoredTotals().empty());

  EXPECT_FALSE(ReadAt(10, 46, 1360));
  EXPECT_EQ(StoredTotals(), std::vector<double>{1360});
  EXPECT_EQ(meter->Unit().ConnStoreFailure(), "");
  const std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0].rfind("medição não gravada (erro 3218: ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "dados gravados de novo após 2 falhas seguidas (medição não gravada)");
}

INSTANTIATE_TEST_SUITE_P(Families, MeterStoreFailures,
                         ::testing::Values(Family{"Modbus", [] { return std::make_unique<M1M30Meter>(); }},
                                           Family{"E34A", [] { return std::make_unique<E34aMeter>(); }}),
                         [](const ::testing::TestParamInfo<Family>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vexor
