// Records from outside, as the settings of the server and the clipboard can
// make them: huge, negative and not finite amounts, long texts, any tariff
// and options. The build's float-cast-overflow check aborts on any double
// that reaches an integer unchecked.
#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "invoice_fixture.h"

namespace vexor {
namespace {

double Extreme(std::mt19937& g) {
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const double picks[] = {0, kNan, kInf, -kInf, 1e300, -1e18, 1e15, 922337203685477.6, -0.00005, 0.853, 1234.5};
  return picks[g() % std::size(picks)];
}

template <typename Lines>
void Fill(Lines& lines, std::mt19937& g) {
  // The loop below overwrites the whole object as doubles, so Lines has to be plain memory with a
  // size that is a whole number of doubles. A std::string member would stop the build here.
  static_assert(std::is_trivially_copyable_v<Lines> && sizeof(Lines) % sizeof(double) == 0);
  auto* d = reinterpret_cast<double*>(&lines);
  // The count comes from the size, so a struct of 24 bytes takes three draws and a double added to
  // it later is filled without a change here.
  for (std::size_t i = 0; i < sizeof(Lines) / sizeof(double); ++i) d[i] = Extreme(g);
}

TEST(InvoiceArbitrary, AnyRecordDrawsInsideTheReportRange) {
  // The fixed seed repeats the same draws on each run of a build, so a failing round can be
  // reproduced. Adding or moving a draw changes all that follow it.
  std::mt19937 g(35);
  for (int round = 0; round < 40; ++round) {
    SimulationFat f;
    // Uses the full 32 bits, so negative tariffs and ones far beyond 0 to 5 come up as well.
    f.Tariff = static_cast<std::int32_t>(g());
    f.NormativeResolution = static_cast<std::int32_t>(g() % 5);
    f.TariffFlag = static_cast<std::int32_t>(g() % 4);
    f.InvoiceDisplay = static_cast<std::int32_t>(g());
    f.TestPeriod = g() % 2;
    f.MergeOffPeakPosts = g() % 2;
    f.MergeTusdTe = g() % 2;
    f.FlagInEnergyPrice = g() % 2;
    f.TaxesInPrices = g() % 2;
    f.FreeMarketTaxesOnTusdDiscount = g() % 2;
    f.StartDate = Extreme(g);
    f.EndDate = Extreme(g);
    // One draw sets the length of all four texts, from empty to 2999 letters.
    f.Identification = f.Utility = f.ConsumerUnitCode = f.FineText = std::string(g() % 3000, 'W');
    for (auto* groups : {&f.DemandMax, &f.ActiveEnergy, &f.ExcessReactiveEnergy, &f.LoadFactor})
      for (double& v : *groups) v = Extreme(g);
    // Naming the type binds the reference to that part of the invoice. Deduction would take the
    // whole invoice type and write over all of it.
    Fill<BlueInvoiceLines>(f.Blue, g);
    Fill<GreenInvoiceLines>(f.Green, g);
    Fill<ConventionalInvoiceLines>(f.Conventional, g);
    Fill<SpecialInvoiceLines>(f.Special, g);
    Fill<FreeBlueInvoiceLines>(f.FreeBlue, g);
    Fill<FreeGreenInvoiceLines>(f.FreeGreen, g);
    Fill<FreeMarketEquivalent>(f.FreeBlue, g);
    Fill<FreeMarketEquivalent>(f.FreeGreen, g);
    // The six addresses have different types, so the list type is spelled out to convert them to
    // the totals they share.
    for (SimulationInvoiceTotals* t : std::initializer_list<SimulationInvoiceTotals*>{
             &f.Blue, &f.Green, &f.Conventional, &f.Special, &f.FreeBlue, &f.FreeGreen})
      for (double* v : {&t->PisValue, &t->CofinsValue, &t->IcmsValue, &t->SupplyValue, &t->TaxesValue,
                        &t->ExtraValue[0], &t->ExtraValue[1], &t->TotalValue, &t->TotalAverageCost})
        *v = Extreme(g);
    for (double* v : {&f.Pis, &f.Cofins, &f.Icms, &f.EcePrice, &f.EceValue, &f.FreeMarketConnectionCharge,
                      &f.FreeMarketCceeContribution, &f.FreeMarketTusdDiscount, &f.PublicLightingValue, &f.FineValue,
                      &f.DiscountValue, &f.FlagPriceRed, &f.FlagEnergyPeak})
      *v = Extreme(g);
    // One draw decides both the meter and the layout, so the two agree within a round.
    const bool printer = g() % 2;
    const FixedReportTextMeter meter(printer);
    classReport r;
    ReportInvoices({printer ? kInvoicePrinter : kInvoiceScreen, meter,
                    g() % 2 ? std::optional<double>(Extreme(g)) : std::optional<double>(9000)},
                   r, {1, 2, 3, static_cast<std::int32_t>(g())}, {f}, g() % 3 ? -1 : static_cast<std::int32_t>(g()),
                   Extreme(g), Extreme(g));
    EXPECT_GE(r.Height(), 0);
    EXPECT_GE(r.Count(), 0);
  }
}

}  // namespace
}  // namespace vexor
