// The tagged text in which a facility hands a member meter its share of a
// period's bill, and its check value. The meters store both per billing date
// and read the text back for their own unit bills.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "facility/FacilityBilling.h"

namespace vexor {

// Characters (Windows-1252 bytes) a stored text may hold.
inline constexpr std::size_t kUnitBillingTextMax = 9999;

// A text, or the name of the field whose value could not stand in a tag.
struct UnitBillingPart {
  std::optional<std::string> Text;
  std::string RefusedField;
};

// "<Início>", "<Término>" and "<Parâmetros>": the part every member of the
// period shares.
UnitBillingPart UnitBillingCommonText(const FacilityBilling& billing);
// "<Faturamento>": the member's own block.
UnitBillingPart UnitBillingMemberText(const MemberBilling& member);

// A number as the texts hold it: the general form with "." for the decimal
// point whatever the locale ("1234.5", "0", "-0.25", "1E-05").
std::string UnitBillingNumberText(double value);

// The CRC-16/MODBUS of the text's Windows-1252 bytes with its two bytes
// swapped: the low CRC byte times 256 plus the high byte.
std::int32_t BillingSync(std::string_view text);

}  // namespace vexor
