// Settings rows of a period as simulation parameter records.
#include "units/vexor/simulation/SimulationPars.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "common/DaySerial.h"
#include "simulation_fixture.h"
#include "support/TempDir.h"

namespace vexor {
namespace {

using test::SettingsText;

// Nearly every value here breaks a rule of its field, so the expected figures show how the parser
// corrects it. Fields whose tag is absent from the text show what the parser fills in by itself.
TEST(SimulationParsText, FieldRulesFollowTheTags) {
  const std::string text = SettingsText({{"PIS %", " 150"},
                                         {"COFINS %", "-5"},
                                         {"Azul parcela adicional 1 R$", "-20.5"},
                                         {"Exibição de faturas", " 255"},
                                         {"Início posto horário P", "17:30"},
                                         {"K", "-2.5"},
                                         {"Perdas de transformação %", " 2"},
                                         {"Tarifa", " 9"},
                                         {"Grupo tarifário", " 12"},
                                         {"Período sazonal", " 3"},
                                         {"Bandeira", " 4"},
                                         {"Incidir ICMS sobre a demanda", " 7"},
                                         {"Descrição", "  Medidor geral  "},
                                         {"Posto horário do medidor P", " FALSE "}});
  const SimulationPars p = SimulationParsFromText(text, DateSerial(2020, 1, 1), 7);
  // The third argument is handed through to the record untouched; no tag sets it.
  EXPECT_EQ(7, p.Context);
  // Percentages become fractions held within 0 to 1, so 150 % ends at 1.0. A minus sign is dropped
  // rather than clamped to zero: -5 % reads as 0.05.
  EXPECT_EQ(1.0, p.Pis);
  test::ExpectRel(0.05, p.Cofins, 1e-15);
  // Extra parcels keep their sign, unlike K and the rates, because a parcel may be a credit.
  EXPECT_EQ(-20.5, p.BlueExtraValue1);
  EXPECT_EQ(127, p.InvoiceDisplay);
  // Window edges sit seven and a half minutes, half an interval, past a clock time, so a
  // quarter-hour stamp never lands on an edge. The end is derived from the start: 18:07:30 plus
  // three hours less one second is 21:07:29.
  test::ExpectRel(TimeSerial(18, 7, 30), p.PeakStart, 1e-15);
  test::ExpectRel(TimeSerial(21, 7, 29), p.PeakEnd, 1e-15);
  EXPECT_EQ(2.5, p.K);
  test::ExpectRel(0.02, p.TransformerLosses, 1e-15);
  // Two kinds of range rule meet here. Tariff and tariff group are cut to their highest code, 9 to
  // 5 and 12 to 9, while the season, flag and ICMS codes below fall back to 0 when out of range.
  EXPECT_EQ(5, p.Tariff);
  EXPECT_EQ(9, p.TariffGroup);
  EXPECT_EQ(0, p.SeasonalPeriod);
  EXPECT_EQ(0, p.TariffFlag);
  EXPECT_EQ(0, p.IcmsOnDemand);
  EXPECT_EQ("Medidor geral", p.Description);
  // The value is " FALSE ", so the switch is read without regard to case or surrounding blanks.
  // The next two switches have no tag and show that their defaults differ: true for the capacitive
  // window, false for holidays.
  EXPECT_FALSE(p.PeakFromMeter);
  EXPECT_TRUE(p.CapacitiveFromMeter);
  EXPECT_FALSE(p.HolidaysFromMeter);
  EXPECT_EQ(0.92, p.ReferencePowerFactor);
  // No tag gives this window, so it is the parser's default: it opens at 00:07:30 and closes six
  // hours less one second later.
  test::ExpectRel(TimeSerial(0, 7, 30), p.CapacitiveStart, 1e-15);
  test::ExpectRel(TimeSerial(6, 7, 29), p.CapacitiveEnd, 1e-15);
}

// The same text is parsed at three dates, and only the date decides which of the competing price
// tags reaches a field. Every tag has its own figure, so the result tells which one was read.
TEST(SimulationParsText, ResolutionByDateChoosesThePriceTags) {
  const std::string text = SettingsText({{"Azul R$/MWh PU", " 1"},
                                         {"Azul R$/MWh PS", " 2"},
                                         {"Azul R$/MWh TUSD - P", " 3"},
                                         {"Azul R$/MWh TE - P", " 4"},
                                         {"Convencional R$/MWh", " 5"},
                                         {"Convencional R$/MWh TUSD", " 6"},
                                         {"Convencional R$/MWh TE", " 7"},
                                         {"ACL Azul TUSD R$/kW P", " 8"},
                                         {"Azul R$/kW P", " 9"}});
  struct Case {
    double date;
    std::int32_t resolution;
    double peakA, peakB, convA, convB, freePeak;
  };
  // In 2009 the peak prices come from PU and PS (1 and 2) and the second conventional price stays
  // 0. From resolution 2 they come from the TUSD and TE tags (3 and 4, 6 and 7). The free-market
  // demand price has its own tag (8) until resolution 3, which takes the regulated blue price (9)
  // instead.
  for (const Case& c :
       {Case{DateSerial(2009, 12, 31), 1, 1, 2, 5, 0, 8}, Case{DateSerial(2012, 3, 1), 2, 3, 4, 6, 7, 8},
        Case{DateSerial(2015, 1, 1), 3, 3, 4, 6, 7, 9}}) {
    const SimulationPars p = SimulationParsFromText(text, c.date, 0);
    EXPECT_EQ(c.resolution, p.NormativeResolution) << FormatYmd(c.date);
    EXPECT_EQ(c.peakA, p.BlueEnergyPeakA);
    EXPECT_EQ(c.peakB, p.BlueEnergyPeakB);
    EXPECT_EQ(c.convA, p.ConventionalEnergyA);
    EXPECT_EQ(c.convB, p.ConventionalEnergyB);
    EXPECT_EQ(c.freePeak, p.FreeBlueDemandPricePeak);
  }
  // An explicit resolution wins over the date.
  EXPECT_EQ(1, SimulationParsFromText(SettingsText({{"Resolução normativa", " 1"}}), DateSerial(2020, 1, 1), 0)
                   .NormativeResolution);
}

// The tag names overlap: "Azul" ends "ACL Azul", and "parcela adicional 1" begins "parcela
// adicional 1 R$". A parser that matched only part of a name would therefore return another
// group's figure or text.
TEST(SimulationParsText, EveryTariffGroupReadsItsOwnParcelsAndPostPrices) {
  // Distinct figures per group, so a tag read under another group's name shows.
  struct Group {
    // Pointers to members tie each tag prefix to its fields, so one loop can write the tags and
    // another can check them. A new group needs only a new entry in the table.
    std::string name;
    double SimulationPars::*value1;
    double SimulationPars::*value2;
    std::array<std::string, 2> SimulationPars::*text;
  };
  const Group groups[] = {
      {"Azul", &SimulationPars::BlueExtraValue1, &SimulationPars::BlueExtraValue2, &SimulationPars::BlueExtraText},
      {"Verde", &SimulationPars::GreenExtraValue1, &SimulationPars::GreenExtraValue2, &SimulationPars::GreenExtraText},
      {"Convencional", &SimulationPars::ConventionalExtraValue1, &SimulationPars::ConventionalExtraValue2,
       &SimulationPars::ConventionalExtraText},
      {"EST", &SimulationPars::SpecialExtraValue1, &SimulationPars::SpecialExtraValue2,
       &SimulationPars::SpecialExtraText},
      {"ACL Azul", &SimulationPars::FreeBlueExtraValue1, &SimulationPars::FreeBlueExtraValue2,
       &SimulationPars::FreeBlueExtraText},
      {"ACL Verde", &SimulationPars::FreeGreenExtraValue1, &SimulationPars::FreeGreenExtraValue2,
       &SimulationPars::FreeGreenExtraText}};
  std::vector<std::pair<std::string, std::string>> tags;
  for (std::size_t i = 0; i < std::size(groups); ++i) {
    const std::string& g = groups[i].name;
    // Group i gets -(10i + 1) and 10i + 2, so "Verde", at index 1, holds -11 and 12. The opposite
    // signs also show two swapped parcels.
    tags.push_back({g + " parcela adicional 1 R$", "-" + std::to_string(10 * i + 1)});
    tags.push_back({g + " parcela adicional 2 R$", std::to_string(10 * i + 2)});
    tags.push_back({g + " parcela adicional 1", g + " um"});
    tags.push_back({g + " parcela adicional 2", g + " dois"});
  }
  // Each pair names one price slot, first by its resolution 1 tag and then by its later tag. The
  // order of the pairs is peak A, peak B, off-peak A, off-peak B, and the expected arrays below
  // rely on it.
  const char* posts[][2] = {{"PU", "TUSD - P"}, {"PS", "TE - P"}, {"FPU", "TUSD - FP"}, {"FPS", "TE - FP"}};
  // A price is the colour's base plus 10 for the later tag plus the slot number. "Verde R$/MWh TE
  // - P" has r = 1 and k = 1, which gives 211.
  for (const char* color : {"Azul", "Verde"})
    for (std::size_t k = 0; k < 4; ++k)
      for (std::size_t r = 0; r < 2; ++r)
        tags.push_back({std::string(color) + " R$/MWh " + posts[k][r],
                        std::to_string((color[0] == 'A' ? 100 : 200) + 10 * r + k)});
  const std::string text = SettingsText(tags);

  const SimulationPars p = SimulationParsFromText(text, DateSerial(2015, 1, 1), 0);
  for (std::size_t i = 0; i < std::size(groups); ++i) {
    const Group& g = groups[i];
    // The factor 10.0 makes the sum a double before it is negated. In unsigned arithmetic the
    // minus would wrap to a huge positive number.
    EXPECT_EQ(-(10.0 * i + 1), p.*g.value1) << g.name;
    EXPECT_EQ(10.0 * i + 2, p.*g.value2) << g.name;
    EXPECT_EQ(g.name + " um", (p.*g.text)[0]);
    EXPECT_EQ(g.name + " dois", (p.*g.text)[1]);
  }
  for (std::size_t r = 0; r < 2; ++r) {
    // Both sets of tags are in the text, so the date alone has to switch from the PU family (r =
    // 0) to the TUSD and TE family (r = 1).
    const SimulationPars q = SimulationParsFromText(text, r == 0 ? DateSerial(2009, 1, 1) : DateSerial(2015, 1, 1), 0);
    const double b = 10.0 * r;
    EXPECT_EQ(
        (std::array<double, 4>{100 + b, 101 + b, 102 + b, 103 + b}),
        (std::array<double, 4>{q.BlueEnergyPeakA, q.BlueEnergyPeakB, q.BlueEnergyOffPeakA, q.BlueEnergyOffPeakB}));
    EXPECT_EQ(
        (std::array<double, 4>{200 + b, 201 + b, 202 + b, 203 + b}),
        (std::array<double, 4>{q.GreenEnergyPeakA, q.GreenEnergyPeakB, q.GreenEnergyOffPeakA, q.GreenEnergyOffPeakB}));
  }
}

TEST(SimulationParsText, NumbersThatAreNotSaneReadAsTheDefault) {
  // The magnitude must stay below 1e15, and the limit itself is already refused. The other values
  // overflow a double, are not finite or are far too large.
  for (const char* value : {"1e400", "1e15", "-1e15", "nan", "inf", "99999999999999999999"}) {
    const SimulationPars p = SimulationParsFromText(
        SettingsText({{"K", value}, {"Azul parcela adicional 1 R$", value}, {"PIS %", value}, {"Tarifa", value}}),
        DateSerial(2020, 1, 1), 0);
    EXPECT_EQ(0, p.K) << value;
    EXPECT_EQ(0, p.BlueExtraValue1) << value;
    // A refused number is not clamped: 1e15 % would otherwise end at the top rate of 1, and the
    // tariff at its highest code, 5.
    EXPECT_EQ(0, p.Pis) << value;
    EXPECT_EQ(0, p.Tariff) << value;
  }
}

// Members are built in the order declared, and each one needs the path of the one before it.
// Destruction runs backwards, so the unit and the database go before the directory that holds the
// file.
class SimulationParsDb : public ::testing::Test {
 protected:
  test::TempDir dir_;
  test::SimulationDb db_{(dir_ / "000001.mdb").string()};
  test::TestSimulationUnit unit_{db_.Path(), 1};
};

TEST_F(SimulationParsDb, RowsOfThePeriodWithTheHourMargins) {
  const std::string text = SettingsText({{"K", " 1"}});
  // The rows straddle both margins of a period from 1 March to 1 April. The row of 1 January is
  // superseded by that of 1 February before the period begins, and the last two rows lie one
  // second apart around the upper limit.
  for (double d : {DateSerial(2020, 1, 1), DateSerial(2020, 2, 1), DateSerial(2020, 2, 29) + TimeSerial(23, 30, 0),
                   DateSerial(2020, 3, 15), DateSerial(2020, 4, 1) + TimeSerial(1, 7, 29),
                   DateSerial(2020, 4, 1) + TimeSerial(1, 7, 30)})
    db_.AddSettings(1, d, text);
  std::vector<SimulationPars> pars;
  ASSERT_TRUE(SimulationGetPars(unit_, 0, DateSerial(2020, 3, 1), DateSerial(2020, 4, 1), pars).ok());
  // The last row before S - 1 hour, every row from there and up to E + 1 hour.
  ASSERT_EQ(4u, pars.size());
  // The row of 1 February is still in force when the margin opens at 23:00 on 29 February, so it
  // has to come along although it lies outside the period.
  EXPECT_EQ(DateSerial(2020, 2, 1), pars[0].ValidFrom);
  EXPECT_EQ(DateSerial(2020, 2, 29) + TimeSerial(23, 30, 0), pars[1].ValidFrom);
  EXPECT_EQ(DateSerial(2020, 3, 15), pars[2].ValidFrom);
  // The upper limit reaches half an interval past the hour: 01:07:29 is taken and 01:07:30 is not.
  EXPECT_TRUE(SameSecond(DateSerial(2020, 4, 1) + TimeSerial(1, 7, 29), pars[3].ValidFrom));

  // A period wholly before the first row still takes that row.
  unit_.ParsCacheStale = true;
  ASSERT_TRUE(SimulationGetPars(unit_, 0, DateSerial(2019, 1, 1), DateSerial(2019, 2, 1), pars).ok());
  ASSERT_EQ(1u, pars.size());
  EXPECT_EQ(DateSerial(2020, 1, 1), pars[0].ValidFrom);
}

TEST_F(SimulationParsDb, NoRowsGivesTheDefaultRecord) {
  // The three entries put in beforehand show that the result replaces the caller's array and is
  // not appended to it.
  std::vector<SimulationPars> pars(3);
  ASSERT_TRUE(SimulationGetPars(unit_, 0, DateSerial(2020, 3, 1), DateSerial(2020, 4, 1), pars).ok());
  ASSERT_EQ(1u, pars.size());
  const SimulationPars& p = pars[0];
  EXPECT_EQ(DateSerial(2000, 1, 1), p.ValidFrom);
  // This record differs from one parsed out of a text without tags. Its windows start on the half
  // hour with no offset of 7:30, its resolution and reference power factor are 0, and its
  // capacitive window does not come from the meter.
  test::ExpectRel(TimeSerial(17, 30, 0), p.PeakStart, 1e-15);
  test::ExpectRel(TimeSerial(20, 30, 0), p.PeakEnd, 1e-15);
  test::ExpectRel(TimeSerial(0, 30, 0), p.CapacitiveStart, 1e-15);
  test::ExpectRel(TimeSerial(6, 30, 0), p.CapacitiveEnd, 1e-15);
  EXPECT_EQ(63, p.InvoiceDisplay);
  EXPECT_EQ(0, p.NormativeResolution);
  EXPECT_EQ(0, p.ReferencePowerFactor);
  EXPECT_FALSE(p.PeakFromMeter || p.CapacitiveFromMeter || p.ReactiveIntervalFromMeter || p.HolidaysFromMeter);
}

TEST_F(SimulationParsDb, CacheHitReadsNothingAndAFailedLoadIsNotCached) {
  db_.AddSettings(1, DateSerial(2020, 1, 1), SettingsText({{"K", " 3"}}));
  std::vector<SimulationPars> pars;
  ASSERT_TRUE(SimulationGetPars(unit_, 0, DateSerial(2020, 3, 1), DateSerial(2020, 4, 1), pars).ok());
  EXPECT_EQ(1, unit_.ParsLoads);
  // Without the file a hit still answers: it reads nothing.
  const std::string moved = db_.Path() + ".away";
  std::filesystem::rename(db_.Path(), moved);
  pars.clear();
  // The period is five minutes shorter at both ends, yet it still counts as a hit, so the cache
  // does not ask for identical dates. The array was cleared first, so its content must come from
  // the cache.
  ASSERT_TRUE(SimulationGetPars(unit_, 0, DateSerial(2020, 3, 1) + TimeSerial(0, 5, 0),
                                DateSerial(2020, 4, 1) - TimeSerial(0, 5, 0), pars)
                  .ok());
  ASSERT_EQ(1u, pars.size());
  EXPECT_EQ(3, pars[0].K);
  EXPECT_EQ(1, unit_.ParsLoads);
  // Another period fails and leaves the caller's array and the cache as they were.
  EXPECT_FALSE(SimulationGetPars(unit_, 0, DateSerial(2020, 5, 1), DateSerial(2020, 6, 1), pars).ok());
  EXPECT_EQ(1u, pars.size());
  std::filesystem::rename(moved, db_.Path());
  // The period that has just failed now loads, so the failure was not remembered as an answer. The
  // counter goes from 1 to 2, which means the failed attempt was not counted either.
  ASSERT_TRUE(SimulationGetPars(unit_, 0, DateSerial(2020, 5, 1), DateSerial(2020, 6, 1), pars).ok());
  EXPECT_EQ(2, unit_.ParsLoads);
  // Stale forces a read of the same period.
  unit_.ParsCacheStale = true;
  // Without the stale flag this call would repeat the period just loaded and be a hit, leaving the
  // counter at 2.
  ASSERT_TRUE(SimulationGetPars(unit_, 0, DateSerial(2020, 5, 1), DateSerial(2020, 6, 1), pars).ok());
  EXPECT_EQ(3, unit_.ParsLoads);
}

TEST(SimulationParsVirtual, TakesTheMasterMembersSettings) {
  test::TempDir dir;
  test::SimulationDb registrar((dir / "000001.mdb").string());
  test::SimulationDb own((dir / "000001-000002.mdb").string(), true);
  // Each member's K equals its number, so the K that comes back names the member whose settings
  // were used.
  for (std::int32_t m = 1; m <= 3; ++m)
    registrar.AddSettings(m, DateSerial(2020, 1, 1), SettingsText({{"K", " " + std::to_string(m)}}));
  test::TestSimulationUnit m1(registrar.Path(), 1), m2(registrar.Path(), 2), m3(registrar.Path(), 3);
  test::TestSimulationUnit virtualUnit(own.Path(), 0);
  // The entries hold the unit, its factor and the master flag. The master stands second, so taking
  // simply the first member would give 1 instead of 2.
  virtualUnit.members = {{&m1, 1, false}, {&m2, 1, true}, {&m3, 1, false}};
  std::vector<SimulationPars> pars;
  ASSERT_TRUE(SimulationGetPars(virtualUnit, 0, DateSerial(2020, 3, 1), DateSerial(2020, 4, 1), pars).ok());
  ASSERT_EQ(1u, pars.size());
  EXPECT_EQ(2, pars[0].K);

  virtualUnit.members[1].Master = false;
  virtualUnit.ParsCacheStale = true;
  ASSERT_TRUE(SimulationGetPars(virtualUnit, 0, DateSerial(2020, 3, 1), DateSerial(2020, 4, 1), pars).ok());
  // With no member flagged as master, the first one supplies the settings.
  EXPECT_EQ(1, pars[0].K);

  // Its own rows win over the members'.
  own.AddSettings(0, DateSerial(2020, 2, 1), SettingsText({{"K", " 9"}}));
  virtualUnit.ParsCacheStale = true;
  ASSERT_TRUE(SimulationGetPars(virtualUnit, 0, DateSerial(2020, 3, 1), DateSerial(2020, 4, 1), pars).ok());
  EXPECT_EQ(9, pars[0].K);

  // Without members: nothing.
  test::SimulationDb empty((dir / "000001-000003.mdb").string(), true);
  test::TestSimulationUnit lonelyEmpty(empty.Path(), 0);
  // An ordinary unit without rows gets a default record, but a virtual unit with neither rows nor
  // members gets an empty array and still reports success. Callers must not assume that a first
  // record exists.
  ASSERT_TRUE(SimulationGetPars(lonelyEmpty, 0, DateSerial(2020, 3, 1), DateSerial(2020, 4, 1), pars).ok());
  EXPECT_TRUE(pars.empty());
}

}  // namespace
}  // namespace vexor
