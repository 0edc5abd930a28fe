/*
 * Checks the panel's logic without building a widget: reading a typed period, marking the rows of
 * the report list, finding the row under the pointer and stepping through the tools. The tests of
 * row marks and of tools each run on one object, so an expectation depends on the calls above it
 * and their order matters.
 */
#include "reports/ui/ReportPanelModel.h"

#include <gtest/gtest.h>

#include <QtCore/qnamespace.h>

#include "common/DaySerial.h"

namespace vexor {
namespace {

using States = std::vector<std::int32_t>;

TEST(ReportPanelModel, ATypedPeriodIsReadIntoTheListsFormOrTheLastTextComesBack) {
  const std::string september = ReportPeriodText(DateSerial(2020, 9, 1), DateSerial(2020, 10, 1));
  // The end is exclusive: 24:00 on 01/11/2020 is the start of 02/11, so the longer text typed
  // below must give the same wording as this pair.
  const std::string october = ReportPeriodText(DateSerial(2020, 10, 1), DateSerial(2020, 11, 2));
  const std::vector<std::string> listed = {september};
  const struct {
    const char* typed;
    bool restricted;
    std::string text;
    bool blocked;
  } cases[] = {
      {"não é um período", false, september, false},
      {"não é um período", true, september, false},
      {"01/10/2020 00:00 a 01/11/2020 24:00", false, october, false},
      // A source that offers only its own periods keeps the last text.
      {"01/10/2020 00:00 a 01/11/2020 24:00", true, september, true},
      {"1/9/2020 a 1/10/2020", true, september, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.typed << " restricted " << c.restricted);
    // Blocked is set only when the text can be read but names a period outside a restricted
    // source's list; unreadable text just brings back the last one.
    const TypedPeriod got = AcceptPeriodText(c.typed, listed, c.restricted, september);
    EXPECT_EQ(got.Text, c.text);
    EXPECT_EQ(got.Blocked, c.blocked);
  }
}

TEST(ReportPanelModel, TheListsMarksFollowClicksKeysPointerAndFocus) {
  using namespace ReportRow;
  ReportListRows rows;
  rows.Reset(3, 1);
  EXPECT_EQ(rows.States(), (States{0, Current, 0}));
  rows.HoverOver(2);
  rows.FocusIn(1);
  EXPECT_EQ(rows.States(), (States{0, Current | Focus, Hover}));
  // The keys move the current mark and the focus with it; the pointer's mark stays.
  rows.MoveTo(0, true);
  EXPECT_EQ(rows.States(), (States{Current | Focus, 0, Hover}));
  rows.FocusOut();
  rows.HoverOver(-1);
  EXPECT_EQ(rows.States(), (States{Current, 0, 0}));
  // A click marks its row alone.
  rows.Click(2);
  // The pointer had left the list, yet the clicked row gets the hover mark along with the other
  // two.
  EXPECT_EQ(rows.States(), (States{0, 0, Current | Hover | Focus}));
  // False means nothing changed: row 2 is already current and row 3 is past the end.
  EXPECT_FALSE(rows.MakeCurrent(2));
  EXPECT_FALSE(rows.MakeCurrent(3));
  EXPECT_TRUE(rows.MakeCurrent(0));
  EXPECT_EQ(rows.States(), (States{Current, 0, Hover | Focus}));
  // Only row 2 is rewritten, losing hover and focus; row 0 keeps its mark.
  rows.SetCurrentOnly(2);
  EXPECT_EQ(rows.States(), (States{Current, 0, Current}));
  EXPECT_EQ(rows.State(7), 0);
}

TEST(ReportPanelModel, ARowIsHitInsideItsBandAndTheListsWidth) {
  // Rows are 300 twips high below a 90-twip top.
  EXPECT_EQ(ReportListRows::RowAt(10, 100, 2, 1500), 0);
  // 390 is 90 + 300, the first twip of row 1. At 1000 the band would be (1000 - 90) / 300 = 3,
  // past the two rows.
  EXPECT_EQ(ReportListRows::RowAt(10, 390, 2, 1500), 1);
  EXPECT_EQ(ReportListRows::RowAt(10, 1000, 2, 1500), -1);
  EXPECT_EQ(ReportListRows::RowAt(0, 100, 2, 1500), -1);
  EXPECT_EQ(ReportListRows::RowAt(1500, 100, 2, 1500), -1);
}

TEST(ReportPanelModel, ToolsTakeTheirOrderAndTheKeysStayWithinThem) {
  ReportToolRows tools;
  // Flags carry no order, so the list sets its own: Copy comes before Print though it is named
  // second.
  EXPECT_EQ(tools.Set(ReportTool::Print | ReportTool::Copy), 2u);
  EXPECT_EQ(tools.Code(0), ReportTool::Copy);
  EXPECT_EQ(tools.Caption(1), "Imprimir");
  EXPECT_EQ(tools.Code(2), 0);
  EXPECT_EQ(tools.KeyTarget(Qt::Key_Up), 0);
  EXPECT_EQ(tools.KeyTarget(Qt::Key_End), 1);
  tools.Focus(1);
  EXPECT_EQ(tools.KeyTarget(Qt::Key_Down), 1);
  EXPECT_EQ(tools.KeyTarget(Qt::Key_Home), 0);
  EXPECT_EQ(tools.KeyTarget(Qt::Key_Left), std::nullopt);
  // Rows of 420 twips; the third band holds no tool here.
  EXPECT_EQ(tools.RowAt(100), 0);
  EXPECT_EQ(tools.RowAt(500), 1);
  EXPECT_EQ(tools.RowAt(900), -1);
  EXPECT_EQ(tools.RowAt(0), -1);
  // Fewer tools: the focus moves back onto the last.
  EXPECT_EQ(tools.Set(ReportTool::Export), 1u);
  EXPECT_EQ(tools.Focused(), 0);
  EXPECT_EQ(tools.Caption(0), "Exportar");
}

}  // namespace
}  // namespace vexor
