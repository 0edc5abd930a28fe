/*
 * Exercises the demand row at two levels: ComputeOperationFigures and its helpers on plain values,
 * then real xPanelOperation widgets stacked in a host with test units. The figures receive the
 * current day serial and a millisecond tick as arguments, so ages and blinking can be reproduced
 * without waiting. In the widget tests the rows read the same two clocks from fixture fields, take
 * their values through the unit and refresh on one shared timer; a height change makes the host
 * restack them. Sizes named in twips count 15 to a pixel. DateFormatShort is global, so the tests
 * that set it clear it before they end.
 */
#include "views/panels/xPanelOperation.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "common/AppSettings.h"
#include "common/DaySerial.h"
#include "panel_unit_fixture.h"

namespace vexor {
namespace {

using panels::test::PanelUnit;

// The 0.001 factor and the one-decimal format turn 123456 into the "123,5" expected below, and the
// k goes before the W of the unit text.
const OperationDisplay kDisplay{0.001, "#,##0.0", "k", 1, "0.00", ""};
const double kNow = DateTimeSerial(2026, 12, 14, 12, 0, 0);

// UpdateTick is fixed at 1000, so passing 1000 as the tick clock means an age of zero, and 1000 +
// 65000 means 65 seconds.
OperationValues Values(double demand, double contracted, double tolerance) {
  OperationValues v;
  v.UpdateTick = 1000;
  v.Date = kNow;
  v.Elapsed = 450;
  v.Demand = demand;
  v.Contracted = contracted;
  v.Tolerance = tolerance;
  v.PowerFactor = 0.95;
  return v;
}

TEST(OperationRowFigures, GaugeWidthsColoursAndLed) {
  const Rgb green{192, 255, 192}, yellow{255, 255, 160}, red{255, 192, 192};
  struct Case {
    double demand, contracted, tolerance;
    std::optional<GaugeBand> bar;
    std::int32_t led;
  };
  // With a contract of 100000 and a tolerance of 0.05 the limits are 100000 and 105000: 104000
  // lies between them and is yellow, 130000 is red. A tolerance of 0.08 moves the upper limit to
  // 108000, which separates 107000 from 109000. Without a contract, a nonzero demand gets the
  // green bar at the width of an exact match, 1185. Zero demand has no bar but still gives LED 1.
  // The bar stops at 1485, so even 1e300 has to end there.
  const Case cases[] = {
      {100000, 100000, 0.05, GaugeBand{0, 1185, green}, 1},
      {104000, 100000, 0.05, GaugeBand{0, 1230, yellow}, 2},
      {130000, 100000, 0.05, GaugeBand{0, 1485, red}, 3},
      {5000, 0, 0.05, GaugeBand{0, 1185, green}, 1},
      {0, 0, 0.05, std::nullopt, 1},
      {0, 100000, 0.1, std::nullopt, 1},
      {107000, 100000, 0.08, GaugeBand{0, 1275, yellow}, 2},
      {109000, 100000, 0.08, GaugeBand{0, 1290, red}, 3},
      {1e300, 100000, 0.05, GaugeBand{0, 1485, red}, 3},
  };
  for (const Case& c : cases) {
    const OperationFigures f = ComputeOperationFigures(Values(c.demand, c.contracted, c.tolerance), kDisplay, kNow, 1000);
    EXPECT_EQ(f.Bar, c.bar) << c.demand << " / " << c.contracted;
    EXPECT_EQ(f.Led, c.led) << c.demand << " / " << c.contracted;
  }
  // The tolerance picks the bands: 0.05 gives three, 0.1 has a second band of 105 twips starting
  // at 1200, and 0.08 gives none.
  EXPECT_EQ(ComputeOperationFigures(Values(1, 1, 0.05), kDisplay, kNow, 0).Bands.size(), 3u);
  EXPECT_EQ(ComputeOperationFigures(Values(1, 1, 0.1), kDisplay, kNow, 0).Bands[1], (GaugeBand{1200, 105, {240, 240, 240}}));
  EXPECT_TRUE(ComputeOperationFigures(Values(1, 1, 0.08), kDisplay, kNow, 0).Bands.empty());
  EXPECT_EQ(ComputeOperationFigures(Values(1, 1, 0.08), kDisplay, kNow, 0).ProgressTwips, 750);
}

TEST(OperationRowFigures, TextsAndTheAgeOfTheLastUpdate) {
  // This setting asks for dots, yet the expected texts keep their slashes: the row's dates do not
  // follow it.
  DateFormatShort = "dd.mm.yy";
  OperationValues v = Values(123456, 100000, 0.05);
  v.PowerFactor = 0.91;
  // The last update is the current time less the tick age: 65 seconds before 12:00:00 is 11:58:55.
  OperationFigures f = ComputeOperationFigures(v, kDisplay, kNow, 1000 + 65000);
  EXPECT_EQ(f.DemandText, "123,5");
  EXPECT_EQ(f.UnitText, "kW");
  EXPECT_EQ(f.PfText, "0,91");
  EXPECT_TRUE(f.PfRed);
  EXPECT_EQ(f.DateText, "14/12/26  12:00:00");
  EXPECT_EQ(f.StatusText, "Conectado");
  EXPECT_EQ(f.LastUpdateText, "14/12/26  11:58:55  (há 00:01:05)");
  EXPECT_EQ(f.ContractedText, "100 kW");
  // Zero is not flagged red although 0.91 is. Further down an absent power factor gives an empty
  // text, so zero and absent are different cases.
  v.PowerFactor = 0;
  v.TestPeriod = 1;
  f = ComputeOperationFigures(v, kDisplay, kNow, 1000);
  EXPECT_FALSE(f.PfRed);
  EXPECT_EQ(f.ContractedText, "100 kW (período de teste)");
  v.PowerFactor.reset();
  v.Contracted.reset();
  f = ComputeOperationFigures(v, kDisplay, kNow, 1000);
  EXPECT_EQ(f.PfText, "");
  EXPECT_EQ(f.ContractedText, "0 kW (faturamento pela demanda registrada)");
  // Twenty minutes without an update: disconnected, with no central server
  // involved.
  f = ComputeOperationFigures(Values(1, 1, 0.05), kDisplay, kNow, 1000 + 20 * 60000);
  EXPECT_EQ(f.StatusText, "Desconectado");
  EXPECT_EQ(f.Led, LedState::Disconnected);
  // No update tick: no age, no status, and the last update unknown.
  v = Values(1, 1, 0.05);
  v.UpdateTick.reset();
  f = ComputeOperationFigures(v, kDisplay, kNow, 5000);
  EXPECT_FALSE(f.Age);
  EXPECT_EQ(f.StatusText, "");
  EXPECT_EQ(f.LastUpdateText, "-");
  // Without a tick the time falls back to the current one, while its text stays a dash.
  EXPECT_EQ(f.LastUpdateTime, kNow);
  // No date: dashes and the LED left as it was.
  f = ComputeOperationFigures(OperationValues{}, kDisplay, kNow, 0);
  EXPECT_EQ(f.DateText, "-");
  EXPECT_FALSE(f.Led);
  EXPECT_FALSE(f.Bar);
  // A date or an update tick that no date can be written for counts as none.
  v = Values(1, 1, 0.05);
  v.Date = 1e300;
  v.UpdateTick = -1e300;
  f = ComputeOperationFigures(v, kDisplay, kNow, 1000);
  EXPECT_FALSE(f.HasDate);
  EXPECT_FALSE(f.Age);
  // Ages of a day or more are told in whole days, cut down: 1.5 gives 1 and 3.2 gives 3. The time
  // itself stays exact: 0.2 day is 4:48, so 12:00 becomes 07:12.
  EXPECT_EQ(LastUpdateText(kNow - 1.5, kNow), "13/12/26  00:00:00  (há 1 dia)");
  EXPECT_EQ(LastUpdateText(kNow - 3.2, kNow), "11/12/26  07:12:00  (há 3 dias)");
  DateFormatShort.clear();
}

TEST(OperationRowFigures, LedPictures) {
  // Blinking follows the parity of the second. State 2 is lit on odd seconds and state 5 on even
  // ones, while state 0 takes its frame number from the third argument.
  const double odd = DateTimeSerial(2026, 12, 14, 0, 0, 1), even = DateTimeSerial(2026, 12, 14, 0, 0, 2);
  EXPECT_EQ(LedPictureKey(0, odd, 4), "Dots4");
  EXPECT_EQ(LedPictureKey(1, odd, 0), "GreenOn");
  EXPECT_EQ(LedPictureKey(2, odd, 0), "YellowOn");
  EXPECT_EQ(LedPictureKey(2, even, 0), "YellowOff");
  EXPECT_EQ(LedPictureKey(3, odd, 0), "RedOn");
  EXPECT_EQ(LedPictureKey(5, odd, 0), "ConnectionOff");
  EXPECT_EQ(LedPictureKey(5, even, 0), "ConnectionOn");
}

// A host stacking rows as the all-units window does.
class OperationHost : public ::testing::Test {
 protected:
  // The clocks are lambdas over the fixture's fields, so a test moves time by changing now or
  // nowMs. Units are bound last, when the rows already have their clocks, images, tabs and timer.
  void SetUp() override {
    tabs = OperationTabsFor(12000);
    host.resize(800, 400);
    for (int k = 0; k < 3; ++k) {
      auto* row = new xPanelOperation(&host);
      row->SetClocks([this] { return now; }, [this] { return nowMs; });
      row->SetImageList(&images);
      row->SetTabArray(&tabs, true);
      row->SetRefreshTimer(&timer);
      if (k % 2 == 1) row->SetBackColor(0xF8F8F8);
      row->resize(800, row->height());
      QObject::connect(row, &xPanelOperation::HeightChanged, [this] { Stack(); });
      rows.push_back(row);
    }
    rows[0]->SetUnit(&units[0]);
    rows[1]->SetUnit(&units[1]);
    units[2].unitType = 4;
    rows[2]->SetUnit(&units[2]);
    Stack();
    host.show();
  }
  // One tick of the shared timer, as the host's 1000 ms timer gives it.
  void Tick() {
    QSignalSpy fired(&timer, &QTimer::timeout);
    timer.start(0);
    fired.wait(1000);
    timer.stop();
  }
  // Positions come from the current heights, so this has to run again whenever a row folds or
  // unfolds; SetUp ties it to HeightChanged.
  void Stack() {
    int top = 0;
    for (auto* r : rows) {
      r->move(0, top);
      top += r->height();
    }
  }
  // Stamps the values with both fixture clocks, so their age starts at zero. Contract and
  // tolerance are fixed, which leaves the demand to choose the LED: 90000 is normal, 104000 is
  // above contract.
  void Fresh(PanelUnit& u, double demand) {
    u.SetCurrent({{1, nowMs}, {2, now}, {5, 300}, {11, 100000}, {12, 0.05}, {184, demand}, {200, 0.95}});
  }

  // The rows hold pointers to tabs, images and timer, so these are declared before host, which
  // owns the rows: members are destroyed in reverse order. The units go before the rows do.
  double now = DateTimeSerial(2026, 12, 14, 12, 0, 0);
  double nowMs = 50000;
  OperationTabs tabs{};
  LedImageList images = OperationLedImages();
  QTimer timer;
  QWidget host;
  std::vector<xPanelOperation*> rows;
  PanelUnit units[3];
};

TEST_F(OperationHost, RowsFollowTheirUnitsAndTheSharedTick) {
  EXPECT_EQ(rows[0]->Led(), LedState::Waiting);
  Fresh(units[0], 104000);
  EXPECT_EQ(rows[0]->Led(), LedState::AboveContract);
  Fresh(units[1], 90000);
  EXPECT_EQ(rows[1]->Led(), LedState::Normal);
  // 450 s without an update: the connection LED.
  now += 449.0 / 86400;
  Tick();
  EXPECT_EQ(rows[0]->Led(), LedState::AboveContract);
  now += 1.0 / 86400;
  Tick();
  EXPECT_EQ(rows[0]->Led(), LedState::Disconnected);
  EXPECT_EQ(rows[1]->Led(), LedState::Disconnected);
  EXPECT_TRUE(rows[0]->LastUpdateShown().endsWith("(há 00:07:30)")) << rows[0]->LastUpdateShown().toStdString();
  // Fresh values bring the row back.
  nowMs += 450000;
  Fresh(units[0], 99000);
  EXPECT_EQ(rows[0]->Led(), LedState::Normal);

  // Unit type 4: the row stays blank.
  const QImage blank = rows[2]->Picture();
  Fresh(units[2], 50000);
  Tick();
  EXPECT_EQ(rows[2]->Picture(), blank);
  for (int y = 0; y < blank.height(); ++y)
    for (int x = 0; x < blank.width(); ++x) ASSERT_EQ(blank.pixel(x, y) & 0xFFFFFFu, 0xFFFFFFu);
}

TEST_F(OperationHost, DoubleClicksUnfoldAndFoldTheRow) {
  Fresh(units[0], 104000);
  QSignalSpy spy(rows[0], &xPanelOperation::HeightChanged);
  QTest::mouseDClick(rows[0], Qt::LeftButton, {}, QPoint(50, 10));
  EXPECT_EQ(rows[0]->height(), 140);
  EXPECT_EQ(rows[1]->y(), 140);
  QTest::mouseDClick(rows[0], Qt::LeftButton, {}, QPoint(50, 10));
  EXPECT_EQ(rows[0]->height(), 23);  // 345 twips
  EXPECT_EQ(rows[1]->y(), 23);
  EXPECT_EQ(spy.count(), 2);
  // The picture keeps its unfolded height of 140 even while the folded row is 23 high.
  EXPECT_EQ(rows[0]->Picture().height(), 140);
}

TEST_F(OperationHost, HoverFrameOnEntryAndExit) {
  Fresh(units[0], 100000);
  // Reads the top edge afresh at each call, with alpha masked off. Row 0 gets no back colour in
  // SetUp, hence white once the frame is gone.
  const auto frame = [this] { return rows[0]->Picture().pixel(100, 0) & 0xFFFFFFu; };
  QMouseEvent move(QEvent::MouseMove, QPointF(50, 10), QPointF(50, 10), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(rows[0], &move);
  EXPECT_TRUE(rows[0]->Highlighted());
  EXPECT_EQ(frame(), 0xFFC000u);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(rows[0], &leave);
  EXPECT_FALSE(rows[0]->Highlighted());
  EXPECT_EQ(frame(), 0xFFFFFFu);
}

TEST_F(OperationHost, TeardownOfTheUnitReleasesTheRow) {
  // The row has to drop its pointer on this notice, or the next refresh would still use a unit
  // that has ended.
  units[0].Terminate();
  EXPECT_EQ(rows[0]->Unit(), nullptr);
  Tick();  // the row no longer listens to the timer
  SUCCEED();
}

TEST_F(OperationHost, Screenshot) {
  DateFormatShort = "dd.mm.yy";
  units[0].identification = "Subestação principal - medição de faturamento da entrada de energia";
  units[1].identification = "Bloco B";
  Fresh(units[0], 104000);
  Fresh(units[1], 131000);
  QTest::mouseDClick(rows[1], Qt::LeftButton, {}, QPoint(50, 10));
  // The long name is cut at the end to its column.
  const QImage& pic = rows[0]->Picture();
  // Checks three pixel columns around the tab, one before it and two from it on, over the 23
  // pixels of the folded row. A name running past its column would leave dark pixels here.
  for (int y = 0; y < 23; ++y)
    for (int x = (tabs[1] - 15) / 15; x < (tabs[1] + 30) / 15; ++x) EXPECT_EQ(pic.pixel(x, y) & 0xFFFFFFu, 0xFFFFFFu);
  if (const char* dir = std::getenv("VEXOR_SHOTS")) host.grab().save(QString::fromUtf8(dir) + "/i19r-operation.png");
  DateFormatShort.clear();
}

}  // namespace
}  // namespace vexor
