/*
 * Checks the scroll-bar arithmetic of the report area and the two passes over a report's items,
 * one drawing them at an offset and one printing them sheet by sheet. ReportScrollFor makes a bar
 * from the heights and the last value, and ReportScrollOffset turns a bar value back into the
 * shift DrawReportArea takes. Drawing goes to recording surfaces whose logs are compared with
 * golden files, while callbacks note the page ends and new sheets.
 */
#include "reports/ui/ReportArea.h"

#include <gtest/gtest.h>

#include "../../views/graph/golden_fixture.h"
#include "views/graph/RecordingSurface.h"

namespace vexor {
namespace {

using graph::test::ExpectGolden;

TEST(ReportScrollFor, FiguresOverAnAreaOf3000Twips) {
  // A line of the area's "0": 195 twips; a line step is 1.1 of it.
  struct Case {
    std::int32_t report;
    std::int32_t last;
    // With r 1.2 the maximum is 0.2 of 32767, cut to 6553, and the large change stops at 32767 -
    // 45 = 32722. The small change is the large one times 214.5 / 3000: 32722 gives 2340, 21800
    // gives 1559.
    ReportScroll expected;
  } cases[] = {
      {2999, 500, {false, 0, 1, 1, 500}},             // fits: no bar, the value kept
      {3000, 0, {true, 0, 32722, 2340, 0}},           // exactly as high: a bar with nothing to scroll
      {3600, 0, {true, 6553, 32722, 2340, 0}},        // r 1.2
      {3600, 9000, {true, 6553, 32722, 2340, 6553}},  // lowered to the maximum
      {7500, 0, {true, 32767, 21800, 1559, 0}},       // r 2.5: L = 32767 / 1.5 - 45
      {0, 0, {false, 0, 1, 1, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReportScrollFor(c.report, 3000, 195, c.last), c.expected) << c.report << " from " << c.last;
  // A maximum of 0 still yields offset 0. At the full maximum the offset is area less report, 3000
  // - 7500 = -4500.
  EXPECT_EQ(ReportScrollOffset(3000, 3000, 0, 0), 0);
  EXPECT_EQ(ReportScrollOffset(7500, 3000, 32767, 32767), -4500);
  EXPECT_EQ(ReportScrollOffset(7500, 3000, 32767, 0), 0);
}

TEST(ReportScrollFor, NoAreaOrUnderOneLineHasNoBar) {
  // 150 is positive but less than the 195 of one line.
  for (const std::int32_t area : {0, -15, 150}) EXPECT_FALSE(ReportScrollFor(9000, area, 195, 7).Visible) << area;
}

TEST(ReportScrollFor, ChangesStayPositiveOnTallReports) {
  // Above 729 area heights 32767 / (r - 1) - 45 is negative.
  const ReportScroll s = ReportScrollFor(3000 * 1000, 3000, 195, 0);
  // At 1000 area heights the formula gives 32767 / 999 - 45, about -12, so both changes are raised
  // to 1.
  EXPECT_TRUE(s.Visible);
  EXPECT_EQ(s.Max, 32767);
  EXPECT_EQ(s.LargeChange, 1);
  EXPECT_EQ(s.SmallChange, 1);
}

// Texts every 300 twips, a rule under each, a filled bar and an outlined
// box, a page break and a picture (neither drawn).
classReport SampleReport(int lines) {
  classReport r;
  r.SetTitle("Faturamento");
  for (int i = 0; i < lines; ++i) {
    r.AddText("Linha " + std::to_string(i), 0, i * 300, "Arial", 9, i % 2 ? 0x0000FF : 0, i == 0, i == 1);
    r.AddLine(0, i * 300 + 280, 10400, i * 300 + 280, 0xC0C0C0, false, false);
  }
  r.AddLine(100, 50, 900, 250, 0x00FF00, true, true);
  r.AddLine(1000, 50, 1900, 250, 0xFF0000, true, false);
  r.AddPageBreak();
  r.AddPicture(nullptr, 0, 0);
  // 25 lines give 7500, the r 2.5 case above, whose lowest offset is -4500.
  r.SetHeight(lines * 300);
  return r;
}

TEST(DrawReportArea, TopAndScrolledGolden) {
  classReport r = SampleReport(25);
  graph::RecordingSurface top(200, 200, false);
  DrawReportArea(top, r, 0);
  // Later texts end the pass: the last drawn lies within the area.
  ExpectGolden("report_area_top.log", top.LogText());
  graph::RecordingSurface scrolled(200, 200, false);
  DrawReportArea(scrolled, r, -4500);
  ExpectGolden("report_area_scrolled.log", scrolled.LogText());
  EXPECT_EQ(scrolled.LogText().find("\"Linha 0\""), std::string::npos);
  EXPECT_NE(scrolled.LogText().find("\"Linha 15\""), std::string::npos);
}

// The callbacks hold this object's address, so a copy would still write to the first one: build it
// in place, one per run. Ending a page also sets the surface's colour to 0, so the next page's
// items follow a changed colour.
struct PrintedPages {
  graph::RecordingSurface page{800, 1100, true, 100};
  std::vector<std::string> frames;
  ReportPageFrame frame{[this](const std::string& t) { page.SetForeColor(0), frames.push_back("end " + t); },
                        [this] { frames.push_back("new page"); }};
};

// Breaks go only between pages: 3 pages have 2 breaks, and 0 gives a report without items.
classReport Pages(int pages) {
  classReport r;
  for (int p = 0; p < pages; ++p) {
    if (p > 0) r.AddPageBreak();
    r.AddText("Página " + std::to_string(p + 1), 0, 0, "Arial", 9, 0x0000FF);
  }
  return r;
}

TEST(PrintReportItems, PagesNumberedOverAllReportsAndNoSheetForAnEmptyOne) {
  struct Case {
    std::vector<int> pages;
    std::vector<std::string> frames;
  } cases[] = {
      {{2, 0, 1}, {"end 1/3", "new page", "end 2/3", "new page", "end 3/3"}},
      {{1, 0}, {"end 1/1"}},
      {{0, 1}, {"end 1/1"}},
      {{0}, {}},
  };
  for (const Case& c : cases) {
    std::vector<classReport> reports;
    for (int p : c.pages) reports.push_back(Pages(p));
    PrintedPages out;
    // n sheets record n ends and n - 1 new pages, so 5 entries mean (5 + 1) / 2 = 3 sheets and
    // none means 0.
    EXPECT_EQ(PrintReportItems(out.page, reports, true, out.frame), static_cast<std::int32_t>(c.frames.size() + 1) / 2);
    EXPECT_EQ(out.frames, c.frames) << c.pages.size();
  }
}

TEST(PrintReportItems, WithoutColourOnlyFilledBarsKeepTheirColourGolden) {
  std::vector<classReport> reports{SampleReport(3)};
  PrintedPages colour;
  PrintReportItems(colour.page, reports, true, colour.frame);
  PrintedPages black;
  PrintReportItems(black.page, reports, false, black.frame);
  // This colour can come only from the odd texts or the outlined box, not from the filled bar.
  EXPECT_NE(colour.page.LogText().find("#FF0000"), std::string::npos);
  ExpectGolden("report_print_black.log", black.page.LogText());
  // The sample's page break makes the second sheet, though only a null picture follows it.
  EXPECT_EQ(black.frames, (std::vector<std::string>{"end 1/2", "new page", "end 2/2"}));
}

}  // namespace
}  // namespace vexor
