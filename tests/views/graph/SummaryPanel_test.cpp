/*
 * Draws the summary panel onto a recording surface and checks the log this leaves, in which a
 * drawn text appears in quotes. A test gives rows of variable ids and values; Records lays them
 * out as a variable set, Panel::Draw hands that set to DrawAbstract, and Line and Bands then
 * search the log. They see the latest drawing only, so they belong between one Draw and the next.
 * The last test goes through the graph control instead and reads a pixel of the picture.
 */
#include "views/graph/SummaryPanel.h"

#include <gtest/gtest.h>

#include <map>

#include "views/graph/RecordingSurface.h"
#include "views/graph/fake_vars_unit_fixture.h"
#include "views/graph/golden_fixture.h"
#include "views/graph/test_catalogue_fixture.h"

namespace vexor::graph::test {
namespace {

const std::array<std::int32_t, 5> kX = {75, 180, 1200, 1875, 1950};

// Flattens rows into one table with a column per id, in order of first appearance. Rows {922} and
// {906, 922} give the columns 922, 906.
struct Records {
  std::vector<std::int32_t> map;
  std::vector<double> recs;
  explicit Records(const std::vector<std::map<std::int32_t, double>>& rows) {
    for (const auto& row : rows)
      for (const auto& [id, v] : row)
        if (std::find(map.begin(), map.end(), id) == map.end()) map.push_back(id);
    for (const auto& row : rows)
      for (std::int32_t id : map) {
        // An id the row lacks becomes NaN, so that each record keeps exactly map.size() values and
        // the columns stay aligned.
        const auto it = row.find(id);
        recs.push_back(it == row.end() ? std::nan("") : it->second);
      }
  }
  // Without rows this is a set that loaded well but has no columns and no records.
  VarsSetView View() const { return VarsSetView(map, recs, map.size(), true); }
};

// insert leaves ids already present alone, so a test can override 610 to 613 by giving its own.
// 610 is the sum of the others: 12 + 60 + 24 = 96.
std::map<std::int32_t, double> Posts(std::map<std::int32_t, double> extra) {
  extra.insert({{610, 96}, {611, 12}, {612, 60}, {613, 24}});
  return extra;
}

struct Panel {
  FakeVarsUnit unit;
  RecordingSurface s{160, 374, false};
  Panel() {
    // With the factor 0.001 and one decimal, 700000 is written as 700,0.
    unit.VarsGraphPars().PrefixFactor(0, 0.001);
    unit.VarsGraphPars().Format(0, "0.0");
    unit.VarsGraphPars().Format(1, "0.000");
    unit.VarsGraphPars().Prefix(1, "");
    unit.VarsGraphPars().PrefixFactor(2, 0.001);
    unit.VarsGraphPars().Format(2, "#,##0");
  }
  std::string Draw(std::int32_t code, const std::vector<std::map<std::int32_t, double>>& rows) {
    const Records r(rows);
    s.ClearLog();
    DrawAbstract(s, code, r.View(), unit.VarsGraphPars(), kX, 8000);
    return s.LogText();
  }
  // The quotes are part of the search, so "0" does not match "0,920". The first match wins, and an
  // empty string means the text was not drawn.
  std::string Line(const std::string& text) const {
    for (const auto& l : s.Log())
      if (l.find("\"" + text + "\"") != std::string::npos) return l;
    return {};
  }
  // The last word of each box line, its colour, in drawing order.
  std::vector<std::string> Bands() const {
    std::vector<std::string> out;
    for (const auto& l : s.Log())
      if (l.rfind("box ", 0) == 0) out.push_back(l.substr(l.rfind(' ') + 1));
    return out;
  }
};

TEST(SummaryPanel, DayAndPeriodGolden) {
  Panel p;
  const auto day = Posts({{641, 800000},
                          {642, 700000},
                          {643, 300000},
                          {742, 900000},
                          {747, 0.05},
                          {616, 1e6},
                          {617, 2e6},
                          {618, 5e5},
                          {615, 3.5e6},
                          {737, 0.5},
                          {738, 0.6},
                          {739, 0.4},
                          {736, 0.55}});
  ExpectGolden("abstract_day_1.log", p.Draw(1, {day}));
  EXPECT_EQ(p.Bands().size(), 3u);
  EXPECT_FALSE(p.Line("Total").empty());
  EXPECT_FALSE(p.Line("Geral").empty());
  ExpectGolden("abstract_period_26.log", p.Draw(26, {day}));
  // Only the FPI lines carry figures.
  EXPECT_FALSE(p.Line("700,0").empty());
  // 800,0 would be 641 and 1.000 would be 616 (1e6 times 0.001), which the day drawing may show
  // but this one must not.
  EXPECT_TRUE(p.Line("800,0").empty());
  EXPECT_TRUE(p.Line("1.000").empty());
}

TEST(SummaryPanel, ChecksColourFiguresAndBands) {
  struct Case {
    const char* name;
    std::int32_t code;
    std::map<std::int32_t, double> vars;
    std::string text, colour, band;
  };
  // With 100000 contracted and a tolerance of 0.05 the limit is 105000: 103000 stays black on a
  // yellow band, 106000 turns red. For the power factor 0.92 itself still passes.
  const std::vector<Case> cases = {
      {"within tolerance", 1, {{641, 103000}, {742, 100000}, {747, 0.05}}, "103,0%", "#000000", "#FFFFD0"},
      {"beyond tolerance", 1, {{641, 106000}, {742, 100000}, {747, 0.05}}, "106,0%", "#FF0000", "#FFD0D0"},
      {"later post within keeps red",
       1,
       {{641, 106000}, {742, 100000}, {747, 0.05}, {642, 103000}, {743, 100000}, {748, 0.05}},
       "103,0%",
       "#000000",
       "#FFD0D0"},
      {"no contract: dark grey", 1, {{641, 106000}, {747, 0.05}}, "106,0", "#404040", "#F7F7F7"},
      {"power factor below", 14, {{689, 0.919}}, "0,919", "#FF0000", "#FFD0D0"},
      {"power factor on the floor", 14, {{689, 0.92}}, "0,920", "#000000", "#F7F7F7"},
      {"excess zero", 14, {{636, 0}}, "0", "#000000", "#F7F7F7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Panel p;
    const std::string log = p.Draw(c.code, {Posts(c.vars)});
    const std::string line = p.Line(c.text);
    ASSERT_FALSE(line.empty()) << log;
    EXPECT_EQ(line.substr(line.rfind(' ') + 1), c.colour) << line;
    // The excess is looked up in the third band of code 14; the other cases look at the first.
    const std::size_t band = c.code == 14 && c.text == "0" ? 2 : 0;
    EXPECT_EQ(p.Bands()[band], c.band);
  }
}

TEST(SummaryPanel, FreeMarketRowsReadTheLastRecord) {
  Panel p;
  // The expected -5,000 is the last record's 922 in millions with its sign turned, which the first
  // record's 1 could not give. 923 at 10e6 lies under the 12e6 of 917, hence Sobra and not
  // Exposição.
  p.Draw(75, {{{922, 1}}, {{922, 5000000}, {906, 0.03}, {923, 10e6}, {917, 12e6}, {918, 20e6}, {924, 0.5}}});
  EXPECT_FALSE(p.Line("-5,000").empty());
  EXPECT_FALSE(p.Line("3").empty());
  EXPECT_FALSE(p.Line("Sobra").empty());
  EXPECT_TRUE(p.Line("Exposição").empty());
  EXPECT_EQ(p.Bands()[2], "#FFFFD0");
}

TEST(SummaryPanel, NoRecordShowsDashesOnly) {
  for (std::int32_t code : {1, 29, 75}) {
    Panel p;
    p.Draw(code, {});
    int figures = 0, dashes = 0;
    for (const auto& l : p.s.Log()) {
      // Figures are recognised by a leading digit. The cast keeps std::isdigit defined for the
      // UTF-8 bytes of accented labels.
      if (l.find("\"-\"") != std::string::npos)
        ++dashes;
      else if (l.rfind("text ", 0) == 0 && std::isdigit(static_cast<unsigned char>(l[l.find('"') + 1])))
        ++figures;
    }
    EXPECT_EQ(figures, 0) << code;
    EXPECT_GT(dashes, 0) << code;
  }
}

TEST(SummaryPanel, DrawnAfterEachScreenDrawing) {
  GraphFixture f;
  AbstractPicture pic;
  InstallSummaryPanel(f.graph, pic);
  // 920000 is about 102,2 % of 900000, inside the 5 % tolerance, so the band is expected in
  // #FFFFD0, that is 255, 255, 208.
  f.unit.SetRecords(1, {Posts({{2, f.jan31}, {641, 920000}, {742, 900000}, {747, 0.05}})});
  f.graph.LoadGraph(1, f.jan31, 0, 0);
  // The band of the first row turned yellow.
  EXPECT_EQ(pic.Image().pixelColor(2, 3), QColor(255, 255, 208));
}

}  // namespace
}  // namespace vexor::graph::test
