// The tests act as the analyser's factory and transport: they make the unit,
// reach its polling pair and writer, and give it a database with their rows.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/DaoDatabase.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/modDatabase.h"
#include "units/legacy/modUnit_Yokogawa_2480D.h"
#include "units/legacy/support/LegacyPollAdapter.h"
#include "units/legacy/yokogawa_2480d/Unit_Yokogawa_2480D.h"

namespace vexor::test {

// The unit with what only its owner may reach.
class TestYokogawa2480D : public Unit_Yokogawa_2480D {
 public:
  using Unit_Yokogawa_2480D::ConnGetNextMessage;
  using Unit_Yokogawa_2480D::ConnProcessResponse;
  using Unit_Yokogawa_2480D::MutableIntervalVars;
  using Unit_Yokogawa_2480D::Polling;
  using Unit_Yokogawa_2480D::SaveMeasurement;

  // The pair on the transport's client interface; a pass is at most three answers.
  LegacyPollAdapter Adapter() {
    return LegacyPollAdapter([this] { return ConnGetNextMessage(); },
                             [this](const ByteString& r, std::int32_t n, bool t) { return ConnProcessResponse(r, n, t); },
                             3);
  }
};

inline void MakeYokogawa2480DDatabase(const std::string& path) {
  ASSERT_TRUE(DatabaseCreate(path, GetYokogawa2480DDatabaseSchema()).ok()) << path;
}

// One "Medições" row: its stamp and totals; `more` sets further fields.
struct Yokogawa2480DRow {
  double Date = 0;
  float TotEpPlus = 0;
  float TotEpMinus = 0;
  float TotEqPlus = 0;
  float TotEqMinus = 0;
  int Samples = 0;
  std::function<void(RowWriter&)> more;
};

inline void AddYokogawa2480DRows(const std::string& path, const std::vector<Yokogawa2480DRow>& rows) {
  auto db = DaoDatabase::Open(path);
  ASSERT_TRUE(db.ok());
  ASSERT_TRUE(db->BeginTrans().ok());
  {
    auto rs = OpenTable(*db, "Medições");
    ASSERT_TRUE(rs.ok());
    for (const Yokogawa2480DRow& r : rows) {
      ASSERT_TRUE(rs->AddNew().ok());
      RowWriter w(*rs);
      w.Set("Data", r.Date);
      w.Set("Tot Ep+", r.TotEpPlus);
      w.Set("Tot Ep-", r.TotEpMinus);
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
