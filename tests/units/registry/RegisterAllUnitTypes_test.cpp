// Every unit type is described exactly once, by its own driver folder.
#include "units/registry/RegisterAllUnitTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "units/framework/Unit_.h"
#include "units/framework/modDatabaseSchema.h"
#include "units/hotel/Unit_Fidelio.h"
#include "units/ion/Unit_PM_ION.h"
#include "units/itron/Unit_Itron_Q1000.h"
#include "units/modbus/modUnit_ABB_IDM96.h"
#include "units/modbus/modUnit_ABB_M1M30.h"
#include "units/modbus/modUnit_Kron_MultK.h"
#include "units/modbus/modUnit_Schneider_PM1200.h"
#include "units/modbus/modUnit_Schneider_PM2100.h"
#include "units/modbus/modUnit_Weg_MMW03.h"
#include "units/nbr14522/Unit_LandisGyr_E34A.h"
#include "units/nbr14522/Unit_NBR14522.h"
#include "units/vexor/Unit_Vexor.h"
#include "units/vexor/channels/Unit_Vexor_HX.h"
#include "units/vexor/channels/Unit_Vexor_HY.h"

namespace vexor {
namespace {

// The codes of the unit type table.
const std::vector<std::int32_t> kTableCodes = {-3, -1, 0,  1,  2,  3,  4,  5,  10, 20,  21,  30,  31,
                                               32, 40, 50, 60, 61, 62, 70, 81, 90, 100, 200, 201, 202};

// The codes are compared element by element, so All() must yield them in the ascending order of
// kTableCodes, with no gap and no duplicate.
TEST(RegisterAllUnitTypes, EveryTypeOfTheTableHasExactlyOneDescriptor) {
  UnitTypeRegistry registry;
  RegisterAllUnitTypes(registry);
  EXPECT_TRUE(registry.Refused().empty());
  std::vector<std::int32_t> codes;
  for (const UnitTypeDescriptor& t : registry.All()) codes.push_back(t.code);
  EXPECT_EQ(codes, kTableCodes);

  // A second registration of any type is refused and changes nothing.
  RegisterAllUnitTypes(registry);
  // Sorted in a copy, so the order in which the folders register does not matter. Refused() was
  // empty after the first pass, so equality here means that the second pass was refused once for
  // each code.
  std::vector<std::int32_t> refused = registry.Refused();
  std::sort(refused.begin(), refused.end());
  EXPECT_EQ(refused, kTableCodes);
  EXPECT_EQ(registry.All().size(), kTableCodes.size());
}

// The cast also succeeds for a class derived from T, and a null unit yields false. Each
// instantiation is a plain function, so its address fits the function pointer type of
// kBuiltClasses.
template <class T>
bool IsA(const Unit_* unit) {
  return dynamic_cast<const T*>(unit) != nullptr;
}

// The drivers built so far, each with the test that the factory made its class.
const std::map<std::string_view, bool (*)(const Unit_*)> kBuiltClasses = {
    {"Unit_Vexor", IsA<Unit_Vexor>},
    {"Unit_Vexor_HX", IsA<Unit_Vexor_HX>},
    {"Unit_Vexor_HY", IsA<Unit_Vexor_HY>},
    {"Unit_ABB_M1M30", IsA<Unit_ABB_M1M30>},
    {"Unit_ABB_IDM96", IsA<Unit_ABB_IDM96>},
    {"Unit_Kron_MultK", IsA<Unit_Kron_MultK>},
    {"Unit_Schneider_PM1200", IsA<Unit_Schneider_PM1200>},
    {"Unit_Weg_MMW03", IsA<Unit_Weg_MMW03>},
    {"Unit_Schneider_PM2100", IsA<Unit_Schneider_PM2100>},
    {"Unit_Itron_Q1000", IsA<Unit_Itron_Q1000>},
    {"Unit_NBR14522", IsA<Unit_NBR14522>},
    {"Unit_LandisGyr_E34A", IsA<Unit_LandisGyr_E34A>},
    {"Unit_PM_ION", IsA<Unit_PM_ION>},
    {"Unit_Fidelio", IsA<Unit_Fidelio>},
};

// The check works both ways: a factory whose class is absent from kBuiltClasses fails, and so does
// a listed class whose descriptor has no factory. A new driver therefore needs its entry in the
// map together with its factory. An entry that no descriptor names goes unnoticed.
TEST(RegisterAllUnitTypes, OnlyBuiltDriversHaveAFactory) {
  UnitTypeRegistry registry;
  RegisterAllUnitTypes(registry);
  for (const UnitTypeDescriptor& t : registry.All()) {
    const auto is = kBuiltClasses.find(t.className);
    EXPECT_EQ(t.factory != nullptr, is != kBuiltClasses.end()) << t.code;
    // Both sides are needed below. A mismatch has already been reported above, and going on would
    // call a null factory or read the end iterator.
    if (!t.factory || is == kBuiltClasses.end()) continue;
    const std::unique_ptr<Unit_> unit = t.factory();
    const bool ofItsClass = is->second(unit.get());
    EXPECT_TRUE(ofItsClass) << t.code;
  }
}

// This test works on the process-wide registry, which keeps its content between tests. The call
// without arguments must therefore be repeatable, unlike the one with a registry, where a second
// pass is refused.
TEST(RegisterAllUnitTypes, GlobalRegistryIsFilledOnceAndCreatesUnits) {
  RegisterAllUnitTypes();
  RegisterAllUnitTypes();
  EXPECT_TRUE(UnitTypeRegistry::Global().Refused().empty());
  EXPECT_EQ(UnitTypeTable().size(), kTableCodes.size());
  // The pointer CreateUnit returns lives until the end of the full expression, so the cast still
  // sees a live unit. Codes -3 and 0 both give a Unit_Vexor.
  EXPECT_NE(dynamic_cast<Unit_Vexor*>(CreateUnit(-3).get()), nullptr);
  EXPECT_NE(dynamic_cast<Unit_Vexor*>(CreateUnit(0).get()), nullptr);
  EXPECT_NE(dynamic_cast<Unit_Vexor_HX*>(CreateUnit(4).get()), nullptr);
  EXPECT_NE(dynamic_cast<Unit_ABB_M1M30*>(CreateUnit(62).get()), nullptr);
  EXPECT_NE(dynamic_cast<Unit_ABB_IDM96*>(CreateUnit(61).get()), nullptr);
  EXPECT_NE(dynamic_cast<Unit_Fidelio*>(CreateUnit(100).get()), nullptr);
  EXPECT_NE(dynamic_cast<Unit_Schneider_PM1200*>(CreateUnit(202).get()), nullptr);
  // Types whose driver is not built, types never created, unknown codes.
  for (std::int32_t code : {10, 21, 7, 1000}) EXPECT_EQ(CreateUnit(code), nullptr) << code;
}

// One day window per type: its marks, their rebuild and its own storage agree.
TEST(RegisterAllUnitTypes, DayMarkTablesCarryTheTypesDayWindow) {
  // Repeated here so that the test also passes when run alone or before the one that checks the
  // global registry.
  RegisterAllUnitTypes();
  for (const UnitTypeDescriptor& t : UnitTypeTable()) {
    // Type 200 has a window of 150 seconds, the others 450.
    EXPECT_EQ(t.dayWindowSeconds, t.code == 200 ? 150 : 450) << t.code;
    if (!t.schema) continue;
    const DatabaseSchema own = t.schema();
    const DatabaseSchema stamped = GetUnitDatabaseSchema(t.code);
    // The loop below reads both schemas with one index, so a difference in length has to stop the
    // test.
    ASSERT_EQ(own.size(), stamped.size()) << t.code;
    for (std::size_t i = 0; i < own.size(); ++i) {
      // The day window is compared just for tables marked by days; tables of another granularity
      // are passed over.
      if (own[i].SyncGranularity != kSyncDays) continue;
      EXPECT_EQ(own[i].SyncDayWindowSeconds, t.dayWindowSeconds) << t.code << " " << own[i].TableName;
      EXPECT_EQ(stamped[i].SyncDayWindowSeconds, t.dayWindowSeconds) << t.code << " " << own[i].TableName;
    }
  }
}

}  // namespace
}  // namespace vexor
