// The graph catalogue over fake registrar, flow and quantities units: a
// golden drawing per family, the scales and series of the codes, and the
// events of the spine around them.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <sstream>

#include "catalogue_units_fixture.h"
#include "golden_fixture.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/SystemFolders.h"
#include "support/DataHome.h"
#include "support/TempDir.h"
#include "support/UnitTypesRegistered.h"
#include "units/framework/modDatabase.h"
#include "units/vexor/channels/ChannelsStorage.h"
#include "units/vexor/channels/Unit_Vexor_HX.h"
#include "units/vexor/channels/Unit_Vexor_HY.h"
#include "units/vexor/modUnit_Vexor_HX.h"
#include "units/vexor/modUnit_Vexor_HY.h"

namespace vexor::graph {
namespace {

using namespace test;

// Dates are doubles counting days, so the tests add whole days directly and minutes as fractions
// of 1440.
double D(int y, int m, int d) { return DateSerial(y, m, d); }

// Every code of a family drawn in turn; one golden file per family.
std::string FamilyLog(Unit_& unit, const std::vector<std::int32_t>& codes, double day) {
  // A day's energies in Wh on a scale that shows them.
  if (codes.front() == 75) unit.VarsGraphPars().Ymax(2, 40e6);
  // One xGraph serves the whole family, so each code is drawn over the state the code before it
  // left. The order of the codes is therefore part of what the golden file fixes.
  xGraph x;
  x.resize(520, 260);
  x.SetUnit(&unit);
  std::ostringstream out;
  for (std::int32_t code : codes) {
    // The two date pairs are the period range and the monthly range, and both ends are exclusive:
    // 1 to 6 January covers five days, October to 1 January three months.
    ShowOn(x, code, day, D(2023, 1, 1), D(2023, 1, 6), D(2022, 10, 1), D(2023, 1, 1));
    out << "== " << code << "\n" << DrawLog(x);
  }
  return out.str();
}

// Both ends are included. FamilyLog reads the first code, so a range handed to it must not be
// empty.
std::vector<std::int32_t> Range(std::int32_t first, std::int32_t last) {
  std::vector<std::int32_t> v;
  for (std::int32_t c = first; c <= last; ++c) v.push_back(c);
  return v;
}

TEST(GraphCatalogueGolden, DayGraphs) {
  RegistrarUnit u;
  ExpectGolden("catalogue_day.log", FamilyLog(u, Range(1, 24), u.day));
}

TEST(GraphCatalogueGolden, PeriodGraphs) {
  RegistrarUnit u;
  ExpectGolden("catalogue_period.log", FamilyLog(u, Range(25, 74), u.day));
}

TEST(GraphCatalogueGolden, MonthlyGraphs) {
  RegistrarUnit u;
  ExpectGolden("catalogue_monthly.log", FamilyLog(u, Range(125, 174), u.day));
}

TEST(GraphCatalogueGolden, FreeMarketGraphs) {
  RegistrarUnit u;
  // 75 has to come first: FamilyLog looks only at the first code when it decides to raise the
  // maximum at index 2 to 40e6, and that setting then holds for 76 as well.
  ExpectGolden("catalogue_free_market.log", FamilyLog(u, {75, 76}, u.day));
}

TEST(GraphCatalogueGolden, FlowGraphs) {
  FlowUnit u;
  ExpectGolden("catalogue_flow.log", FamilyLog(u, Range(2000, 2023), u.day));
}

TEST(GraphCatalogueGolden, TemperatureGraphs) {
  TemperatureUnit u;
  ExpectGolden("catalogue_temperature.log", FamilyLog(u, Range(3000, 3031), u.day));
}

// Real flow and quantities registrars over their own databases: every code
// of each family drawn from the sets the units build.
class CatalogueOverUnits : public ::testing::Test {
 protected:
  // A database with one settings row (channels named, cubic metres or
  // degrees, one decimal) for unit type 4 or 5.
  std::string Create(std::int32_t type) {
    // The same number names the file, fills the Id field and is passed to LoadSettings by the
    // tests, so a change must be made in all three places.
    const std::string path = DataFolder() + "005306.mdb";
    // The checks here are EXPECT and not ASSERT because a fatal assertion returns without a value,
    // which a function returning a string cannot do.
    EXPECT_TRUE(DatabaseCreate(path, type == 4 ? GetVexorHXDatabaseSchema() : GetVexorHYDatabaseSchema()).ok());
    auto db = DaoDatabase::Open(path);
    auto rs = db->OpenRecordset("Configurações gerais");
    EXPECT_TRUE(rs && rs->AddNew().ok());
    std::vector<std::pair<std::string, DaoValue>> row{{"Id", "005306"}, {"Habilitado", true}, {"Endereço Modbus", 1}};
    // Column names are put together from the channel number, as in "Canal 3 - K". Both types share
    // the first four columns; type 4 then takes one constant K, type 5 the pair K1 and K2.
    for (int c = 1; c <= 4; ++c) {
      const std::string ch = "Canal " + std::to_string(c) + " - ";
      row.emplace_back(ch + "identificação", "Canal " + std::to_string(c));
      row.emplace_back(ch + "unidade", 1);
      row.emplace_back(ch + "casas decimais", 1);
      row.emplace_back(ch + "cota máxima", type == 4 ? 2.5 : 60.0);
      if (type == 4) {
        row.emplace_back(ch + "K", 0.01);
      } else {
        row.emplace_back(ch + "K1", 0.1);
        row.emplace_back(ch + "K2", -40.0);
      }
    }
    // The fields are filled between AddNew and Update, since it is Update that writes the new row.
    // A refused field is reported by its name.
    for (const auto& [field, value] : row) EXPECT_TRUE(rs->SetField(field, value).ok()) << field;
    EXPECT_TRUE(rs->Update().ok());
    return path;
  }
  ::vexor::test::TempDir dir;
  ::vexor::test::DataHome home{dir.path()};
  // The day the day codes show; the period codes show October to December 2022.
  const double day = D(2023, 1, 10);
};

TEST_F(CatalogueOverUnits, FlowCodesFromAFlowRegistrar) {
  const std::string path = Create(4);
  // Every quarter hour from 20 December to the day after the day shown; the
  // channels' volumes vary with the hour and the channel.
  FlowImageDecoded d;
  // Eight running counters, two for each channel. They are kept outside the loop because the final
  // values are stored together with the measurements.
  std::array<std::int32_t, 8> totals{};
  // 22 days of 96 quarter hours each. The start in December gives the monthly codes something in
  // their last month, and running to the end of the day shown fills that day completely.
  for (double t = D(2022, 12, 20); t <= day + 1; t = AddSeconds(t, 900)) {
    const int hour = static_cast<int>(TimeOnly(t) * 24);
    for (int f = 0; f < 8; ++f) {
      // Even counters grow by 10 plus the hour, odd ones by the hour modulo 3, both times the
      // channel number. At 13:00 counter 4 (channel 3) gains 23 * 3 = 69 and counter 5 gains 1 * 3
      // = 3.
      totals[static_cast<std::size_t>(f)] += (f % 2 == 0 ? 10 + hour : hour % 3) * (f / 2 + 1);
      // Each measurement carries the counter's total so far, not the step, so the last ones equal
      // the totals passed to the store.
      d.Measurements.push_back({t, f, totals[static_cast<std::size_t>(f)]});
    }
  }
  // The measurements must be in the database before the unit loads from it; a failed store ends
  // the test here instead of producing a misleading golden difference.
  ASSERT_TRUE(FlowMemMassStore(path, d, totals));
  Unit_Vexor_HX unit;
  ASSERT_TRUE(unit.LoadSettings("005306", "", 0));
  ExpectGolden("catalogue_flow_unit.log", FamilyLog(unit, Range(2000, 2023), day));
}

TEST_F(CatalogueOverUnits, TemperatureCodesFromAQuantitiesRegistrar) {
  const std::string path = Create(5);
  QuantitiesImageDecoded d;
  for (double t = D(2022, 12, 20); t <= day + 1; t = AddSeconds(t, 900)) {
    const int hour = static_cast<int>(TimeOnly(t) * 24);
    for (int c = 0; c < 4; ++c) {
      // Raw readings differ by channel and hour, so curves cannot be swapped unnoticed: index 2 at
      // 13:00 gives 600 + 20 + 13 = 633, with 628 and 638 as its lower and upper values.
      const auto mean = static_cast<std::int16_t>(600 + 10 * c + hour);
      // Channel 4 misses its readings at noon.
      const std::int16_t m = c == 3 && hour == 12 ? std::int16_t{-1} : mean;
      // -1 marks a missing reading and must stand in all three values; taking 5 from it or adding
      // 5 would turn it into -6 and 4, which no longer carry the mark.
      d.Measurements.push_back({t, c, {m, static_cast<std::int16_t>(m == -1 ? -1 : m - 5),
                                       static_cast<std::int16_t>(m == -1 ? -1 : m + 5)}});
    }
  }
  ASSERT_TRUE(QuantitiesMemMassStore(path, d));
  Unit_Vexor_HY unit;
  ASSERT_TRUE(unit.LoadSettings("005306", "", 0));
  ExpectGolden("catalogue_temperature_unit.log", FamilyLog(unit, Range(3000, 3031), day));
}

// The texts are compared exactly, down to "Corr.[kvar]" for the hourly codes against "Corr.
// [kvar]" with a blank for the period code. Power factor graphs have an empty caption, and code
// 77, just past the free market pair, has neither text.
TEST(GraphCatalogue, TitlesAndCaptions) {
  struct Case {
    std::int32_t code;
    const char* title;
    const char* caption;
  } const cases[] = {
      {1, "Demanda Ativa", "P [kW]"},
      {9, "Demanda Reativa e Fatores de Potência", "Q [kvar]"},
      {13, "Demanda Aparente e Fatores de Potência", "S [kVA]"},
      {16, "Fatores de Potência", ""},
      {17, "Correção Capacitiva", "Corr.[kvar]"},
      {23, "Correção Capacitiva e Fator de Potência Horários", "Corr.[kvar]"},
      {29, "Demanda Ativa Máxima - Geral", "P [kW]"},
      {42, "Fator de Potência Mínimo - FPC", ""},
      {53, "Correção Capacitiva Máxima - FP", "Corr. [kvar]"},
      {64, "Consumo - Total", "Ep [kWh]"},
      {74, "Energia Reativa Excedente - Total", "Eqx [kWh]"},
      {149, "Fator de Potência Horário Mínimo Mensal - Geral", ""},
      {165, "Consumo Mensal Acumulado - P", "Ep [kWh]"},
      {170, "Energia Reativa Excedente Mensal - P", "Eqx [kWh]"},
      {75, "Consumo + Perdas - PROINFA", "Energia [kWh]"},
      {76, "Consumo + Perdas - PROINFA Acumulados", "Energia [kWh]"},
      {77, "", ""},
  };
  for (const Case& c : cases) {
    // The prefix passed here ends up inside the unit of the caption, as the k of "P [kW]".
    const GraphTexts t = EnergyGraphTexts(c.code, "k");
    EXPECT_EQ(t.Title, c.title) << c.code;
    EXPECT_EQ(t.Caption, c.caption) << c.code;
  }
}

// Variables do not rise with the codes: 25 plots 641 but 29 plots 640, and likewise 60 plots 616
// but 64 plots 615. A monthly code shares the variable of the period code 100 below it, as 129
// does with 29.
TEST(GraphCatalogue, PeriodCodesPlotTheirPostsVariable) {
  const std::pair<std::int32_t, std::int32_t> cases[] = {{29, 640},  {25, 641},  {64, 615}, {60, 616},
                                                         {129, 640}, {160, 616}, {43, 692}, {74, 635}};
  for (auto [code, var] : cases) EXPECT_EQ(PeriodGraphVarId(code), var) << code;
  // 24 and 75 lie just outside the period codes 25 to 74, and 0 stands for no variable.
  EXPECT_EQ(PeriodGraphVarId(24), 0);
  EXPECT_EQ(PeriodGraphVarId(75), 0);

  // Drawn: only the records carrying the variable give bars.
  RegistrarUnit u;
  xGraph x;
  x.resize(520, 260);
  x.SetUnit(&u);
  // Gives five consecutive days the same fields, draws the code over them and counts the bars as
  // log lines that start with "box".
  const auto bars = [&](std::int32_t code, const Record& fields) {
    std::vector<Record> days;
    for (int d = 0; d < 5; ++d) {
      Record r = fields;
      // Key 2 of a record holds its date, which places the bar on the time axis.
      r[2] = D(2023, 1, 1 + d);
      days.push_back(r);
    }
    u.SetRecords(1, days);
    ShowOn(x, code, u.day, D(2023, 1, 1), D(2023, 1, 6));
    const std::string log = DrawLog(x);
    int n = 0;
    // The newline in the search text ties the match to the start of a line, so "box" inside a
    // title would not count.
    for (std::size_t at = log.find("\nbox "); at != std::string::npos; at = log.find("\nbox ", at + 1)) ++n;
    return n;
  };
  // 25 plots 641 and 29 plots 640, so swapping the two variables turns five bars into none. 650 is
  // present in both outcomes and yields no bars by itself.
  EXPECT_EQ(bars(25, {{641, 400}}), 5);
  EXPECT_EQ(bars(29, {{641, 400}, {650, 1}}), 0);
  EXPECT_EQ(bars(29, {{640, 400}, {650, 1}}), 5);
  EXPECT_EQ(bars(25, {{640, 400}, {650, 1}}), 0);
}

// From a stored energy maximum of 100, code 60 keeps 100, its monthly twin 160 takes 30 times
// that, and the accumulated codes multiply by the days in the range: 31 in May gives 3100, 365 in
// 2022 gives 36500. Demand and power factor are not scaled.
TEST(GraphCatalogue, AxisMaximumFollowsTheStoredMaximumTimesTheScale) {
  struct Case {
    std::int32_t code;
    double start, end;  // of the range the code uses
    double want;
  } const cases[] = {
      {60, D(2023, 1, 1), D(2023, 1, 6), 100},    {160, D(2022, 1, 1), D(2023, 1, 1), 3000},
      {170, D(2022, 1, 1), D(2023, 1, 1), 100},   {65, D(2023, 5, 1), D(2023, 6, 1), 3100},
      {165, D(2022, 1, 1), D(2023, 1, 1), 36500}, {25, D(2023, 1, 1), D(2023, 1, 6), 1000},
      {35, D(2023, 1, 1), D(2023, 1, 6), 1000},   {40, D(2023, 1, 1), D(2023, 1, 6), 1},
  };
  RegistrarUnit u;  // stored maxima: demand 1000, power factor 1, energy 100
  xGraph x;
  x.resize(520, 260);
  x.SetUnit(&u);
  for (const Case& c : cases) {
    // The same range is passed as period and as monthly range, so the case need not say which of
    // the two its code reads.
    ShowOn(x, c.code, u.day, c.start, c.end, c.start, c.end);
    EXPECT_DOUBLE_EQ(x.State().AxisYmax[0], c.want) << c.code;
    EXPECT_DOUBLE_EQ(x.State().AxisYmin[0], 0) << c.code;
  }
  // The demand maximum of the unit moves the reactive and correction graphs too.
  u.VarsGraphPars().Ymax(0, 800);
  // The graph is not set up again: ShowGraph alone has to pick up the new maximum, for period
  // codes and for the monthly 135.
  for (std::int32_t code : {30, 55, 135}) {
    x.ShowGraph(code);
    EXPECT_DOUBLE_EQ(x.State().AxisYmax[0], 800) << code;
  }
}

TEST(GraphCatalogue, FamilySwitchReusesRecordsAndMonthlyTwinLoadsItsOwn) {
  RegistrarUnit u;
  xGraph x;
  x.resize(520, 260);
  x.SetUnit(&u);
  ShowOn(x, 60, u.day, D(2023, 1, 1), D(2023, 1, 6));
  // Counts are compared with a snapshot, because showing the first graph has already loaded
  // records.
  const int period = u.GetVarsCalls(1);
  x.ShowGraph(61);
  EXPECT_EQ(u.GetVarsCalls(1), period);
  const int monthly = u.GetVarsCalls(6);
  // 160 is the monthly twin of 60 but reads set 6 instead of set 1, so the period records cannot
  // serve it and exactly one load is due.
  x.ShowGraph(160);
  EXPECT_EQ(u.GetVarsCalls(6), monthly + 1);
  EXPECT_EQ(x.State().RangeKind, 2);
}

TEST(GraphCatalogue, FreeMarketDrawsWholeDaysAndPutsTheRangeBack) {
  RegistrarUnit u;
  u.VarsGraphPars().Prefix(2, "k");
  xGraph x;
  x.resize(520, 260);
  x.SetUnit(&u);
  // Both ends lie 7.5 minutes past midnight, so any rounding to whole days would show in the
  // range.
  const double start = D(2023, 1, 1) + 7.5 / 1440, end = D(2023, 1, 31) + 7.5 / 1440;
  QSignalSpy dates(&x, &xGraph::GraphDateChanged);
  ShowOn(x, 76, u.day, start, end);
  // A reference to the live state, so the checks further down see what later calls to ShowGraph
  // and the drawing leave in it.
  const GraphState& g = x.State();
  // 1 to 31 January is 30 days, and the accumulated graph scales the stored maximum of 100 by them
  // to 3000.
  EXPECT_DOUBLE_EQ(g.Y1MaxScale, 30);
  EXPECT_DOUBLE_EQ(g.AxisYmax[0], 30 * 100);
  // The unit's prefix is k, but the accumulated graph moves up to M: the factor becomes one
  // millionth and the caption reads MWh.
  EXPECT_DOUBLE_EQ(g.AxisPrefixFactor[0], 0.000001);
  EXPECT_EQ(g.AxisPrefix[0], "M");
  // Compared exactly and not within a tolerance, since the range must come back unchanged.
  EXPECT_EQ(g.GraphStartDate[0], start);
  EXPECT_EQ(g.GraphEndDate[0], end);
  ASSERT_EQ(dates.count(), 1);
  EXPECT_EQ(dates[0][2].toDouble(), start);
  EXPECT_EQ(dates[0][3].toDouble(), end);
  // The records were asked for over the range as it was.
  const std::string log = DrawLog(x);
  EXPECT_NE(log.find("\"Energia [MWh]\""), std::string::npos);
  EXPECT_EQ(g.GraphStartDate[0], start);

  // Day by day (75): below the lower limit yellow, above the upper red.
  ShowOn(x, 75, u.day, D(2023, 1, 1), D(2023, 1, 6));
  // The daily graph shows single days, so its maximum stays at the stored 100 without the factor
  // of 30.
  EXPECT_DOUBLE_EQ(g.AxisYmax[0], 100);
  const std::string daily = DrawLog(x);
  // Colours keep red in the low byte: 0xFFFF is yellow, 0xFF red and 0xFF0000 blue.
  EXPECT_NE(daily.find(LogColour(0xFFFF)), std::string::npos);
  EXPECT_NE(daily.find(LogColour(0xFF)), std::string::npos);
  EXPECT_NE(daily.find(LogColour(0xFF0000)), std::string::npos);
}

TEST(GraphCatalogue, FlowPeriodScalesTheChannelMaximumByAHundred) {
  FlowUnit u;
  xGraph x;
  x.resize(520, 260);
  x.SetUnit(&u);
  ShowOn(x, 2014, u.day, D(2023, 1, 1), D(2023, 1, 6));
  // The channel maximum of 2.5, seen unscaled in the day graph below, times 100.
  EXPECT_DOUBLE_EQ(x.State().AxisYmax[0], 250);
  // RangeKind is 0 for day codes, 1 for period codes and 2 for monthly ones.
  EXPECT_EQ(x.State().RangeKind, 1);
  x.ShowGraph(2002);
  EXPECT_DOUBLE_EQ(x.State().AxisYmax[0], 2.5);
  EXPECT_EQ(x.State().RangeKind, 0);
  EXPECT_DOUBLE_EQ(x.State().AxisYmin[0], 0);
}

TEST(GraphCatalogue, DrillDownFollowsThePeriodCodeAndSurvivesDayCodes) {
  TemperatureUnit t;
  xGraph x;
  x.resize(520, 260);
  x.SetUnit(&t);
  ShowOn(x, 3019, t.day, D(2023, 1, 1), D(2023, 1, 6));
  // The day graph lies half a family below the period graph: 16 codes for temperatures (3019 to
  // 3003) and 12 for flow (2021 to 2009).
  EXPECT_EQ(x.State().DrillDownGraph, 3003);
  x.ShowGraph(3000);
  EXPECT_EQ(x.State().DrillDownGraph, 3003);

  FlowUnit f;
  xGraph y;
  y.resize(520, 260);
  y.SetUnit(&f);
  ShowOn(y, 2021, f.day, D(2023, 1, 1), D(2023, 1, 6));
  EXPECT_EQ(y.State().DrillDownGraph, 2009);
}

TEST(GraphCatalogue, ChannelTitleIsTheNameAndSuffixAndMeanIsDrawnLast) {
  TemperatureUnit t;
  xGraph x;
  x.resize(520, 260);
  x.SetUnit(&t);
  ShowOn(x, 3007, t.day, D(2023, 1, 1), D(2023, 1, 6));
  const std::string log = DrawLog(x);
  // Channel 2 has no name: the title starts with the suffix's blank.
  EXPECT_NE(log.find("\" (Temperaturas média, mínima e máxima)\""), std::string::npos);
  EXPECT_NE(log.find("\"[ºC]\""), std::string::npos);
  const GraphProperties& p = x.Props();
  // Later strokes cover earlier ones, so the order in the log is what the viewer sees: minimum,
  // maximum, then the mean on top. The last check uses rfind to compare the final use of each
  // colour.
  EXPECT_LT(log.find(LogColour(p.LineValMinColor)), log.find(LogColour(p.LineValMaxColor)));
  EXPECT_LT(log.rfind(LogColour(p.LineValMaxColor)), log.rfind(LogColour(p.Line1Color)));
}

TEST(GraphCatalogue, CodesOutsideTheCatalogueDrawNothing) {
  RegistrarUnit u;
  xGraph x;
  x.resize(520, 260);
  x.SetUnit(&u);
  ShowOn(x, 2, u.day, D(2023, 1, 1), D(2023, 1, 6));
  // A copy, not a reference, so that it keeps the state of code 2 while the unknown codes are
  // tried.
  const GraphState before = x.State();
  // One code from the gap between the families, the direct neighbours of the flow and temperature
  // ranges, and a negative one.
  for (std::int32_t code : {100, 1999, 2024, 3032, -5}) {
    x.ShowGraph(code);
    EXPECT_EQ(DrawLog(x), "") << code;
    EXPECT_EQ(x.State().AxisYmax, before.AxisYmax) << code;
    EXPECT_EQ(x.State().RangeKind, before.RangeKind) << code;
  }
}

// The spine's events around real cases.
TEST(GraphCatalogueEvents, ChangesRaiseGraphChangedOnceAndPeriodsTheirDates) {
  RegistrarUnit u;
  xGraph x;
  x.resize(520, 260);
  x.SetUnit(&u);
  // Shown before the handlers are connected, so its own events stay out of the list.
  ShowOn(x, 2, u.day, D(2023, 1, 1), D(2023, 1, 6), D(2022, 10, 1), D(2023, 1, 1));
  std::vector<std::string> order;
  QObject::connect(&x, &xGraph::GraphChanged, [&](std::int32_t now, std::int32_t before) {
    order.push_back("changed " + std::to_string(now) + " " + std::to_string(before));
  });
  QObject::connect(&x, &xGraph::GraphDateChanged, [&](std::int32_t code, std::int32_t, double, double) {
    order.push_back("dates " + std::to_string(code));
  });
  // Each step starts from the code the step before left. An argument of 0 keeps the current code,
  // which raises nothing on a day graph but the dates again on a period graph. When both events
  // come, the change precedes the dates.
  struct Step {
    std::int32_t arg;
    std::vector<std::string> want;
  } const steps[] = {
      {0, {}},
      {2, {}},
      {5, {"changed 5 2"}},
      {27, {"changed 27 5", "dates 27"}},
      {0, {"dates 27"}},
      {127, {"changed 127 27", "dates 127"}},
      {2014, {"changed 2014 127", "dates 2014"}},
      {3000, {"changed 3000 2014"}},
  };
  for (const Step& s : steps) {
    order.clear();
    x.ShowGraph(s.arg);
    EXPECT_EQ(order, s.want) << s.arg;
  }
}

TEST(GraphCatalogueEvents, PrintModeIgnoresTheArgumentAndRaisesNothing) {
  RegistrarUnit u;
  xGraph x;
  x.resize(520, 260);
  x.SetUnit(&u);
  ShowOn(x, 3, u.day, D(2023, 1, 1), D(2023, 1, 6));
  QSignalSpy changed(&x, &xGraph::GraphChanged);
  QSignalSpy dates(&x, &xGraph::GraphDateChanged);
  RecordingSurface rec(500, 200, false);
  x.SetPrintSurface(&rec);
  x.State().PrintMode = true;
  // In print mode the call draws the current graph 3 on the recorder, whatever code it is given;
  // the title checked below is that of 3, not 27.
  x.ShowGraph(27);
  x.State().PrintMode = false;
  // The recorder is declared after the graph and so is destroyed first; the graph must let go of
  // the pointer before that.
  x.SetPrintSurface(nullptr);
  EXPECT_EQ(x.Graph(), 3);
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(dates.count(), 0);
  EXPECT_NE(rec.LogText().find("\"Demanda Ativa e Fator de Potência Horário\""), std::string::npos);
}

}  // namespace
}  // namespace vexor::graph
