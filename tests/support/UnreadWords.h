// What a bill, report, graph or exportation says of a period it could not
// read, as tests look for it in the text shown.
#pragma once

#include <string>

#include "common/LocaleFormat.h"

namespace vexor::test {

inline std::string UnreadPeriodWords(double start, double end) {
  return "as medições de " + FormatGeneralDate(start) + " a " + FormatGeneralDate(end) + " não puderam ser lidas";
}

}  // namespace vexor::test
