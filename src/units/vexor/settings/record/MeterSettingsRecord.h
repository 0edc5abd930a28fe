// One dated measurement and billing settings record of a registrar meter, the
// values of a meter's first record, the effective normative resolution, the
// rule of the record in force and the paste groups.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vexor {

// Demands in W, energies in Wh, the constant in Wh per pulse, prices per MWh,
// percentages as plain percent; times of day as fractions of a day.
struct MeterSettingsRecord {
  double ValidFrom = 0;  // -1 marks a record deleted in the editor
  std::string Description;
  std::string ConsumerUnitCode;
  std::string MeterMaker;
  std::string MeterSerialNumber;
  double PulseConstant = 0;
  double TransformerLossPercent = 0;
  bool PeakWindowFromMeter = false;
  double PeakWindowStart = 0;
  bool CapacitiveWindowFromMeter = false;
  double CapacitiveWindowStart = 0;
  bool ReactiveIntervalFromMeter = false;
  double ReactiveIntervalStart = 0;
  bool HolidaysFromMeter = false;
  std::int32_t SeasonalPeriod = 0;
  std::int32_t NormativeResolution = 0;
  std::string Utility;
  std::int32_t TariffGroup = 0;
  std::int32_t Tariff = 0;
  bool TestPeriod = false;
  double ContractedDemandP = 0;
  double ContractedDemandFP = 0;
  double BlueDemandPriceP = 0;
  double BlueDemandPriceFP = 0;
  double BlueEnergyPricePU = 0;
  double BlueEnergyPriceFPU = 0;
  double BlueEnergyPricePS = 0;
  double BlueEnergyPriceFPS = 0;
  double BlueTusdPriceP = 0;
  double BlueTusdPriceFP = 0;
  double BlueTePriceP = 0;
  double BlueTePriceFP = 0;
  double GreenDemandPrice = 0;
  double GreenEnergyPricePU = 0;
  double GreenEnergyPriceFPU = 0;
  double GreenEnergyPricePS = 0;
  double GreenEnergyPriceFPS = 0;
  double GreenTusdPriceP = 0;
  double GreenTusdPriceFP = 0;
  double GreenTePriceP = 0;
  double GreenTePriceFP = 0;
  double ConventionalDemandPrice = 0;
  double ConventionalEnergyPrice = 0;
  double ConventionalTusdPrice = 0;
  double ConventionalTePrice = 0;
  double SpecialThreshold1 = 0;
  double SpecialThreshold2 = 0;
  double SpecialMinimumBilling = 0;
  double SpecialPrice1 = 0;
  double SpecialPrice2 = 0;
  double AclContractedDemandP = 0;
  double AclContractedDemandFP = 0;
  double AclEnergyMWm = 0;
  double AclEnergyPrice = 0;
  double AclTusdDiscountPercent = 0;
  double AclLossFactorPercent = 0;
  double AclProinfaMWh = 0;
  double AclFlexMinPercent = 0;
  double AclFlexMaxPercent = 0;
  double AclBlueTusdDemandPriceP = 0;
  double AclBlueTusdDemandPricePNoDiscount = 0;
  double AclBlueTusdDemandPriceFP = 0;
  double AclBlueTusdDemandPriceFPNoDiscount = 0;
  double AclBlueTusdEnergyPriceP = 0;
  double AclBlueTusdEnergyPriceFP = 0;
  double AclGreenTusdDemandPrice = 0;
  double AclGreenTusdDemandPriceNoDiscount = 0;
  double AclGreenTusdEnergyPriceP = 0;
  double AclGreenTusdEnergyPriceFP = 0;
  double AclPisPercent = 0;
  double AclCofinsPercent = 0;
  bool AclIcmsOnEffectivePrice = false;
  bool AclTaxesOnTusdDiscount = false;
  double AclConnectionCharge = 0;
  double AclCceeContribution = 0;
  double ResidentialTePrice = 0;
  std::int32_t TariffFlag = 0;
  double YellowFlagPrice = 0;
  double RedFlagPrice = 0;
  double EaeeePrice = 0;
  double EcePrice = 0;
  double PisPercent = 0;
  double CofinsPercent = 0;
  double IcmsPercent = 0;
  std::int32_t IcmsOnDemandMode = 0;
  double PublicLightingCharge = 0;
  double FineAmount = 0;
  std::string FineText;
  double DiscountAmount = 0;
  std::string DiscountText;
  // [tariff 0..5][item 1..2 at 0..1]; amounts may be negative.
  std::array<std::array<double, 2>, 6> ExtraItemAmount{};
  std::array<std::array<std::string, 2>, 6> ExtraItemText{};
  // Wh per day, Monday to Sunday, then holidays.
  std::array<double, 8> ConsumptionGoal{};
  bool MergeOffPeakWindows = false;
  bool MergeTusdAndTe = false;
  bool FlagInTe = false;
  bool TaxesInTariffs = false;
  std::int32_t InvoiceDisplay = 0;

  bool operator==(const MeterSettingsRecord&) const = default;
};

// Day serials of the dates that change the standard resolution.
inline constexpr double kResolution2From = 40436;  // 15 Sep 2010
inline constexpr double kResolution3From = 42005;  // 1 Jan 2015

// The first record of a meter that has none, valid from `today` (its time dropped).
MeterSettingsRecord NewMeterSettingsRecord(double today);

// An explicit resolution 1 to 3 wins; otherwise it follows ValidFrom.
int EffectiveResolution(const MeterSettingsRecord& record);

// Position of the record in force at `instant`: the greatest ValidFrom not
// later than it (compared to the second); records marked deleted are skipped.
std::optional<std::size_t> RecordInForce(const std::vector<MeterSettingsRecord>& records, double instant);

// Paste groups: bit n of a paste choice selects group n (0 to 18).
inline constexpr int kPasteGroupCount = 19;
inline constexpr std::int32_t kDefaultPasteOptions = 294450;

// Copies the fields of every group chosen in `options` from `source` into
// `target`; bits above 18 select nothing.
void ApplyPasteGroups(std::int32_t options, const MeterSettingsRecord& source, MeterSettingsRecord& target);

}  // namespace vexor
