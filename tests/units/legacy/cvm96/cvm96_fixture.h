// The tests act as the analyser's factory: they make the unit, set its
// members and give it a database with rows they write themselves.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/DaoDatabase.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/modDatabase.h"
#include "units/legacy/cvm96/Unit_Circutor_CVM96.h"
#include "units/legacy/modUnit_Circutor_CVM96.h"

namespace vexor::test {

// The unit with what only its owner may reach: the record and the writer.
class TestCVM96 : public Unit_Circutor_CVM96 {
 public:
  using Unit_Circutor_CVM96::MutableIntervalVars;
  using Unit_Circutor_CVM96::SaveMeasurement;
};

inline void MakeCVM96Database(const std::string& path) {
  ASSERT_TRUE(DatabaseCreate(path, GetCircutorCVM96DatabaseSchema()).ok()) << path;
}

// One "Medições" row: its stamp and energy totals; `more` sets further fields.
struct CVM96Row {
  double Date = 0;
  double TotEp = 0;
  double TotEqPlus = 0;
  double TotEqMinus = 0;
  int Samples = 0;
  std::function<void(RowWriter&)> more;
};

inline void AddCVM96Rows(const std::string& path, const std::vector<CVM96Row>& rows) {
  auto db = DaoDatabase::Open(path);
  ASSERT_TRUE(db.ok());
  ASSERT_TRUE(db->BeginTrans().ok());
  {
    auto rs = OpenTable(*db, "Medições");
    ASSERT_TRUE(rs.ok());
    for (const CVM96Row& r : rows) {
      ASSERT_TRUE(rs->AddNew().ok());
      RowWriter w(*rs);
      w.Set("Data", r.Date);
      w.Set("Tot Ep", r.TotEp);
      w.Set("Tot Eq+", r.TotEqPlus);
      w.Set("Tot Eq-", r.TotEqMinus);
      w.Set("Amostras", r.Samples);
      if (r.more) r.more(w);
      ASSERT_TRUE(w.status().ok()) << w.status().description();
      ASSERT_TRUE(rs->Update().ok());
    }
  }
  ASSERT_TRUE(db->CommitTrans().ok());
}

}  // namespace vexor::test
