// Settings rows of a period turned into simulation parameter records.
#include "units/vexor/simulation/SimulationPars.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <string>

#include "common/DaySerial.h"
#include "common/Intervals.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "units/vexor/settings/record/MeterSettingsText.h"

namespace vexor {

namespace {

// Times here are fractions of a day, so this is 10799 / 86400. Added to a start of 17:30:00 it
// gives 20:29:59, one second short of the full three hours.
constexpr double kPeakLength = 0.12498842592592592;        // 3 h less 1 s
constexpr double kCapacitiveLength = 0.24998842592592593;  // 6 h less 1 s

// Settings texts come from outside: only a finite number of sane size counts.
double Sane(double v) { return std::isfinite(v) && std::fabs(v) < 1e15 ? v : 0; }

// Turns a percentage into a fraction and caps it at 1: 18 becomes 0.18, 250 becomes 1, and a NaN
// or absurdly large input becomes 0 because Sane runs before the cap.
double Percent(double v) {
  v = Sane(v);
  return (v > 100 ? 100 : v) / 100;
}

std::string Text(const std::string& v) {
  // A text made only of blanks has no first character to keep and comes back empty. Past that
  // check the second search must succeed, so the length below cannot underflow.
  const auto b = v.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const auto e = v.find_last_not_of(" \t\r\n");
  return v.substr(b, e - b + 1);
}

// The middle of the first interval of a window entered as a time of day.
double WindowStart(double time) {
  // Adding half an interval can pass midnight, so only the fraction of the day is kept: a sum of
  // 1.01 becomes 0.01. The result is at least 0 and below 1.
  const double v = time + kHalfInterval;
  return v - std::floor(v);
}

// The two extra parcels a tariff group (in the record's order) may add to its bill.
void ExtraParcels(const MeterSettingsRecord& r, std::size_t group, double& value1, double& value2,
                  std::array<std::string, 2>& text) {
  // The group indexes the record's arrays without a bounds check. The callers pass 0 to 5 for
  // Blue, Green, Conventional, Special, FreeBlue and FreeGreen, and that order must match the
  // record's.
  value1 = Sane(r.ExtraItemAmount[group][0]);
  value2 = Sane(r.ExtraItemAmount[group][1]);
  text = {Text(r.ExtraItemText[group][0]), Text(r.ExtraItemText[group][1])};
}

// Energy prices by post: unit and supply prices before the tariff split,
// TUSD and TE after it.
struct PostPrices {
  // Callers fill this by position and every member is a double, so two swapped prices would still
  // compile. Note that the first four go peak pair then off-peak pair, while the last four go TUSD
  // pair then TE pair.
  double PU, PS, FPU, FPS, TusdP, TusdFP, TeP, TeFP;
};
// Each post gets two price slots whose meaning depends on the resolution: under resolution 1, A is
// the unit price and B the supply price; otherwise A is TUSD and B is TE. Code that reads the
// slots has to look at NormativeResolution to know which it holds.
void PostEnergyPrices(const PostPrices& g, bool r1, double& peakA, double& peakB, double& offPeakA,
                      double& offPeakB) {
  peakA = Sane(r1 ? g.PU : g.TusdP);
  peakB = Sane(r1 ? g.PS : g.TeP);
  offPeakA = Sane(r1 ? g.FPU : g.TusdFP);
  offPeakB = Sane(r1 ? g.FPS : g.TeFP);
}

}  // namespace

// The shift comes after the rounding, so dates that round to the same interval give identical
// bounds. SimulationGetPars relies on this when it compares a request with its cached period.
double SimulationPeriodStart(double startDate) { return RoundDateToInterval(startDate, 3) + kHalfInterval; }
double SimulationPeriodEnd(double endDate) { return RoundDateToInterval(endDate, 3) + kHalfIntervalLess1s; }

// Each limit belongs to the newer resolution: a date equal to kResolution2From already gives 2,
// and one equal to kResolution3From gives 3.
std::int32_t ResolutionByDate(double date) {
  if (date < kResolution2From) return 1;
  if (date < kResolution3From) return 2;
  return 3;
}

// Returns null for a unit without members. Otherwise the first member is the fallback and a later
// member flagged Master replaces it; with flags on the second and third of three members, the
// third is returned.
SimulationUnit* SimulationMasterMember(const SimulationUnit& unit) {
  const std::vector<SimulationMember> members = unit.SimulationMembers();
  if (members.empty()) return nullptr;
  SimulationUnit* chosen = members[0].Unit;
  for (std::size_t i = 1; i < members.size(); ++i)
    if (members[i].Master) chosen = members[i].Unit;
  return chosen;
}

// Flattens one settings row into simulation parameters. Floating-point values from the record go
// through Sane, directly or by a helper, and percentages become fractions. The order of the blocks
// matters: the resolution must be settled before any price is picked, and the Special and
// free-market groups copy fields assigned earlier.
SimulationPars SimulationParsFromRecord(const MeterSettingsRecord& r, double validFrom, std::int32_t context) {
  SimulationPars p;
  p.Context = context;
  p.ValidFrom = validFrom;
  p.Description = Text(r.Description);
  p.ConsumerUnitCode = Text(r.ConsumerUnitCode);
  p.Manufacturer = Text(r.MeterMaker);
  p.SerialNumber = Text(r.MeterSerialNumber);
  p.K = Sane(r.PulseConstant);
  p.TransformerLosses = Sane(r.TransformerLossPercent) / 100;
  p.ReferencePowerFactor = 0.92;
  p.PeakFromMeter = r.PeakWindowFromMeter;
  p.PeakStart = WindowStart(r.PeakWindowStart);
  // The end is not wrapped at midnight, unlike the start. A window starting at 0.95 ends at about
  // 1.075, so a value above 1 means the window runs into the next day.
  p.PeakEnd = p.PeakStart + kPeakLength;
  p.CapacitiveFromMeter = r.CapacitiveWindowFromMeter;
  p.CapacitiveStart = WindowStart(r.CapacitiveWindowStart);
  p.CapacitiveEnd = p.CapacitiveStart + kCapacitiveLength;
  p.ReactiveIntervalFromMeter = r.ReactiveIntervalFromMeter;
  p.ReactiveIntervalStart = WindowStart(r.ReactiveIntervalStart);
  p.HolidaysFromMeter = r.HolidaysFromMeter;
  p.SeasonalPeriod = r.SeasonalPeriod;
  // The row's own date, not the text's, picks the resolution the record leaves open.
  p.NormativeResolution = r.NormativeResolution == 0 ? ResolutionByDate(validFrom) : r.NormativeResolution;
  // Resolution 2 leaves both flags false. It then takes the TUSD and TE prices for the regulated
  // tariffs, as resolution 3 does, but the separate Acl prices for the free-market ones.
  const bool r1 = p.NormativeResolution == 1;
  const bool r3 = p.NormativeResolution == 3;
  p.Utility = Text(r.Utility);
  p.TariffGroup = r.TariffGroup;
  p.Tariff = r.Tariff;
  p.TestPeriod = r.TestPeriod;

  p.BlueDemandPeak = Sane(r.ContractedDemandP);
  p.BlueDemandOffPeak = Sane(r.ContractedDemandFP);
  p.BlueDemandPricePeak = Sane(r.BlueDemandPriceP);
  p.BlueDemandPriceOffPeak = Sane(r.BlueDemandPriceFP);
  PostEnergyPrices({r.BlueEnergyPricePU, r.BlueEnergyPricePS, r.BlueEnergyPriceFPU, r.BlueEnergyPriceFPS,
                    r.BlueTusdPriceP, r.BlueTusdPriceFP, r.BlueTePriceP, r.BlueTePriceFP},
                   r1, p.BlueEnergyPeakA, p.BlueEnergyPeakB, p.BlueEnergyOffPeakA, p.BlueEnergyOffPeakB);
  ExtraParcels(r, 0, p.BlueExtraValue1, p.BlueExtraValue2, p.BlueExtraText);

  // Green has a single contracted demand, taken from the record's off-peak value; Conventional and
  // Special below use the same one.
  p.GreenDemand = Sane(r.ContractedDemandFP);
  p.GreenDemandPrice = Sane(r.GreenDemandPrice);
  PostEnergyPrices({r.GreenEnergyPricePU, r.GreenEnergyPricePS, r.GreenEnergyPriceFPU, r.GreenEnergyPriceFPS,
                    r.GreenTusdPriceP, r.GreenTusdPriceFP, r.GreenTePriceP, r.GreenTePriceFP},
                   r1, p.GreenEnergyPeakA, p.GreenEnergyPeakB, p.GreenEnergyOffPeakA, p.GreenEnergyOffPeakB);
  ExtraParcels(r, 1, p.GreenExtraValue1, p.GreenExtraValue2, p.GreenExtraText);

  p.ConventionalDemand = Sane(r.ContractedDemandFP);
  p.ConventionalDemandPrice = Sane(r.ConventionalDemandPrice);
  p.ConventionalEnergyA = Sane(r1 ? r.ConventionalEnergyPrice : r.ConventionalTusdPrice);
  // Resolution 1 has one undivided conventional price, held in A. B must then be 0 so that the sum
  // of both slots is still that price.
  p.ConventionalEnergyB = r1 ? 0 : Sane(r.ConventionalTePrice);
  ExtraParcels(r, 2, p.ConventionalExtraValue1, p.ConventionalExtraValue2, p.ConventionalExtraText);

  p.SpecialDemand = Sane(r.ContractedDemandFP);
  p.SpecialLimit1 = Sane(r.SpecialThreshold1);
  p.SpecialLimit2 = Sane(r.SpecialThreshold2);
  p.SpecialMinimumBilling = Sane(r.SpecialMinimumBilling);
  // Special shares the demand, peak and ordinary off-peak prices with Green. These are copies of
  // fields already chosen by resolution, so this block has to stay after the Green one.
  p.SpecialDemandPrice = p.GreenDemandPrice;
  p.SpecialEnergyPeakA = p.GreenEnergyPeakA;
  p.SpecialEnergyPeakB = p.GreenEnergyPeakB;
  p.SpecialEnergyPrice1 = Sane(r.SpecialPrice1);
  p.SpecialEnergyPrice2 = Sane(r.SpecialPrice2);
  p.SpecialEnergyOffPeakA = p.GreenEnergyOffPeakA;
  p.SpecialEnergyOffPeakB = p.GreenEnergyOffPeakB;
  ExtraParcels(r, 3, p.SpecialExtraValue1, p.SpecialExtraValue2, p.SpecialExtraText);

  p.FreeMarketAverageMW = Sane(r.AclEnergyMWm);
  p.FreeMarketEnergyPrice = Sane(r.AclEnergyPrice);
  p.FreeMarketTusdDiscount = Sane(r.AclTusdDiscountPercent) / 100;
  p.FreeMarketLossFactor = Sane(r.AclLossFactorPercent) / 100;
  p.FreeMarketProinfa = Sane(r.AclProinfaMWh);
  p.FreeMarketFlexMin = Sane(r.AclFlexMinPercent) / 100;
  p.FreeMarketFlexMax = Sane(r.AclFlexMaxPercent) / 100;
  p.FreeBlueDemandPeak = Sane(r.AclContractedDemandP);
  p.FreeBlueDemandOffPeak = Sane(r.AclContractedDemandFP);
  // Under resolution 3 the free-market demand and TUSD prices are the regulated ones of the same
  // tariff, and the separate undiscounted prices are set to 0. Earlier resolutions read both the
  // discounted and the undiscounted price from the Acl fields.
  p.FreeBlueDemandPricePeak = Sane(r3 ? r.BlueDemandPriceP : r.AclBlueTusdDemandPriceP);
  p.FreeBlueDemandPricePeakFull = r3 ? 0 : Sane(r.AclBlueTusdDemandPricePNoDiscount);
  p.FreeBlueDemandPriceOffPeak = Sane(r3 ? r.BlueDemandPriceFP : r.AclBlueTusdDemandPriceFP);
  p.FreeBlueDemandPriceOffPeakFull = r3 ? 0 : Sane(r.AclBlueTusdDemandPriceFPNoDiscount);
  p.FreeBlueTusdPeak = Sane(r3 ? r.BlueTusdPriceP : r.AclBlueTusdEnergyPriceP);
  p.FreeBlueTusdOffPeak = Sane(r3 ? r.BlueTusdPriceFP : r.AclBlueTusdEnergyPriceFP);
  p.FreeBlueEnergyPrice = p.FreeMarketEnergyPrice;
  ExtraParcels(r, 4, p.FreeBlueExtraValue1, p.FreeBlueExtraValue2, p.FreeBlueExtraText);
  p.FreeGreenDemand = Sane(r.AclContractedDemandFP);
  // FreeGreen has no discount, loss factor or energy price of its own in the record; it repeats
  // the common free-market values set above.
  p.FreeGreenTusdDiscount = p.FreeMarketTusdDiscount;
  p.FreeGreenLossFactor = p.FreeMarketLossFactor;
  p.FreeGreenDemandPrice = Sane(r3 ? r.GreenDemandPrice : r.AclGreenTusdDemandPrice);
  p.FreeGreenDemandPriceFull = r3 ? 0 : Sane(r.AclGreenTusdDemandPriceNoDiscount);
  p.FreeGreenTusdPeak = Sane(r3 ? r.GreenTusdPriceP : r.AclGreenTusdEnergyPriceP);
  p.FreeGreenTusdOffPeak = Sane(r3 ? r.GreenTusdPriceFP : r.AclGreenTusdEnergyPriceFP);
  p.FreeGreenEnergyPrice = p.FreeMarketEnergyPrice;
  ExtraParcels(r, 5, p.FreeGreenExtraValue1, p.FreeGreenExtraValue2, p.FreeGreenExtraText);

  p.B1EnergyPrice = Sane(r.ResidentialTePrice);
  p.TariffFlag = r.TariffFlag;
  p.YellowFlagPrice = Sane(r.YellowFlagPrice);
  p.RedFlagPrice = Sane(r.RedFlagPrice);
  p.EaeeePrice = Sane(r.EaeeePrice);
  p.EcePrice = Sane(r.EcePrice);
  // Tax rates use Percent, so they never exceed 1. The other percentages in this function are only
  // divided by 100 and may go above it.
  p.Pis = Percent(r.PisPercent);
  p.Cofins = Percent(r.CofinsPercent);
  p.Icms = Percent(r.IcmsPercent);
  p.IcmsOnDemand = r.IcmsOnDemandMode;
  p.FreeMarketPis = Percent(r.AclPisPercent);
  p.FreeMarketCofins = Percent(r.AclCofinsPercent);
  p.FreeMarketIcmsOnEffectivePrice = r.AclIcmsOnEffectivePrice;
  p.FreeMarketTaxesOnTusdDiscount = r.AclTaxesOnTusdDiscount;
  p.FreeMarketConnectionCharge = Sane(r.AclConnectionCharge);
  p.FreeMarketCceeContribution = Sane(r.AclCceeContribution);
  p.PublicLightingFee = Sane(r.PublicLightingCharge);
  p.FineValue = Sane(r.FineAmount);
  p.FineText = Text(r.FineText);
  p.DiscountValue = Sane(r.DiscountAmount);
  p.DiscountText = Text(r.DiscountText);
  // The loop is bounded by the size of Goals, so the record's array must hold at least as many
  // entries.
  for (std::size_t i = 0; i < p.Goals.size(); ++i) p.Goals[i] = Sane(r.ConsumptionGoal[i]);
  p.MergeOffPeakPosts = r.MergeOffPeakWindows;
  p.MergeTusdTe = r.MergeTusdAndTe;
  p.FlagInEnergyPrice = r.FlagInTe;
  p.TaxesInPrices = r.TaxesInTariffs;
  p.InvoiceDisplay = r.InvoiceDisplay;
  return p;
}

// Each call parses into a fresh record, so nothing carries over from one settings row to the next.
SimulationPars SimulationParsFromText(std::string_view text, double validFrom, std::int32_t context) {
  MeterSettingsRecord record;
  SettingsRecordFromText(record, text);
  return SimulationParsFromRecord(record, validFrom, context);
}

// Stands in for a real meter that has no settings row. The windows are written directly, without
// the half-interval shift or the missing second that rows from a table get; fields not named here
// keep the initial values of SimulationPars.
SimulationPars SimulationDefaultPars(std::int32_t context) {
  SimulationPars p;
  p.Context = context;
  p.ValidFrom = DateSerial(2000, 1, 1);
  p.PeakStart = TimeSerial(17, 30, 0);
  p.PeakEnd = TimeSerial(20, 30, 0);
  p.CapacitiveStart = TimeSerial(0, 30, 0);
  p.CapacitiveEnd = TimeSerial(6, 30, 0);
  p.InvoiceDisplay = 63;
  return p;
}

namespace {

// The rows of the period: the last row before S - 1 h (or the first row
// after it) and every row up to E + 1 h.
DaoStatus ReadParsRows(const SimulationUnit& unit, std::int32_t context, double s, double e,
                       std::vector<SimulationPars>& out) {
  auto db = DaoDatabase::Open(unit.SimulationDatabase(), DaoOpenOptions{false, true});
  if (!db) return db.status();
  // Virtual units share one table, while a real meter has its own, named by number: meter 7 reads
  // "Medidor 7 - configurações". The accented names must match the database exactly.
  const std::string table = unit.SimulationIsVirtual()
                                ? std::string("Simulações")
                                : "Medidor " + std::to_string(unit.SimulationMeter()) + " - configurações";
  auto rs = db->OpenRecordset(table);
  if (!rs) return rs.status();
  // Seek works on the current index, so this has to come first. The index also sets the order of
  // MoveNext, on which the early exit of the loop depends.
  if (DaoStatus st = rs->SetIndex("primarykey"); !st) return st;
  const double lower = s - kOneHour;
  // Settings stay in force until the next row, so the row in effect when the period opens is
  // usually dated before it. Starting from the last earlier row brings it in.
  if (DaoStatus st = rs->Seek(DaoSeek::Less, {DaoValue(lower)}); !st) return st;
  if (rs->NoMatch()) {
    if (DaoStatus st = rs->Seek(DaoSeek::GreaterEqual, {DaoValue(lower)}); !st) return st;
    // No row on either side of the bound means the table is empty. That is a success with no rows,
    // and the caller chooses the substitute.
    if (rs->NoMatch()) return DaoStatus::Ok();
  }
  const int dataField = rs->FieldIndex("Data");
  const int textField = rs->FieldIndex("Configurações");
  const double upper = e + kOneHour;
  while (!rs->Eof()) {
    auto data = rs->Field(dataField);
    if (!data) return data.status();
    const double validFrom = data->AsDate();
    // The first row is kept whatever its date. If the only row is dated 10 March and the period is
    // 1 to 5 March, that row is still used; the date limit applies from the second row on.
    if (!out.empty() && CompareSeconds(validFrom, upper) > 0) break;
    auto text = rs->Field(textField);
    if (!text) return text.status();
    // A null text is read as an empty one, so the row still counts and keeps its own date.
    out.push_back(SimulationParsFromText(text->IsNull() ? std::string() : text->AsText(), validFrom, context));
    if (DaoStatus st = rs->MoveNext(); !st) return st;
  }
  return DaoStatus::Ok();
}

}  // namespace

// Serves the parameters from the unit's cache when the period matches to the second and the cache
// is not stale, and otherwise reads the table. This function only clears ParsCacheStale, so code
// that changes the settings has to set it.
DaoStatus SimulationGetPars(SimulationUnit& unit, std::int32_t Context, double StartDate, double EndDate,
                            std::vector<SimulationPars>& ParsArrayPtr) {
  const double s = SimulationPeriodStart(StartDate);
  const double e = SimulationPeriodEnd(EndDate);
  if (!unit.ParsCacheStale && SameSecond(s, unit.ParsCacheStart) && SameSecond(e, unit.ParsCacheEnd)) {
    ParsArrayPtr = unit.ParsCache;
    return DaoStatus::Ok();
  }
  // Rows are collected locally, so a failed read returns with both the caller's vector and this
  // unit's cache unchanged.
  std::vector<SimulationPars> rows;
  if (DaoStatus st = ReadParsRows(unit, Context, s, e, rows); !st) return st;
  if (rows.empty()) {
    if (unit.SimulationIsVirtual()) {
      if (SimulationUnit* master = SimulationMasterMember(unit)) {
        // A virtual unit without rows borrows those of its master member. The original dates are
        // passed because the call rounds them itself, and it fills the master's own cache on the
        // way. Without members the result stays empty, and that empty result is cached as a
        // success.
        if (DaoStatus st = SimulationGetPars(*master, Context, StartDate, EndDate, rows); !st) return st;
      }
    } else {
      rows.push_back(SimulationDefaultPars(Context));
    }
  }
  // The bounds are kept only now: a load that failed is tried again next time.
  unit.ParsCache = std::move(rows);
  unit.ParsCacheStart = s;
  unit.ParsCacheEnd = e;
  unit.ParsCacheStale = false;
  // Counts completed loads only; cache hits and failed reads return before this point.
  ++unit.ParsLoads;
  // The rows were moved into the cache above, so the caller's copy has to be taken from there.
  ParsArrayPtr = unit.ParsCache;
  return DaoStatus::Ok();
}

}  // namespace vexor
