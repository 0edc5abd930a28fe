// One request of an NBR 14522 meter counted as the transport counts it: the
// request, then its error when it went unanswered.
#pragma once

#include "units/framework/ConnStats.h"
#include "units/nbr14522/Unit_NBR14522.h"

namespace vexor::test {

inline void CountedExchange(Unit_NBR14522& unit, bool answered) {
  ConnStats request;
  request.Attempts = 1;
  request.StartTimestamp = -1;
  unit.ConnStats(request, false);
  if (answered) return;
  ConnStats error;
  error.Errors = 1;
  error.StartTimestamp = -1;
  unit.ConnStats(error, false);
}

}  // namespace vexor::test
