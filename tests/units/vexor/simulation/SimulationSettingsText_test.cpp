// The simulation reads the tags that the meter settings editor writes.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>

#include "common/DaySerial.h"
#include "units/vexor/settings/record/MeterSettingsText.h"
#include "units/vexor/simulation/SimulationPars.h"

namespace vexor {
namespace {

// Prices that compete for one parameter get neighbouring but different figures, 301 to 309, so a
// test can tell which tag was read. Percentages are given as the editor holds them, 2 for 2 %, and
// become fractions only in the simulation.
MeterSettingsRecord Record(double validFrom) {
  MeterSettingsRecord r = NewMeterSettingsRecord(validFrom);
  r.ValidFrom = validFrom;
  r.Description = "Entrada";
  r.PulseConstant = 1.5;
  r.TransformerLossPercent = 2;
  r.PeakWindowFromMeter = false;
  r.PeakWindowStart = TimeSerial(17, 0, 0);
  r.TariffGroup = 4;
  r.Tariff = 1;
  r.ContractedDemandP = 300000;
  r.ContractedDemandFP = 500000;
  r.BlueDemandPriceP = 40;
  r.BlueEnergyPricePU = 301;
  r.BlueEnergyPricePS = 302;
  r.BlueTusdPriceP = 303;
  r.BlueTePriceP = 304;
  r.GreenDemandPrice = 12;
  r.GreenTusdPriceFP = 305;
  r.GreenEnergyPriceFPU = 306;
  r.ConventionalTePrice = 307;
  r.SpecialPrice1 = 308;
  r.AclEnergyMWm = 1.25;
  r.AclLossFactorPercent = 3;
  r.AclBlueTusdDemandPriceP = 21;
  r.AclGreenTusdEnergyPriceP = 309;
  r.PisPercent = 1.65;
  r.CofinsPercent = 7.6;
  r.IcmsPercent = 18;
  r.IcmsOnDemandMode = 2;
  r.TariffFlag = 2;
  r.RedFlagPrice = 45;
  r.FineAmount = 10;
  r.ExtraItemAmount[0][0] = -20.5;
  r.ExtraItemText[0][0] = "Ajuste";
  r.ConsumptionGoal[6] = 7000;
  r.TaxesInTariffs = true;
  r.InvoiceDisplay = 5;
  return r;
}

// The text goes from the editor's writer straight into the simulation's parser, so a tag renamed
// on one side only shows up as a missing value. Each resolution is run because the price tags
// depend on it.
TEST(SimulationSettingsText, EditorTextReadsBackIntoTheParameters) {
  for (int resolution : {1, 2, 3}) {
    // No resolution is set in the record, so these dates have to lead to 1, 2 and 3.
    const double validFrom = resolution == 1   ? DateSerial(2009, 1, 1)
                             : resolution == 2 ? DateSerial(2012, 1, 1)
                                               : DateSerial(2020, 1, 1);
    const auto text = SettingsRecordToText(Record(validFrom));
    ASSERT_TRUE(text.has_value());
    const SimulationPars p = SimulationParsFromText(*text, validFrom, 0);
    EXPECT_EQ(resolution, p.NormativeResolution);
    EXPECT_EQ("Entrada", p.Description);
    EXPECT_EQ(1.5, p.K);
    EXPECT_DOUBLE_EQ(0.02, p.TransformerLosses);
    EXPECT_FALSE(p.PeakFromMeter);
    // The editor's 17:00 gains the half-interval offset of 7:30. The tolerance is in days, so 1e-9
    // is less than a tenth of a millisecond.
    EXPECT_NEAR(TimeSerial(17, 7, 30), p.PeakStart, 1e-9);
    EXPECT_EQ(4, p.TariffGroup);
    EXPECT_EQ(1, p.Tariff);
    EXPECT_EQ(300000, p.BlueDemandPeak);
    // The green tariff has a single demand, and it is taken from the off-peak contract of 500000,
    // not from the peak one of 300000.
    EXPECT_EQ(500000, p.GreenDemand);
    EXPECT_EQ(40, p.BlueDemandPricePeak);
    // Resolution 1 reads the PU and PS prices; the later ones read TUSD and TE. The green off-peak
    // price below switches in the same way, from 306 to 305.
    EXPECT_EQ(resolution == 1 ? 301 : 303, p.BlueEnergyPeakA);
    EXPECT_EQ(resolution == 1 ? 302 : 304, p.BlueEnergyPeakB);
    EXPECT_EQ(12, p.GreenDemandPrice);
    EXPECT_EQ(resolution == 1 ? 306 : 305, p.GreenEnergyOffPeakA);
    // Resolution 1 has one conventional price, so the second part stays 0 although the record
    // holds 307.
    EXPECT_EQ(resolution == 1 ? 0 : 307, p.ConventionalEnergyB);
    EXPECT_EQ(308, p.SpecialEnergyPrice1);
    EXPECT_EQ(1.25, p.FreeMarketAverageMW);
    EXPECT_DOUBLE_EQ(0.03, p.FreeMarketLossFactor);
    // Up to resolution 2 the free market has its own blue demand price, 21. From resolution 3 the
    // regulated price of 40 is used for it as well.
    if (resolution < 3) {
      EXPECT_EQ(21, p.FreeBlueDemandPricePeak);
      EXPECT_EQ(309, p.FreeGreenTusdPeak);
    } else {
      EXPECT_EQ(40, p.FreeBlueDemandPricePeak);
    }
    EXPECT_DOUBLE_EQ(0.0165, p.Pis);
    EXPECT_DOUBLE_EQ(0.076, p.Cofins);
    EXPECT_DOUBLE_EQ(0.18, p.Icms);
    EXPECT_EQ(2, p.IcmsOnDemand);
    // Tariff flags exist from resolution 3 on.
    EXPECT_EQ(resolution == 3 ? 2 : 0, p.TariffFlag);
    EXPECT_EQ(resolution == 3 ? 45 : 0, p.RedFlagPrice);
    EXPECT_EQ(10, p.FineValue);
    EXPECT_EQ(-20.5, p.BlueExtraValue1);
    EXPECT_EQ("Ajuste", p.BlueExtraText[0]);
    EXPECT_EQ(7000, p.Goals[6]);
    EXPECT_TRUE(p.TaxesInPrices);
    EXPECT_EQ(5, p.InvoiceDisplay);
  }
}

// Coded fields past 32 bits: the simulation takes what the settings editor shows.
TEST(SimulationSettingsText, CodedFieldsAreThoseTheEditorReads) {
  // Each case pairs the field in the editor's record with the simulation's parameter for the same
  // tag, so both parsers can be run on one text.
  const struct {
    const char* tag;
    std::int32_t MeterSettingsRecord::*field;
    std::int32_t SimulationPars::*par;
  } cases[] = {{"Exibição de faturas", &MeterSettingsRecord::InvoiceDisplay, &SimulationPars::InvoiceDisplay},
               {"Tarifa", &MeterSettingsRecord::Tariff, &SimulationPars::Tariff},
               {"Grupo tarifário", &MeterSettingsRecord::TariffGroup, &SimulationPars::TariffGroup}};
  for (const auto& c : cases) {
    // The first two values exceed the 32-bit maximum of 2147483647. Cut to 32 bits they would
    // differ even in sign, 1215752191 and -1294967296, and so end at opposite limits. The 7 is an
    // ordinary number, but above the highest tariff code, 5.
    for (const char* value : {"99999999999", "3000000000", "7"}) {
      const std::string text = std::string("<") + c.tag + ">" + value + "</" + c.tag + ">";
      MeterSettingsRecord shown;
      SettingsRecordFromText(shown, text);
      // The two parsers are compared with each other and not with fixed figures, so a range rule
      // changed in one of them has to be changed in the other.
      EXPECT_EQ(shown.*c.field, SimulationParsFromText(text, DateSerial(2020, 1, 1), 0).*c.par) << text;
    }
  }
}

}  // namespace
}  // namespace vexor

namespace vexor {
namespace {

// Every tag of the editor's table with hostile values: the record stays finite and in range.
TEST(SimulationSettingsText, HostileValuesInEveryTagStayFiniteAndInRange) {
  const char* values[] = {"1e308", "-1e308",   "1e999", "nan",  "-inf", "99999999999999999999",
                          "-5",    "150",      "3.5",   "  7 ", "",     "<",
                          "12:30", "25:61:61", "true",  "0x10", "-0",   "255"};
  // The fixed seed makes every run produce the same texts, so a failure can be repeated. Unsigned
  // arithmetic is needed because the product is meant to wrap.
  std::uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after a few steps, so the result is taken from bits
    // 16 to 30.
    return (seed >> 16) & 0x7fff;
  };
  for (int round = 0; round < 300; ++round) {
    std::string text;
    // The tags come from the editor's own table, so a field added there is covered without a
    // change here. The value "<" also disturbs the tag structure itself.
    for (const SettingsField& f : MeterSettingsFields())
      text += "<" + f.Tag + ">" + values[next() % std::size(values)] + "</" + f.Tag + ">";
    // One text is read at three dates, because the date selects the price tags when the text gives
    // no valid resolution.
    for (double validFrom : {DateSerial(2009, 1, 1), DateSerial(2012, 1, 1), DateSerial(2020, 1, 1)}) {
      const SimulationPars p = SimulationParsFromText(text, validFrom, 0);
      const double* first = &p.K;
      for (const double* v :
           {first, &p.TransformerLosses, &p.PeakStart, &p.PeakEnd, &p.BlueDemandPeak, &p.BlueEnergyPeakA,
            &p.BlueExtraValue1, &p.GreenDemandPrice, &p.ConventionalEnergyB, &p.SpecialLimit1, &p.FreeMarketFlexMax,
            &p.FreeGreenTusdOffPeak, &p.EcePrice, &p.FineValue, &p.DiscountValue, &p.Goals[7]})
        ASSERT_TRUE(std::isfinite(*v) && std::fabs(*v) < 1e15) << text;
      // Rates have a tighter limit than the other numbers: "150" must end at 1 and "-5" at 0.05.
      for (double rate : {p.Pis, p.Cofins, p.Icms, p.FreeMarketPis, p.FreeMarketCofins})
        ASSERT_TRUE(rate >= 0 && rate <= 1) << text;
      // A time of day is a fraction of a day, so even "25:61:61" must not reach 1.
      ASSERT_TRUE(p.PeakStart >= 0 && p.PeakStart < 1);
      ASSERT_TRUE(p.NormativeResolution >= 1 && p.NormativeResolution <= 3);
      ASSERT_TRUE(p.TariffGroup >= 0 && p.TariffGroup <= 9);
      ASSERT_TRUE(p.Tariff >= 0 && p.Tariff <= 5);
      ASSERT_TRUE(p.SeasonalPeriod >= 0 && p.SeasonalPeriod <= 2);
      ASSERT_TRUE(p.TariffFlag >= 0 && p.TariffFlag <= 2);
      ASSERT_TRUE(p.IcmsOnDemand >= 0 && p.IcmsOnDemand <= 3);
      ASSERT_TRUE(p.InvoiceDisplay >= 0 && p.InvoiceDisplay <= 127);
    }
  }
}

}  // namespace
}  // namespace vexor
