// Navigation, pointer interaction and the limit editors of the control,
// driven with QTest on a fake unit.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>

#include "test_catalogue_fixture.h"
#include "views/graph/GraphMath.h"
#include "views/graph/GraphNavigation.h"
#include "views/graph/GraphPlot.h"

namespace vexor::graph {
namespace {

using test::GraphFixture;

// A family is a ring of codes that differs from plain counting: 5 goes forward to 1 and 1 goes
// back to 5, while 16 jumps to 14. An empty optional (3032) means the code has no neighbour to go
// to, which is a different answer from the engaged value -1 that 0 gives going back.
TEST(GraphNavigation, CycleGraphFamilies) {
  const struct {
    std::int32_t code;
    bool previous;
    std::optional<std::int32_t> want;
  } cases[] = {{5, false, 1},   {1, true, 5},        {76, false, 75},
               {16, false, 14}, {3, false, 4},       {100, false, 101},
               {0, true, -1},   {3031, false, 3028}, {3032, false, std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(CycleGraphCode(c.code, c.previous), c.want) << c.code;
}

// Dates are day serials with the time as a fraction, so a record is stamped at the end of its
// interval. That is why a first record at 0.25 of a day counts for that day while one at exactly
// 0.0 closes the day before.
TEST(GraphNavigation, StoredDaysAndRanges) {
  const double jan1 = DateSerial(2023, 1, 1);
  // A first record at exactly midnight belongs to the day before.
  EXPECT_EQ(StoredDaysOf(jan1, jan1 + 40.5, 0).First, jan1 - 1);
  EXPECT_EQ(StoredDaysOf(jan1 + 0.25, jan1 + 40.5, 0).First, jan1);
  // With 0 as the first stored date there is no first record, so the day of the current values
  // stands in for it.
  EXPECT_EQ(StoredDaysOf(0, jan1 + 40.5, static_cast<std::int32_t>(jan1) + 3).First, jan1 + 3);
  // Current values newer than the stored records.
  EXPECT_EQ(StoredDaysOf(jan1, jan1 + 5.5, static_cast<std::int32_t>(jan1) + 9).Last, jan1 + 9);
  // The stored days start on 11 January, yet the ranges below are held to 1 January: a period is
  // clamped to the start of the first stored month, not to the first stored day.
  const StoredDays days{static_cast<std::int32_t>(jan1) + 10, static_cast<std::int32_t>(jan1) + 70};
  // Back a month from the first stored month keeps the length.
  const ClampedRange slid = ClampRange(1, days, jan1 - 31, jan1, jan1, jan1 + 31, true);
  // With the last argument true the range slides whole. Asked for 31 days ending on 1 January, it
  // becomes 1 January to 1 February, still 31 days long.
  EXPECT_EQ(slid.Start, jan1);
  EXPECT_EQ(slid.End, jan1 + 31);
  // A longer typed period starting before it: only the start is cut.
  const ClampedRange cut = ClampRange(1, days, jan1 - 40, jan1 + 20, jan1, jan1 + 31, false);
  // With false the end stays where it was typed, so the 60 days asked for shrink to the 20 from 1
  // January on.
  EXPECT_EQ(cut.Start, jan1);
  EXPECT_EQ(cut.End, jan1 + 20);
}

// A unit without data has no day: the bar shows no date, not 30.12.1899.
TEST(xGraphNavigation, AUnitWithoutDataShowsNoDate) {
  test::FakeVarsUnit unit;
  // Zero for both dates means nothing is stored. Formatted as a date, serial 0 would come out as a
  // day in 1899, so the captions have to test for it.
  unit.SetStoredDates(0, 0);
  xGraph x;
  x.SetCaseTable(test::TestCases);
  x.SetUnit(&unit);
  x.ShowGraph(1);
  EXPECT_EQ(x.txtNavBar()->text(), QString());
  EXPECT_EQ(x.cmdNavBar(6)->text(), QString());
  // The tooltip names the button's purpose and not a date, so it stays when the caption is empty.
  EXPECT_EQ(x.cmdNavBar(6)->toolTip(), QStringLiteral(" Dia atual "));
  EXPECT_EQ(x.PrintedDateLine(), "");
  x.ShowGraph(25);
  EXPECT_EQ(x.cmdNavBar(6)->text(), QString());
  // A real day still shows.
  NavDates d;
  // GraphDate and CurrentDay are whole day serials here, so both take the same value through one
  // cast.
  d.GraphDate = d.CurrentDay = static_cast<std::int32_t>(DateSerial(2023, 1, 31));
  const NavCaption c = NavCaptionFor(d);
  EXPECT_NE(c.Text.find("2023"), std::string::npos);
  EXPECT_EQ(c.ButtonCaption, "31.01.23");
}

// The case names show which arrow each button index carries. Steps by month keep to real dates:
// from 31 January, one month on is 28 February, and from 5 March the target is cut to 10 March,
// the last stored day. The today button goes to the day of the unit's current record, which the
// fixture sets to 31 January, and not to the last stored day.
TEST(xGraphNavigation, ButtonsStayWithinTheStoredDays) {
  GraphFixture f;
  // These dates replace the ones the fixture bound with, so the limits have to be read from the
  // unit after binding.
  f.unit.SetStoredDates(DateSerial(2023, 1, 1) + 0.01, DateSerial(2023, 3, 10) + 0.5);
  f.graph.State().GraphDate = static_cast<std::int32_t>(f.jan31) - 1;  // not the day shown, so it moves
  f.graph.ShowGraph(1);
  const struct {
    const char* name;
    double from;
    int button;
    double want;
  } cases[] = {
      {">>> from 31 January", f.jan31, 5, DateSerial(2023, 2, 28)},
      {"> on the last stored day", DateSerial(2023, 3, 10), 3, DateSerial(2023, 3, 10)},
      {">>> inside the last month", DateSerial(2023, 3, 5), 5, DateSerial(2023, 3, 10)},
      {"<< on the first stored day", DateSerial(2023, 1, 1), 1, DateSerial(2023, 1, 1)},
      {"< from the second day", DateSerial(2023, 1, 2), 2, DateSerial(2023, 1, 1)},
      {"today button", DateSerial(2023, 1, 5), 6, f.jan31},
  };
  for (const auto& c : cases) {
    // The start day is written straight into the state without a drawing, so the cases do not
    // depend on where the one before ended.
    f.graph.State().GraphDate = static_cast<std::int32_t>(c.from);
    QTest::mouseClick(f.graph.cmdNavBar(c.button), Qt::LeftButton);
    EXPECT_EQ(f.graph.State().GraphDate, c.want) << c.name;
  }
  // Stepping onto the last day that can be shown follows the newest data.
  f.graph.State().GraphDate = static_cast<std::int32_t>(DateSerial(2023, 3, 9));
  // From 9 March one day forward lands on 10 March, the last stored day, which switches following
  // on.
  f.graph.NavButtonClick(3);
  EXPECT_TRUE(f.graph.State().FollowCurrent);
  // A step that changes nothing neither loads nor draws.
  const int loads = f.unit.GetVarsCalls(0);
  f.graph.NavButtonClick(3);
  EXPECT_EQ(f.unit.GetVarsCalls(0), loads);
}

TEST(xGraphNavigation, TypedDatesAndPeriods) {
  GraphFixture f;
  f.graph.ShowGraph(1);
  QLineEdit* box = f.graph.txtNavBar();
  box->setFocus();
  // The box changes from the long caption to the short editable date when it gets the focus, and
  // that event must be delivered before the text is read.
  QApplication::processEvents();
  EXPECT_EQ(box->text().toStdString(), "31.01.2023");
  box->setText("15/01/2023");
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_EQ(f.graph.State().GraphDate, DateSerial(2023, 1, 15));
  EXPECT_EQ(f.graph.txtNavBar()->text().toStdString(), "Domingo, 15 de janeiro de 2023");

  f.graph.ShowGraph(25);
  box->setFocus();
  QApplication::processEvents();
  // The typed times are widened to interval limits: 10:07 falls back to 10:00 and 11:52 goes on to
  // 12:00, so the period covers both.
  box->setText("20/01/2023 10:07 a 20/01/2023 11:52");
  QTest::keyClick(box, Qt::Key_Return);
  // Index 0 holds the range of the period graphs and index 1 that of the monthly ones. The
  // comparison is exact, so the control must arrive at the same fraction of a day as 10 / 24.0.
  EXPECT_EQ(f.graph.State().GraphStartDate[0], DateSerial(2023, 1, 20) + 10 / 24.0);
  EXPECT_EQ(f.graph.State().GraphEndDate[0], DateSerial(2023, 1, 20) + 12 / 24.0);
  EXPECT_EQ(f.graph.txtNavBar()->text().toStdString(), "20.01.2023 10:00  -  20.01.2023 12:00");

  // Text that is no period is ignored; the caption returns on leaving.
  box->setFocus();
  QApplication::processEvents();
  box->setText("amanhã");
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_EQ(f.graph.State().GraphEndDate[0], DateSerial(2023, 1, 20) + 12 / 24.0);
  // Moving the focus to the picture is what makes the box lose it and drop the rejected text.
  f.graph.picGraph()->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(f.graph.txtNavBar()->text().toStdString(), "20.01.2023 10:00  -  20.01.2023 12:00");
}

// Plot units to the picture's pixels for QTest.
QPoint At(xGraph& x, double ux, double uy) {
  // The plot runs from 0 to 1000 in both directions with y growing upwards, so negative values and
  // values above 1000 give points outside it. QTest takes whole pixels, hence the rounding.
  return QPoint(RoundEven(x.Surface().PixelX(ux)), RoundEven(x.Surface().PixelY(uy)));
}

QPoint BarPoint(xGraph& x, int i) {
  // The hit rectangles come from the last drawing, so a graph must have been shown first. Bars
  // stand on the plot's bottom edge at 0, which makes half of Top the middle of the bar. The index
  // counts from 0.
  const HitRect& r = x.State().BarHitRects[static_cast<std::size_t>(i)];
  return At(x, (r.Left + r.Right) / 2, r.Top / 2);
}

// Build this after the first ShowGraph, so that the counts cover just the steps under test. In the
// mouse signals argument 0 is the button, 3 the y position and 4 the bar index, or -1 for no bar.
struct Spies {
  QSignalSpy down, up, changed;
  explicit Spies(xGraph& x)
      : down(&x, &xGraph::MouseDown), up(&x, &xGraph::MouseUp), changed(&x, &xGraph::GraphChanged) {}
};

TEST(xGraphInput, SelectOnPressClearOnRelease) {
  GraphFixture f;
  f.graph.ShowGraph(1);
  Spies s(f.graph);
  QWidget* pic = f.graph.picGraph();
  const QPoint bar = BarPoint(f.graph, 40);
  QTest::mouseMove(pic, bar);
  EXPECT_EQ(f.graph.PointerKey(), "ShowSelectionInfo");
  QTest::mousePress(pic, Qt::LeftButton, {}, bar);
  // The selection lasts as long as the button is held: the press sets it and the release below
  // clears it.
  EXPECT_TRUE(f.graph.State().SelectedBars[40]);
  ASSERT_EQ(s.down.count(), 1);
  EXPECT_EQ(s.down[0][4].toInt(), 40);
  EXPECT_EQ(s.down[0][0].toInt(), 1);
  EXPECT_LT(s.down[0][3].toFloat(), 0);  // above the plot's bottom edge
  QTest::mouseRelease(pic, Qt::LeftButton, {}, bar);
  EXPECT_FALSE(f.graph.State().SelectedBars[40]);
  ASSERT_EQ(s.up.count(), 1);
  EXPECT_EQ(s.up[0][4].toInt(), 40);

  // No bar there: -1 and no redraw; below the plot: -1 even under a bar.
  const int loads = f.unit.TotalGetVarsCalls();
  // The upper right corner of the plot is above the bars, so the point is inside the plot but hits
  // none of them.
  QTest::mousePress(pic, Qt::LeftButton, {}, At(f.graph, 999, 990));
  EXPECT_EQ(s.down.back()[4].toInt(), -1);
  QTest::mouseRelease(pic, Qt::LeftButton, {}, At(f.graph, 999, 990));
  EXPECT_EQ(f.unit.TotalGetVarsCalls(), loads);
  const HitRect& r = f.graph.State().BarHitRects[40];
  QTest::mousePress(pic, Qt::LeftButton, {}, At(f.graph, (r.Left + r.Right) / 2, -5));
  EXPECT_EQ(s.down.back()[4].toInt(), -1);
  QTest::mouseRelease(pic, Qt::LeftButton, {}, At(f.graph, (r.Left + r.Right) / 2, -5));
}

TEST(xGraphInput, CtrlCyclesWithoutMouseDownAndADoubleClickCyclesTwice) {
  GraphFixture f;
  f.graph.ShowGraph(1);
  Spies s(f.graph);
  QWidget* pic = f.graph.picGraph();
  const QPoint p = At(f.graph, 500, 500);
  // The pointer has to be inside the plot before Ctrl is pressed, because a modifier pressed with
  // the pointer outside is ignored.
  QTest::mouseMove(pic, p);
  QTest::keyPress(&f.graph, Qt::Key_Control, Qt::ControlModifier);
  EXPECT_EQ(f.graph.PointerKey(), "SwitchGraph");
  QTest::mousePress(pic, Qt::LeftButton, Qt::ControlModifier, p);
  QTest::mouseRelease(pic, Qt::LeftButton, Qt::ControlModifier, p);
  // The press moves the graph from 1 to 2 and is used up by that, so MouseDown is not raised; the
  // release still raises MouseUp.
  EXPECT_EQ(f.graph.Graph(), 2);
  EXPECT_EQ(s.down.count(), 0);
  EXPECT_EQ(s.up.count(), 1);
  // A double click arrives as press, release, double click, release: the
  // press and the replayed press each advance.
  QTest::mousePress(pic, Qt::LeftButton, Qt::ControlModifier, p);
  QTest::mouseRelease(pic, Qt::LeftButton, Qt::ControlModifier, p);
  QTest::mouseDClick(pic, Qt::LeftButton, Qt::ControlModifier, p);
  QTest::mouseRelease(pic, Qt::LeftButton, Qt::ControlModifier, p);
  // Starting from 2, the first press gives 3 and the double click gives 4. The right button then
  // steps back to 3.
  EXPECT_EQ(f.graph.Graph(), 4);
  QTest::mousePress(pic, Qt::RightButton, Qt::ControlModifier, p);
  QTest::mouseRelease(pic, Qt::RightButton, Qt::ControlModifier, p);
  EXPECT_EQ(f.graph.Graph(), 3);
  EXPECT_EQ(s.down.count(), 0);
  QTest::keyRelease(&f.graph, Qt::Key_Control, Qt::NoModifier);
  EXPECT_NE(f.graph.PointerKey(), "SwitchGraph");
}

TEST(xGraphInput, KeysOutsideThePlotAndTheSwitchedOffPointer) {
  GraphFixture f;
  f.graph.ShowGraph(1);
  // The position is written into the state because half a unit past the edge at 1000 could be lost
  // in rounding to a pixel.
  f.graph.State().MouseX = 1000.5f;
  f.graph.State().MouseY = 500;
  QTest::keyPress(&f.graph, Qt::Key_Shift, Qt::ShiftModifier);
  EXPECT_EQ(f.graph.State().ShiftState, 0);  // the press was outside the plot
  f.graph.State().ShiftState = 1;
  QTest::keyRelease(&f.graph, Qt::Key_Shift, Qt::NoModifier);
  EXPECT_EQ(f.graph.State().ShiftState, 0);  // a release counts wherever

  // Keys typed into the date box pass the control first.
  f.graph.State().MouseX = 500;
  f.graph.txtNavBar()->setFocus();
  QTest::keyPress(f.graph.txtNavBar(), Qt::Key_Control, Qt::ControlModifier);
  // ShiftState is 1 for Shift and 2 for Ctrl.
  EXPECT_EQ(f.graph.State().ShiftState, 2);
  QTest::keyRelease(f.graph.txtNavBar(), Qt::Key_Control, Qt::NoModifier);
  EXPECT_EQ(f.graph.State().ShiftState, 0);

  // With the dynamic pointer off the picture is inert: no selection, no pointer key and neither
  // mouse signal, not even for the release.
  f.graph.SetProperty("DynamicMousePointer", 0);
  Spies s(f.graph);
  const QPoint bar = BarPoint(f.graph, 10);
  QTest::mousePress(f.graph.picGraph(), Qt::LeftButton, {}, bar);
  EXPECT_EQ(s.down.count(), 0);
  EXPECT_FALSE(f.graph.State().SelectedBars[10]);
  EXPECT_EQ(f.graph.PointerKey(), "");
  QTest::mouseRelease(f.graph.picGraph(), Qt::LeftButton, {}, bar);
  EXPECT_EQ(s.up.count(), 0);
}

TEST(xGraphInput, ShiftDrillsDownOnlyFromAPeriodOfDaysWithADayGraph) {
  GraphFixture f;
  QWidget* pic = f.graph.picGraph();
  // Energy period graph: no day graph recorded, so nothing opens.
  f.graph.ShowGraph(25);
  QTest::mouseMove(pic, BarPoint(f.graph, 3));
  QTest::keyPress(&f.graph, Qt::Key_Shift, Qt::ShiftModifier);
  // The pointer promises a drill-down before it is known whether a day graph was recorded; the
  // press decides that.
  EXPECT_EQ(f.graph.PointerKey(), "DownloadGraph");
  QTest::mousePress(pic, Qt::LeftButton, Qt::ShiftModifier, BarPoint(f.graph, 3));
  QTest::mouseRelease(pic, Qt::LeftButton, Qt::ShiftModifier, BarPoint(f.graph, 3));
  EXPECT_EQ(f.graph.Graph(), 25);
  QTest::keyRelease(&f.graph, Qt::Key_Shift, Qt::NoModifier);

  // A flow day graph records itself; its period graph opens the fourth day.
  f.graph.ShowGraph(2000);
  // The order matters. Drawing 2000 stores that code in DrillDownGraph, and the case for 2012
  // leaves it as it is, so the press below has a graph to open.
  f.graph.ShowGraph(2012);
  Spies s(f.graph);
  QSignalSpy dated(&f.graph, &xGraph::GraphDateChanged);
  QTest::mouseMove(pic, BarPoint(f.graph, 3));
  QTest::keyPress(&f.graph, Qt::Key_Shift, Qt::ShiftModifier);
  QTest::mousePress(pic, Qt::LeftButton, Qt::ShiftModifier, BarPoint(f.graph, 3));
  // The press alone opens the day graph. Bar 3 counted from 1 January is 4 January. Neither
  // GraphChanged nor GraphDateChanged is raised for this change.
  EXPECT_EQ(f.graph.Graph(), 2000);
  EXPECT_EQ(f.graph.State().RangeKind, 0);
  EXPECT_EQ(f.graph.State().GraphDate, DateSerial(2023, 1, 4));
  EXPECT_EQ(s.changed.count(), 0);
  EXPECT_EQ(dated.count(), 0);
  QTest::mouseRelease(pic, Qt::LeftButton, Qt::ShiftModifier, BarPoint(f.graph, 3));
  QTest::keyRelease(&f.graph, Qt::Key_Shift, Qt::NoModifier);

  // A monthly bar counts months: nothing opens.
  f.graph.ShowGraph(125);
  const int code = f.graph.Graph();
  QTest::mouseMove(pic, BarPoint(f.graph, 0));
  QTest::keyPress(&f.graph, Qt::Key_Shift, Qt::ShiftModifier);
  // The case table leaves DrillDownGraph alone for 125 too, so the refusal has to come from the
  // kind of range, since a month's index added to the start as days would open a wrong day.
  QTest::mousePress(pic, Qt::LeftButton, Qt::ShiftModifier, BarPoint(f.graph, 0));
  EXPECT_EQ(f.graph.Graph(), code);
  QTest::mouseRelease(pic, Qt::LeftButton, Qt::ShiftModifier, BarPoint(f.graph, 0));
}

TEST(xGraphInput, PointerKeysByPlace) {
  GraphFixture f;
  f.graph.ShowGraph(1);
  const GraphState& g = f.graph.State();
  const HitRect& bar = g.BarHitRects[40];
  const AxisLimitLabel& l = g.AxisLimitLabels[0];
  // A label reaches from UpperY down by one text height, and both edges belong to it, as the two
  // EditLabel cases check.
  const double h = f.graph.Surface().TextHeight("0");
  const struct {
    const char* name;
    std::int32_t button;
    float x, y;
    const char* key;
  } cases[] = {
      {"over a bar", 0, float((bar.Left + bar.Right) / 2), float(bar.Top / 2), "ShowSelectionInfo"},
      {"over a bar with a button held", 1, float((bar.Left + bar.Right) / 2), float(bar.Top / 2), "Normal"},
      {"inside with nothing there", 0, 999, 990, "Normal"},
      {"below the plot", 0, 500, -5, ""},
      {"above the plot", 0, 500, 1005, ""},
      {"on the upper label's top", 0, -10, float(l.UpperY), "EditLabel"},
      {"on the upper label's bottom", 0, -10, float(l.UpperY - h), "EditLabel"},
      {"left, between the labels", 0, -10, 500, ""},
      {"right with no labels placed", 0, 1010, float(l.UpperY), "Normal"},
  };
  for (const auto& c : cases) {
    // The handler is called directly in plot units, which lets the cases sit exactly on a label's
    // edge.
    f.graph.PictureMouseMove(c.button, c.x, c.y, false);
    EXPECT_EQ(f.graph.PointerKey(), c.key) << c.name;
  }
}

// Presses on a limit label open its editor; Enter writes the unit's limit.
struct LimitCase {
  const char* name;
  std::int32_t code;
  bool upper;
  const char* typed;
  // Factor between the stored limit and the number displayed; with 0 a typed number cannot be
  // turned back into a stored one.
  double prefixFactor;
  double storedMax;
  double wantMax;  // in the unit's graph parameters
  double wantMin;
};

// Typed text is read with a dot for thousands, so 1.500 is 1500. The result is divided by the
// scale of the drawing: 3000 typed on a graph scaled by 30 stores 100. A lower limit that reaches
// the upper one, text that is no number and a zero factor leave the stored values alone.
TEST(xGraphLimits, EnterWritesTheUnitsLimitOrRefuses) {
  const LimitCase cases[] = {
      {"1.000 edited to 1.500", 1, true, "1.500", 1, 1000, 1500, 0},
      {"3000 with a scale of 30", 25, true, "3000", 1, 50, 100, 0},
      {"lower at the upper limit", 1, false, "1.000", 1, 1000, 1000, 0},
      {"negative lower becomes 0 (already 0)", 1, false, "-5", 1, 1000, 1000, 0},
      {"lower limit", 1, false, "250", 1, 1000, 1000, 250},
      {"not a number", 1, true, "abc", 1, 1000, 1000, 0},
      {"zero display factor", 1, true, "500", 0, 1000, 1000, 0},
  };
  for (const LimitCase& c : cases) {
    GraphFixture f;
    // Graph 1 reads parameter set 0 and graph 25 set 2, as in the case table. Both values must be
    // set before the drawing, which copies them to the axis.
    f.unit.VarsGraphPars().Ymax(c.code == 1 ? 0 : 2, c.storedMax);
    f.unit.VarsGraphPars().PrefixFactor(c.code == 1 ? 0 : 2, c.prefixFactor);
    QWidget summary;
    int drawings = 0;
    f.graph.SetAbstractPicture(&summary);
    // The summary hook runs once per drawing when a picture is set, so it serves as a counter of
    // drawings. The count is reset after the first one.
    f.graph.SetSummaryHook([&](xGraph&) { ++drawings; });
    f.graph.ShowGraph(c.code);
    drawings = 0;
    const AxisLimitLabel& l = f.graph.State().AxisLimitLabels[0];
    ASSERT_TRUE(l.Placed || c.prefixFactor == 0) << c.name;
    const double y = c.upper ? l.UpperY : l.LowerY;
    // One unit below the label's top keeps the point on the label after rounding to pixels.
    const QPoint p = At(f.graph, -10, y - 1);
    QTest::mouseMove(f.graph.picGraph(), p);
    EXPECT_EQ(f.graph.PointerKey(), "EditLabel") << c.name;
    QTest::mousePress(f.graph.picGraph(), Qt::LeftButton, {}, p);
    QLineEdit* e = f.graph.txtLabelY(0);
    ASSERT_TRUE(e->isVisible()) << c.name;
    EXPECT_EQ(e->text().toStdString(), c.upper ? l.UpperText : l.LowerText);
    // The whole text is selected on opening, so typing replaces it.
    EXPECT_EQ(e->selectedText(), e->text());
    e->setText(QString::fromUtf8(c.typed));
    QTest::keyClick(e, Qt::Key_Return);
    EXPECT_FALSE(e->isVisible()) << c.name;
    const auto& pars = f.unit.VarsGraphPars();
    const int k = c.code == 1 ? 0 : 2;
    EXPECT_EQ(pars.Ymax(k), c.wantMax) << c.name;
    EXPECT_EQ(pars.Ymin(k), c.wantMin) << c.name;
    // Ymin starts at 0, so a difference in either limit means that something was written. A write
    // costs exactly one redraw and a refusal none.
    const bool written = pars.Ymax(k) != c.storedMax || pars.Ymin(k) != 0;
    EXPECT_EQ(drawings, written ? 1 : 0) << c.name;
    if (std::string(c.name) == "1.000 edited to 1.500") {
      EXPECT_EQ(f.graph.State().AxisLimitLabels[0].UpperText, "1.500");
    }
  }
}

TEST(xGraphLimits, EscapeAndTheEditorsPlace) {
  GraphFixture f;
  f.graph.ShowGraph(1);
  // The label is changed by hand after the drawing, so the editor's place and text can be worked
  // out from known values.
  AxisLimitLabel& l = f.graph.State().AxisLimitLabels[0];
  l.LowerX = -60;
  l.LowerText = "250";
  f.graph.OpenLimitEditor(0, false);
  QLineEdit* e = f.graph.txtLabelY(0);
  auto& s = f.graph.Surface();
  const double w = s.TextWidth("250");
  // The box starts 1000 units left of the label, at -60 - 1000 = -1060, and is held at pixel 0 if
  // that falls off the picture.
  EXPECT_EQ(e->x(), std::max(0, RoundEven(s.PixelX(-1060))));
  EXPECT_EQ(e->width(), RoundEven(s.XToPixels(w + 1000)));
  e->setText("999");
  QTest::keyClick(e, Qt::Key_Escape);
  EXPECT_FALSE(e->isVisible());
  EXPECT_EQ(f.unit.VarsGraphPars().Ymin(0), 0);

  // A label near the picture's left edge: the box is moved in whole, its
  // first digits never cut by the edge.
  l.UpperText = "1.000";
  l.UpperX = -20000;
  // Makes sure the unclamped position really is off the picture; otherwise the check for 0 below
  // would prove nothing.
  ASSERT_LT(RoundEven(s.PixelX(l.UpperX - 1000)), 0);
  f.graph.OpenLimitEditor(0, true);
  EXPECT_EQ(e->x(), 0);
  // The width is the full one, which shows that the box was shifted and not clipped.
  EXPECT_EQ(e->width(), RoundEven(s.XToPixels(s.TextWidth("1.000") + 1000)));
  QTest::keyClick(e, Qt::Key_Escape);
}

TEST(xGraphLimits, SettingsReloadedSinceTheDrawingAreNotWrittenThrough) {
  GraphFixture f;
  f.graph.ShowGraph(1);
  f.unit.VarsGraphPars().RedimPars(-1);  // the arrays are gone
  // The labels of the last drawing are still there, so the editor opens although the parameters
  // behind it are gone.
  f.graph.OpenLimitEditor(0, true);
  f.graph.txtLabelY(0)->setText("1.500");
  QTest::keyClick(f.graph.txtLabelY(0), Qt::Key_Return);
  // Enter must check the index against the current bounds: the array is still empty, neither
  // written to nor grown again.
  EXPECT_EQ(f.unit.VarsGraphPars().UBound(), -1);
}

}  // namespace
}  // namespace vexor::graph
