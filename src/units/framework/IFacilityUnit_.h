// What a facility asks of a member unit: its readings of the billed period,
// and taking its share of the bill.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "units/framework/PeriodReadings.h"

namespace vexor {

class IFacilityUnit_ {
 public:
  virtual ~IFacilityUnit_() = default;

  // Stores the bill of the period ending at BillingDate in "Faturamentos"
  // (see BillingWriteNeeded); false when the database could not be written.
  [[nodiscard]] virtual bool AddBilling(double BillingDate, const std::string& BillingPars,
                                        std::int32_t BillingSync) = 0;
  // Variable set 4 as its last GetVars loaded it: the member's readings of the
  // period the facility bills.
  [[nodiscard]] virtual const PeriodReadings& PeriodReadingsSet() const = 0;
};

// A stored "Faturamentos" row as AddBilling compares it.
struct StoredBilling {
  std::string Faturamento;
  std::int32_t Sincronismo = 0;
};

// Whether AddBilling must write: no row for the date, or a row whose check
// number or text differs. The text is compared too, because two different
// bills can share a CRC-16.
inline bool BillingWriteNeeded(const std::optional<StoredBilling>& stored, const std::string& BillingPars,
                               std::int32_t BillingSync) {
  return !stored || stored->Sincronismo != BillingSync || stored->Faturamento != BillingPars;
}

}  // namespace vexor
