// The hotel group's billing report: the executive report laid out from
// injected figures (a golden display list), and the window's pages, lists,
// scrolling and commands offscreen.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "common/DaySerial.h"
#include "support/GoldenText.h"
#include "support/ReportDisplayList.h"
#include "support/SourcePath.h"
#include "units/hotel/VeltoReport.h"
#include "units/hotel/ui/Form__Velto.h"

namespace vexor {
namespace {

// The list starts with an empty entry so that installations are numbered from 1: Figures(3) has
// four entries. The second has no rooms available, which tests a division by zero, and the third
// is not valid. The fractions are halves and quarters, which a float holds exactly.
std::vector<GroupInstallationFigures> Figures(int count) {
  std::vector<GroupInstallationFigures> all(1);
  for (int i = 1; i <= count; ++i) {
    GroupInstallationFigures f;
    f.Identification = "Hotel " + std::to_string(i);
    f.Tariff = 1;
    f.BaselineTariff = 0;
    f.ContractedDemandP = 120.5f;
    f.BaselineContractedDemandP = 150;
    f.ContractedDemandFP = 300;
    f.BaselineContractedDemandFP = 320.25f;
    f.RegisteredDemandP = 110.25f;
    f.RegisteredDemandFP = 280;
    f.Consumption = 123456;
    f.Costs = {{{10000.5f, 11000}, {9000, 9500.75f}, {12000, 12500}}};
    f.RoomNightsAvailable = i == 2 ? 0 : 3100;
    f.RoomNightsOccupied = 2015;
    f.Valid = i != 3;
    f.StartDate = DateSerial(2021, 3, 1);
    f.EndDate = DateSerial(2021, 4, 1);
    all.push_back(f);
  }
  return all;
}

TEST(VeltoReport, ExecutiveReportOfInjectedFigures) {
  const FixedReportTextMeter meter;
  classReport report;
  ExecutiveReportLayout layout;
  layout.AnalysisMonth = DateSerial(2021, 3, 1);
  layout.PictureHeight = 18000;
  layout.PictureLineHeight = 200;
  // The figures and the text meter are both passed in, so the list compared with the golden file
  // does not depend on a database.
  const ReportScrollState s = AssemblyExecutiveReport(layout, Figures(3), meter, report);
  test::ExpectGoldenFile(test::TestSourceDir(__FILE__) / "golden" / "velto_executive.txt", test::DisplayList(report));
  EXPECT_EQ(s.ContentHeight, report.Height());
  EXPECT_EQ(s.Max, 1) << "a report that fits has a range of 1";
  EXPECT_EQ(s.Factor, 1.0f);
}

TEST(VeltoReport, EmptyListTallReportAndPaper) {
  const FixedReportTextMeter meter;
  classReport report;
  ExecutiveReportLayout layout;
  layout.PictureHeight = 18000;
  layout.PictureLineHeight = 200;
  const ReportScrollState empty = AssemblyExecutiveReport(layout, {}, meter, report);
  // Title, period and its month, rule, two headings, rule, closing line.
  EXPECT_EQ(report.Count(), 7);
  // Items are numbered from 1, so 7 is the last. With no installations between them, the closing
  // line falls at the same height as the rule under the headings.
  const ReportItem closing = report.ItemAt(7);
  const ReportItem rule = report.ItemAt(6);
  ASSERT_TRUE(closing.Line() && rule.Line());
  EXPECT_EQ(closing.Line()->Y1, rule.Line()->Y1);
  EXPECT_EQ(empty.Max, 1);
  const ReportScrollState tall = AssemblyExecutiveReport(layout, Figures(300), meter, report);
  // The scroll range stops at 32767, the largest signed 16-bit value. For a taller report the
  // factor rises above 1 instead.
  EXPECT_EQ(tall.Max, 32767);
  EXPECT_GT(tall.Factor, 1.0f);
  // The same report object is filled again, now for paper: twelve installations do not fit above
  // the printable bottom of 15000 and need a further page.
  layout.Kind = 1;
  layout.PrintableBottom = 15000;
  AssemblyExecutiveReport(layout, Figures(12), meter, report);
  EXPECT_GT(report.GetPages(), 1);
}

TEST(FormVelto, PagesListsScrollingAndCommands) {
  Form__Velto w;
  w.show();
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Velto"));
  EXPECT_EQ(w.MonthList()->count(), 12);
  EXPECT_EQ(w.MonthList()->itemText(2), QStringLiteral("    março"));
  EXPECT_EQ(w.YearList()->itemText(0), QStringLiteral("        2000"));
  EXPECT_GE(w.YearList()->count(), 6);
  EXPECT_FALSE(w.ScrollBar()->isVisible());
  w.MonthList()->setCurrentIndex(2);
  // The years start at 2000, so index 21 is 2021, and month index 2 is March. The analysis month
  // is the first day of that month.
  w.YearList()->setCurrentIndex(21);
  EXPECT_EQ(w.AnalysisMonth(), DateSerial(2021, 3, 1));
  w.SetInstallations(Figures(40));
  w.AssembleExecutive();
  // The report was assembled before its page was selected. Forty installations make it taller than
  // the picture, so the scroll bar appears with the page.
  w.SelectTab(1);
  EXPECT_TRUE(w.ScrollBar()->isVisible());
  EXPECT_GT(w.ScrollState(1).Max, 1);
  // A deep copy, so that painting the scrolled report cannot change the image kept for the
  // comparison.
  const QImage top = w.PictureImage().copy();
  w.ScrollBar()->setValue(w.ScrollBar()->value() + 10 * w.ScrollBar()->singleStep());
  EXPECT_EQ(w.ScrollState(1).Value, w.ScrollBar()->value());
  EXPECT_NE(w.PictureImage(), top) << "the report moved";
  w.SelectTab(2);
  EXPECT_TRUE(w.SettingsPage()->isVisible());
  EXPECT_FALSE(w.ReportPicture()->isVisible());
  w.SelectTab(0);
  EXPECT_FALSE(w.ScrollBar()->isVisible()) << "the summary page stays empty";
  QTest::keyClick(&w, Qt::Key_F5);
  QTest::mouseClick(w.ProcessButton(), Qt::LeftButton);
  // Neither the key nor the button puts anything into the summary report, whose count stays at -1.
  EXPECT_EQ(w.Report(0).Count(), -1);
  w.resize(977, 600);
  w.FormDblClick();
  // The title shows the window's size at fifteen units a pixel: 977 * 15 = 14655 and 600 * 15 =
  // 9000.
  EXPECT_EQ(w.windowTitle(), QStringLiteral("14655x9000"));
  EXPECT_TRUE(w.MenuGraphsCreate(0).empty());
}

}  // namespace
}  // namespace vexor
