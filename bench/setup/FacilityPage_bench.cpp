// The facility page's model over a large facility: showing it (the members
// placed in their groups) and reading it back.
#include <benchmark/benchmark.h>

#include <string>

#include "setup/SetupFacilityPage.h"

namespace {

// Builds a facility in memory and times FacilityPageModel creating its panel from it and reading
// the panel back. Facility makes the state from the two benchmark arguments, members and groups,
// and Digits pads the parts of each member's index to four places. Digits takes 0 to 9999: with
// five digits the unsigned 4 - text.size() wraps and the string constructor throws.
std::string Digits(int value) {
  const std::string text = std::to_string(value);
  return std::string(4 - text.size(), '0') + text;
}

// members units in groups groups, with one billing period each ten members.
vexor::SetupUnitsState Facility(int members, int groups) {
  vexor::SetupUnitsState s;
  vexor::SetupFacilityRow f;
  f.Id = "000001";
  f.Name = "Edifício";
  for (int g = 0; g < groups; ++g) f.Groups.push_back({Digits(g), "Grupo " + std::to_string(g)});
  for (int m = 0; m < members; ++m) {
    vexor::SetupFacilityMemberRow row;
    // Members are dealt round the groups: with 100 groups, member 257 gets "0057.0002". groups
    // must not be zero.
    row.Index = Digits(m % groups) + "." + Digits(m / groups);
    row.Key = "Vexor-" + std::to_string(100000 + m) + "-1";
    row.ShownName = row.UnitName = "Loja " + std::to_string(m);
    f.Members.push_back(row);
  }
  for (int b = 0; b < members / 10; ++b) {
    vexor::SetupFacilityBillingRow row;
    row.Date = 40000 + b;
    f.Billings.push_back(row);
  }
  s.Facilities.push_back(f);
  return s;
}

void BM_FacilityShow(benchmark::State& st) {
  const vexor::SetupUnitsState base = Facility(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)));
  for (auto _ : st) {
    // Every pass starts from an unchanged copy of base; the copying is part of the measured time.
    vexor::SetupUnitsState s = base;
    vexor::FacilityPageModel page(s, [] { return 46000.0; });
    page.FacilityPanelCreate();
    benchmark::DoNotOptimize(page.MembersTree.size());
  }
}
BENCHMARK(BM_FacilityShow)->Args({1000, 100})->Args({10000, 1000})->Unit(benchmark::kMillisecond);

void BM_FacilityPanelRead(benchmark::State& st) {
  vexor::SetupUnitsState s = Facility(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)));
  vexor::FacilityPageModel page(s, [] { return 46000.0; });
  // Created once, outside the timing, so the loop measures the reading alone.
  page.FacilityPanelCreate();
  for (auto _ : st) {
    page.FacilityPanelRead();
    benchmark::DoNotOptimize(s.Facilities[0].Members.size());
  }
}
BENCHMARK(BM_FacilityPanelRead)->Args({1000, 100})->Unit(benchmark::kMillisecond);

}  // namespace
