// The tagged text in which a facility hands a member meter its share of a
// period's bill, and its check value: one tag table writes the text and reads
// it back, and one rule says whether a stored text is still its period's bill.
// The meters store both per billing date and read the text back for their own
// unit bills; the setup window drops the texts that no longer match.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "facility/FacilityBilling.h"
#include "facility/FacilityTables.h"
#include "reports/IReport_.h"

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

// Where a tag of a stored bill lands in the report's record.
enum class MeterBillField : std::uint8_t {
  Description, FacilityConsumption, UnitsConsumption, CommonAreaConsumption, Tariff, TariffPerKWh, Generation,
  GenerationValue, AdditionalCharge, AdditionalChargeValue, CommonAreaBilled, IdealFractionTotal,
  // The unit's row.
  Identification, CurrentReading, CurrentDate, PreviousReading, PreviousDate, IdealFraction,
  // The row's matrices: kind (total, distributor, generation) × scope (total, unit, common area).
  Consumption, Value,
};

// One tag of the text: in the "Parâmetros" block (Row false) or the
// "Faturamento" block (Row true). Matrices name their cell.
struct MeterBillTag {
  std::string_view Tag;
  MeterBillField Field;
  bool Row = false;
  std::uint8_t Kind = 0;
  std::uint8_t Scope = 0;
};

// Every tag in the order the text is written.
std::span<const MeterBillTag> MeterBillTags();

// "Início" and "Término" of a text ("yyyy.mm.dd hh:mm:ss" exactly, else 0).
ReportPeriod UnitBillingPeriod(std::string_view text);

// A stored bill text as the bills report's record: one row of kind 2 for
// the unit. Nothing unless its "Início" reads as a date equal to StartDate and it holds a
// non-empty "Parâmetros" and "Faturamento" block.
std::optional<FacilityBilling> ReadUnitBilling(std::string_view text, double StartDate, double EndDate,
                                               const std::string& unitId, std::span<const MeterBillTag> tags);

// One billing period per consecutive pair of a facility's billing rows: the
// one from the previous row's date to its own.
std::vector<ReportPeriod> BillingPeriods(std::span<const FacilityBillingRow> rows);
// The row whose period runs from start to end (to the second); the last such
// row when dates repeat, as the last row written under a date is the one kept.
std::optional<std::size_t> FindBillingPeriod(std::span<const FacilityBillingRow> rows, double start, double end);

// What the bills stored in one facility's members tell of the kWh generated
// in their periods. A bill tells it only through its member's share of the
// generation and that share's price; a member that drew none of it, or a
// generation priced at 0, leaves its bill silent. The bills of one processing
// share their period and "Parâmetros", and so what was generated: a silent
// bill takes it from one of them that tells it, or else from the bills of
// the members that measure the own generation, whose own generated kWh add
// up to the period's when every one of them holds its bill.
class BillGenerations {
 public:
  // generationMeters: how many members measure the facility's own generation.
  explicit BillGenerations(std::size_t generationMeters = 0) : generationMeters_(generationMeters) {}
  // A member's stored bill; generationMeter: the member measures the own generation.
  void Add(std::string_view text, bool generationMeter);
  // The kWh generated in the bill's period, as it or the bills added with
  // the same period and "Parâmetros" tell it; nothing when none does.
  [[nodiscard]] std::optional<double> Of(std::string_view text) const;

 private:
  struct Told {
    std::optional<double> Priced;  // by a bill through its price
    double Metered = 0;            // by the generation meters' bills so far
    std::size_t Meters = 0;
  };
  std::size_t generationMeters_;
  std::map<std::string, Told, std::less<>> told_;
};

// Whether a stored bill text is still the bill of one of the rows' periods:
// its dates name a period and its "Parâmetros" carry that row's description,
// tariff, additional charge and common area choice, and the consumption the
// distributor billed: the installation's total less the own generation that
// the bill, or the other bills of its processing, tell (its total as it
// stands when none does). Only the stored bills and the rows decide, so a
// bill an earlier check left behind goes at the next.
bool BillMatchesPeriod(std::string_view text, std::span<const FacilityBillingRow> rows,
                       const BillGenerations& generations = BillGenerations());

}  // namespace vexor
