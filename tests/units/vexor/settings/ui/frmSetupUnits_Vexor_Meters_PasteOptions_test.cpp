/*
 * Drives the paste options dialog as a user would and checks the mask it returns. The 24 boxes are
 * five group headers and nineteen items; the items, in index order without the headers, stand for
 * bits 0 to 18. Ticks pass both ways between a header and its items, and the mask becomes
 * available only once Paste confirms it.
 */
#include "units/vexor/settings/ui/frmSetupUnits_Vexor_Meters_PasteOptions.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace vexor {
namespace {

using Dialog = frmSetupUnits_Vexor_Meters_PasteOptions;

QString Tag(const Dialog& d, int i) { return d.chkGeneral(i)->property("tag").toString(); }

TEST(PasteOptionsDialog, DefaultChoiceTicksAndGreysAsListed) {
  Dialog d;
  EXPECT_EQ(d.windowTitle(), "Opções de colagem");
  d.SetPasteOptions(294450);
  // 294450 has bits 1, 4, 5, 9 to 14 and 18 set. Skipping headers 0, 3, 7, 12 and 16, bit 1 is box
  // 2, bit 4 is box 6 and bit 18 is box 23. A header is greyed when only some of its items are
  // ticked.
  const Qt::CheckState expected[24] = {
      Qt::PartiallyChecked, Qt::Unchecked, Qt::Checked,                                  // Vigência
      Qt::PartiallyChecked, Qt::Unchecked, Qt::Unchecked, Qt::Checked,                   // Medição
      Qt::PartiallyChecked, Qt::Checked,   Qt::Unchecked, Qt::Unchecked, Qt::Unchecked,  // Contrato
      Qt::Checked,          Qt::Checked,   Qt::Checked,   Qt::Checked,                   // Tarifas
      Qt::PartiallyChecked, Qt::Checked,   Qt::Checked,   Qt::Checked,   Qt::Unchecked,  // Tributos
      Qt::Unchecked,        Qt::Unchecked, Qt::Checked};
  for (int i = 0; i < 24; ++i) EXPECT_EQ(d.chkGeneral(i)->checkState(), expected[i]) << i;
  // The tag follows the header's state: "2" while its items are mixed, "-1" when they agree.
  EXPECT_EQ(Tag(d, 0), "2");
  EXPECT_EQ(Tag(d, 12), "-1");
  EXPECT_EQ(d.chkGeneral(13)->text(),
            "Concessionária, grupo tarifário, tarifas Azul, Verde, Convencional, B1 Residencial");
  EXPECT_EQ(d.PasteOptions(), 0) << "not confirmed yet";

  QSignalSpy unload(&d, &Dialog::Unload);
  d.show();
  d.cmdPaste()->click();
  EXPECT_TRUE(d.Confirmed());
  EXPECT_EQ(d.PasteOptions(), 294450);
  EXPECT_EQ(unload.count(), 1);
}

TEST(PasteOptionsDialog, CancelEscAndCloseGiveZero) {
  for (int how = 0; how < 3; ++how) {
    Dialog d;
    QSignalSpy unload(&d, &Dialog::Unload);
    // A nonzero choice is set first, so the 0 below comes from leaving without confirming.
    d.SetPasteOptions(294450);
    d.show();
    if (how == 0) d.cmdCancel()->click();
    if (how == 1) QTest::keyClick(&d, Qt::Key_Escape);
    if (how == 2) d.close();
    EXPECT_EQ(d.PasteOptions(), 0) << how;
    EXPECT_EQ(unload.count(), 1) << how;
    EXPECT_FALSE(d.isVisible());
  }
}

TEST(PasteOptionsDialog, HeaderClicksCycleTheWholeGroup) {
  Dialog d;
  d.SetPasteOptions(294450);
  d.show();
  QCheckBox* header = d.chkGeneral(3);  // "Painel Medição", greyed
  const auto items = [&] {
    return std::vector<bool>{d.chkGeneral(4)->isChecked(), d.chkGeneral(5)->isChecked(), d.chkGeneral(6)->isChecked()};
  };
  // From grey, a click ticks all items, the next clears them, and later clicks alternate; clicking
  // the header never returns to the mixed state.
  header->click();
  EXPECT_EQ(items(), (std::vector<bool>{true, true, true}));
  EXPECT_EQ(header->checkState(), Qt::Checked);
  header->click();
  EXPECT_EQ(items(), (std::vector<bool>{false, false, false}));
  EXPECT_EQ(header->checkState(), Qt::Unchecked);
  header->click();
  EXPECT_EQ(items(), (std::vector<bool>{true, true, true}));
  EXPECT_EQ(header->checkState(), Qt::Checked);
  EXPECT_FALSE(d.ClickHandling());

  // Items drive their header: clearing the last ticked one clears it.
  d.chkGeneral(4)->click();
  EXPECT_EQ(header->checkState(), Qt::PartiallyChecked);
  EXPECT_EQ(Tag(d, 3), "2");
  d.chkGeneral(5)->click();
  d.chkGeneral(6)->click();
  EXPECT_EQ(header->checkState(), Qt::Unchecked);
  EXPECT_EQ(Tag(d, 3), "-1");
  for (int i : {4, 5, 6}) d.chkGeneral(i)->click();
  EXPECT_EQ(header->checkState(), Qt::Checked);
}

TEST(PasteOptionsDialog, PasteWithNothingTickedGivesZero) {
  Dialog d;
  d.SetPasteOptions(0);
  d.show();
  d.cmdPaste()->click();
  // Zero is also the result of cancelling; only the confirmed state tells the two apart.
  EXPECT_TRUE(d.Confirmed());
  EXPECT_EQ(d.PasteOptions(), 0);
}

}  // namespace
}  // namespace vexor
