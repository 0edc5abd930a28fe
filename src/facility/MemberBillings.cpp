/*
 * Reads stored bills by walking the whole table or seeking one key, and passes the first database
 * error up as the result's status.
 */
#include "facility/MemberBillings.h"

#include "facility/UnitBillingText.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "units/framework/SettingsRows.h"

namespace vexor {

namespace {

constexpr const char* kBillings = "Faturamentos";

}  // namespace

// A failed move partway discards the periods already gathered.
DaoResult<std::vector<ReportPeriod>> ReadBillingPeriods(DaoDatabase& db) {
  auto rs = OpenTable(db, kBillings);
  if (!rs) return rs.status();
  std::vector<ReportPeriod> periods;
  if (DaoStatus s = rs->MoveFirst(); !s) return s;
  while (!rs->Eof()) {
    periods.push_back(UnitBillingPeriod(RowReader(*rs).Text("Faturamento")));
    if (DaoStatus s = rs->MoveNext(); !s) return s;
  }
  return periods;
}

// A failure comes back as a status, a missing row as an ok result holding nullopt.
DaoResult<std::optional<std::string>> ReadBillingText(DaoDatabase& db, double EndDate) {
  auto rs = OpenTable(db, kBillings);
  if (!rs) return rs.status();
  if (DaoStatus s = rs->Seek(DaoSeek::Equal, {EndDate}); !s) return s;
  if (rs->NoMatch()) return std::optional<std::string>();
  return std::optional<std::string>(RowReader(*rs).Text("Faturamento"));
}

}  // namespace vexor
