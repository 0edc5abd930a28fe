// Variable set 4 of every unit class: the meter readings of a period and the
// active energy of each of its 15-minute intervals, for the facility billing.
#pragma once

#include <vector>

namespace vexor {

struct PeriodReadings {
  double StartDate = 0;
  double EndDate = 0;
  double StartReading = 0;
  double EndReading = 0;
  // Element n: Wh of the interval that ends 15 × (n + 1) minutes after StartDate; 0 without a record.
  std::vector<double> IntervalEnergy;
  // Whether element n came from a record (a 0 beside false is a missing interval).
  std::vector<bool> IntervalPresent;
};

}  // namespace vexor
