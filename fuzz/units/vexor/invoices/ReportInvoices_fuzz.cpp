// The invoice analysis over arbitrary records and options: amounts huge,
// negative or not finite (settings come from the server and the clipboard),
// long texts and any tariff. Built with float-cast-overflow, so a double
// that reaches an integer unchecked aborts; every item must stay in the
// report's range and the height past the start.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <type_traits>

#include "support/FuzzInput.h"
#include "units/vexor/invoices/InvoiceReports.h"

namespace {

// Selector values 6 and 7 both reach the default, so about a quarter of the draws are ordinary
// amounts with two decimals. 1e15 is finite and fits 64 bits but not 32, which tests long printed
// figures as well as narrow conversions.
double Value(fuzz::FuzzInput& in) {
  switch (in.Byte() % 8) {
    case 0: return 0;
    case 1: return in.Double();
    case 2: return std::numeric_limits<double>::quiet_NaN();
    case 3: return in.Byte() % 2 ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    case 4: return in.Byte() % 2 ? 1e300 : -1e18;
    case 5: return 1e15;
    default: return in.Int32() / 100.0;
  }
}

// Lines is named by the caller to pick one base part of an invoice, so only that part's bytes are
// overwritten. The static_assert refuses a part that owns memory, such as one holding a
// std::string, and one whose size is not a whole number of doubles.
template <typename Lines>
void Doubles(Lines& lines, fuzz::FuzzInput& in) {
  static_assert(std::is_trivially_copyable_v<Lines> && sizeof(Lines) % sizeof(double) == 0);
  auto* d = reinterpret_cast<double*>(&lines);
  for (std::size_t i = 0; i < sizeof(Lines) / sizeof(double); ++i) d[i] = Value(in);
}

// A quarter of the texts have 3000 characters, the others 0 to 255. About half the characters are
// 'W', a wide letter that strains column widths, and the rest are arbitrary bytes, NUL and
// non-ASCII ones included.
std::string Text(fuzz::FuzzInput& in) {
  const std::size_t n = in.Byte() % 4 == 0 ? 3000 : in.Byte();
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(in.Byte() % 2 ? 'W' : in.Byte()));
  return s;
}

// These fields are set by name because the totals also carry texts, which the raw fill in Doubles
// must not touch.
void Totals(vexor::SimulationInvoiceTotals& t, fuzz::FuzzInput& in) {
  for (double* v : {&t.PisValue, &t.CofinsValue, &t.IcmsValue, &t.SupplyValue, &t.SupplyDemandValue,
                    &t.SupplyEnergyValue, &t.TaxesValue, &t.ExtraValue[0], &t.ExtraValue[1], &t.TotalValue,
                    &t.TotalAverageCost, &t.SupplyAverageCost, &t.SupplyDemandAverageCost, &t.SupplyEnergyAverageCost})
    *v = Value(in);
  t.ExtraText = {Text(in), Text(in)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput in{data, size};
  vexor::SimulationFat f;
  f.Tariff = in.Int32();
  // The remainder keeps the sign of the dividend, so this gives -4 to 4 (-7 gives -2) and the next
  // line -3 to 3: codes inside the expected range as well as negative ones.
  f.NormativeResolution = in.Int32() % 5;
  f.TariffFlag = in.Int32() % 4;
  f.InvoiceDisplay = in.Int32();
  f.Season = in.Byte();
  // One byte drives six switches, one bit each, so any combination can occur: 5 turns on
  // TestPeriod and MergeTusdTe alone.
  const std::uint8_t flags = in.Byte();
  f.TestPeriod = flags & 1;
  f.MergeOffPeakPosts = flags & 2;
  f.MergeTusdTe = flags & 4;
  f.FlagInEnergyPrice = flags & 8;
  f.TaxesInPrices = flags & 16;
  f.FreeMarketTaxesOnTusdDiscount = flags & 32;
  // The two dates are drawn independently, so the end may come before the start and either may be
  // NaN.
  f.StartDate = Value(in);
  f.EndDate = Value(in);
  f.Identification = Text(in);
  f.ConsumerUnitCode = Text(in);
  f.Utility = Text(in);
  f.TariffGroupName = Text(in);
  f.FineText = Text(in);
  f.DiscountText = Text(in);
  for (auto& v : f.Intervals) v = in.Int32();
  for (auto* groups : {&f.DemandMax, &f.ActiveEnergy, &f.ExcessReactiveEnergy, &f.LoadFactor})
    for (double& v : *groups) v = Value(in);
  Doubles<vexor::BlueInvoiceLines>(f.Blue, in);
  Doubles<vexor::GreenInvoiceLines>(f.Green, in);
  Doubles<vexor::ConventionalInvoiceLines>(f.Conventional, in);
  Doubles<vexor::SpecialInvoiceLines>(f.Special, in);
  Doubles<vexor::FreeBlueInvoiceLines>(f.FreeBlue, in);
  Doubles<vexor::FreeGreenInvoiceLines>(f.FreeGreen, in);
  // The free-market invoices have a second part of plain doubles besides their own lines, so each
  // gets another pass under that type.
  Doubles<vexor::FreeMarketEquivalent>(f.FreeBlue, in);
  Doubles<vexor::FreeMarketEquivalent>(f.FreeGreen, in);
  for (vexor::SimulationInvoiceTotals* t :
       std::initializer_list<vexor::SimulationInvoiceTotals*>{&f.Blue, &f.Green, &f.Conventional, &f.Special,
                                                              &f.FreeBlue, &f.FreeGreen})
    Totals(*t, in);
  for (double* v : {&f.FlagEnergyTotal, &f.FlagEnergyPeak, &f.FlagEnergyOffPeak, &f.FlagEnergyFpi, &f.FlagEnergyFpc,
                    &f.FlagPriceYellow, &f.FlagPriceRed, &f.FlagValueTotal, &f.FlagValuePeak, &f.FlagValueOffPeak,
                    &f.FlagValueFpi, &f.FlagValueFpc, &f.Pis, &f.PisEffectiveRate, &f.Cofins, &f.CofinsEffectiveRate,
                    &f.Icms, &f.IcmsEffectiveRate, &f.EaeeePrice, &f.EaeeeValue, &f.EcePrice, &f.EceValue,
                    &f.FreeMarketPis, &f.FreeMarketPisEffectiveRate, &f.FreeMarketCofins,
                    &f.FreeMarketCofinsEffectiveRate, &f.FreeMarketConnectionCharge, &f.FreeMarketCceeContribution,
                    &f.FreeMarketTusdDiscount, &f.PublicLightingValue, &f.FineValue, &f.DiscountValue})
    *v = Value(in);

  // A quarter of the inputs use -1, which has every bit set; the others take any pattern.
  const std::int32_t options = in.Byte() % 4 == 0 ? -1 : in.Int32();
  const bool printer = in.Byte() % 2;
  // The page bottom is set only for the printer, and then in about half the inputs. For the screen
  // the `&&` stops early, so no input byte is used here.
  const std::optional<double> pageBottom =
      printer && in.Byte() % 2 ? std::optional<double>(Value(in)) : std::nullopt;
  const vexor::FixedReportTextMeter meter(printer, printer ? 1.064 : 1.0);
  vexor::classReport r;
  vexor::ReportInvoices({printer ? vexor::kInvoicePrinter : vexor::kInvoiceScreen, meter, pageBottom}, r,
                        {in.Int32(), in.Int32(), in.Int32(), in.Int32()}, {f}, options, Value(in), Value(in));
  if (r.Height() < 0) std::abort();
  return 0;
}
