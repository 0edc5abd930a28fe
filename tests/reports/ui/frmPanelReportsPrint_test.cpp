/*
 * Checks which reports and parts the print dialog offers, ticks and hands back.
 * LayOutReportPrintList turns the list into positioned entries, the dialog shows titles as labels
 * and the rest as boxes, and a click on the print button folds the ticks into one number per
 * report. In the lists, kind 0 is a report of its own, kind 1 a title and kind 2 a part of the
 * report above it; the last field is what a ticked entry adds to its report's number.
 */
#include "reports/ui/frmPanelReportsPrint.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "reports/ui/QtReportDialogs.h"
#include "ui/MessagePresenter.h"

namespace vexor {
namespace {

using Ints = std::vector<std::int32_t>;

// Parts of one billing report as the facility offers them.
ReportPrintOptions Billing() {
  // With all three parts ticked the report's number is 1 + 2 + 4 = 7, which the tests below
  // expect; the title itself adds nothing.
  return {
      {1, "Análise de faturas", 0}, {2, "Resumo", 1}, {2, "Fatura - Tarifa Azul", 2}, {2, "Fatura - Tarifa Verde", 4}};
}

ReportPrintOptions Join(std::initializer_list<ReportPrintOptions> lists) {
  ReportPrintOptions out;
  for (const ReportPrintOptions& l : lists) out.insert(out.end(), l.begin(), l.end());
  return out;
}

// Titles are labels without a box, so they have no place in this result.
std::vector<bool> Ticked(const frmPanelReportsPrint& d) {
  std::vector<bool> out;
  for (const QCheckBox* c : d.chkReports()) out.push_back(c->isChecked());
  return out;
}

// The dialog is designed in twips, 15 to a pixel.
int Px(int twips) { return twips / 15; }

TEST(ReportPrintList, PlacesEntriesAndGrowsPastTheDesign) {
  ReportPrintOptions many;
  for (int i = 0; i < 120; ++i) many.push_back({0, "R" + std::to_string(i), 1});
  struct Case {
    const char* name;
    ReportPrintOptions reports;
    // A report's box follows the entry above it by 360, a part by 300.
    std::vector<std::int32_t> tops;  // every entry's, in order
    // A position counts reports, not rows: parts take their title's position, while a dropped part
    // or an unknown kind uses none up, so B after kind 7 is at 1.
    std::vector<std::int32_t> positions;
    // The form needs the last top plus 1080. With seven reports that is 2520 + 1080 = 3600, 270
    // more than the design's 3330, and the same 270 goes to the frame, the shape and the button,
    // which moves from 2340 to 2610.
    std::int32_t formHeight, frameHeight, shapeHeight, buttonTop;
  } const cases[] = {
      {"short list keeps the design", {{0, "Análise de unidades", 1}}, {360}, {0}, 3330, 2670, 2580, 2340},
      {"title and parts", Billing(), {360, 660, 960, 1260}, {0, 0, 0, 0}, 3330, 2670, 2580, 2340},
      {"a part before any report is dropped",
       {{2, "Solta", 8}, {0, "A", 1}, {2, "A1", 2}},
       {360, 660},
       {0, 0},
       3330,
       2670,
       2580,
       2340},
      {"other kinds show nothing", {{0, "A", 1}, {7, "?", 1}, {0, "B", 1}}, {360, 720}, {0, 1}, 3330, 2670, 2580, 2340},
      {"seven reports pass the design's bottom",
       Join({{{0, "A", 1}}, {{0, "B", 1}}, {{0, "C", 1}}, {{0, "D", 1}}, {{0, "E", 1}}, {{0, "F", 1}}, {{0, "G", 1}}}),
       {360, 720, 1080, 1440, 1800, 2160, 2520},
       {0, 1, 2, 3, 4, 5, 6},
       3600,
       2940,
       2850,
       2610},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReportPrintListLayout l = LayOutReportPrintList(c.reports);
    std::vector<std::int32_t> tops, positions;
    for (const ReportPrintListEntry& e : l.Entries) {
      tops.push_back(e.Top);
      positions.push_back(e.ReportPosition);
    }
    EXPECT_EQ(tops, c.tops);
    EXPECT_EQ(positions, c.positions);
    EXPECT_EQ(l.FormHeight, c.formHeight);
    EXPECT_EQ(l.FrameHeight, c.frameHeight);
    EXPECT_EQ(l.ShapeHeight, c.shapeHeight);
    EXPECT_EQ(l.ButtonTop, c.buttonTop);
  }
  const ReportPrintListLayout l = LayOutReportPrintList(many);
  ASSERT_EQ(l.Entries.size(), 120u);
  EXPECT_EQ(l.Entries.back().Top, 120 * 360);
  EXPECT_EQ(l.Entries.back().ReportPosition, 119);
  EXPECT_EQ(l.FormHeight, 120 * 360 + 1080);

  const ReportPrintListLayout parts = LayOutReportPrintList(Billing());
  EXPECT_FALSE(parts.Entries[0].Box);
  EXPECT_EQ(parts.Entries[0].Left, 510);
  EXPECT_EQ(parts.Entries[1].Left, 510);
  EXPECT_EQ(parts.Entries[1].Width, 2430);
  const ReportPrintListLayout whole = LayOutReportPrintList({{0, "A", 1}});
  EXPECT_EQ(whole.Entries[0].Left, 240);
  // Parts start 270 further right and are 270 narrower, so both kinds of box end at 2940.
  EXPECT_EQ(whole.Entries[0].Width, 2700);
}

TEST(frmPanelReportsPrint, ShortListKeepsTheDesignedWindow) {
  frmPanelReportsPrint d;
  d.LoadForm({{0, "Análise de unidades", 1}}, 0);
  EXPECT_EQ(d.FormHeight(), 3330);
  EXPECT_EQ(d.cmdGeneral()->geometry(), QRect(Px(4410), Px(2340), Px(1095), Px(375)));
  EXPECT_EQ(d.cmdGeneral()->text(), QStringLiteral("&Imprimir"));
  // The widget's height is the form height less 450: 3330 - 450 = 2880.
  EXPECT_EQ(d.height(), Px(2880));
  EXPECT_EQ(d.width(), Px(5685));
  EXPECT_EQ(d.picFrame(0)->height(), Px(2670));
  ASSERT_EQ(d.chkReports().size(), 1u);
  EXPECT_EQ(d.chkReports()[0]->geometry(), QRect(Px(240), Px(360), Px(2700), Px(255)));
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Impressão de relatórios"));
}

TEST(frmPanelReportsPrint, ListsPastAHundredBoxesAndScrolls) {
  ReportPrintOptions many;
  for (int i = 0; i < 150; ++i) many.push_back({0, "R" + std::to_string(i), 1 << (i % 8)});
  frmPanelReportsPrint d;
  // The last report is the current one, so the first tick has to reach the 150th box.
  d.LoadForm(many, 149);
  ASSERT_EQ(d.chkReports().size(), 150u);
  EXPECT_EQ(Ticked(d).back(), true);
  EXPECT_EQ(d.FormHeight(), 150 * 360 + 1080);
  // Taller than any screen: the window is cut to it and the list scrolls.
  EXPECT_LT(d.height(), Px(d.FormHeight() - 450));
  // Option 1 ticks all the boxes, also those scrolled out of view.
  QTest::mouseClick(d.optPrintOptions(1), Qt::LeftButton);
  QTest::mouseClick(d.cmdGeneral(), Qt::LeftButton);
  const auto choice = d.GetAssemblyOptions();
  ASSERT_TRUE(choice);
  ASSERT_EQ(choice->AssemblyOptions.size(), 150u);
  // 149 % 8 is 5, so the last number is 32.
  EXPECT_EQ(choice->AssemblyOptions[149], 1 << (149 % 8));
}

TEST(frmPanelReportsPrint, OpensOnTheCurrentReportAndItsParts) {
  const ReportPrintOptions reports = Join({{{0, "Análise de unidades", 1}}, Billing(), {{0, "Consumo", 1}}});
  struct Case {
    // The current report is given by position: 1 is the title with its three parts, so boxes 1 to
    // 3 are ticked and the middle number is 7. Position 5 is past the last report, so nothing is
    // ticked and the button is off.
    std::int32_t current;
    std::vector<bool> ticked;
    bool printEnabled;
    Ints options;  // after "&Imprimir"
  } const cases[] = {
      {0, {true, false, false, false, false}, true, {1, 0, 0}},
      {1, {false, true, true, true, false}, true, {0, 7, 0}},
      {2, {false, false, false, false, true}, true, {0, 0, 1}},
      {5, {false, false, false, false, false}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current);
    frmPanelReportsPrint d;
    d.LoadForm(reports, c.current);
    EXPECT_EQ(Ticked(d), c.ticked);
    EXPECT_TRUE(d.optPrintOptions(0)->isChecked());
    EXPECT_EQ(d.cmdGeneral()->isEnabled(), c.printEnabled);
    ASSERT_EQ(d.lblReports().size(), 1u);
    EXPECT_EQ(d.lblReports()[0]->text(), QStringLiteral("Análise de faturas"));
    // The dialog is not shown in this test, so isVisible would be false for the label; isVisibleTo
    // asks whether it would appear along with the dialog.
    EXPECT_TRUE(d.lblReports()[0]->isVisibleTo(&d));
    if (!c.printEnabled) continue;
    QTest::mouseClick(d.cmdGeneral(), Qt::LeftButton);
    const auto choice = d.GetAssemblyOptions();
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->AssemblyOptions, c.options);
    EXPECT_EQ(choice->PrintOptions, 1);
  }
}

TEST(frmPanelReportsPrint, OptionButtonsTickWithoutTurningToSelection) {
  frmPanelReportsPrint d;
  d.LoadForm(Join({{{0, "Análise de unidades", 1}}, Billing()}), 0);
  QCheckBox* only = d.chkReports()[0];
  ASSERT_TRUE(only->isChecked());
  QTest::mouseClick(only, Qt::LeftButton);
  EXPECT_FALSE(d.cmdGeneral()->isEnabled()) << "nothing ticked";
  EXPECT_TRUE(d.optPrintOptions(2)->isChecked()) << "a click of the user's turns to Seleção";

  // If the dialog took its own ticking for clicks by the user, the option would jump to 2. The
  // flag checked below must be down again afterwards, so that later clicks count as the user's.
  QTest::mouseClick(d.optPrintOptions(1), Qt::LeftButton);
  EXPECT_EQ(Ticked(d), std::vector<bool>(4, true));
  EXPECT_TRUE(d.cmdGeneral()->isEnabled());
  EXPECT_TRUE(d.optPrintOptions(1)->isChecked()) << "ticking by the button is not the user's";
  EXPECT_FALSE(d.TickingInProgress());

  QTest::mouseClick(d.optPrintOptions(2), Qt::LeftButton);
  EXPECT_EQ(Ticked(d), std::vector<bool>(4, true)) << "Seleção changes nothing";
  // Option 0 goes back to the report that LoadForm was given as the current one, here position 0.
  QTest::mouseClick(d.optPrintOptions(0), Qt::LeftButton);
  EXPECT_EQ(Ticked(d), (std::vector<bool>{true, false, false, false}));
  EXPECT_TRUE(d.optPrintOptions(0)->isChecked());
}

TEST(frmPanelReportsPrint, AssemblyOptionsEndAtTheLastBox) {
  struct Case {
    const char* name;
    ReportPrintOptions reports;
    std::int32_t current;
    int optionButton;  // -1 none
    // The numbers run up to the last report that has a box. A title without parts reads 0 when a
    // box follows it, as in {0, 2}, but adds no element at the end, as in {1}.
    Ints options;
  } const cases[] = {
      {"every part of a title", Billing(), 0, 1, {7}},
      {"unticked reports read 0", {{0, "A", 1}, {0, "B", 2}, {0, "C", 4}}, 1, -1, {0, 2, 0}},
      {"a trailing title has no element", {{0, "A", 1}, {1, "B", 0}}, 0, 1, {1}},
      {"a dropped part adds nothing", {{2, "Solta", 8}, {0, "A", 1}}, 0, 1, {1}},
      {"titles without parts between", Join({{{1, "T", 0}}, {{0, "A", 2}}}), 1, -1, {0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frmPanelReportsPrint d;
    d.LoadForm(c.reports, c.current);
    // With -1 the ticks stay as LoadForm set them for the current report.
    if (c.optionButton >= 0) QTest::mouseClick(d.optPrintOptions(c.optionButton), Qt::LeftButton);
    QTest::mouseClick(d.cmdGeneral(), Qt::LeftButton);
    const auto choice = d.GetAssemblyOptions();
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->AssemblyOptions, c.options);
  }
}

TEST(frmPanelReportsPrint, ColourAndTheWaysOfClosing) {
  enum class Way { Print, PrintInBlack, Escape, CloseBox };
  struct Case {
    Way way;
    bool printed;
    std::int32_t printOptions;
  } const cases[] = {
      {Way::Print, true, 1}, {Way::PrintInBlack, true, 0}, {Way::Escape, false, 0}, {Way::CloseBox, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.way));
    frmPanelReportsPrint d;
    int unloads = 0;
    // The choice must be settled and the window hidden before Unload is sent, so that a handler
    // can read the result there.
    QObject::connect(&d, &frmPanelReportsPrint::Unload, &d, [&] {
      ++unloads;
      EXPECT_FALSE(d.isVisible());
      EXPECT_EQ(d.GetAssemblyOptions().has_value(), c.printed);
    });
    d.LoadForm({{0, "A", 1}}, 0);
    d.show();
    switch (c.way) {
      // Clears the colour box, which starts ticked, then falls through to print, so PrintOptions
      // is 0 instead of 1.
      case Way::PrintInBlack: QTest::mouseClick(d.chkPrintOptions(), Qt::LeftButton); [[fallthrough]];
      case Way::Print: QTest::mouseClick(d.cmdGeneral(), Qt::LeftButton); break;
      case Way::Escape: QTest::keyClick(&d, Qt::Key_Escape); break;
      case Way::CloseBox: d.close(); break;
    }
    // The dialog is closed by now in each case; closing it once more must leave the count at 1.
    d.close();
    EXPECT_EQ(unloads, 1);
    const auto choice = d.GetAssemblyOptions();
    ASSERT_EQ(choice.has_value(), c.printed);
    if (choice) {
      EXPECT_EQ(choice->PrintOptions, c.printOptions);
    }
  }
}

// Fails the test if a message box is asked for, since the print dialog should need none whether it
// is confirmed or cancelled. The No it returns is only there because Show must return something.
class NoBoxes : public IMessagePresenter_ {
 public:
  std::int32_t Show(const MsgBoxEntry&) override {
    ADD_FAILURE() << "no box expected";
    return kAnswerNo;
  }
};

TEST(QtReportDialogs, PrintAsksModallyAndReturnsTheChoice) {
  NoBoxes boxes;
  QtReportDialogs dialogs(boxes);
  for (const bool confirm : {true, false}) {
    // The click and the key are queued first and sent from inside the modal loop, because AskPrint
    // does not return until the dialog ends.
    QTimer::singleShot(0, [confirm] {
      QWidget* modal = QApplication::activeModalWidget();
      ASSERT_NE(modal, nullptr);
      auto* d = qobject_cast<frmPanelReportsPrint*>(modal);
      ASSERT_NE(d, nullptr);
      QTest::mouseClick(d->optPrintOptions(1), Qt::LeftButton);
      QTest::keyClick(d, confirm ? Qt::Key_Return : Qt::Key_Escape);
    });
    const auto choice = dialogs.AskPrint(nullptr, Join({{{0, "A", 1}}, Billing()}), 0);
    // After Escape the ticks made in the dialog are dropped and no choice comes back.
    ASSERT_EQ(choice.has_value(), confirm);
    if (confirm) {
      // Option 1 ticked everything: report A gives 1 and the billing parts together 7.
      EXPECT_EQ(choice->AssemblyOptions, (Ints{1, 7}));
    }
  }
}

}  // namespace
}  // namespace vexor
