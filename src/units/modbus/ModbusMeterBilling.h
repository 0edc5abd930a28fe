// The bills a facility hands a Modbus meter: their periods, and the bill of
// one period read back for the unit bills report.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "facility/FacilityBilling.h"
#include "platform/DaoStatus.h"
#include "reports/IReport_.h"
#include "units/meters/MeterPeriods.h"

namespace vexor {

class DaoDatabase;

// Where a tag of a stored bill lands in the report's record.
enum class MeterBillField : std::uint8_t {
  Description, FacilityConsumption, UnitsConsumption, CommonAreaConsumption, Tariff, TariffPerKWh, Generation,
  GenerationValue, AdditionalCharge, AdditionalChargeValue, CommonAreaBilled, IdealFractionTotal,
  // The unit's row.
  Identification, CurrentReading, CurrentDate, PreviousReading, PreviousDate, IdealFraction,
  // The row's matrices: kind (total, distributor, generation) × scope (total, unit, common area).
  Consumption, Value,
};

// One tag a model reads: from the "Parâmetros" block (Row false) or the
// "Faturamento" block (Row true). Matrices name their cell.
struct MeterBillTag {
  std::string_view Tag;
  MeterBillField Field;
  bool Row = false;
  std::uint8_t Kind = 0;
  std::uint8_t Scope = 0;
};

// The tags of the unit billing text the facilities write.
std::span<const MeterBillTag> MeterBillTags();

// The stored periods: "Início" and "Término" of each row of "Faturamentos",
// in key order ("yyyy.mm.dd hh:mm:ss" exactly, else 0).
DaoResult<std::vector<ReportPeriod>> ReadBillingPeriods(DaoDatabase& db);

// A stored bill text as the bills report's record: one row of kind 2 for
// the unit. Nothing unless its "Início" reads as a date equal to StartDate and it holds a
// non-empty "Parâmetros" and "Faturamento" block.
std::optional<FacilityBilling> ReadUnitBilling(std::string_view text, double StartDate, double EndDate,
                                               const std::string& unitId, std::span<const MeterBillTag> tags);

// The bill text stored for the period's end (nothing without a row).
DaoResult<std::optional<std::string>> ReadBillingText(DaoDatabase& db, double EndDate);

}  // namespace vexor
