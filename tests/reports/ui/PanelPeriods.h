// The periods the report and exportation panels' tests offer, and the text a
// panel's list shows for October.
#pragma once

#include <string>

#include "common/DaySerial.h"
#include "reports/IReport_.h"

namespace vexor::test {

inline const ReportPeriod kSeptember{DateSerial(2020, 9, 1), DateSerial(2020, 10, 1)};
inline const ReportPeriod kOctober{DateSerial(2020, 10, 1), DateSerial(2020, 11, 1)};
inline const std::string kOctoberText = "  01.10.2020 - 00:00    à    01.11.2020 - 00:00";

}  // namespace vexor::test
