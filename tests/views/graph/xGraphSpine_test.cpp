// The control bound to a fake unit: properties, binding, the drawing spine,
// the data fetch and the unit's events.
#include <gtest/gtest.h>

#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include "common/LocaleFormat.h"
#include "test_catalogue_fixture.h"

namespace vexor::graph {
namespace {

using test::FakeVarsUnit;
using test::GraphFixture;

// January 2023 with the second half of one day missing, as a repair leaves it.
std::vector<std::map<std::int32_t, double>> JanuaryWithoutTheAfternoonOf(double day) {
  std::vector<std::map<std::int32_t, double>> all;
  for (int d = 0; d < 31; ++d)
    for (auto& r : test::DayRecords(DateSerial(2023, 1, 1) + d))
      if (!(r[2] > day + 0.5 && r[2] <= day + 1)) all.push_back(r);
  return all;
}

// How much of the drawing is the notice's red.
int RedPixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      n += c.red() > 200 && c.green() < 80 && c.blue() < 80 ? 1 : 0;
    }
  return n;
}

TEST(xGraphProperties, DefaultsStoreNothingAndSideEffectsApply) {
  xGraph x;
  GraphPropertyBag empty;
  x.ReadProperties(empty);
  GraphPropertyBag out;
  x.WriteProperties(out);
  EXPECT_TRUE(out.Values().empty());
  EXPECT_FALSE(x.PropertiesChanged());

  EXPECT_TRUE(x.SetProperty("Graph", 0));
  EXPECT_EQ(x.Graph(), 1);
  EXPECT_FALSE(x.PropertiesChanged());
  x.SetProperty("ShowNavBar", 0);
  x.SetProperty("ShowFrame", 0);
  x.SetProperty("BarPeakColor", Rgb(1, 2, 3));
  EXPECT_TRUE(x.PropertiesChanged());
  EXPECT_TRUE(x.picNavBar()->isHidden());
  EXPECT_TRUE(x.linGeneral(0)->isHidden());
  EXPECT_TRUE(x.linGeneral(1)->isHidden());
  x.WriteProperties(out);
  EXPECT_EQ(out.Values().size(), 3u);
  EXPECT_EQ(out.ReadProperty("BarPeakColor", 0), Rgb(1, 2, 3));

  xGraph y;
  y.ReadProperties(out);
  EXPECT_FALSE(y.Props().ShowNavBar);
  EXPECT_EQ(y.Props().BarPeakColor, Rgb(1, 2, 3));
}

TEST(xGraphProperties, DesignSizeLaysOutPictureAndNavigationBar) {
  xGraph x;
  x.resize(520, 260);  // 7800 x 3900 twips
  EXPECT_EQ(x.picGraph()->geometry(), QRect(10, 8, 500, 200));
  EXPECT_EQ(x.picNavBar()->y(), 232);
  EXPECT_EQ(x.picNavBar()->x(), (520 - x.picNavBar()->width()) / 2);
  EXPECT_EQ(x.Image().size(), QSize(500, 200));
}

struct BindCase {
  const char* name;
  double memEnd;
  double wantDay, wantStart0, wantEnd0, wantStart1, wantEnd1;
};

TEST(xGraphBinding, FirstBindingPlacesTheDatesOnTheLatestDay) {
  const double today = std::floor(Now());
  const DateParts t = SplitDate(today);
  const BindCase cases[] = {
      {"memory in the future", today + 40, today, DateSerial(t.year, t.month, 1), DateSerial(t.year, t.month + 1, 1),
       DateSerial(t.year - 2, 7, 1), DateSerial(t.year + 1, 1, 1)},
      {"memory ended last week", DateSerial(2022, 5, 10) + 0.5, DateSerial(2022, 5, 10), DateSerial(2022, 5, 1),
       DateSerial(2022, 6, 1), DateSerial(2020, 7, 1), DateSerial(2023, 1, 1)},
  };
  for (const BindCase& c : cases) {
    FakeVarsUnit unit;
    unit.SetStoredDates(0, c.memEnd);
    xGraph x;
    x.SetUnit(&unit);
    const GraphState& g = x.State();
    EXPECT_EQ(g.GraphDate, c.wantDay) << c.name;
    EXPECT_EQ(g.CurrentDay, c.wantDay) << c.name;
    EXPECT_EQ(g.GraphStartDate[0], c.wantStart0) << c.name;
    EXPECT_EQ(g.GraphEndDate[0], c.wantEnd0) << c.name;
    EXPECT_EQ(g.GraphStartDate[1], c.wantStart1) << c.name;
    EXPECT_EQ(g.GraphEndDate[1], c.wantEnd1) << c.name;
    EXPECT_TRUE(g.FollowCurrent) << c.name;
  }
}

TEST(xGraphBinding, SecondUnitKeepsDatesAndTerminateUnbinds) {
  GraphFixture f;
  f.graph.ShowGraph(25);
  FakeVarsUnit other;
  other.SetStoredDates(0, DateSerial(2024, 6, 1));
  f.graph.SetUnit(&other);
  EXPECT_EQ(f.graph.State().GraphDate, f.jan31);
  EXPECT_EQ(f.graph.State().RangeKind, 1);
  other.Terminate();
  EXPECT_EQ(f.graph.Unit(), nullptr);
  // An unbound control draws nothing.
  const int before = f.unit.TotalGetVarsCalls();
  f.graph.ShowGraph(1);
  EXPECT_EQ(f.unit.TotalGetVarsCalls(), before);
}

TEST(xGraphBinding, AControlThatEndsFirstIsNoLongerReached) {
  FakeVarsUnit unit;
  unit.SetStoredDates(0, DateSerial(2023, 1, 31));
  {
    xGraph x;
    x.SetUnit(&unit);
  }
  unit.RaiseRecordsStored(DateSerial(2023, 1, 31), DateSerial(2023, 2, 1));
  unit.RaiseCurrentValues(DateSerial(2023, 1, 31));
}

TEST(xGraphSpine, EventsOfTheDrawing) {
  GraphFixture f;
  QSignalSpy changed(&f.graph, &xGraph::GraphChanged);
  QSignalSpy dated(&f.graph, &xGraph::GraphDateChanged);
  f.graph.ShowGraph(0);
  f.graph.ShowGraph(1);
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(dated.count(), 0);  // a day graph
  EXPECT_TRUE(f.graph.ReadyToPrint());
  f.graph.ShowGraph(25);
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed[0][0].toInt(), 25);
  EXPECT_EQ(changed[0][1].toInt(), 1);
  ASSERT_EQ(dated.count(), 1);
  EXPECT_EQ(dated[0][2].toDouble(), DateSerial(2023, 1, 1));
  f.graph.ShowGraph(0);
  EXPECT_EQ(dated.count(), 2);  // every period drawing
  f.graph.State().SelectionRedraw = true;
  f.graph.ShowGraph(0);
  EXPECT_EQ(dated.count(), 2);
  f.graph.State().SelectionRedraw = false;
  f.graph.ShowGraph(125);
  ASSERT_EQ(dated.count(), 3);
  EXPECT_EQ(dated[2][2].toDouble(), f.graph.State().GraphStartDate[1]);
  EXPECT_EQ(f.graph.State().RangeKind, 2);
}

TEST(xGraphSpine, SummaryHookRunsWithAPictureAndLocatesItsIdsOnce) {
  GraphFixture f;
  QWidget picture;
  int hooks = 0;
  f.graph.SetAbstractPicture(&picture);
  f.graph.SetSummaryHook([&](xGraph&) { ++hooks; });
  EXPECT_EQ(picture.size(), QSize(160, 374));
  f.graph.ShowGraph(1);
  EXPECT_EQ(hooks, 1);
  EXPECT_EQ(f.unit.GetVarsCalls(1), 1);
  EXPECT_EQ(f.graph.State().AbstractVarPos.size(), 66u);
  EXPECT_EQ(f.graph.State().AbstractVarPos[0], 3);  // 610 after 2, 3 and 4
  f.graph.ShowGraph(0);
  EXPECT_EQ(hooks, 2);
  EXPECT_EQ(f.unit.GetVarsCalls(1), 2);  // the summary is loaded at every drawing
  // A summary that could not be read is left blank and named, never printed as zeros.
  f.unit.FailLoadsOf(1);
  f.graph.ShowGraph(0);
  EXPECT_FALSE(f.graph.State().Abstract.View().Loaded());
  EXPECT_NE(f.graph.Unread().find("\"Teste\""), std::string::npos) << f.graph.Unread();
  EXPECT_FALSE(f.graph.ReadyToPrint());
  f.unit.FailLoadsOf(-2);
  f.graph.ShowGraph(0);
  EXPECT_EQ(f.graph.Unread(), "");
  EXPECT_TRUE(f.graph.ReadyToPrint());
}

TEST(xGraphFetch, LoadsOnlyWhenTheSetOrTheDatesChange) {
  GraphFixture f;
  f.graph.ShowGraph(1);
  EXPECT_EQ(f.unit.GetVarsCalls(0), 1);
  EXPECT_EQ(f.graph.VarsView().RecordCount(), 96u);
  f.graph.ShowGraph(2);  // the same set and day
  EXPECT_EQ(f.unit.GetVarsCalls(0), 1);
  f.graph.ShowGraph(25);
  EXPECT_EQ(f.unit.GetVarsCalls(1), 1);
  EXPECT_EQ(f.graph.State().RangeKind, 1);
  EXPECT_EQ(f.graph.VarsView().RecordCount(), 31u);
  f.graph.LoadGraph(1, f.jan31 - 1, 0, 0);
  EXPECT_EQ(f.unit.GetVarsCalls(0), 2);
  EXPECT_EQ(f.graph.State().GraphDate, f.jan31 - 1);
}

TEST(xGraphFetch, AFailedLoadIsFetchedAgain) {
  GraphFixture f;
  f.unit.FailNextLoad();
  f.graph.ShowGraph(1);
  EXPECT_FALSE(f.graph.State().VarsLoaded);
  EXPECT_EQ(f.graph.VarsView().RecordCount(), 0u);
  // Named on the graph, never drawn, printed or copied as an empty day.
  EXPECT_NE(f.graph.Unread().find("\"Teste\""), std::string::npos) << f.graph.Unread();
  EXPECT_NE(f.graph.Unread().find("Erro 3343"), std::string::npos) << f.graph.Unread();
  EXPECT_FALSE(f.graph.ReadyToPrint());
  f.graph.ShowGraph(0);
  EXPECT_EQ(f.unit.GetVarsCalls(0), 2);
  EXPECT_TRUE(f.graph.State().VarsLoaded);
  EXPECT_EQ(f.graph.VarsView().RecordCount(), 96u);
  EXPECT_EQ(f.graph.Unread(), "");
  EXPECT_TRUE(f.graph.ReadyToPrint());
}

// While the server's copy comes back after a repair, a day the repair left
// without some of its intervals is named rather than drawn as nothing consumed.
TEST(xGraphFetch, ADayStillMissingIntervalsDuringARestoreIsNamed) {
  GraphFixture f;
  const double jan15 = DateSerial(2023, 1, 15);
  f.unit.SetRecords(0, JanuaryWithoutTheAfternoonOf(jan15));
  f.unit.SetRestoring(true);
  QWidget summary;
  f.graph.SetAbstractPicture(&summary);
  f.graph.LoadGraph(1, jan15, 0, 0);
  EXPECT_NE(f.graph.Unread().find("\"Teste\": faltam as medições de " + FormatGeneralDate(jan15)), std::string::npos)
      << f.graph.Unread();
  EXPECT_EQ(f.graph.AbstractView().RecordCount(), 0u) << "no summary of the part read";
  EXPECT_FALSE(f.graph.ReadyToPrint());
  // A redraw of the same records (a repaint, a print) says it again.
  const int loads = f.unit.GetVarsCalls(0);
  f.graph.ShowGraph(0);
  EXPECT_EQ(f.unit.GetVarsCalls(0), loads) << "drawn from the records fetched";
  EXPECT_NE(f.graph.Unread().find("faltam as medições de"), std::string::npos) << f.graph.Unread();
  EXPECT_FALSE(f.graph.ReadyToPrint());
  // Said where the user sees it: across the drawing, in red.
  const auto reds = [&] { return RedPixels(f.graph.Image()); };
  const int named = reds();
  f.graph.LoadGraph(1, jan15 - 1, 0, 0);
  EXPECT_EQ(f.graph.Unread(), "");
  EXPECT_TRUE(f.graph.ReadyToPrint());
  EXPECT_GT(named - reds(), 100) << "the notice is drawn inside the image";
  EXPECT_GT(f.graph.AbstractView().RecordCount(), 0u) << "a day drawn has its summary";
  // Restored: the same day is drawn as it is.
  f.unit.SetRestoring(false);
  f.graph.LoadGraph(1, jan15, 0, 0);
  EXPECT_EQ(f.graph.Unread(), "");
  EXPECT_GT(f.graph.AbstractView().RecordCount(), 0u);
}

// The same day once nothing can bring it back: drawn from what the file
// holds, with its summary, printable, the lost day named across the plot.
TEST(xGraphFetch, ADayALossTookThatNothingBringsBackIsDrawnAndNamed) {
  GraphFixture f;
  const double jan15 = DateSerial(2023, 1, 15);
  f.unit.SetRecords(0, JanuaryWithoutTheAfternoonOf(jan15));
  f.unit.SetLost(true, DateSerial(2023, 2, 3) + 0.25);
  QWidget summary;
  f.graph.SetAbstractPicture(&summary);
  const auto reds = [&] { return RedPixels(f.graph.Image()); };
  f.graph.LoadGraph(1, jan15 - 1, 0, 0);
  EXPECT_EQ(f.graph.LostNote(), "");
  const int whole = reds();
  f.graph.LoadGraph(1, jan15, 0, 0);
  EXPECT_EQ(f.graph.Unread(), "");
  EXPECT_EQ(f.graph.LostNote(), "\"Teste\": sem medições de " + FormatGeneralDate(jan15) + " (perdidas no reparo de " +
                                    FormatGeneralDate(DateSerial(2023, 2, 3)) + ").");
  EXPECT_TRUE(f.graph.ReadyToPrint());
  EXPECT_GT(f.graph.VarsView().RecordCount(), 0u);
  EXPECT_GT(f.graph.AbstractView().RecordCount(), 0u) << "the summary of what the file holds";
  EXPECT_GT(reds() - whole, 100) << "the note is drawn inside the image";
  // A redraw of the same records says it again.
  f.graph.ShowGraph(0);
  EXPECT_NE(f.graph.LostNote().find("sem medições de"), std::string::npos);
}

// A notice wider than the window goes on as many lines as it needs: every
// word of it is drawn in a narrow window as in a wide one, none cut off at
// the right edge.
TEST(xGraphFetch, ANoticeWiderThanTheWindowIsDrawnWhole) {
  GraphFixture f;
  const double jan15 = DateSerial(2023, 1, 15);
  f.unit.SetRecords(0, JanuaryWithoutTheAfternoonOf(jan15));
  f.unit.SetRestoring(true);
  // The notice's own red: the day named less the day before, drawn alike.
  const auto noticeReds = [&](int width) {
    f.graph.resize(width, 400);
    QApplication::processEvents();
    f.graph.LoadGraph(1, jan15 - 1, 0, 0);
    const int without = RedPixels(f.graph.Image());
    f.graph.LoadGraph(1, jan15, 0, 0);
    EXPECT_FALSE(f.graph.Unread().empty());
    return RedPixels(f.graph.Image()) - without;
  };
  const int wide = noticeReds(1600);
  ASSERT_GT(wide, 100);
  const int narrow = noticeReds(300);
  EXPECT_GT(narrow, wide * 85 / 100) << "drawn whole, not cut off: " << narrow << " of " << wide;
}

// A month's and a year's graph sum the same intervals as the day's: a day a
// loss took is refused while the restore brings it back, and named on the
// drawing once nothing can; the other days of the unit's own are no matter.
TEST(xGraphFetch, AMonthAndAYearGraphNameTheDaysALossTookAsTheDayGraphDoes) {
  const double jan1 = DateSerial(2023, 1, 1), jan15 = DateSerial(2023, 1, 15), feb1 = DateSerial(2023, 2, 1);
  for (const std::int32_t code : {25, 125}) {
    SCOPED_TRACE(code);
    GraphFixture f;
    f.unit.SetRecords(0, JanuaryWithoutTheAfternoonOf(jan15));
    f.graph.State().GraphStartDate = {jan1, jan1};
    f.graph.State().GraphEndDate = {feb1, feb1};
    f.unit.SetRestoring(true);
    f.graph.LoadGraph(code, 0, 0, 0);
    EXPECT_EQ(f.graph.Unread(), "\"Teste\": faltam as medições de " + FormatGeneralDate(jan15) +
                                    ", que a restauração em andamento traz de volta do servidor.");
    EXPECT_FALSE(f.graph.ReadyToPrint());
    f.unit.SetRestoring(false);
    f.unit.SetLost(true, DateSerial(2023, 2, 3));
    f.graph.LoadGraph(code, 0, 0, 0);
    EXPECT_EQ(f.graph.Unread(), "");
    EXPECT_EQ(f.graph.LostNote(), "\"Teste\": sem medições de " + FormatGeneralDate(jan15) +
                                      " (perdidas no reparo de " + FormatGeneralDate(DateSerial(2023, 2, 3)) + ").");
    EXPECT_TRUE(f.graph.ReadyToPrint());
    f.unit.SetLost(false);
    f.graph.LoadGraph(code, 0, 0, 0);
    EXPECT_EQ(f.graph.LostNote(), "") << "a gap of the device's own";
  }
}

// A unit that stores nothing yet opens on no date: there is no day to name.
TEST(xGraphFetch, AUnitWithNothingStoredNamesNoDayMissing) {
  for (const bool restoring : {false, true}) {
    SCOPED_TRACE(restoring);
    FakeVarsUnit unit;
    unit.SetRecords(0, {});
    unit.SetLost(true);
    unit.SetRestoring(restoring);
    xGraph graph;
    graph.SetCaseTable(test::TestCases);
    graph.SetUnit(&unit);
    graph.show();
    graph.LoadGraph(1, 0, 0, 0);
    EXPECT_EQ(graph.Unread().find("00:00:00"), std::string::npos) << graph.Unread();
    EXPECT_EQ(graph.LostNote().find("00:00:00"), std::string::npos) << graph.LostNote();
    EXPECT_EQ(graph.Unread(), "");
    EXPECT_EQ(graph.LostNote(), "");
  }
}

TEST(xGraphEvents, StoredRecordsRedrawOnlyWhatTheyTouch) {
  GraphFixture f;
  f.graph.ShowGraph(1);
  const int loads = f.unit.GetVarsCalls(0);
  // Yesterday's records while today is shown: nothing.
  f.unit.RaiseRecordsStored(f.jan31 - 1 + 0.01, f.jan31);
  EXPECT_EQ(f.unit.GetVarsCalls(0), loads);
  // Today's: fetched again.
  f.unit.RaiseRecordsStored(f.jan31 + 0.4, f.jan31 + 0.45);
  EXPECT_EQ(f.unit.GetVarsCalls(0), loads + 1);

  // The first record of a new day while an older day is shown.
  f.graph.NavButtonClick(2);
  ASSERT_EQ(f.graph.State().GraphDate, f.jan31 - 1);
  ASSERT_FALSE(f.graph.State().FollowCurrent);
  f.unit.SetCurrent({{2, f.jan31 + 1 + 1 / 96.0}, {184, 10}});
  f.unit.RaiseRecordsStored(f.jan31 + 1, f.jan31 + 1 + 1 / 96.0);
  EXPECT_EQ(f.graph.State().GraphDate, f.jan31 - 1);
  EXPECT_EQ(f.graph.State().CurrentDay, f.jan31 + 1);
  EXPECT_EQ(f.graph.cmdNavBar(6)->text().toStdString(), "01.02.23");
}

TEST(xGraphEvents, NewMonthWhileFollowingMovesBothRanges) {
  GraphFixture f;
  f.graph.ShowGraph(25);
  const int loads = f.unit.GetVarsCalls(1);
  f.unit.SetCurrent({{2, f.jan31 + 1 + 1 / 96.0}});
  f.unit.RaiseRecordsStored(f.jan31 + 1, f.jan31 + 1 + 1 / 96.0);
  EXPECT_EQ(f.graph.State().GraphStartDate[0], DateSerial(2023, 2, 1));
  EXPECT_EQ(f.graph.State().GraphStartDate[1], DateSerial(2023, 1, 1));
  EXPECT_EQ(f.graph.State().GraphEndDate[1], DateSerial(2024, 1, 1));
  EXPECT_EQ(f.unit.GetVarsCalls(1), loads + 1);
}

TEST(xGraphEvents, CurrentValuesDrawOncePerDateAndOnlyOnTheNewestDay) {
  GraphFixture f;
  f.graph.ShowGraph(1);
  const double first = f.graph.State().CurBarDate;
  EXPECT_NE(first, 0);  // drawn at the end of the drawing
  const QImage drawn = f.graph.Image().copy();
  f.unit.SetCurrent({{2, f.jan31 + (10 * 60 + 9) / 1440.0}, {8, 2}, {184, 800}});
  f.unit.RaiseCurrentValues(0);
  EXPECT_NE(f.graph.State().CurBarDate, first);
  EXPECT_NE(f.graph.Image(), drawn);
  const QImage second = f.graph.Image().copy();
  f.unit.RaiseCurrentValues(0);  // same date: nothing
  EXPECT_EQ(f.graph.Image(), second);
  f.graph.ShowGraph(25);
  const double before = f.graph.State().CurBarDate;
  f.unit.SetCurrent({{2, f.jan31 + (10 * 60 + 11) / 1440.0}, {184, 800}});
  f.unit.RaiseCurrentValues(0);
  EXPECT_EQ(f.graph.State().CurBarDate, before);
}

}  // namespace
}  // namespace vexor::graph
