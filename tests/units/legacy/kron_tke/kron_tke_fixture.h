// The tests act as the transducer's owner: they make the unit, give it its
// reading database and cache (whose tables the owner creates) and reach the
// writer, the record and the interval builder.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/DaoDatabase.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/modDatabase.h"
#include "units/legacy/kron_tke/Unit_Kron_TKE.h"

namespace vexor::test {

class TestKronTKE : public Unit_Kron_TKE {
 public:
  using Unit_Kron_TKE::CacheFileName;
  using Unit_Kron_TKE::GetIntervals;
  using Unit_Kron_TKE::MutableVars;
  using Unit_Kron_TKE::SaveMeasurement;
};

inline void MakeKronTKEDatabase(const std::string& path) {
  using T = SchemaType;
  ASSERT_TRUE(DatabaseCreate(path, {MakeTable("Medições", {{"Data", T::Date}, {"Ep+", T::Single}})}).ok());
}

inline void MakeKronTKECache(const std::string& path) {
  using T = SchemaType;
  DatabaseTableSchema days = MakeTable("Cache 2a", {{"Data", T::Date}});
  AddFields(days, {"Ep P", "Ep FPI", "Ep FPC", "Pmax P", "Pmax FPI", "Pmax FPC"}, T::Single);
  AddFields(days, {"PmaxDate P", "PmaxDate FPI", "PmaxDate FPC"}, T::Date);
  DatabaseTableSchema rows =
      MakeTable("Cache 1a", {{"Data", T::Date}, {"Et", T::Single}, {"E", T::Single}, {"P", T::Single}, {"Posto", T::Long}});
  ASSERT_TRUE(DatabaseCreate(path, {days, rows}).ok());
}

// Readings (stamp, "Ep+") added to "Medições".
inline void AddKronTKEReadings(const std::string& path, const std::vector<std::pair<double, float>>& rows) {
  auto db = DaoDatabase::Open(path);
  ASSERT_TRUE(db.ok());
  ASSERT_TRUE(db->BeginTrans().ok());
  {
    auto rs = OpenTable(*db, "Medições");
    ASSERT_TRUE(rs.ok());
    for (const auto& [date, ep] : rows) {
      ASSERT_TRUE(rs->AddNew().ok());
      RowWriter w(*rs);
      w.Set("Data", date);
      w.Set("Ep+", ep);
      ASSERT_TRUE(w.status().ok());
      ASSERT_TRUE(rs->Update().ok());
    }
  }
  ASSERT_TRUE(db->CommitTrans().ok());
}

}  // namespace vexor::test
