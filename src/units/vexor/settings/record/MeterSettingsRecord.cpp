// The record's first values, resolution, validity and paste groups.
#include "units/vexor/settings/record/MeterSettingsRecord.h"

#include "common/DaySerial.h"

namespace vexor {

// Supplies the defaults of a new record, decides which resolution governs a record, finds the
// record valid at an instant and copies chosen field groups between records. The functions share
// no state and work only on the records passed in. A new record leaves NormativeResolution at 0,
// so EffectiveResolution derives it from ValidFrom until somebody sets 1 to 3. Both date rules go
// through CompareSeconds, so differences below a second do not move a record across a limit.
MeterSettingsRecord NewMeterSettingsRecord(double today) {
  MeterSettingsRecord r;
  r.ValidFrom = DateOnly(today);
  r.Description = "ao início da medição";
  r.PulseConstant = 105;
  r.PeakWindowFromMeter = true;
  r.CapacitiveWindowFromMeter = true;
  r.ReactiveIntervalFromMeter = true;
  r.TariffGroup = 4;
  r.Tariff = 1;
  r.AclIcmsOnEffectivePrice = true;
  r.AclTaxesOnTusdDiscount = true;
  // 103 is 64 + 32 + 4 + 2 + 1, so bits 0, 1, 2, 5 and 6 are set and bits 3 and 4 are clear; the
  // settings text keeps the low seven bits of this field.
  r.InvoiceDisplay = 103;
  return r;
}

// A stored value outside 1 to 3, such as the initial 0, hands the choice to the date. The limits
// belong to the newer resolution: 42004 gives 2, while 42005 compares equal to kResolution3From
// and gives 3.
int EffectiveResolution(const MeterSettingsRecord& record) {
  if (record.NormativeResolution >= 1 && record.NormativeResolution <= 3) return record.NormativeResolution;
  if (CompareSeconds(record.ValidFrom, kResolution2From) < 0) return 1;
  if (CompareSeconds(record.ValidFrom, kResolution3From) < 0) return 2;
  return 3;
}

// One pass that needs no sorted input. With ValidFrom values 42005, 40436 and -1, instant 41000
// yields position 1. An empty list, or one whose records all start later, yields no value.
std::optional<std::size_t> RecordInForce(const std::vector<MeterSettingsRecord>& records, double instant) {
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const double from = records[i].ValidFrom;
    // The deletion mark needs its own test, because -1 is also an early date and would otherwise
    // win whenever no real record had started yet.
    if (from == -1 || CompareSeconds(from, instant) > 0) continue;
    // The strict comparison keeps the first of several records that start in the same second.
    if (!best || CompareSeconds(from, records[*best].ValidFrom) > 0) best = i;
  }
  return best;
}

// Fields of groups not chosen keep the target's values. The default 294450, for instance, selects
// groups 1, 4, 5, 9 to 14 and 18, so date, identification and contracted demands stay as they
// were.
void ApplyPasteGroups(std::int32_t options, const MeterSettingsRecord& s, MeterSettingsRecord& t) {
  // A negative number has its high bits set, and -1 would select every group; the sign test makes
  // it select none.
  const auto on = [options](int bit) { return options > 0 && (options & (1 << bit)) != 0; };
  if (on(0)) t.ValidFrom = s.ValidFrom;
  if (on(1)) t.Description = s.Description;
  if (on(2)) {
    t.ConsumerUnitCode = s.ConsumerUnitCode;
    t.MeterMaker = s.MeterMaker;
    t.MeterSerialNumber = s.MeterSerialNumber;
  }
  if (on(3)) {
    t.PulseConstant = s.PulseConstant;
    t.TransformerLossPercent = s.TransformerLossPercent;
  }
  // Each start time travels with the flag that says whether the meter supplies it, so a pasted
  // flag never meets an old start time.
  if (on(4)) {
    t.PeakWindowFromMeter = s.PeakWindowFromMeter;
    t.PeakWindowStart = s.PeakWindowStart;
    t.CapacitiveWindowFromMeter = s.CapacitiveWindowFromMeter;
    t.CapacitiveWindowStart = s.CapacitiveWindowStart;
    t.ReactiveIntervalFromMeter = s.ReactiveIntervalFromMeter;
    t.ReactiveIntervalStart = s.ReactiveIntervalStart;
    t.HolidaysFromMeter = s.HolidaysFromMeter;
    t.SeasonalPeriod = s.SeasonalPeriod;
  }
  if (on(5)) t.NormativeResolution = s.NormativeResolution;
  if (on(6)) {
    t.Tariff = s.Tariff;
    t.TestPeriod = s.TestPeriod;
    t.ContractedDemandP = s.ContractedDemandP;
    t.ContractedDemandFP = s.ContractedDemandFP;
    t.AclContractedDemandP = s.AclContractedDemandP;
    t.AclContractedDemandFP = s.AclContractedDemandFP;
  }
  if (on(7)) {
    t.SpecialThreshold1 = s.SpecialThreshold1;
    t.SpecialThreshold2 = s.SpecialThreshold2;
    t.SpecialMinimumBilling = s.SpecialMinimumBilling;
    t.SpecialPrice1 = s.SpecialPrice1;
    t.SpecialPrice2 = s.SpecialPrice2;
  }
  if (on(8)) {
    t.AclEnergyMWm = s.AclEnergyMWm;
    t.AclEnergyPrice = s.AclEnergyPrice;
    t.AclTusdDiscountPercent = s.AclTusdDiscountPercent;
    t.AclLossFactorPercent = s.AclLossFactorPercent;
    t.AclProinfaMWh = s.AclProinfaMWh;
    t.AclFlexMinPercent = s.AclFlexMinPercent;
    t.AclFlexMaxPercent = s.AclFlexMaxPercent;
  }
  // The prices of all resolutions are copied, also those the source's own resolution does not use.
  if (on(9)) {
    t.Utility = s.Utility;
    t.TariffGroup = s.TariffGroup;
    t.BlueDemandPriceP = s.BlueDemandPriceP;
    t.BlueDemandPriceFP = s.BlueDemandPriceFP;
    t.BlueEnergyPricePU = s.BlueEnergyPricePU;
    t.BlueEnergyPriceFPU = s.BlueEnergyPriceFPU;
    t.BlueEnergyPricePS = s.BlueEnergyPricePS;
    t.BlueEnergyPriceFPS = s.BlueEnergyPriceFPS;
    t.BlueTusdPriceP = s.BlueTusdPriceP;
    t.BlueTusdPriceFP = s.BlueTusdPriceFP;
    t.BlueTePriceP = s.BlueTePriceP;
    t.BlueTePriceFP = s.BlueTePriceFP;
    t.GreenDemandPrice = s.GreenDemandPrice;
    t.GreenEnergyPricePU = s.GreenEnergyPricePU;
    t.GreenEnergyPriceFPU = s.GreenEnergyPriceFPU;
    t.GreenEnergyPricePS = s.GreenEnergyPricePS;
    t.GreenEnergyPriceFPS = s.GreenEnergyPriceFPS;
    t.GreenTusdPriceP = s.GreenTusdPriceP;
    t.GreenTusdPriceFP = s.GreenTusdPriceFP;
    t.GreenTePriceP = s.GreenTePriceP;
    t.GreenTePriceFP = s.GreenTePriceFP;
    t.ConventionalDemandPrice = s.ConventionalDemandPrice;
    t.ConventionalEnergyPrice = s.ConventionalEnergyPrice;
    t.ConventionalTusdPrice = s.ConventionalTusdPrice;
    t.ConventionalTePrice = s.ConventionalTePrice;
    t.ResidentialTePrice = s.ResidentialTePrice;
  }
  if (on(10)) {
    t.TariffFlag = s.TariffFlag;
    t.YellowFlagPrice = s.YellowFlagPrice;
    t.RedFlagPrice = s.RedFlagPrice;
  }
  if (on(11)) {
    t.AclBlueTusdDemandPriceP = s.AclBlueTusdDemandPriceP;
    t.AclBlueTusdDemandPricePNoDiscount = s.AclBlueTusdDemandPricePNoDiscount;
    t.AclBlueTusdDemandPriceFP = s.AclBlueTusdDemandPriceFP;
    t.AclBlueTusdDemandPriceFPNoDiscount = s.AclBlueTusdDemandPriceFPNoDiscount;
    t.AclBlueTusdEnergyPriceP = s.AclBlueTusdEnergyPriceP;
    t.AclBlueTusdEnergyPriceFP = s.AclBlueTusdEnergyPriceFP;
    t.AclGreenTusdDemandPrice = s.AclGreenTusdDemandPrice;
    t.AclGreenTusdDemandPriceNoDiscount = s.AclGreenTusdDemandPriceNoDiscount;
    t.AclGreenTusdEnergyPriceP = s.AclGreenTusdEnergyPriceP;
    t.AclGreenTusdEnergyPriceFP = s.AclGreenTusdEnergyPriceFP;
  }
  if (on(12)) {
    t.PisPercent = s.PisPercent;
    t.CofinsPercent = s.CofinsPercent;
    t.IcmsPercent = s.IcmsPercent;
    t.IcmsOnDemandMode = s.IcmsOnDemandMode;
  }
  if (on(13)) {
    t.EaeeePrice = s.EaeeePrice;
    t.EcePrice = s.EcePrice;
  }
  if (on(14)) {
    t.AclPisPercent = s.AclPisPercent;
    t.AclCofinsPercent = s.AclCofinsPercent;
    t.AclIcmsOnEffectivePrice = s.AclIcmsOnEffectivePrice;
    t.AclTaxesOnTusdDiscount = s.AclTaxesOnTusdDiscount;
    t.AclConnectionCharge = s.AclConnectionCharge;
    t.AclCceeContribution = s.AclCceeContribution;
  }
  if (on(15)) t.PublicLightingCharge = s.PublicLightingCharge;
  if (on(16)) {
    t.FineAmount = s.FineAmount;
    t.FineText = s.FineText;
    t.DiscountAmount = s.DiscountAmount;
    t.DiscountText = s.DiscountText;
    // Array assignment takes both items of all six tariffs at once.
    t.ExtraItemAmount = s.ExtraItemAmount;
    t.ExtraItemText = s.ExtraItemText;
  }
  if (on(17)) t.ConsumptionGoal = s.ConsumptionGoal;
  if (on(18)) {
    t.MergeOffPeakWindows = s.MergeOffPeakWindows;
    t.MergeTusdAndTe = s.MergeTusdAndTe;
    t.FlagInTe = s.FlagInTe;
    t.TaxesInTariffs = s.TaxesInTariffs;
    t.InvoiceDisplay = s.InvoiceDisplay;
  }
}

}  // namespace vexor
