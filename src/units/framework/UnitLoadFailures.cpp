#include "units/framework/UnitLoadFailures.h"

#include <utility>

namespace vexor {

namespace {

std::vector<UnitLoadFailure>& Failures() {
  static std::vector<UnitLoadFailure> failures;
  return failures;
}

}  // namespace

void SetUnitLoadFailures(std::vector<UnitLoadFailure> failures) { Failures() = std::move(failures); }

const std::vector<UnitLoadFailure>& UnitLoadFailures() { return Failures(); }

std::optional<std::string> UnitLoadFailureOf(std::int32_t unitType, const std::string& id) {
  for (const UnitLoadFailure& f : Failures())
    if (f.UnitType == unitType && f.Id == id) return f.Reason;
  return std::nullopt;
}

}  // namespace vexor
