// The registrar graph catalogue and vars maps.
#include <gtest/gtest.h>

#include <map>

#include "units/vexor/modUnit_Vexor.h"

namespace vexor {
namespace {

// Pins the contents of the registrar's graph menu table and of its variable maps, so that an
// accidental edit to either shows up as a failure. The first test walks the whole table and sorts
// rows by code into submenus, separators and graphs; the second checks single rows by position,
// which catches a reordering the totals would miss. The last test reads each map through its
// getter, then checks which set number VexorVarsMap resolves to which map.
TEST(VexorCatalogue, EveryGraphCodeOnceAndMonthlyCaptionsRepeatDailyOnes) {
  const std::vector<GraphsMenuRow> t = GetGraphsMenuTable();
  ASSERT_EQ(t.size(), 163u);
  std::map<std::int32_t, std::string> captions;
  int submenus = 0, separators = 0;
  for (const GraphsMenuRow& r : t) {
    EXPECT_GE(r.Level, 0);
    EXPECT_LE(r.Level, 2);
    if (r.Code == kGraphsMenuSubmenu) {
      ++submenus;
    } else if (r.Code == kGraphsMenuSeparator) {
      ++separators;
      EXPECT_EQ(r.Caption, "");
    } else {
      EXPECT_TRUE(captions.emplace(r.Code, r.Caption).second) << "code twice: " << r.Code;
    }
  }
  // Codes 1 to 76 and 125 to 174 make 76 + 50 = 126, so together with the two loops below no other
  // code can be present. 126 + 15 + 22 also accounts for the 163 rows.
  EXPECT_EQ(captions.size(), 126u);
  EXPECT_EQ(submenus, 15);
  EXPECT_EQ(separators, 22);
  for (std::int32_t c = 1; c <= 76; ++c) EXPECT_TRUE(captions.count(c)) << c;
  for (std::int32_t c = 125; c <= 174; ++c) {
    // Checked first because captions[c] would insert an empty caption for an absent code. Code 125
    // must repeat the caption of 25, and 174 that of 74.
    ASSERT_TRUE(captions.count(c)) << c;
    EXPECT_EQ(captions[c], captions[c - 100]) << c;
  }
  EXPECT_EQ(captions.begin()->first, 1);
  EXPECT_EQ(captions.rbegin()->first, 174);
}

TEST(VexorCatalogue, RowsAtKnownPositions) {
  const std::vector<GraphsMenuRow> t = GetGraphsMenuTable();
  ASSERT_EQ(t.size(), 163u);
  EXPECT_EQ(t[0], (GraphsMenuRow{0, "P   \u00B7 Demanda Ativa", -1}));
  EXPECT_EQ(t[13], (GraphsMenuRow{1, "Mensal", -1}));
  EXPECT_EQ(t[14], (GraphsMenuRow{2, "Demanda Ativa Máxima - P", 125}));
  EXPECT_EQ(t[19], (GraphsMenuRow{0, "Ep \u00B7 Consumo", -1}));
  EXPECT_EQ(t[38], (GraphsMenuRow{2, "", -2}));
  EXPECT_EQ(t[44], (GraphsMenuRow{0, "", -2}));
  EXPECT_EQ(t[82], (GraphsMenuRow{1, "Correção Capacitiva e Fator de Potência Horários", 23}));
  EXPECT_EQ(t[109], (GraphsMenuRow{0, "Ex  \u00B7 Energia Reativa Excedente", -1}));
  EXPECT_EQ(t[122], (GraphsMenuRow{0, "", -2}));
  EXPECT_EQ(t[141], (GraphsMenuRow{0, "S    \u00B7 Demanda Aparente", -1}));
  EXPECT_EQ(t[159], (GraphsMenuRow{0, "", -2}));
  EXPECT_EQ(t[160], (GraphsMenuRow{0, "Contratação ACL", -1}));
  EXPECT_EQ(t[162], (GraphsMenuRow{1, "Consumo + Perdas - PROINFA Acumulados", 76}));
  // A copy: changing it leaves the shared table alone.
  std::vector<GraphsMenuRow> copy = GetGraphsMenuTable();
  copy[0].Caption = "x";
  EXPECT_EQ(GetGraphsMenuTable()[0].Caption, t[0].Caption);
}

TEST(VexorCatalogue, VarsMapsBySet) {
  const auto& current = GetVarsMapCurrent();
  ASSERT_EQ(current.size(), 35u);
  EXPECT_EQ(current[17], 0);
  EXPECT_EQ(current[34], 0);
  EXPECT_EQ(current[18], -2);
  const auto& day = GetVarsMapDay();
  ASSERT_EQ(day.size(), 22u);
  EXPECT_EQ(day.back(), 6);
  const auto& period = GetVarsMapPeriod();
  ASSERT_EQ(period.size(), 150u);
  EXPECT_EQ(period[3], 610);
  EXPECT_EQ(period[148], 755);
  EXPECT_EQ(period[149], 14);
  const auto& acl = GetVarsMapAcl();
  ASSERT_EQ(acl.size(), 25u);
  EXPECT_EQ(acl[1], 901);
  EXPECT_EQ(acl[24], 924);

  // Addresses are compared, so VexorVarsMap must return the getters' own maps and not equal
  // copies; a set number without a map gives null.
  EXPECT_EQ(VexorVarsMap(-1), &current);
  EXPECT_EQ(VexorVarsMap(0), &day);
  for (std::int32_t set : {1, 2, 6}) EXPECT_EQ(VexorVarsMap(set), &period) << set;
  EXPECT_EQ(VexorVarsMap(5), &acl);
  for (std::int32_t set : {3, 4, 7, -2}) EXPECT_EQ(VexorVarsMap(set), nullptr) << set;
}

}  // namespace
}  // namespace vexor
