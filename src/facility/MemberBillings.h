// The bills a facility stored in a member meter's "Faturamentos", as the
// meter reads them back: their periods, and the text of one period.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/DaoStatus.h"
#include "reports/IReport_.h"

namespace vexor {

class DaoDatabase;

// The stored periods: "Início" and "Término" of each row of "Faturamentos",
// in key order ("yyyy.mm.dd hh:mm:ss" exactly, else 0).
DaoResult<std::vector<ReportPeriod>> ReadBillingPeriods(DaoDatabase& db);

// The bill text stored for the period's end (nothing without a row).
DaoResult<std::optional<std::string>> ReadBillingText(DaoDatabase& db, double EndDate);

}  // namespace vexor
