// The registrar window over a real registrar unit and its database: the
// day graph and the period graph drawn from its stored records, and the
// detail of a pressed bar.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <cstdlib>

#include "common/DaySerial.h"
#include "common/LocaleInfo.h"
#include "simulation_fixture.h"
#include "support/TempDir.h"
#include "units/vexor/Unit_Vexor.h"
#include "units/vexor/ui/frmUnit_Vexor.h"
#include "views/barinfo/frmBarInfo.h"
#include "views/graph/xGraph.h"

namespace vexor {
namespace {

const double kFrmUnitVexorEndToEndDay = DateSerial(2024, 3, 4);

TEST(frmUnit_VexorEndToEnd, StoredRecordsDrawAndABarOpensItsDetail) {
  SetCurrentLocale(PtBrLocale());
  test::TempDir dir;
  test::SimulationDb db((dir / "000001.mdb").string());
  db.AddSettings(1, DateSerial(2024, 1, 1), test::SettingsText({{"K", " 1"}}));
  // Three days of intervals with growing pulses.
  for (int d = 0; d < 3; ++d)
    db.AddIntervals(1, test::QuarterHourRows(kFrmUnitVexorEndToEndDay + d, kFrmUnitVexorEndToEndDay + d + 1,
                                             test::PulseOctets(40 + 20 * d, 10)));
  Unit_Vexor unit;
  // Scales as a user sets them: demands to 500 W, energies to 10 kWh a day.
  VexorSettingsRow row;
  row.CotaMaxima = {500, 1, 10000};
  ASSERT_TRUE(unit.LoadSettingsFrom("000001-1", row, {}, {}, dir.path().string() + "/"));

  UnitWindowHooks hooks;
  hooks.UnitAt = [&unit](std::int32_t i) -> Unit_* { return i == 0 ? &unit : nullptr; };
  hooks.ShowIdEnabled = [] { return true; };
  frmUnit_Vexor w(0, hooks);
  w.resize(1000, 560);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  graph::xGraph& g = *w.Graph();
  // The window opened on the unit's newest day with graph 2.
  g.LoadGraph(2, kFrmUnitVexorEndToEndDay + 1, 0, 0);
  EXPECT_EQ(g.Graph(), 2);
  EXPECT_EQ(g.VarsView().RecordCount(), 96u);
  EXPECT_TRUE(g.ReadyToPrint());

  w.MenuGraphs_Click(kMenuGraphBase + 29);
  g.LoadGraph(29, 0, DateSerial(2024, 3, 1), DateSerial(2024, 4, 1));
  EXPECT_EQ(g.State().RangeKind, 1);
  ASSERT_GE(g.VarsView().RecordCount(), 3u);

  // A press on the bar of 5 March: the period detail with that day's graph.
  std::int32_t bar = -1;
  for (std::size_t i = 0; i < g.VarsView().RecordCount(); ++i)
    if (g.VarsView().Value(static_cast<std::int32_t>(i), 2) == kFrmUnitVexorEndToEndDay + 1)
      bar = static_cast<std::int32_t>(i);
  ASSERT_GE(bar, 0);
  const graph::HitRect r = g.State().BarHitRects[static_cast<std::size_t>(bar)];
  ASSERT_FALSE(r.Empty());
  QCursor::setPos(w.mapToGlobal(QPoint(700, 420)));
  g.PictureMouseDown(1, 0, static_cast<float>((r.Left + r.Right) / 2), static_cast<float>((r.Top + r.Bottom) / 2));
  barinfo::frmBarInfo* popup = barinfo::frmBarInfo::Existing();
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(popup->isVisible());
  EXPECT_EQ(popup->DetailWidth(), 5700);
  ASSERT_NE(popup->DetailGraph(), nullptr);
  EXPECT_EQ(popup->DetailGraph()->Graph(), 1);
  EXPECT_EQ(popup->DetailGraph()->VarsView().RecordCount(), 96u);

  // VEXOR_SHOTS=dir keeps a picture of the window with the popup open.
  if (const char* shots = std::getenv("VEXOR_SHOTS")) {
    QTest::qWait(200);
    QImage shot = w.grab().toImage();
    QPainter p(&shot);
    const QPoint at = w.mapFromGlobal(popup->pos());
    p.drawImage(at, popup->Picture().copy(0, 0, popup->width(), popup->height()));
    p.end();
    shot.save(QString::fromUtf8(shots) + "/i20-frmUnit_Vexor.png");
  }
  g.PictureMouseUp(1, 0, 0);
  EXPECT_FALSE(popup->isVisible());
}

}  // namespace
}  // namespace vexor
