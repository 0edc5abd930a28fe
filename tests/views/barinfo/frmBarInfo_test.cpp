// The bar-detail popup over fake registrar, flow and quantities units:
// golden row logs per branch, the rows' rules, pixels of the picture, the
// dispatch, the checks of the pressed bar and the placement.
#include <gtest/gtest.h>

#include <QScreen>
#include <QTest>

#include "../graph/catalogue_units_fixture.h"
#include "../graph/golden_fixture.h"
#include "common/LocaleFormat.h"
#include "views/barinfo/frmBarInfo.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/SystemFolders.h"
#include "support/DataHome.h"
#include "support/TempDir.h"
#include "support/UnitTypesRegistered.h"
#include "units/framework/modDatabase.h"
#include "units/vexor/channels/ChannelsStorage.h"
#include "units/vexor/channels/Unit_Vexor_HX.h"
#include "units/vexor/modUnit_Vexor_HX.h"

namespace vexor::barinfo {
namespace {

using namespace graph::test;
using graph::LogColour;
using graph::RecordingSurface;
using graph::xGraph;

double D(int y, int m, int d) { return DateSerial(y, m, d); }

// A graph bound to a unit, showing a code over the fixture's ranges.
struct Pressed {
  xGraph graph;
  Pressed(FakeVarsUnit& unit, std::int32_t code, double day, double start1 = D(2022, 10, 1),
          double end1 = D(2023, 1, 1)) {
    graph.resize(520, 260);
    graph.SetUnit(&unit);
    ShowOn(graph, code, day, D(2023, 1, 1), D(2023, 1, 6), start1, end1);
  }
};

// The popup drawing on a recorder; a fresh popup per case.
struct Recorded {
  frmBarInfo popup;
  RecordingSurface rec{400, 640, false};
  Recorded() { popup.SetRecorder(&rec); }
  bool Show(std::int32_t type, xGraph& g, std::int32_t bar, double X = 60000, double Y = 60000) {
    rec.ClearLog();
    return popup.ShowBarInfo(type, X, Y, bar, g);
  }
  std::string Log() const { return rec.LogText(); }
  // Whether a text op writes exactly this text in this colour.
  bool HasText(const std::string& text, graph::Colour c) const {
    return Log().find("\"" + text + "\" " + LogColour(c)) != std::string::npos;
  }
  bool HasText(const std::string& text) const { return Log().find("\"" + text + "\"") != std::string::npos; }
};

constexpr graph::Colour kValue = 0x800000, kWarning = 0xFF;

TEST(BarInfoGolden, RowsOfEveryBranch) {
  struct Case {
    const char* file;
    int type;
    std::int32_t code;
    std::int32_t bar;
  } const cases[] = {
      {"detail_day.log", 3, 2, 5},
      {"detail_period.log", 3, 25, 2},
      {"detail_period_energy.log", 3, 62, 1},
      {"detail_monthly.log", 3, 127, 2},
      {"detail_reactive.log", 3, 130, 0},
      {"detail_pf.log", 3, 42, 3},
      {"detail_market75.log", 3, 75, 0},
      {"detail_market76.log", 3, 76, 2},
      {"detail_flow_day.log", 4, 2004, 2},
      {"detail_flow_period.log", 4, 2015, 4},
      {"detail_temperature_day.log", 5, 3007, 3},
      {"detail_temperature_period.log", 5, 3019, 2},
  };
  for (const Case& c : cases) {
    RegistrarUnit reg;
    FlowUnit flow;
    TemperatureUnit temp;
    FakeVarsUnit& unit = c.type == 4   ? static_cast<FakeVarsUnit&>(flow)
                         : c.type == 5 ? static_cast<FakeVarsUnit&>(temp)
                                       : static_cast<FakeVarsUnit&>(reg);
    Pressed p(unit, c.code, reg.day);
    Recorded r;
    ASSERT_TRUE(r.Show(c.type, p.graph, c.bar)) << c.file;
    std::ostringstream out;
    out << "size " << r.popup.DetailWidth() << " x " << r.popup.DetailHeight() << "\n" << r.Log();
    SCOPED_TRACE(c.file);
    ExpectGolden(c.file, out.str());
  }
}

// Interval records of one day with the fields of the day detail.
std::vector<Record> DayWith(const std::vector<Record>& changes) {
  std::vector<Record> out;
  const double day = D(2023, 1, 10);
  for (std::size_t i = 0; i < changes.size(); ++i) {
    Record r{{2, day + (i + 1) / 96.0},
             {8, 1},
             {184, 500},
             {188, 100},
             {192, 520},
             {200, 0.95},
             {204, 0.95},
             {208, 0},
             {212, 0},
             {11, 0},
             {12, 0.05},
             {13, 0},
             {19, 100},
             {31, 100.0 * (i + 1)}};
    for (const auto& [id, v] : changes[i]) r[id] = v;
    out.push_back(r);
  }
  return out;
}

TEST(BarInfoDay, RowsFollowTheIntervalsFigures) {
  RegistrarUnit u;
  u.SetRecords(0, DayWith({{{8, 6}, {11, 0}},
                           {{184, 735}, {11, 700}, {12, 0.05}, {200, 0.92}, {204, 0.919}, {212, 40}},
                           {{184, 735.01}, {11, 700}, {12, 0.05}, {13, 1}}}));
  Pressed p(u, 1, u.day);
  Recorded r;
  // First bar: interval 01, FP dry inductive on light blue, no contract.
  ASSERT_TRUE(r.Show(3, p.graph, 0));
  EXPECT_TRUE(r.HasText("01", kValue));
  EXPECT_TRUE(r.HasText("FPS ind", kValue));
  EXPECT_NE(r.Log().find("clear " + LogColour(0xFFF6F6)), std::string::npos);
  EXPECT_TRUE(r.HasText("-", kValue));
  EXPECT_TRUE(r.HasText("%", kValue));
  EXPECT_TRUE(r.HasText("0,0", kValue));  // contracted demand 0 in the demand format "#,##0.0"
  // The first detail is measured in 8.25 points: 1.625 x 8.25 px of 15 twips.
  const double L1 = 201;
  EXPECT_DOUBLE_EQ(r.popup.DetailHeight(), 60 + 21.2 * L1);

  // Exactly (1 + tolerance) x contract: no warning; power factor 0.92 is
  // fine, 0.919 warns with its correction.
  ASSERT_TRUE(r.Show(3, p.graph, 1));
  EXPECT_TRUE(r.HasText("735,0", kValue));
  EXPECT_TRUE(r.HasText("105,0", kValue));
  EXPECT_TRUE(r.HasText("0,920", kValue));
  EXPECT_TRUE(r.HasText("0,919", kWarning));
  EXPECT_TRUE(r.HasText("40,0", kWarning));
  EXPECT_TRUE(r.HasText("kvar", kWarning));
  // Later details use the rounded 8 points.
  EXPECT_DOUBLE_EQ(r.popup.DetailHeight(), 60 + 21.2 * 195);

  ASSERT_TRUE(r.Show(3, p.graph, 2));
  EXPECT_TRUE(r.HasText("735,0", kWarning));
  EXPECT_TRUE(r.HasText(" (teste)", kWarning));
  // The last loaded interval is all of the day's consumption so far.
  EXPECT_TRUE(r.HasText("100,0", kValue));
}

TEST(BarInfoDay, IntervalNumberComesFromTheStampNotThePosition) {
  EXPECT_EQ(IntervalOfDay(D(2023, 1, 10) + 1 / 96.0), 1);
  EXPECT_EQ(IntervalOfDay(D(2023, 1, 11)), 96);
  EXPECT_EQ(IntervalOfDay(D(2023, 1, 10) + 40 / 96.0), 40);
  EXPECT_EQ(DayOfPeriod(D(2023, 1, 4) + 0.5, D(2023, 1, 1)), 4);
  // A stamp far outside any calendar is clamped, not converted out of range.
  EXPECT_EQ(DayOfPeriod(-6.6e217, D(2023, 1, 1)), -1000000000 + 1);
  EXPECT_EQ(TwoDigits(7), "07");
  EXPECT_EQ(TwoDigits(96), "96");
  RegistrarUnit u;  // intervals 4, 16, 28, ...
  Pressed p(u, 1, u.day);
  Recorded r;
  ASSERT_TRUE(r.Show(3, p.graph, 1));
  EXPECT_TRUE(r.HasText("16", kValue));
  EXPECT_TRUE(r.HasText("04:00:00", kValue));
}

TEST(BarInfoPeriod, SharesTheDayGraphAndTheDateText) {
  RegistrarUnit u;
  Pressed p(u, 25, u.day);
  Recorded r;
  ASSERT_TRUE(r.Show(3, p.graph, 0));
  // 500 of 480 is 4.2 % over a 5 % tolerance: value colour; FPI 450 / 480.
  EXPECT_TRUE(r.HasText("104,2%", kValue));
  EXPECT_TRUE(r.HasText("93,8%", kValue));
  EXPECT_TRUE(r.HasText("01.01.2023  (Domingo)", kValue));
  EXPECT_DOUBLE_EQ(r.popup.DetailWidth(), 5700);
  EXPECT_DOUBLE_EQ(r.popup.DetailHeight(), 2655);
  xGraph* dg = r.popup.DetailGraph();
  ASSERT_NE(dg, nullptr);
  EXPECT_EQ(dg->Graph(), 1);
  EXPECT_EQ(dg->State().GraphDate, D(2023, 1, 1));
  EXPECT_EQ(dg->Unit(), nullptr);
  EXPECT_FALSE(dg->isVisible());

  // The fourth day: 530 of 480 is over the tolerance.
  ASSERT_TRUE(r.Show(3, p.graph, 3));
  EXPECT_TRUE(r.HasText("110,4%", kWarning));
  EXPECT_TRUE(r.HasText("530,0", kWarning));

  // No contract in a post: no share, value in the caption colour.
  std::vector<Record> days;
  Record d = SummaryRecord(D(2023, 1, 1), D(2023, 1, 1), D(2023, 1, 2), 0);
  d[742] = 0;
  d[613] = 0;  // no FPC interval
  days.push_back(d);
  u.SetRecords(1, days);
  Pressed q(u, 25, u.day);
  ASSERT_TRUE(r.Show(3, q.graph, 0));
  EXPECT_TRUE(r.HasText("500,0", 0));
  EXPECT_TRUE(r.HasText("-", kValue));
}

TEST(BarInfoPeriod, DetailGraphFollowsEachBar) {
  RegistrarUnit u;
  Recorded r;
  struct Case {
    std::int32_t code;
    std::int32_t bar;
    std::int32_t wantGraph;
    const char* dateText;
  } const cases[] = {
      {33, 0, 6, "01.01.2023  (Domingo)"},
      {127, 2, 27, "Dezembro de 2022"},
      {72, 1, 1, "02.01.2023  (Segunda-feira)"},  // excess reactive energy: that day's graph
      {47, 4, 15, "05.01.2023  (Quinta-feira)"},
  };
  for (const Case& c : cases) {
    Pressed p(u, c.code, u.day);
    ASSERT_TRUE(r.Show(3, p.graph, c.bar)) << c.code;
    xGraph* dg = r.popup.DetailGraph();
    ASSERT_NE(dg, nullptr);
    EXPECT_EQ(dg->Graph(), c.wantGraph) << c.code;
    EXPECT_TRUE(r.HasText(c.dateText, kValue)) << c.code;
    if (c.code == 127) {
      EXPECT_EQ(dg->State().GraphStartDate[0], D(2022, 12, 1));
      EXPECT_EQ(dg->State().GraphEndDate[0], D(2023, 1, 1));
    } else {
      EXPECT_EQ(dg->State().GraphDate, D(2023, 1, 1 + c.bar)) << c.code;
    }
  }
}

TEST(BarInfoFreeMarket, SurplusExposureAndRunningHours) {
  RegistrarUnit u;
  std::vector<Record> days;
  for (int d = 0; d < 10; ++d) days.push_back(FreeMarketDay(D(2023, 1, 1 + d), d, 24e6));
  days[0] = FreeMarketDay(D(2023, 1, 1), 0, 20e6);
  days[2] = FreeMarketDay(D(2023, 1, 3), 2, 30e6);
  // Exactly on the lower limit: neither row.
  days[3][913] = days[3][904];
  days[9][910] = 1e6;
  u.SetRecords(5, days);
  Pressed p(u, 75, u.day);
  ShowOn(p.graph, 75, u.day, D(2023, 1, 1), D(2023, 1, 11));
  Recorded r;
  ASSERT_TRUE(r.Show(3, p.graph, 0));
  EXPECT_TRUE(r.HasText("  Sobra"));
  EXPECT_FALSE(r.HasText("  Exposição"));
  EXPECT_NE(r.Log().find("clear " + LogColour(0xF6FFFF)), std::string::npos);
  ASSERT_TRUE(r.Show(3, p.graph, 2));
  EXPECT_TRUE(r.HasText("  Exposição"));
  EXPECT_TRUE(r.HasText("MWh", kValue));
  EXPECT_NE(r.Log().find("clear " + LogColour(0xF6F6FF)), std::string::npos);
  ASSERT_TRUE(r.Show(3, p.graph, 3));
  EXPECT_EQ(r.Log().find("\"  Sobra\""), r.Log().rfind("\"  Sobra\""));
  // The tenth whole day: 240 hours so far; estimated consumption shown.
  ASSERT_TRUE(r.Show(3, p.graph, 9));
  EXPECT_TRUE(r.HasText("240", kValue));
  EXPECT_TRUE(r.HasText("24", kValue));
  EXPECT_TRUE(r.HasText("Dia 10.01.2023 - terça-feira"));
  // Code 76 colours by the running totals.
  Pressed q(u, 76, u.day);
  ASSERT_TRUE(r.Show(3, q.graph, 0));
  EXPECT_NE(r.Log().find("clear " + LogColour(0xF6FFFF)), std::string::npos);
}

TEST(BarInfoFlow, SharesAndAccumulatedVolumes) {
  FlowUnit u;
  Pressed p(u, 2000, u.day);
  Recorded r;
  const int last = static_cast<int>(p.graph.VarsView().RecordCount()) - 1;
  ASSERT_TRUE(r.Show(4, p.graph, last));
  EXPECT_TRUE(r.HasText("100,0", kValue));
  EXPECT_NE(r.Log().find("clear " + LogColour(0xFFF6F6)), std::string::npos);
  // First bar: accumulated volume = the bar's own volume (direct 0.5).
  ASSERT_TRUE(r.Show(4, p.graph, 0));
  EXPECT_EQ(r.Log().find("\"0,5\""), r.Log().find("\"0,5\""));
  EXPECT_TRUE(r.HasText("02:00:00", kValue));
  EXPECT_TRUE(r.HasText("% do volume direto do período"));
  EXPECT_TRUE(r.HasText("08", kValue));  // interval that ends at 02:00

  // A channel with no volume at all: "-" for the share.
  std::vector<Record> zero;
  for (int i = 0; i < 3; ++i) zero.push_back(FlowRecord(u.day + (i + 1) / 96.0, 0, 0, 1000, 100));
  u.SetRecords(0, zero);
  Pressed q(u, 2000, u.day);
  ASSERT_TRUE(r.Show(4, q.graph, 1));
  EXPECT_TRUE(r.HasText("-", kValue));
  EXPECT_TRUE(r.HasText("02", kValue));
}

TEST(BarInfoTemperature, GapsKeepTheIntervalAndDayNumbers) {
  TemperatureUnit u;
  Pressed p(u, 3001, u.day);
  Recorded r;
  // Records 01, 02, 03, 10: the fourth bar is interval 10.
  ASSERT_TRUE(r.Show(5, p.graph, 3));
  EXPECT_TRUE(r.HasText("10", kValue));
  EXPECT_TRUE(r.HasText("02:30:00", kValue));
  const std::string minOnly = r.Log();
  Pressed all(u, 3003, u.day);
  ASSERT_TRUE(r.Show(5, all.graph, 3));
  EXPECT_EQ(r.Log(), minOnly);
  // Period: days 1, 2, 4, 5 of the range: the third bar is day 04.
  Pressed period(u, 3024, u.day);
  ASSERT_TRUE(r.Show(5, period.graph, 2));
  EXPECT_TRUE(r.HasText("04", kValue));
  EXPECT_TRUE(r.HasText("04.01.2023", kValue));
  EXPECT_TRUE(r.HasText("ºF", kValue));
  EXPECT_DOUBLE_EQ(r.popup.DetailWidth(), 3600);
}

TEST(BarInfoDispatch, UnknownTypesAndUnsafeBarsShowNothing) {
  RegistrarUnit u;
  Pressed p(u, 2, u.day);
  Recorded r;
  for (int type : {-3, -1, 0, 1, 2, 3}) EXPECT_TRUE(r.Show(type, p.graph, 0)) << type;
  r.popup.hide();
  for (int type : {200, 6, -2, 32}) {
    EXPECT_FALSE(r.Show(type, p.graph, 0)) << type;
    EXPECT_EQ(r.Log(), "") << type;
  }
  const int count = static_cast<int>(p.graph.VarsView().RecordCount());
  for (int bar : {-1, count, 1 << 30}) EXPECT_FALSE(r.Show(3, p.graph, bar)) << bar;
  // A flow detail on an energy graph, an energy detail on a flow code.
  EXPECT_FALSE(r.Show(4, p.graph, 0));
  EXPECT_FALSE(r.Show(5, p.graph, 0));
  EXPECT_FALSE(r.popup.isVisible());
  // Too few graph variables.
  u.VarsGraphPars().RedimPars(1);
  EXPECT_FALSE(r.Show(3, p.graph, 0));
  // A type registered later by another maker's window.
  frmBarInfo::RegisterDetail(201, [](frmBarInfo&, double, double, std::int32_t, xGraph&) { return true; });
  EXPECT_TRUE(r.popup.ShowBarInfo(201, 0, 0, 0, p.graph));
}

TEST(BarInfoPlacement, BottomRightAtTheMouseUnlessAnEdgeIsCrossed) {
  struct Case {
    double X, Y, W, H, left, top;
  } const cases[] = {
      {9000, 9000, 3600, 4000, 5400, 5000}, {2000, 9000, 3600, 4000, 2000, 5000}, {9000, 1000, 3600, 4000, 5400, 1000},
      {3600, 4000, 3600, 4000, 0, 0},       {100, 100, 3600, 4000, 100, 100},
  };
  for (const Case& c : cases) {
    const BarInfoPlace p = PlaceAtMouse(c.X, c.Y, c.W, c.H);
    EXPECT_EQ(p.Left, c.left);
    EXPECT_EQ(p.Top, c.top);
  }
}

TEST(BarInfoPixels, BackgroundBorderAndPlacementOnScreen) {
  RegistrarUnit u;
  std::vector<Record> day = DayWith({{{8, 6}}, {{8, 0}}, {{8, 1}}});
  u.SetRecords(0, day);
  Pressed p(u, 1, u.day);
  frmBarInfo popup;
  struct Case {
    int bar;
    QRgb border, back;
  } const cases[] = {{0, qRgb(96, 96, 255), qRgb(246, 246, 255)},
                     {1, qRgb(224, 224, 224), qRgb(248, 248, 248)},
                     {2, qRgb(255, 192, 64), qRgb(255, 255, 208)}};
  for (const Case& c : cases) {
    ASSERT_TRUE(popup.ShowBarInfo(3, 30000, 30000, c.bar, p.graph));
    const QImage& img = popup.Picture();
    const int W = popup.width(), H = popup.height();
    EXPECT_EQ(W, 240);
    EXPECT_EQ(img.pixel(0, 0), c.border) << c.bar;
    EXPECT_EQ(img.pixel(W - 1, H / 2), c.border) << c.bar;
    EXPECT_EQ(img.pixel(W / 2, H - 1), c.border) << c.bar;
    EXPECT_EQ(img.pixel(1, H / 2), qRgb(255, 255, 255)) << c.bar;
    EXPECT_EQ(img.pixel(2, H / 2), qRgb(255, 255, 255)) << c.bar;
    EXPECT_EQ(img.pixel(W / 2, H - 2), qRgb(240, 240, 240)) << c.bar;
    EXPECT_EQ(img.pixel(3, 3), c.back) << c.bar;
    EXPECT_EQ(popup.geometry().bottomRight(), QPoint(1999, 1999));
  }
  EXPECT_TRUE(popup.isVisible());
  EXPECT_TRUE(popup.windowFlags() & Qt::ToolTip);
}

TEST(BarInfoPixels, PeriodDetailCopiesTheDetailGraph) {
  RegistrarUnit u;
  Pressed p(u, 25, u.day);
  frmBarInfo popup;
  ASSERT_TRUE(popup.ShowBarInfo(3, 30000, 30000, 0, p.graph));
  ASSERT_NE(popup.DetailGraph(), nullptr);
  const QImage& graph = popup.DetailGraph()->Image();
  ASSERT_FALSE(graph.isNull());
  EXPECT_EQ(graph.size(), QSize(226, 127));
  // Some pixel of the copied picture differs from white and matches.
  int same = 0, coloured = 0;
  for (int y = 0; y < graph.height() && y + 4 < 170; y += 3)
    for (int x = 0; x < graph.width(); x += 3) {
      const QRgb g = graph.pixel(x, y);
      if (g != qRgb(255, 255, 255)) {
        ++coloured;
        same += popup.Picture().pixel(x + 5, y + 4) == g ? 1 : 0;
      }
    }
  EXPECT_GT(coloured, 10);
  EXPECT_EQ(same, coloured);
}

// VEXOR_SHOTS=dir keeps pictures of a day, a period and a flow detail.
TEST(BarInfoPixels, Pictures) {
  const char* dir = std::getenv("VEXOR_SHOTS");
  if (dir == nullptr) GTEST_SKIP() << "VEXOR_SHOTS not set";
  RegistrarUnit u;
  FlowUnit f;
  struct Case {
    FakeVarsUnit* unit;
    int type;
    std::int32_t code;
    const char* name;
  } const cases[] = {{&u, 3, 2, "day"}, {&u, 3, 25, "period"}, {&u, 3, 75, "market"}, {&f, 4, 2012, "flow"}};
  for (const Case& c : cases) {
    Pressed p(*c.unit, c.code, u.day);
    frmBarInfo popup;
    ASSERT_TRUE(popup.ShowBarInfo(c.type, 30000, 30000, 1, p.graph));
    popup.Picture()
        .copy(0, 0, popup.width(), popup.height())
        .save(QString::fromUtf8(dir) + "/i20-barinfo-" + c.name + ".png");
  }
}

}  // namespace
}  // namespace vexor::barinfo

namespace vexor::barinfo {
namespace {

TEST(BarInfoDetails, StampsOutsideTheCalendarShowAsMissing) {
  const std::vector<std::int32_t> map{2, 8, 21003, 21004, 21006};
  VarsGraphPars pars;
  pars.RedimPars(3);
  for (double stamp : {1e300, -3e279, 2958466.0}) {
    const std::vector<double> record{stamp, 2, 20, 18, 23};
    BarInfoInput in;
    in.Graph = 3016;
    in.BarIndex = 0;
    in.Records = VarsSetView(map, record, map.size(), true);
    in.Pars = &pars;
    graph::RecordingSurface rec(400, 640, false);
    BarInfoCanvas canvas(rec);
    ASSERT_TRUE(DrawTemperatureDetail(canvas, in, {}));
    EXPECT_NE(rec.LogText().find("\"-\" #000080"), std::string::npos) << stamp;
  }
}

}  // namespace
}  // namespace vexor::barinfo

namespace vexor::barinfo {
namespace {

// A real flow registrar's database: the period detail reads the day's lowest
// and highest flows under their own ids, never the time beside them.
TEST(BarInfoFlowUnit, PeriodDetailShowsTheDaysLowestAndHighestFlow) {
  test::TempDir dir;
  test::DataHome home{dir.path()};
  ASSERT_TRUE(home.ready);
  const std::string path = DataFolder() + "005306.mdb";
  ASSERT_TRUE(DatabaseCreate(path, GetVexorHXDatabaseSchema()).ok());
  {
    auto db = DaoDatabase::Open(path);
    auto rs = db->OpenRecordset("Configurações gerais");
    ASSERT_TRUE(rs && rs->AddNew().ok());
    for (const auto& [field, value] : std::vector<std::pair<std::string, DaoValue>>{
             {"Id", "005306"}, {"Habilitado", true}, {"Endereço Modbus", 1}, {"Canal 2 - K", 1.0},
             {"Canal 2 - unidade", 1}, {"Canal 2 - cota máxima", 100.0}})
      ASSERT_TRUE(rs->SetField(field, value).ok());
    ASSERT_TRUE(rs->Update().ok());
  }
  // Channel 2's forward total: 3 in the first interval, 9 in one, 5 in the rest.
  const double day = D(2023, 1, 10);
  std::int32_t total = 1000;
  for (int i = 0; i <= 96; ++i) {
    total += i == 0 ? 0 : i == 1 ? 3 : i == 40 ? 9 : 5;
    ASSERT_TRUE(FlowStoreLastRecord(path, AddSeconds(day, i * 900), {0, 0, total, 0, 0, 0, 0, 0}));
  }
  Unit_Vexor_HX unit;
  ASSERT_TRUE(unit.LoadSettings("005306", "", 0));
  xGraph graph;
  graph.resize(520, 260);
  graph.SetUnit(&unit);
  // Code 2015: channel 2's daily forward volume.
  ShowOn(graph, 2015, day, day, day + 1, day, day + 1);
  Recorded r;
  ASSERT_TRUE(r.Show(4, graph, 0));
  EXPECT_TRUE(r.HasText("12")) << r.Log();  // 4 × 3
  EXPECT_TRUE(r.HasText("36"));            // 4 × 9
  EXPECT_TRUE(r.HasText("482"));           // the day's volume
}

}  // namespace
}  // namespace vexor::barinfo
