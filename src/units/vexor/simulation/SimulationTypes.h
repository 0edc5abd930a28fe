// Records of the billing simulation. Dates are day serials (days since
// 1899-12-30, the time of day as the fraction); demands in W, var and VA,
// energies in Wh and varh, unless a record says otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vexor {

// One dated measurement and billing settings record, converted for the simulation.
struct SimulationPars {
  std::int32_t Context = 0;
  // Day serial from which the record applies, such as 45292.5 for noon on 2024-01-01. The record
  // holds no end date, so where it stops applying has to come from outside it, such as the next
  // record's date.
  double ValidFrom = 0;
  std::string Description;
  std::string ConsumerUnitCode;
  std::string Manufacturer;
  std::string SerialNumber;
  double K = 0;
  double TransformerLosses = 0;
  double ReferencePowerFactor = 0;
  bool DemandToleranceFixed = false;
  double DemandTolerance = 0;
  bool PeakFromMeter = false;
  // Windows count from the middle of their first interval. With 15-minute intervals, one opening
  // at 18:00 starts at 18:07:30, or 0.755208 of a day. The interval ending 18:00 then falls
  // clearly before it and the one ending 18:15 clearly after, so a rounding error in a date
  // fraction can't move either across the border.
  double PeakStart = 0;
  double PeakEnd = 0;
  bool CapacitiveFromMeter = false;
  double CapacitiveStart = 0;
  double CapacitiveEnd = 0;
  bool ReactiveIntervalFromMeter = false;
  double ReactiveIntervalStart = 0;
  bool HolidaysFromMeter = false;
  std::int32_t SeasonalPeriod = 0;
  // From 1 to 3 in a converted record, as ResolutionByDate gives it; the default 0 is none of
  // these. The prices in this record were converted under this resolution, so changing the number
  // alone would leave them out of step.
  std::int32_t NormativeResolution = 0;
  std::string Utility;
  std::int32_t TariffGroup = 0;
  std::int32_t Tariff = 0;
  bool TestPeriod = false;
  // Contracted demands are in W like the measured ones, so 500 kW stands here as 500000.
  double BlueDemandPeak = 0;
  double BlueDemandOffPeak = 0;
  double BlueDemandPricePeak = 0;
  double BlueDemandPriceOffPeak = 0;
  double BlueEnergyPeakA = 0;
  double BlueEnergyPeakB = 0;
  double BlueEnergyOffPeakA = 0;
  double BlueEnergyOffPeakB = 0;
  double BlueExtraValue1 = 0;
  double BlueExtraValue2 = 0;
  std::array<std::string, 2> BlueExtraText;
  double GreenDemand = 0;
  double GreenDemandPrice = 0;
  double GreenEnergyPeakA = 0;
  double GreenEnergyPeakB = 0;
  double GreenEnergyOffPeakA = 0;
  double GreenEnergyOffPeakB = 0;
  double GreenExtraValue1 = 0;
  double GreenExtraValue2 = 0;
  std::array<std::string, 2> GreenExtraText;
  double ConventionalDemand = 0;
  double ConventionalDemandPrice = 0;
  double ConventionalEnergyA = 0;
  double ConventionalEnergyB = 0;
  double ConventionalExtraValue1 = 0;
  double ConventionalExtraValue2 = 0;
  std::array<std::string, 2> ConventionalExtraText;
  double SpecialDemand = 0;
  double SpecialLimit1 = 0;
  double SpecialLimit2 = 0;
  double SpecialMinimumBilling = 0;
  double SpecialDemandPrice = 0;
  double SpecialEnergyPeakA = 0;
  double SpecialEnergyPeakB = 0;
  double SpecialEnergyPrice1 = 0;
  double SpecialEnergyPrice2 = 0;
  double SpecialEnergyOffPeakA = 0;
  double SpecialEnergyOffPeakB = 0;
  double SpecialExtraValue1 = 0;
  double SpecialExtraValue2 = 0;
  std::array<std::string, 2> SpecialExtraText;
  double FreeMarketAverageMW = 0;
  double FreeMarketEnergyPrice = 0;
  double FreeMarketTusdDiscount = 0;
  double FreeMarketLossFactor = 0;
  double FreeMarketProinfa = 0;
  double FreeMarketFlexMin = 0;
  double FreeMarketFlexMax = 0;
  double FreeBlueDemandPeak = 0;
  double FreeBlueDemandOffPeak = 0;
  double FreeBlueDemandPricePeak = 0;
  double FreeBlueDemandPricePeakFull = 0;
  double FreeBlueDemandPriceOffPeak = 0;
  double FreeBlueDemandPriceOffPeakFull = 0;
  double FreeBlueTusdPeak = 0;
  double FreeBlueTusdOffPeak = 0;
  double FreeBlueEnergyPrice = 0;
  double FreeBlueExtraValue1 = 0;
  double FreeBlueExtraValue2 = 0;
  std::array<std::string, 2> FreeBlueExtraText;
  double FreeGreenDemand = 0;
  double FreeGreenTusdDiscount = 0;
  double FreeGreenLossFactor = 0;
  double FreeGreenDemandPrice = 0;
  double FreeGreenDemandPriceFull = 0;
  double FreeGreenTusdPeak = 0;
  double FreeGreenTusdOffPeak = 0;
  double FreeGreenEnergyPrice = 0;
  double FreeGreenExtraValue1 = 0;
  double FreeGreenExtraValue2 = 0;
  std::array<std::string, 2> FreeGreenExtraText;
  double B1EnergyPrice = 0;
  std::int32_t TariffFlag = 0;
  double YellowFlagPrice = 0;
  double RedFlagPrice = 0;
  double EaeeePrice = 0;
  double EcePrice = 0;
  // Tax rates are fractions: 18 % is held as 0.18 and must not be divided by 100 again.
  double Pis = 0;
  double Cofins = 0;
  double Icms = 0;
  // An integer, unlike the bool options nearby, so compare it with the value wanted instead of
  // testing it for nonzero.
  std::int32_t IcmsOnDemand = 0;
  double FreeMarketPis = 0;
  double FreeMarketCofins = 0;
  bool FreeMarketIcmsOnEffectivePrice = false;
  bool FreeMarketTaxesOnTusdDiscount = false;
  double FreeMarketConnectionCharge = 0;
  double FreeMarketCceeContribution = 0;
  double PublicLightingFee = 0;
  double FineValue = 0;
  std::string FineText;
  double DiscountValue = 0;
  std::string DiscountText;
  // Wh per day: Monday to Sunday, then holidays.
  std::array<double, 8> Goals{};
  bool MergeOffPeakPosts = false;
  bool MergeTusdTe = false;
  bool FlagInEnergyPrice = false;
  bool TaxesInPrices = false;
  std::int32_t InvoiceDisplay = 0;
};

// One billing period between two flips of the registrar's billing flag.
struct SimulationPers {
  // The period's lower border is exclusive and its upper one inclusive: a row belongs to it when
  // Start < date <= End. For the meter's first period this is a quarter of an hour before the
  // first row's date.
  double Start = 0;
  // Date of the period's last row, which is also the Start of the period that follows.
  double End = 0;
  // Either 0.0 or 1.0, since ScanPeriods divides the masked bit (0 or 16) by 16. Consecutive
  // periods alternate between the two.
  double BillingFlag = 0;
};

// An interruption that began within an interval: "Início", "Término",
// "SSU - Data" and "SSU - Octeto 2" to "SSU - Octeto 7".
using SimulationInterruption = std::array<double, 9>;

// One 15-minute interval. The numeric fields come first and in this order:
// the registrar's graph sets hand them out as they stand.
struct SimulationVars0 {
  double IntervalDate = 0;
  // Flags and the post are held as double so that the leading fields form one run of a single
  // type.
  double BillingFlag = 0;
  double ReactiveIntervalFlag = 0;
  double Post = 0;
  double ActiveDemand = 0;
  double ReactiveDemand = 0;
  double ApparentDemand = 0;
  double PowerFactor = 0;
  double HourlyPowerFactor = 0;
  double CapacitiveCorrection = 0;
  double HourlyCapacitiveCorrection = 0;
  // Energy of this one interval. A mean demand of 400000 W over a quarter of an hour is 100000 Wh,
  // so demand and energy differ by a factor of 4 and can't stand in for each other.
  double ActiveEnergy = 0;
  double ReactiveEnergy = 0;
  double CorrectedDemand = 0;
  double ExcessReactiveEnergy = 0;
  double DayActiveEnergy = 0;
  double DayReactiveEnergy = 0;
  double ContractedDemand = 0;
  double DemandTolerance = 0;
  double TestPeriod = 0;
  // ValidFrom of the settings record behind this interval. A period can take in several records,
  // which is why the contracted demand, tolerance and test period stand with the interval and not
  // once per period.
  double ParsValidFrom = 0;
  // Empty when no interruption began in the interval. Within an entry, index 0 is the beginning, 1
  // the end and 2 the SSU date; octet n is at index n + 1, so "SSU - Octeto 7" is the last, at 8.
  std::vector<SimulationInterruption> Interruptions;
};
// Counts the doubles from IntervalDate to ParsValidFrom. A new numeric field has to go before
// Interruptions and raise this number by hand: the vector at the end rules out a size check like
// the one for SimulationVars1.
inline constexpr std::size_t kSimulationVars0Values = 21;

// Post groups: 0 all, 1 P, 2 FPI, 3 FPC, 4 FP.
using PostGroups = std::array<double, 5>;
using PostPair = std::array<double, 2>;

// A day, month or whole-period aggregate; every value is a double, in this order.
struct SimulationVars1 {
  double Date = 0;
  double SpanStart = 0;
  double SpanEnd = 0;
  // The groups overlap: an FPI interval counts in groups 0, 2 and 4. A day of 96 intervals with 12
  // in P, 60 in FPI and 24 in FPC holds 96, 12, 60, 24 and 84. Adding up the five entries would
  // count intervals more than once.
  PostGroups Intervals{};
  PostGroups ActiveEnergy{};
  PostGroups ActiveEnergyCumulative{};
  PostGroups ReactiveEnergy{};
  PostGroups ApparentEnergy{};
  PostGroups ExcessReactiveEnergy{};
  // A maximum and its date share an index: DemandMax[1] was reached at DemandMaxDate[1]. Change
  // them together, or the date will point at another interval.
  PostGroups DemandMax{};
  PostGroups DemandMaxDate{};
  // Two entries are enough, because only groups 0 and 4 mix posts; for groups 1 to 3 the index
  // already tells the post.
  PostPair DemandMaxPost{};
  PostGroups ReactiveDemandMax{};
  PostGroups ReactiveDemandMaxDate{};
  PostPair ReactiveDemandMaxPost{};
  PostGroups ApparentDemandMax{};
  PostGroups ApparentDemandMaxDate{};
  PostPair ApparentDemandMaxPost{};
  PostGroups CorrectedDemandMax{};
  PostGroups CorrectedDemandMaxDate{};
  PostPair CorrectedDemandMaxPost{};
  // A minimum among maxima. The default 0 can't serve as the starting value of the comparison,
  // because a power factor of 0.92 would not fall below it; the first interval has to set the
  // value.
  PostGroups PowerFactorMin{};
  PostGroups PowerFactorMinDate{};
  PostPair PowerFactorMinPost{};
  PostGroups HourlyPowerFactorMin{};
  PostGroups HourlyPowerFactorMinDate{};
  PostPair HourlyPowerFactorMinPost{};
  PostGroups CapacitiveCorrectionMax{};
  PostGroups CapacitiveCorrectionMaxDate{};
  PostPair CapacitiveCorrectionMaxPost{};
  PostGroups HourlyCapacitiveCorrectionMax{};
  PostGroups HourlyCapacitiveCorrectionMaxDate{};
  PostPair HourlyCapacitiveCorrectionMaxPost{};
  // The ratio of mean to maximum demand: a mean of 300 kW against a maximum of 500 kW gives 0.6.
  // It can't be added up over days as energies can, and a maximum of zero needs a case of its own.
  PostGroups LoadFactor{};
  PostGroups DemandMaxContracted{};
  PostGroups DemandMaxTolerance{};
  PostGroups DemandMaxTestPeriod{};
};
// Three single doubles, 26 groups of 5 and 8 pairs of 2 make 3 + 130 + 16 = 149. A new PostGroups
// raises it by 5 and a new PostPair by 2. The assertion below catches a wrong count, but not two
// fields that changed places.
inline constexpr std::size_t kSimulationVars1Values = 149;
static_assert(sizeof(SimulationVars1) == kSimulationVars1Values * sizeof(double));

// Slot 0 the aggregate, slots 1 to 7 Sunday to Saturday.
using WeekSlots = std::array<double, 8>;
using WeekGroups = std::array<WeekSlots, 5>;

// A calendar week (or, in record 0, the whole period by weekday).
struct SimulationVars3 {
  // Weekday slots differ from SimulationPars::Goals, which starts on Monday at index 0: Tuesday is
  // slot 3 here and Goals[1] there. For a weekday slot s the goal is at (s + 5) % 7.
  WeekSlots Date{};
  // The first index is the post group and the second the weekday slot, so Intervals[1][2] is post
  // P on Monday. Slot 0 already holds the aggregate and must be left out when the weekdays are
  // added up.
  WeekGroups Intervals{};
  WeekGroups ActiveEnergy{};
  WeekGroups ReactiveEnergy{};
  WeekGroups ApparentEnergy{};
  WeekGroups ExcessReactiveEnergy{};
  WeekGroups DemandMax{};
  WeekGroups DemandMaxDate{};
  WeekGroups ReactiveDemandMax{};
  WeekGroups ReactiveDemandMaxDate{};
  WeekGroups ApparentDemandMax{};
  WeekGroups ApparentDemandMaxDate{};
  WeekGroups CorrectedDemandMax{};
  WeekGroups CorrectedDemandMaxDate{};
  WeekGroups PowerFactorMin{};
  WeekGroups PowerFactorMinDate{};
  WeekGroups HourlyPowerFactorMin{};
  WeekGroups HourlyPowerFactorMinDate{};
  WeekGroups CapacitiveCorrectionMax{};
  WeekGroups CapacitiveCorrectionMaxDate{};
  WeekGroups HourlyCapacitiveCorrectionMax{};
  WeekGroups HourlyCapacitiveCorrectionMaxDate{};
  WeekGroups LoadFactor{};
  WeekGroups DemandMaxContracted{};
  WeekGroups DemandMaxTolerance{};
  WeekGroups DemandMaxTestPeriod{};
};

// The totals every invoice shares.
struct SimulationInvoiceTotals {
  double PisValue = 0;
  double CofinsValue = 0;
  double IcmsValue = 0;
  double SupplyValue = 0;
  double SupplyDemandValue = 0;
  double SupplyEnergyValue = 0;
  double TaxesValue = 0;
  // Shares its index with ExtraText. Index 0 goes with the settings' value numbered 1 and index 1
  // with the value numbered 2.
  std::array<double, 2> ExtraValue{};
  std::array<std::string, 2> ExtraText;
  double TotalValue = 0;
  // An average cost divides by the period's energy, so a period without consumption needs a case
  // of its own.
  double TotalAverageCost = 0;
  double SupplyAverageCost = 0;
  double SupplyDemandAverageCost = 0;
  double SupplyEnergyAverageCost = 0;
};

// Post arrays of an invoice: P, FPI, FPC, FP.
using InvoicePosts = std::array<double, 4>;

// Each invoice's own lines come first, then the totals every invoice shares
// (the bases keep that order in the record).
struct BlueInvoiceLines {
  double ContractedDemandPeak = 0;
  double ContractedDemandOffPeak = 0;
  double RegisteredDemandPeak = 0;
  double RegisteredDemandOffPeak = 0;
  double BilledDemandPeak = 0;
  double BilledDemandOffPeak = 0;
  double ExceededDemandPeak = 0;
  double ExceededDemandOffPeak = 0;
  double ExcessReactiveDemandPeak = 0;
  double ExcessReactiveDemandOffPeak = 0;
  // Invoice posts sit one place lower than in PostGroups: group 1 (P) is index 0 here and group 4
  // (FP) is index 3. There is no entry for the total. FP already contains FPI and FPC, so with 10,
  // 60, 20 and 80 the total is 10 + 80 = 90.
  InvoicePosts Energy{};
  InvoicePosts ExcessReactiveEnergy{};
  double DemandPricePeak = 0;
  double DemandPriceOffPeak = 0;
  double ExceededDemandPricePeak = 0;
  double ExceededDemandPriceOffPeak = 0;
  double ExcessReactiveDemandPricePeak = 0;
  double ExcessReactiveDemandPriceOffPeak = 0;
  // Prices know just peak and off-peak, so the FPI, FPC and FP entries of Energy share the
  // off-peak price.
  double EnergyPricePeak = 0;
  double EnergyPriceOffPeak = 0;
  double TusdPricePeak = 0;
  double TusdPriceOffPeak = 0;
  double TePricePeak = 0;
  double TePriceOffPeak = 0;
  double ExcessReactiveEnergyPricePeak = 0;
  double ExcessReactiveEnergyPriceOffPeak = 0;
  double DemandValuePeak = 0;
  double DemandValueOffPeak = 0;
  double ExceededDemandValuePeak = 0;
  double ExceededDemandValueOffPeak = 0;
  double ExcessReactiveDemandValuePeak = 0;
  double ExcessReactiveDemandValueOffPeak = 0;
  InvoicePosts EnergyValue{};
  InvoicePosts TusdValue{};
  InvoicePosts TeValue{};
  InvoicePosts ExcessReactiveEnergyValue{};
};
// The totals bring std::string members, so the record must not be copied or cleared as raw bytes.
struct BlueInvoice : BlueInvoiceLines, SimulationInvoiceTotals {};

struct GreenInvoiceLines {
  // One demand serves the whole period here, while energy is still split by post.
  double ContractedDemand = 0;
  double RegisteredDemand = 0;
  double BilledDemand = 0;
  double ExceededDemand = 0;
  double ExcessReactiveDemand = 0;
  InvoicePosts Energy{};
  InvoicePosts ExcessReactiveEnergy{};
  double DemandPrice = 0;
  double ExceededDemandPrice = 0;
  double ExcessReactiveDemandPrice = 0;
  double EnergyPricePeak = 0;
  double EnergyPriceOffPeak = 0;
  double TusdPricePeak = 0;
  double TusdPriceOffPeak = 0;
  double TePricePeak = 0;
  double TePriceOffPeak = 0;
  double ExcessReactiveEnergyPricePeak = 0;
  double ExcessReactiveEnergyPriceOffPeak = 0;
  double DemandValue = 0;
  double ExceededDemandValue = 0;
  double ExcessReactiveDemandValue = 0;
  InvoicePosts EnergyValue{};
  InvoicePosts TusdValue{};
  InvoicePosts TeValue{};
  InvoicePosts ExcessReactiveEnergyValue{};
};
struct GreenInvoice : GreenInvoiceLines, SimulationInvoiceTotals {};

// One energy figure for the whole period, not split by post.
struct ConventionalInvoiceLines {
  double ContractedDemand = 0;
  double RegisteredDemand = 0;
  double BilledDemand = 0;
  double ExceededDemand = 0;
  double ExcessReactiveDemand = 0;
  double Energy = 0;
  double ExcessReactiveEnergy = 0;
  double DemandPrice = 0;
  double ExceededDemandPrice = 0;
  double ExcessReactiveDemandPrice = 0;
  double EnergyPrice = 0;
  // TE comes before TUSD in these prices, but TUSD before TE in the values below and in the blue
  // and green lines. Code that fills or reads the fields by position has to allow for it.
  double TePrice = 0;
  double TusdPrice = 0;
  double ExcessReactiveEnergyPrice = 0;
  double DemandValue = 0;
  double ExceededDemandValue = 0;
  double ExcessReactiveDemandValue = 0;
  double EnergyValue = 0;
  double TusdValue = 0;
  double TeValue = 0;
  double ExcessReactiveEnergyValue = 0;
};
struct ConventionalInvoice : ConventionalInvoiceLines, SimulationInvoiceTotals {};

// The peak-post energy billed in up to three price tiers, with a minimum.
// EnergyValue, TusdValue and TeValue hold FPI, FPC, FP.
struct SpecialInvoiceLines {
  double ContractedDemand = 0;
  double RegisteredDemand = 0;
  double BilledDemand = 0;
  double ExceededDemand = 0;
  double Limit1 = 0;
  double Limit2 = 0;
  double MinimumEnergy = 0;
  double ExcessReactiveDemand = 0;
  // The three tiers of the peak-post energy. Their prices are EnergyPricePeak, SpecialPrice1 and
  // SpecialPrice2, and their values EnergyValueNormal, EnergyValueSpecial1 and
  // EnergyValueSpecial2.
  double EnergyNormal = 0;
  double EnergySpecial1 = 0;
  double EnergySpecial2 = 0;
  InvoicePosts Energy{};
  InvoicePosts ExcessReactiveEnergy{};
  double DemandPrice = 0;
  double ExceededDemandPrice = 0;
  double ExcessReactiveDemandPrice = 0;
  double EnergyPricePeak = 0;
  double SpecialPrice1 = 0;
  double SpecialPrice2 = 0;
  double EnergyPriceOffPeak = 0;
  double TusdPriceOffPeak = 0;
  double TePriceOffPeak = 0;
  double ExcessReactiveEnergyPricePeak = 0;
  double ExcessReactiveEnergyPriceOffPeak = 0;
  double DemandValue = 0;
  double ExceededDemandValue = 0;
  double ExcessReactiveDemandValue = 0;
  double EnergyValueNormal = 0;
  double EnergyValueSpecial1 = 0;
  double EnergyValueSpecial2 = 0;
  // With the peak billed by tier, these three arrays have no P entry and sit one place lower than
  // Energy: the FP energy is Energy[3], its value EnergyValue[2]. ExcessReactiveEnergyValue keeps
  // the four entries, with P at 0.
  std::array<double, 3> EnergyValue{};
  std::array<double, 3> TusdValue{};
  std::array<double, 3> TeValue{};
  InvoicePosts ExcessReactiveEnergyValue{};
};
struct SpecialInvoice : SpecialInvoiceLines, SimulationInvoiceTotals {};

// Energy prices (R$/MWh) at which a free-market invoice equals the blue,
// green, conventional and special invoice.
struct FreeMarketEquivalent {
  // Borrows the four-entry type, but the index is the invoice compared with (0 blue, 1 green, 2
  // conventional, 3 special), not a post. Energies are in Wh, so a price per MWh takes a factor of
  // 1000000: R$ 20000 over 100000000 Wh is R$ 200/MWh.
  InvoicePosts EquivalentPrice{};
};

struct FreeBlueInvoiceLines {
  double ContractedDemandPeak = 0;
  double ContractedDemandOffPeak = 0;
  double RegisteredDemandPeak = 0;
  double RegisteredDemandOffPeak = 0;
  double BilledDemandPeak = 0;
  double BilledDemandOffPeak = 0;
  double ExceededDemandPeak = 0;
  double ExceededDemandOffPeak = 0;
  double ExcessReactiveDemandPeak = 0;
  double ExcessReactiveDemandOffPeak = 0;
  InvoicePosts Energy{};
  InvoicePosts ExcessReactiveEnergy{};
  double LossEnergy = 0;
  double DemandPricePeak = 0;
  // Stands beside the discounted price; the difference between the two is the discount per unit,
  // so both must come from the same settings record.
  double DemandPricePeakUndiscounted = 0;
  double DemandPriceOffPeak = 0;
  double DemandPriceOffPeakUndiscounted = 0;
  double TusdPricePeak = 0;
  double TusdPriceOffPeak = 0;
  double ExceededDemandPricePeak = 0;
  double ExceededDemandPriceOffPeak = 0;
  double ExcessReactiveDemandPricePeak = 0;
  double ExcessReactiveDemandPriceOffPeak = 0;
  double EnergyPrice = 0;
  double ExcessReactiveEnergyPricePeak = 0;
  double ExcessReactiveEnergyPriceOffPeak = 0;
  double LossFactor = 0;
  double DemandValuePeak = 0;
  double DemandValuePeakUndiscounted = 0;
  double DemandValueOffPeak = 0;
  double DemandValueOffPeakUndiscounted = 0;
  double TusdValuePeak = 0;
  double TusdValueOffPeak = 0;
  double ExceededDemandValuePeak = 0;
  double ExceededDemandValueOffPeak = 0;
  double ExcessReactiveDemandValuePeak = 0;
  double ExcessReactiveDemandValueOffPeak = 0;
  InvoicePosts EnergyValue{};
  InvoicePosts ExcessReactiveEnergyValue{};
  double LossValue = 0;
  double TusdDiscountPisValue = 0;
  double TusdDiscountCofinsValue = 0;
  double TusdDiscountIcmsValue = 0;
  // Held apart from the shared totals because free-market energy has PIS and COFINS rates of its
  // own in the settings.
  double EnergyPisValue = 0;
  double EnergyCofinsValue = 0;
  double EnergyIcmsValue = 0;
};
struct FreeBlueInvoice : FreeBlueInvoiceLines, SimulationInvoiceTotals, FreeMarketEquivalent {};

struct FreeGreenInvoiceLines {
  double ContractedDemand = 0;
  double RegisteredDemand = 0;
  double BilledDemand = 0;
  double ExceededDemand = 0;
  double ExcessReactiveDemand = 0;
  InvoicePosts Energy{};
  InvoicePosts ExcessReactiveEnergy{};
  double LossEnergy = 0;
  double DemandPrice = 0;
  double DemandPriceUndiscounted = 0;
  double TusdPricePeak = 0;
  // The undiscounted twin exists here for the demand and the peak TUSD, but not for the off-peak
  // TUSD. In the blue free-market lines the two demand prices have it and the TUSD prices don't.
  double TusdPricePeakUndiscounted = 0;
  double TusdPriceOffPeak = 0;
  double ExceededDemandPrice = 0;
  double ExcessReactiveDemandPrice = 0;
  double EnergyPrice = 0;
  double ExcessReactiveEnergyPricePeak = 0;
  double ExcessReactiveEnergyPriceOffPeak = 0;
  double LossFactor = 0;
  double DemandValue = 0;
  double DemandValueUndiscounted = 0;
  double TusdValuePeak = 0;
  double TusdValuePeakUndiscounted = 0;
  double TusdValueOffPeak = 0;
  double ExceededDemandValue = 0;
  double ExcessReactiveDemandValue = 0;
  InvoicePosts EnergyValue{};
  InvoicePosts ExcessReactiveEnergyValue{};
  double LossValue = 0;
  double TusdDiscountPisValue = 0;
  double TusdDiscountCofinsValue = 0;
  double TusdDiscountIcmsValue = 0;
  double EnergyPisValue = 0;
  double EnergyCofinsValue = 0;
  double EnergyIcmsValue = 0;
};
struct FreeGreenInvoice : FreeGreenInvoiceLines, SimulationInvoiceTotals, FreeMarketEquivalent {};

// The invoice record of a period with the six invoices that each tariff would have produced.
struct SimulationFat {
  std::int32_t Context = 0;
  double StartDate = 0;
  double EndDate = 0;
  // The post groups again, but as whole numbers, so convert before dividing one by another or the
  // fraction is lost.
  std::array<std::int32_t, 5> Intervals{};
  std::string Identification;
  std::string ConsumerUnitCode;
  std::int32_t NormativeResolution = 0;
  std::string Utility;
  std::int32_t TariffGroup = 0;
  std::string TariffGroupName;
  std::int32_t Tariff = 0;
  bool TestPeriod = false;
  double TransformerLosses = 0;
  std::int32_t Season = 0;
  // The measured figures use the five-entry PostGroups, while the invoices below use InvoicePosts:
  // ActiveEnergy[1] here and Blue.Energy[0] are both post P.
  PostGroups DemandMax{};
  PostGroups CorrectedDemandMax{};
  PostGroups ActiveEnergy{};
  PostGroups ReactiveEnergy{};
  PostGroups ExcessReactiveEnergy{};
  PostGroups LoadFactor{};
  // Six alternatives for the same period, to be compared and not added together. Each carries its
  // own tax values and totals, while the rates stand once further down.
  BlueInvoice Blue;
  GreenInvoice Green;
  ConventionalInvoice Conventional;
  SpecialInvoice Special;
  FreeBlueInvoice FreeBlue;
  FreeGreenInvoice FreeGreen;
  std::int32_t TariffFlag = 0;
  // The order is total, P, FP, FPI, FPC. PostGroups puts FP last, so a loop over the group index
  // would mix up the off-peak figures.
  double FlagEnergyTotal = 0;
  double FlagEnergyPeak = 0;
  double FlagEnergyOffPeak = 0;
  double FlagEnergyFpi = 0;
  double FlagEnergyFpc = 0;
  double FlagPriceYellow = 0;
  double FlagPriceRed = 0;
  double FlagValueTotal = 0;
  double FlagValuePeak = 0;
  double FlagValueOffPeak = 0;
  double FlagValueFpi = 0;
  double FlagValueFpc = 0;
  double Pis = 0;
  double PisEffectiveRate = 0;
  double PisEffectiveRateWithCofins = 0;
  double PisEffectiveRateAll = 0;
  double Cofins = 0;
  double CofinsEffectiveRate = 0;
  double CofinsEffectiveRateWithPis = 0;
  double CofinsEffectiveRateAll = 0;
  double Icms = 0;
  // ICMS is charged on a base that includes the tax itself, so a nominal 0.18 weighs 0.18 / 0.82 =
  // 0.2195 on the net price. Keep the nominal and effective rates apart.
  double IcmsEffectiveRate = 0;
  double IcmsEffectiveRateAll = 0;
  double TaxEffectiveRateAll = 0;
  std::int32_t IcmsOnDemand = 0;
  double EaeeePrice = 0;
  double EaeeeValue = 0;
  double EcePrice = 0;
  double EceValue = 0;
  double FreeMarketPis = 0;
  double FreeMarketPisEffectiveRate = 0;
  double FreeMarketCofins = 0;
  double FreeMarketCofinsEffectiveRate = 0;
  double FreeMarketConnectionCharge = 0;
  double FreeMarketCceeContribution = 0;
  double FreeMarketTusdDiscount = 0;
  bool FreeMarketIcmsOnEffectivePrice = false;
  bool FreeMarketTaxesOnTusdDiscount = false;
  double PublicLightingFee = 0;
  double PublicLightingValue = 0;
  double FineValue = 0;
  std::string FineText;
  double DiscountValue = 0;
  std::string DiscountText;
  // Display choices with the names they have in SimulationPars, where InvoiceDisplay comes last
  // and not first; copy them by name, not by position.
  std::int32_t InvoiceDisplay = 0;
  bool MergeOffPeakPosts = false;
  bool MergeTusdTe = false;
  bool FlagInEnergyPrice = false;
  bool TaxesInPrices = false;
};

}  // namespace vexor
