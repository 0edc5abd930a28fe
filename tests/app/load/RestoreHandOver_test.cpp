// The restore a unit's file owes the server reaches the unit from the loader's
// check, which read it on its worker: no unit opens its file again for it on
// the loader's thread, at a start or a reload.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "loader_fixture.h"
#include "platform/DaoDatabase.h"
#include "platform/SystemFolders.h"
#include "support/SetupUnitsAdded.h"
#include "units/framework/ServerRestore.h"
#include "units/framework/modUnit.h"
#include "units/hotel/Unit_Fidelio.h"
#include "units/modbus/modUnit_ABB_M1M30.h"
#include "units/registry/RegisterAllUnitTypes.h"
#include "units/vexor/Unit_Vexor.h"
#include "units/vexor/channels/Unit_Vexor_HX.h"
#include "units/websync/WebRestoreFile.h"

namespace vexor::test {
namespace {

// A unit as the loader makes it, noting by Id whether it was handed a restore
// to run.
template <class U>
struct RestoreSpy : U {
  explicit RestoreSpy(std::map<std::string, bool>* handed) : handed_(handed) {}
  void ServerRestoreRead(const FileRestore& file, const UnitRestore& unit) override {
    (*handed_)[this->Id()] = file.Pending && !unit.Done;
    U::ServerRestoreRead(file, unit);
  }
  std::map<std::string, bool>* handed_;
};

// A registrar's meter, a flow registrar, a Modbus meter and a hotel: each
// family that syncs, each unit in a new file of its own (owing a restore).
struct Site {
  std::int32_t Type;
  std::string Id;
};
const std::vector<Site> kSite = {{0, "004811-1"}, {4, "004812"}, {62, "00004813"}, {100, "004814"}};

class RestoreHandOver : public LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    ASSERT_TRUE(SaveUnitsAsAdded(
        {NewUnitEntry{0, 4811, 1}, NewUnitEntry{4, 4812, 0}, NewUnitEntry{62, 4813, 0}, NewUnitEntry{100, 4814, 0}},
        Data(), ExportFolder()));
    shell = RealShell();
    shell.CreateUnit = [this](std::int32_t type) -> std::unique_ptr<Unit_> {
      switch (type) {
        case 0: return std::make_unique<RestoreSpy<Unit_Vexor>>(&handed);
        case 4: return std::make_unique<RestoreSpy<Unit_Vexor_HX>>(&handed);
        case 62: return std::make_unique<RestoreSpy<Unit_ABB_M1M30>>(&handed);
        case 100: return std::make_unique<RestoreSpy<Unit_Fidelio>>(&handed);
        default: return CreateUnit(type);
      }
    };
    shell.ProcessEvents = [this] {
      if (pumped) pumped();
    };
  }
  std::string PathOf(const Site& unit) const { return *GetUnitDatabaseName(Data(), unit.Type, unit.Id); }
  // The unit's restore done in its file, as its first session ends it.
  void EndRestore(const Site& unit) const {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(PathOf(unit));
    ASSERT_TRUE(db.ok()) << PathOf(unit);
    ASSERT_TRUE(DaoRunInTransaction(*db, [&](DaoDatabase& d) { return EndServerRestore(d, unit.Id, {}, 46000); }).ok());
  }
  std::map<std::string, bool> Running() const {
    std::map<std::string, bool> out;
    for (const auto& u : objects_.Units) out[u->Id()] = u->ServerRestoreRunning();
    return out;
  }
  void Load(frmLoadSettings& loader) {
    bool logged = false;
    ASSERT_TRUE(loader.LoadDatabases(false, {}, logged)) << LogText();
    ASSERT_EQ(objects_.UnitsCount(), static_cast<std::int32_t>(kSite.size())) << LogText();
  }

  LoaderShell shell;
  std::map<std::string, bool> handed;
  std::function<void()> pumped;
};

TEST_F(RestoreHandOver, EveryFamilyTakesWhatTheCheckReadOfItsFile) {
  ASSERT_NO_FATAL_FAILURE(EndRestore(kSite[2]));
  frmLoadSettings loader(objects_, shell);
  ASSERT_NO_FATAL_FAILURE(Load(loader));
  const std::map<std::string, bool> owed = {
      {"004811-1", true}, {"004812", true}, {"00004813", false}, {"004814", true}};
  EXPECT_EQ(Running(), owed);
}

// At a reload the units run on while the check reads their files: a repair
// that began a unit's restore meanwhile may mark its file after that read, so
// the unit's successor reads the file itself at its first session instead of
// taking the check's older read.
TEST_F(RestoreHandOver, AtAReloadAUnitWhoseRestoreBeganMeanwhileReadsItsFileItself) {
  for (const Site& unit : kSite) ASSERT_NO_FATAL_FAILURE(EndRestore(unit));
  frmLoadSettings loader(objects_, shell);
  ASSERT_NO_FATAL_FAILURE(Load(loader));
  EXPECT_EQ(handed.size(), kSite.size());
  Unit_* meter = nullptr;
  for (const auto& u : objects_.Units)
    if (u->Id() == kSite[2].Id) meter = u.get();
  ASSERT_NE(meter, nullptr);
  // As the meter's repair while running begins it.
  meter->ServerRestoreRead(FileRestore{.Pending = true, .Cause = RestoreCause::Repair}, UnitRestore{});
  ASSERT_TRUE(meter->ServerRestoreRunning());
  // Its mark reaches the file once the check has read it.
  bool marked = false;
  pumped = [&] {
    if (!marked && objects_.Units.empty()) marked = MarkServerRestore(PathOf(kSite[2]), RestoreCause::Repair).ok();
  };
  handed.clear();
  ASSERT_NO_FATAL_FAILURE(Load(loader));
  EXPECT_TRUE(marked);
  const std::map<std::string, bool> nothingOwed = {{"004811-1", false}, {"004812", false}, {"004814", false}};
  EXPECT_EQ(handed, nothingOwed);
}

}  // namespace
}  // namespace vexor::test
