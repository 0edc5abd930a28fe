/*
 * Checks the window that stacks one row for each unit of type -1 to 3. The stack arithmetic (which
 * units get rows, view size, scroll range, row tops) is tested first as plain functions. The
 * window tests then build real rows from units the fixture owns, handed over through a hook, and
 * compare positions in pixels, at 15 twips each. Units that end are let go of at once, but new
 * ones appear only after Reload.
 */
#include "facility/ui/frmUnitsOperation.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <memory>

#include "facility/ui/OperationStack.h"
#include "views/panels/panel_unit_fixture.h"

namespace vexor::test {
namespace {

using panels::test::PanelUnit;

TEST(OperationStack, RowsOnlyForTheRegistrarsInListOrder) {
  const std::vector<std::int32_t> types = {-3, -1, 0, 4, 1, 5, 2, 3, 62, 100, -2, 90};
  // The result holds positions in the list, not types: -1, 0, 1, 2 and 3 stand at 1, 2, 4, 6 and
  // 7.
  EXPECT_EQ(OperationRowUnits(types), (std::vector<std::size_t>{1, 2, 4, 6, 7}));
  EXPECT_TRUE(OperationRowUnits(std::vector<std::int32_t>{4, 5, 32}).empty());
  EXPECT_EQ(OperationRowColor(0), 0xFFFFFF);
  EXPECT_EQ(OperationRowColor(1), 0xF8F8F8);
  EXPECT_EQ(OperationRowColor(2), 0xFFFFFF);
  EXPECT_EQ(OperationRowColor(5), 0xF8F8F8);
}

TEST(OperationStack, TheViewFollowsTheClientAreaDownToItsFloor) {
  EXPECT_EQ(OperationViewFor(20000, 10000), (OperationViewSize{20000 - 825, 10000 - 630}));
  EXPECT_EQ(OperationViewFor(3000, 900), (OperationViewSize{9000, 510}));
  EXPECT_EQ(OperationViewFor(0, 0), (OperationViewSize{9000, 510}));
  // Exactly the floor: 9000 + 825 across and 510 + 630 down. One twip more each way, as in the
  // next case, and the view begins to grow.
  EXPECT_EQ(OperationViewFor(9825, 1140), (OperationViewSize{9000, 510}));
  EXPECT_EQ(OperationViewFor(9826, 1141), (OperationViewSize{9001, 511}));
}

TEST(OperationStack, ScrollRangePagesTheViewAndStepsLines) {
  struct Case {
    int stack, view;
    OperationScrollRange range;
  };
  // The range is the part of the stack that does not fit: 2300 - 400 = 1900, paged by the view's
  // height. The step is 1.1 times the line height, so 14 gives 15.4, rounded to 15.
  for (const Case& c : {Case{100, 200, {}},
                        // As high as the view: nothing to scroll, nothing divided.
                        Case{200, 200, {}}, Case{0, 200, {}}, Case{100, 0, {}}, Case{201, 200, {true, 1, 200, 15}},
                        Case{2300, 400, {true, 1900, 400, 15}}}) {
    EXPECT_EQ(OperationScrollFor(c.stack, c.view, 14), c.range) << c.stack << " / " << c.view;
  }
  // 1.1 x 0.2 rounds to 0, which would leave the arrows dead, so the step is at least 1.
  EXPECT_EQ(OperationScrollFor(1000, 100, 0.2).SingleStep, 1);
  const OperationScrollRange r = OperationScrollFor(1000, 100, 13);
  EXPECT_EQ(OperationScrollValue(r, -5), 0);
  EXPECT_EQ(OperationScrollValue(r, 450), 450);
  // Values are held between 0 and the range's end, here 1000 - 100 = 900.
  EXPECT_EQ(OperationScrollValue(r, 5000), 900);
  EXPECT_EQ(OperationScrollValue({}, 450), 0) << "a stack that fits returns to the top";
  const std::vector<std::int32_t> heights = {23, 140, 23};
  EXPECT_EQ(OperationRowTops(heights, 0), (std::vector<std::int32_t>{0, 23, 163}));
  // Each top is the sum of the heights above it, less the scroll value: 23 + 140 - 30 = 133.
  EXPECT_EQ(OperationRowTops(heights, 30), (std::vector<std::int32_t>{-30, -7, 133}));
  // With the bar shown, a row gives up the bar's 17 pixels and 2 more.
  EXPECT_EQ(OperationRowWidth(true, 600, 17), 581);
  EXPECT_EQ(OperationRowWidth(false, 600, 17), 600);
}

class OperationWindowTest : public ::testing::Test {
 protected:
  PanelUnit& Add(std::int32_t type) {
    units_.push_back(std::make_unique<PanelUnit>());
    units_.back()->unitType = type;
    units_.back()->identification = "Unidade " + std::to_string(units_.size());
    return *units_.back();
  }
  OperationWindowHooks Hooks() {
    OperationWindowHooks h;
    // The list is made anew at each call, so a Reload sees the units as they are then. The
    // pointers are lent; the fixture keeps the units.
    h.Units = [this] {
      std::vector<Unit_*> list;
      for (auto& u : units_) list.push_back(u.get());
      return list;
    };
    return h;
  }
  // A settings reload: the old units end, new ones come.
  void Replace(const std::vector<std::int32_t>& types) {
    // Terminate comes before clear, so the rows drop their pointers while the units still exist.
    for (auto& u : units_) u->Terminate();
    units_.clear();
    for (std::int32_t t : types) Add(t);
  }
  static void Settle(frmUnitsOperation& w) {
    QApplication::processEvents();
    // Arranges directly as well, so the checks that follow do not depend on a layout still
    // pending.
    w.ArrangeView();
  }

  std::vector<std::unique_ptr<PanelUnit>> units_;
};

TEST_F(OperationWindowTest, RowsOnlyForTypesMinusOneToThreeShadedInTurn) {
  for (std::int32_t t : {-3, -1, 0, 4, 1, 62, 2, 3, 100, 90}) Add(t);
  frmUnitsOperation w(Hooks());
  w.resize(1000, 600);
  w.show();
  Settle(w);
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Unidades"));
  ASSERT_EQ(w.Rows().size(), 5u);
  // Positions in the list of types above, skipping -3, 4, 62, 100 and 90.
  const std::size_t expected[] = {1, 2, 4, 6, 7};
  for (std::size_t n = 0; n < 5; ++n) {
    xPanelOperation* row = w.Rows()[n];
    EXPECT_EQ(row->Unit(), units_[expected[n]].get()) << n;
    EXPECT_EQ(row->BackColor(), n % 2 ? 0xF8F8F8 : 0xFFFFFF) << n;
    EXPECT_TRUE(row->isVisible());
    EXPECT_EQ(row->y(), static_cast<int>(n) * 23);
    EXPECT_EQ(row->height(), 345 / 15);
  }
  EXPECT_FALSE(w.ScrollBar()->isVisible()) << "the rows fit";
  EXPECT_EQ(w.Rows()[0]->width(), w.View()->width());
  EXPECT_EQ(w.RefreshTimer().interval(), 1000);
  EXPECT_TRUE(w.RefreshTimer().isActive());
  EXPECT_FALSE(w.ReadyToPrint());
  EXPECT_TRUE(w.MenuGraphsCreate(0).empty());
}

TEST_F(OperationWindowTest, NoRegistrarLeavesRowZeroHiddenWithoutUnit) {
  Add(62);
  Add(4);
  frmUnitsOperation w(Hooks());
  w.show();
  Settle(w);
  // Row 0 stays even with nothing to show, hidden and without a unit.
  ASSERT_EQ(w.Rows().size(), 1u);
  EXPECT_EQ(w.Rows()[0]->Unit(), nullptr);
  EXPECT_FALSE(w.Rows()[0]->isVisible());
  EXPECT_TRUE(w.Title()->isVisible());
  EXPECT_FALSE(w.ScrollBar()->isVisible());
}

TEST_F(OperationWindowTest, ANarrowLowWindowKeepsTheFloors) {
  Add(0);
  frmUnitsOperation w(Hooks());
  w.resize(300, 60);
  w.show();
  Settle(w);
  EXPECT_EQ(w.View()->width(), 9000 / 15);
  EXPECT_EQ(w.View()->height(), 510 / 15);
  EXPECT_EQ(w.Title()->width(), 9000 / 15);
  // Beyond the floor the view is 55 pixels (825 twips) narrower and 42 (630 twips) lower than the
  // window, so this position leaves 7 pixels at the right and bottom.
  EXPECT_EQ(w.View()->pos(), QPoint(48, 35));
  EXPECT_EQ(w.Tabs(), OperationTabsFor(9000));
  w.resize(1200, 700);
  Settle(w);
  EXPECT_EQ(w.View()->width(), (18000 - 825) / 15);
  EXPECT_EQ(w.View()->height(), (10500 - 630) / 15);
  EXPECT_EQ(w.Tabs(), OperationTabsFor(18000 - 825));
}

TEST_F(OperationWindowTest, ADoubleClickOpensARowAndTheStackScrolls) {
  for (int i = 0; i < 4; ++i) Add(0);
  frmUnitsOperation w(Hooks());
  w.resize(1000, 200);  // a view of (3000 - 630) twips: 158 pixels
  w.show();
  Settle(w);
  ASSERT_EQ(w.View()->height(), 158);
  EXPECT_FALSE(w.ScrollBar()->isVisible());
  // Opening takes the row from 23 to 140 pixels. The stack grows from 92 to 209, past the view's
  // 158, so the bar appears with a range of 51.
  QTest::mouseDClick(w.Rows()[1], Qt::LeftButton);
  EXPECT_EQ(w.Rows()[1]->height(), 2100 / 15);
  EXPECT_EQ(w.Rows()[2]->y(), 23 + 140);
  EXPECT_EQ(w.Rows()[3]->y(), 23 + 140 + 23);
  EXPECT_EQ(w.StackHeight(), 3 * 23 + 140);
  QScrollBar& bar = *w.ScrollBar();
  ASSERT_TRUE(bar.isVisible());
  EXPECT_EQ(bar.maximum(), 209 - 158);
  EXPECT_EQ(bar.pageStep(), 158);
  EXPECT_EQ(bar.singleStep(), static_cast<int>(std::lround(1.1 * QFontMetrics(w.View()->font()).height())));
  EXPECT_EQ(w.Rows()[0]->width(), w.View()->width() - bar.width() - 2);
  bar.setValue(40);
  EXPECT_EQ(w.Rows()[0]->y(), -40);
  // 23 + 140 - 40: the rows themselves move, not the view.
  EXPECT_EQ(w.Rows()[2]->y(), 123);
  // Closed again: everything fits, the stack returns to the top, full width.
  QTest::mouseDClick(w.Rows()[1], Qt::LeftButton);
  EXPECT_FALSE(bar.isVisible());
  EXPECT_EQ(w.Rows()[0]->y(), 0);
  EXPECT_EQ(w.Rows()[0]->width(), w.View()->width());
}

TEST_F(OperationWindowTest, AStackAsHighAsTheViewDoesNotScroll) {
  // The view's floor is 34 pixels; a row is 23: open one and the stack
  // is 140 + 23; shrink the window until the view is that high.
  Add(0);
  frmUnitsOperation w(Hooks());
  // This height would leave a view of 23 pixels, so the floor of 34 applies, and a single row fits
  // in it.
  w.resize(1000, (630 + 23 * 15) / 15);
  w.show();
  Settle(w);
  ASSERT_EQ(w.View()->height(), 34);
  Add(0);
  w.Reload();
  // Two closed rows make 46 pixels against a view of 34. The window is then resized to a view of
  // exactly 46, where the bar must go.
  EXPECT_EQ(w.StackHeight(), 46);
  EXPECT_TRUE(w.ScrollBar()->isVisible());
  w.resize(1000, (630 + 46 * 15) / 15);
  Settle(w);
  ASSERT_EQ(w.View()->height(), 46);
  EXPECT_FALSE(w.ScrollBar()->isVisible());
  EXPECT_EQ(w.Rows()[1]->y(), 23);
}

TEST_F(OperationWindowTest, AReloadRebuildsTheRowsAndTheirRange) {
  for (int i = 0; i < 12; ++i) Add(i % 2);
  frmUnitsOperation w(Hooks());
  w.resize(1000, 200);
  w.show();
  Settle(w);
  ASSERT_TRUE(w.ScrollBar()->isVisible());
  w.ScrollBar()->setValue(w.ScrollBar()->maximum());
  // Kept to show that a reload reuses the first row widgets instead of making new ones.
  std::vector<xPanelOperation*> before = w.Rows();
  Replace({0, 62, 1});
  for (xPanelOperation* row : w.Rows()) EXPECT_EQ(row->Unit(), nullptr) << "rows let go of ended units";
  w.Reload();
  ASSERT_EQ(w.Rows().size(), 2u);
  EXPECT_EQ(w.Rows()[0], before[0]);
  EXPECT_EQ(w.Rows()[1], before[1]);
  // The unit of type 62 gets no row, so the second row shows the third unit.
  EXPECT_EQ(w.Rows()[1]->Unit(), units_[2].get());
  // Twelve rows were 276 pixels high and scrolled to the end. Two need 46, so bar and offset must
  // reset within Reload, with no Settle in between.
  EXPECT_FALSE(w.ScrollBar()->isVisible()) << "the range follows the reload at once";
  EXPECT_EQ(w.Rows()[0]->y(), 0);
  Replace({});
  w.Reload();
  ASSERT_EQ(w.Rows().size(), 1u);
  EXPECT_FALSE(w.Rows()[0]->isVisible());
}

}  // namespace
}  // namespace vexor::test
