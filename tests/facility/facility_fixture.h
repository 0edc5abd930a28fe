// Member units that hand over given period records, and facility databases
// written by the setup's own writer.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/DaySerial.h"
#include "facility/Facility.h"
#include "setup/SetupSettings.h"
#include "support/TempDir.h"
#include "support/UnitTypesRegistered.h"
#include "facility/member_unit_fixture.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modDatabaseSchema.h"

namespace vexor::test {

inline const std::filesystem::path kDir = VEXOR_FACILITY_TESTS_DIR;

// The bytes a text of hexadecimal pairs stands for.
inline std::string FromHex(const std::string& hex) {
  std::string out;
  // Steps through whole pairs only, so a last digit without a partner is dropped: "4a6" gives the
  // single byte 0x4a.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// Byte for byte; VEXOR_UPDATE_GOLDEN=1 rewrites the file after a deliberate change.
inline void ExpectGolden(const std::string& name, const std::string& bytes) {
  const std::filesystem::path path = kDir / "golden" / name;
  const char* update = std::getenv("VEXOR_UPDATE_GOLDEN");
  // Only the exact value "1" turns on rewriting. The function then returns without comparing, so
  // such a run proves nothing about the output.
  if (update != nullptr && std::string(update) == "1") {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  // This leaves the helper only. The calling test is marked as failed but carries on with its next
  // check.
  ASSERT_TRUE(in) << "missing " << path << " (run with VEXOR_UPDATE_GOLDEN=1)";
  std::ostringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), bytes) << name << "; after a deliberate change rerun with VEXOR_UPDATE_GOLDEN=1";
}

// The worked example's period: two intervals.
inline const double kStart = DateTimeSerial(2026, 5, 1, 0, 0, 0);
inline const double kEnd = DateTimeSerial(2026, 5, 1, 0, 30, 0);

class FacilityFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The closing slash is needed, because file names are appended directly to the folder.
    env_.DataFolder = dir_.path().string() + "/";
    env_.ExportFolder = dir_.path().string() + "/exp/";
    ASSERT_TRUE(DatabaseCreate(env_.DataFolder + kSettingsDatabaseFileName, GetSettingsDatabaseSchema()).ok());
  }

  // Writes the facility's database through the setup window's save.
  void Save(const SetupFacilityRow& f) {
    // The settings file is built anew by every save of the window.
    const std::string settings = env_.DataFolder + kSettingsDatabaseFileName;
    std::filesystem::remove(settings);
    ASSERT_TRUE(DatabaseCreate(settings, GetSettingsDatabaseSchema()).ok());
    SetupUnitsState state;
    // The state holds this one facility alone, so a test that saves again hands the writer nothing
    // of what it saved before.
    state.Facilities = {f};
    const SetupResult r = FacilitiesSave(state, env_);
    ASSERT_TRUE(r.Ok) << r.Message;
  }

  static SetupFacilityMemberRow Member(std::string index, std::string key, double k, std::int32_t type,
                                      std::string name = {}) {
    SetupFacilityMemberRow m;
    m.Index = std::move(index);
    m.Key = std::move(key);
    m.ShownName = std::move(name);
    m.CommonAreaFraction = k;
    m.BillingType = type;
    return m;
  }

  static SetupFacilityBillingRow Bill(double date, double kwh = 0, double tariff = 0, double generation = 0,
                                     double additional = 0, bool common = false) {
    SetupFacilityBillingRow b;
    b.Date = date;
    b.TotalConsumptionKwh = kwh;
    b.TariffPerKwh = tariff;
    b.Generation = generation;
    b.AdditionalCharge = additional;
    b.BillCommonArea = common;
    return b;
  }

  // The worked example: distributor and generation meters, two apportioned units.
  void WorkedExample(bool common = true) {
    SetupFacilityRow f;
    f.Id = "000001";
    f.Name = "Edifício";
    f.Members = {Member(".0000", "M0", 0, 0), Member(".0001", "M1", 0, 1), Member(".0002", "M2", 0.6, 2),
                 Member(".0003", "M3", 0.4, 2)};
    // The first row only marks where the period starts; the second ends it and carries the
    // consumption, tariffs and charge to be billed.
    f.Billings = {Bill(kStart), Bill(kEnd, 4.2, 0.80, 0.50, 2.60, common)};
    Save(f);
    // In each record the interval values add up to the difference of the readings: here 3000 +
    // 1000 = 4000, and for M2 2000 + 500 = 102500 - 100000.
    AddUnit("M0", "00000010", "Entrada").record = Record(0, 4000, {3000, 1000}, kStart, kEnd);
    AddUnit("M1", "00000011", "Solar").record = Record(0, 1000, {1000, 0}, kStart, kEnd);
    AddUnit("M2", "00000012", "Loja 2").record = Record(100000, 102500, {2000, 500}, kStart, kEnd);
    AddUnit("M3", "00000013", "Loja 3").record = Record(50000, 51300, {1000, 300}, kStart, kEnd);
  }

  // The pointers don't own the units, which stay with units_. A list made earlier doesn't see
  // units added or erased later.
  std::vector<Unit_*> UnitList() {
    std::vector<Unit_*> list;
    for (auto& u : units_) list.push_back(u.get());
    return list;
  }

  // The reference stays valid when more units are added, because the vector moves only its owning
  // pointers and not the units. Erasing the unit ends it.
  MemberUnit& AddUnit(const std::string& key, const std::string& id, const std::string& name) {
    units_.push_back(std::make_unique<MemberUnit>(key, id, name));
    return *units_.back();
  }

  // Loads facility `id` with the units made so far; messages are kept.
  std::unique_ptr<Facility> Load(std::int32_t id = 1) {
    auto f = std::make_unique<Facility>();
    FacilityServices services;
    // The callback keeps a pointer to the fixture, so the facility must not outlive the test. It
    // is installed before loading, so messages raised during the load would be kept too.
    services.Message = [this](const std::string& prompt, std::int32_t buttons) {
      messages_.push_back(prompt);
      buttons_.push_back(buttons);
    };
    f->SetServices(std::move(services));
    const std::vector<Unit_*> list = UnitList();
    // A fatal assertion can't be used in a function that returns a value. After a failed load the
    // facility is returned all the same, and the test goes on with whatever was read.
    EXPECT_TRUE(f->LoadSettings(id, env_.DataFolder, list)) << f->LoadError();
    return f;
  }

  // Declared first and so destroyed last, after the units and everything else the fixture holds.
  test::TempDir dir_;
  SetupEnvironment env_;
  std::vector<std::unique_ptr<MemberUnit>> units_;
  std::vector<std::string> messages_;
  std::vector<std::int32_t> buttons_;
};

}  // namespace vexor::test
