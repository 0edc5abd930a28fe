// Variable set 4 of a meter: the readings of the period it read last, read
// again only for another period.
#pragma once

#include <string>

#include "platform/DaoStatus.h"
#include "units/framework/PeriodReadings.h"

namespace vexor {

class PeriodReadingsCache {
 public:
  // Reads the period from the meter database at path unless it is the period
  // read last. The period is remembered only after a read that succeeded; on
  // failure the readings held before stay.
  DaoStatus Get(const std::string& DatabasePath, double StartDate, double EndDate, double RollOver);
  [[nodiscard]] const PeriodReadings& Readings() const { return readings_; }
  // New records stored for a period read already: the next Get reads again.
  void Invalidate() { cached_ = false; }

 private:
  bool cached_ = false;
  double start_ = 0;
  double end_ = 0;
  PeriodReadings readings_;
};

}  // namespace vexor
