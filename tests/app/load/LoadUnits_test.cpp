/*
 * Drives the loader through scripted units whose order number and load result each test sets in
 * scripted_, then reads back the objects, the logged events and the log text. Lists handed to
 * SetLoadLists are loaded by LoadUnits or LoadFacilities into objects_, so the lists must be set
 * before either call. Units come out sorted and renumbered from zero, while facilities, read here
 * from real databases, are sorted but keep their numbers. Items that cannot be loaded are left out
 * and named in the log.
 */
#include <gtest/gtest.h>

#include "comm/WebManager.h"
#include "facility/Facility.h"
#include "facility/modFacility.h"
#include "loader_fixture.h"
#include "platform/DaoDatabase.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/modDatabase.h"

namespace vexor::test {
namespace {

// Type 62 is the default because most tests here depend only on Ids and scripted results; every
// record leaves the remaining fields empty or zero.
std::vector<UnitLoadRecord> Records(const std::vector<std::string>& ids, std::int32_t type = 62) {
  std::vector<UnitLoadRecord> out;
  for (const std::string& id : ids) out.push_back({type, id, "", 0, ""});
  return out;
}

// Reads Units in its current sequence without sorting, so comparing the result checks the order
// the loader left.
std::vector<std::string> Ids(const LoadedObjects& o) {
  std::vector<std::string> ids;
  for (const auto& u : o.Units) ids.push_back(u->Id());
  return ids;
}

// The stored order decides, and equal keys end as the exchange sort has
// always left them.
TEST_F(LoaderTest, UnitsAreSortedByTheirStoredOrderAndRenumbered) {
  struct Case {
    std::vector<std::pair<std::string, std::int32_t>> loaded;
    std::vector<std::string> order;
  };
  // The second case pins the ties: exchanging A (2) with C (1) gives C, B, A, and the equal pair
  // stays B before A, where a stable sort would give C, A, B.
  const Case cases[] = {
      {{{"A", 7}, {"B", 3}, {"C", 9}}, {"B", "A", "C"}},
      {{{"A", 2}, {"B", 2}, {"C", 1}}, {"C", "B", "A"}},
      {{{"A", 5}, {"B", 5}, {"C", 5}}, {"A", "B", "C"}},
  };
  for (const Case& c : cases) {
    scripted_.clear();
    std::vector<std::string> ids;
    for (const auto& [id, tab] : c.loaded) {
      scripted_[id] = {tab, true};
      ids.push_back(id);
    }
    frmLoadSettings loader(objects_, ScriptedShell());
    loader.SetLoadLists(Records(ids), {});
    loader.LoadUnits();
    EXPECT_EQ(Ids(objects_), c.order);
    // Stored numbers such as 3, 7 and 9 become 0, 1 and 2, so each unit's TabIndex matches its
    // position in Units.
    for (std::int32_t i = 0; i < objects_.UnitsCount(); ++i) EXPECT_EQ(objects_.Units[i]->TabIndex(), i);
  }
}

TEST_F(LoaderTest, TypesWithoutADriverAndFailedLoadsCreateNoUnitAndAreLogged) {
  // The flag in each pair is the load result: 00000002 is created and attempts its load but fails,
  // so it appears in events_ yet not in Units.
  scripted_ = {{"00000001", {1, true}}, {"00000002", {0, false}}, {"000009", {2, true}}};
  LoaderShell shell = ScriptedShell();
  // The registry's own answer for a type whose driver is not built.
  shell.CreateUnit = [this](std::int32_t type) -> std::unique_ptr<Unit_> {
    // A null unit ends the handling of that record alone: 000005 records no load event, and the
    // three records after it are still tried.
    if (type == 10) return nullptr;
    return std::make_unique<ScriptedUnit>(type, &scripted_, &events_);
  };
  frmLoadSettings loader(objects_, shell);
  loader.SetLoadLists({{10, "000005", "000017-1", 5, ""},
                       {62, "00000001", "", 0, ""},
                       {62, "00000002", "", 0, ""},
                       {100, "000009", "", 0, ""}},
                      {});
  loader.LoadUnits();
  EXPECT_EQ(Ids(objects_), (std::vector<std::string>{"00000001", "000009"}));
  EXPECT_EQ(events_, (std::vector<std::string>{"load 00000001", "load 00000002", "load 000009"}));
  const std::string log = LogText();
  EXPECT_NE(log.find("\"000005\" do tipo 10"), std::string::npos) << log;
  EXPECT_NE(log.find("\"00000002\" do tipo 62"), std::string::npos) << log;
}

TEST_F(LoaderTest, EmptyListsLeaveNoUnitsAndNoWebManager) {
  // Two routes lead to zero units: an empty list, although A would load, and a list holding only
  // A, whose load fails. Neither may create the web manager.
  for (bool allFail : {false, true}) {
    scripted_ = {{"A", {0, !allFail}}};
    frmLoadSettings loader(objects_, ScriptedShell());
    loader.SetLoadLists(allFail ? Records({"A"}) : std::vector<UnitLoadRecord>{}, {});
    loader.LoadUnits();
    EXPECT_EQ(objects_.UnitsCount(), 0);
    EXPECT_EQ(objects_.GlobalWebManager, nullptr);
  }
}

TEST_F(LoaderTest, ASecondLoadTerminatesTheEarlierUnitsFirstAndKeepsTheOrder) {
  scripted_ = {{"A", {2, true}}, {"B", {1, true}}};
  frmLoadSettings loader(objects_, ScriptedShell());
  loader.SetLoadLists(Records({"A", "B"}), {});
  loader.LoadUnits();
  ASSERT_NE(objects_.GlobalWebManager, nullptr);
  // Drops the first load's events, so the list compared below covers the second load alone.
  events_.clear();
  loader.LoadUnits();
  // Termination follows the sorted order, B (1) then A (2), and finishes before any new load;
  // loading then follows the list order, A then B, and sorting again yields B, A.
  EXPECT_EQ(events_, (std::vector<std::string>{"terminate B", "terminate A", "load A", "load B"}));
  EXPECT_EQ(Ids(objects_), (std::vector<std::string>{"B", "A"}));
}

TEST_F(LoaderTest, BeyondTenThousandUnitsTheRestIsLogged) {
  std::vector<std::string> ids;
  // Two units over the limit, each with an order number equal to its list position, so sorting
  // moves nothing and the cut shows directly.
  for (int i = 0; i < kMaxLoadedObjects + 2; ++i) {
    ids.push_back(std::to_string(100000000 + i));
    scripted_[ids.back()] = {i, true};
  }
  LoaderShell shell = ScriptedShell();
  frmLoadSettings loader(objects_, shell);
  loader.SetLoadLists(Records(ids), {});
  events_.reserve(ids.size() + 1);
  loader.LoadUnits();
  EXPECT_EQ(objects_.UnitsCount(), kMaxLoadedObjects);
  // The last unit kept is the one at list position 9999, so the limit drops the tail of the list.
  EXPECT_EQ(objects_.Units.back()->Id(), ids[kMaxLoadedObjects - 1]);
  EXPECT_NE(LogText().find("2 unidades além do limite de 10000"), std::string::npos);
}

// Facilities keep their own order numbers.
TEST_F(LoaderTest, FacilitiesAreSortedButKeepTheirTabIndex) {
  // Facility 3 gets order number 5 and facility 4 gets 1, so load order and sorted order differ.
  for (const auto& [id, index] : {std::pair{3, 5}, std::pair{4, 1}}) {
    const std::string path = FacilityDatabaseName(Data(), id);
    ASSERT_TRUE(DatabaseCreate(path, GetFacilityDatabaseSchema()).ok());
    DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
    DaoResult<DaoRecordset> rs = OpenTable(*db, "Configurações gerais");
    ASSERT_TRUE(rs->AddNew().ok());
    RowWriter w(*rs);
    w.Set("Id", "00000" + std::to_string(id));
    w.Set("Índice", index);
    w.Set("Identificação", "Prédio " + std::to_string(id));
    ASSERT_TRUE(w.status().ok());
    ASSERT_TRUE(rs->Update().ok());
  }
  frmLoadSettings loader(objects_, ScriptedShell());
  loader.SetLoadLists({}, {3, 4, 8});  // 8 has no database
  loader.LoadFacilities();
  ASSERT_EQ(objects_.FacilitiesCount(), 2);
  EXPECT_EQ(objects_.Facilities[0]->Id(), "000004");
  EXPECT_EQ(objects_.Facilities[0]->TabIndex(), 1);
  // Facility 3 remains at 5 though it sits at position 1; renumbering as for units would make it
  // 1.
  EXPECT_EQ(objects_.Facilities[1]->TabIndex(), 5);
  EXPECT_EQ(objects_.Facilities[1]->Identification(), "Prédio 3");
  EXPECT_NE(LogText().find("instalação 8"), std::string::npos);
}

}  // namespace
}  // namespace vexor::test
