// The meter settings editor's fields bound to the selected record: shown,
// read back, checked when left, and the rules that tie them, from the table
// of the editor's fields.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <optional>

#include "common/NumberEntry.h"
#include "units/vexor/settings/MeterSettingsFormFields.h"
#include "units/vexor/settings/ui/frmSetupUnits_Vexor_Meters.h"
#include "units/vexor/settings/ui/frmSetupUnits_Vexor_Meters_Parts.h"

namespace vexor {

using namespace meters_window;
using R = MeterSettingsRecord;

// Moves values between the controls and the selected settings record, one panel at a time, through
// tables that tie a control index to a record field. Current gives the record, or null when the
// index is negative, and the show, read and select methods then stop. ShowSettingsRecord first
// lets UpdateEditState enable or clear the controls, then fills the header and the panel named by
// shownTab_; ReadSettingsRecordFromForm does the reverse for the panel it is given.
// ApplyFieldRules and ApplyFlagColours keep dependent controls in step, and ValidateField tidies a
// field when it is left.
MeterSettingsRecord* frmSetupUnits_Vexor_Meters::Current() {
  if (model_.CurrentRecordIndex < 0) return nullptr;
  return &model_.SettingsRecords[static_cast<std::size_t>(model_.CurrentRecordIndex)];
}

void frmSetupUnits_Vexor_Meters::ShowSettingsRecord() {
  UpdateEditState();
  R* r = Current();
  if (r == nullptr) return;
  const QString date = Q(ValidityDateText(r->ValidFrom));
  txt_[0]->setText(date);
  // The list entry repeats the record's date, so it is rewritten when the two differ; with no
  // current entry there is nothing to update.
  if (QListWidgetItem* item = dates_->currentItem(); item != nullptr && item->text() != date) item->setText(date);
  cbo_[0]->setEditText(Q(r->Description));

  // Grid 0 marks number boxes that lie outside the tariff grids; 3 to 5 name the grid a box
  // belongs to.
  const auto showNumbers = [&](int tab, int grid) {
    for (const SettingsNumberBox& b : SettingsNumberBoxes())
      if (b.Tab == tab && b.Grid == grid)
        txt_[static_cast<std::size_t>(b.Index)]->setText(Q(ShownNumberText(b.Ref(*r), b)));
  };
  const auto showTexts = [&](int tab) {
    for (const SettingsTextBox& b : SettingsTextBoxes())
      if (b.Tab == tab) txt_[static_cast<std::size_t>(b.Index)]->setText(Q(b.Ref(*r)));
  };
  switch (shownTab_) {
    case 1:
      showTexts(1);
      showNumbers(1, 0);
      cbo_[1]->setCurrentIndex(TimeWindowItem(*r, SettingsTimeWindow::Peak));
      cbo_[2]->setCurrentIndex(TimeWindowItem(*r, SettingsTimeWindow::Capacitive));
      cbo_[3]->setCurrentIndex(TimeWindowItem(*r, SettingsTimeWindow::Reactive));
      cbo_[4]->setCurrentIndex(r->HolidaysFromMeter ? 0 : 1);
      // A stored number outside the list is shown as item 0. Reading the panel back then stores 0,
      // because the record takes the list position.
      cbo_[5]->setCurrentIndex(r->SeasonalPeriod >= 0 && r->SeasonalPeriod <= 2 ? r->SeasonalPeriod : 0);
      break;
    case 2:
      cbo_[6]->setCurrentIndex(r->NormativeResolution >= 0 && r->NormativeResolution <= 3 ? r->NormativeResolution : 0);
      cbo_[7]->setCurrentIndex(r->Tariff >= 0 && r->Tariff <= 5 ? r->Tariff : 0);
      // Called directly because the list emits no change signal when the new record has the same
      // tariff as the one shown before, and the shading must be right in that case too.
      ApplyFieldRules(7);
      chk_[0]->setChecked(r->TestPeriod);
      showNumbers(2, 0);
      break;
    case 3: {
      showTexts(3);
      cbo_[8]->setCurrentIndex(r->TariffGroup >= 0 && r->TariffGroup <= 9 ? r->TariffGroup : 0);
      const int shown = ShownTariffGrid(*r);
      // The three grids share one layout cell, so showing one means hiding the other two.
      for (int g = 3; g <= 5; ++g) pic_[static_cast<std::size_t>(g)]->setVisible(g == shown);
      for (const SettingsNumberBox& b : SettingsNumberBoxes()) {
        if (b.Grid == 0) continue;
        // A box has three outcomes for the shown grid: its value is written, it is left as it is,
        // or it is emptied.
        const TariffBoxShows shows = TariffBoxShown(b, shown);
        if (shows == TariffBoxShows::Untouched) continue;
        txt_[static_cast<std::size_t>(b.Index)]->setText(
            shows == TariffBoxShows::Value ? Q(ShownNumberText(b.Ref(*r), b)) : QString());
      }
      if (shown == 5 && r->TariffFlag >= 0 && r->TariffFlag <= 2)
        opt_[static_cast<std::size_t>(r->TariffFlag)]->setChecked(true);
      // Needed even after setChecked: an option that was already checked emits no toggled signal,
      // so the connected call would not run.
      ApplyFlagColours();
      break;
    }
    case 4:
      showNumbers(4, 0);
      cbo_[9]->setCurrentIndex(r->IcmsOnDemandMode >= 0 && r->IcmsOnDemandMode <= 3 ? r->IcmsOnDemandMode : 0);
      chk_[1]->setChecked(r->AclIcmsOnEffectivePrice);
      chk_[2]->setChecked(r->AclTaxesOnTusdDiscount);
      break;
    case 5:
      showNumbers(5, 0);
      showTexts(5);
      cbo_[10]->setEditText(Q(r->FineText));
      break;
    case 6: showNumbers(6, 0); break;
    case 7:
      // Bit i drives check box 3 + i. A value of 5 (binary 101) ticks boxes 3 and 5 and clears 4
      // and 6 to 9.
      for (int i = 0; i < 7; ++i) chk_[static_cast<std::size_t>(3 + i)]->setChecked((r->InvoiceDisplay >> i) & 1);
      chk_[10]->setChecked(r->MergeOffPeakWindows);
      chk_[11]->setChecked(r->MergeTusdAndTe);
      chk_[12]->setChecked(r->FlagInTe);
      chk_[13]->setChecked(r->TaxesInTariffs);
      break;
    default: break;
  }
}

// Stores the header description and the fields of the given panel; fields of other panels keep
// their stored values, since their controls may still show another record. The validity date is
// not read here.
void frmSetupUnits_Vexor_Meters::ReadSettingsRecordFromForm(int panel) {
  R* r = Current();
  if (r == nullptr) return;
  r->Description = S(cbo_[0]->currentText().trimmed().left(50));
  const auto readNumbers = [&](int tab, int grid) {
    for (const SettingsNumberBox& b : SettingsNumberBoxes())
      if (b.Tab == tab && b.Grid == grid)
        b.Ref(*r) = ReadNumberText(S(txt_[static_cast<std::size_t>(b.Index)]->text()), b);
  };
  const auto readTexts = [&](int tab) {
    for (const SettingsTextBox& b : SettingsTextBoxes())
      if (b.Tab == tab) b.Ref(*r) = S(txt_[static_cast<std::size_t>(b.Index)]->text().trimmed());
  };
  switch (panel) {
    case 1:
      readTexts(1);
      readNumbers(1, 0);
      ReadTimeWindowItem(*r, SettingsTimeWindow::Peak, cbo_[1]->currentIndex());
      ReadTimeWindowItem(*r, SettingsTimeWindow::Capacitive, cbo_[2]->currentIndex());
      ReadTimeWindowItem(*r, SettingsTimeWindow::Reactive, cbo_[3]->currentIndex());
      r->HolidaysFromMeter = cbo_[4]->currentIndex() == 0;
      // A list without a selection reports -1, which is stored as 0 so that the record keeps a
      // valid item number.
      r->SeasonalPeriod = std::max(0, cbo_[5]->currentIndex());
      break;
    case 2:
      r->NormativeResolution = std::max(0, cbo_[6]->currentIndex());
      r->Tariff = std::max(0, cbo_[7]->currentIndex());
      r->TestPeriod = chk_[0]->isChecked();
      readNumbers(2, 0);
      break;
    case 3: {
      readTexts(3);
      r->TariffGroup = std::max(0, cbo_[8]->currentIndex());
      // Asked after the group is stored, so the grid is chosen from the record as it now stands.
      // Boxes of the other grids may be blank or stale, and reading them would overwrite their
      // stored prices.
      const int shown = ShownTariffGrid(*r);
      readNumbers(3, shown);
      if (shown == 5) {
        // No option selected keeps the flag: a -1 would come back as yellow.
        for (int i = 0; i < 3; ++i)
          if (opt_[static_cast<std::size_t>(i)]->isChecked()) r->TariffFlag = i;
      }
      break;
    }
    case 4:
      readNumbers(4, 0);
      r->IcmsOnDemandMode = std::max(0, cbo_[9]->currentIndex());
      r->AclIcmsOnEffectivePrice = chk_[1]->isChecked();
      r->AclTaxesOnTusdDiscount = chk_[2]->isChecked();
      break;
    case 5:
      readNumbers(5, 0);
      readTexts(5);
      r->FineText = S(cbo_[10]->currentText().trimmed().left(50));
      break;
    case 6: readNumbers(6, 0); break;
    case 7: {
      // Built from zero, so the result holds bits 0 to 6 and nothing else: boxes 3 and 5 ticked
      // give 1 | 4 = 5.
      std::int32_t bits = 0;
      for (int i = 0; i < 7; ++i)
        if (chk_[static_cast<std::size_t>(3 + i)]->isChecked()) bits |= 1 << i;
      r->InvoiceDisplay = bits;
      r->MergeOffPeakWindows = chk_[10]->isChecked();
      r->MergeTusdAndTe = chk_[11]->isChecked();
      r->FlagInTe = chk_[12]->isChecked();
      r->TaxesInTariffs = chk_[13]->isChecked();
      break;
    }
    default: break;
  }
}

// Acts on the change between having a record and having none; fieldsDisabled_ remembers the last
// state, so repeated calls do not clear or enable the controls again. The Delete button follows
// the same state.
void frmSetupUnits_Vexor_Meters::UpdateEditState() {
  if (model_.CurrentRecordIndex == -1 && !fieldsDisabled_) {
    ClearAndDisableFields();
    fieldsDisabled_ = true;
    cmd_[1]->setEnabled(false);
  } else if (model_.CurrentRecordIndex != -1 && fieldsDisabled_) {
    EnableFields();
    fieldsDisabled_ = false;
    cmd_[1]->setEnabled(true);
  }
}

void frmSetupUnits_Vexor_Meters::ClearAndDisableFields() {
  dates_->setEnabled(false);
  txt_[0]->setEnabled(false);
  cbo_[0]->setEnabled(false);
  // Disabling a panel disables the controls inside it, so just the header controls need their own
  // calls.
  for (QWidget* p : pic_) p->setEnabled(false);
  for (QComboBox* c : cbo_) {
    if (c->isEditable())
      c->setEditText(QString());
    else
      c->setCurrentIndex(-1);
  }
  for (QCheckBox* c : chk_) c->setChecked(false);
  for (QRadioButton* o : opt_) {
    // Qt refuses to uncheck the checked button of an exclusive group, so exclusivity is lifted
    // while each option is cleared.
    o->setAutoExclusive(false);
    o->setChecked(false);
    o->setAutoExclusive(true);
  }
  for (QLineEdit* t : txt_) t->clear();
  SetBackground(txt_[6], false);
}

void frmSetupUnits_Vexor_Meters::EnableFields() {
  dates_->setEnabled(true);
  txt_[0]->setEnabled(true);
  cbo_[0]->setEnabled(true);
  for (QWidget* p : pic_) p->setEnabled(true);
}

// Runs from the change signals of lists 1 to 7, but acts for three: 7 shades the two demand boxes,
// while 1 and 4 can each force an item in the other.
void frmSetupUnits_Vexor_Meters::ApplyFieldRules(int combo) {
  if (combo == 7) {
    const bool grey = ContractedDemandGreyed(cbo_[7]->currentIndex());
    SetBackground(txt_[6], grey);
    SetBackground(txt_[8], grey);
    return;
  }
  if (ruleGuard_ || (combo != 1 && combo != 4)) return;
  const auto list = [this](SettingsWindowList l) { return cbo_[l == SettingsWindowList::PeakWindow ? 1 : 4]; };
  const SettingsWindowList changed = combo == 1 ? SettingsWindowList::PeakWindow : SettingsWindowList::Holidays;
  // Setting the coupled list emits its own change signal, which calls this method again; the guard
  // ends that inner call so the two lists cannot keep changing each other.
  ruleGuard_ = true;
  if (const std::optional<SettingsListChange> c = CoupledListChange(changed, list(changed)->currentIndex()))
    list(c->List)->setCurrentIndex(c->Item);
  ruleGuard_ = false;
}

void frmSetupUnits_Vexor_Meters::ApplyFlagColours() {
  // Stays -1 when no option is checked. If FlagPriceShading returns nothing for a flag, both price
  // boxes keep their colours.
  int flag = -1;
  for (int i = 2; i >= 0; --i)
    if (opt_[static_cast<std::size_t>(i)]->isChecked()) flag = i;
  if (const std::optional<FlagPriceShade> shade = FlagPriceShading(flag)) {
    SetBackground(txt_[87], shade->YellowGreyed);
    SetBackground(txt_[88], shade->RedGreyed);
  }
}

void frmSetupUnits_Vexor_Meters::ShowPanel(int tab) {
  // Numbers 3 to 5 are left out because they are the tariff grids inside panel 2, whose visibility
  // ShowSettingsRecord sets.
  for (int p : {0, 1, 2, 6, 7, 8, 9}) pic_[static_cast<std::size_t>(p)]->setVisible(p == PanelOfTab(tab));
}

void frmSetupUnits_Vexor_Meters::ValidateField(QWidget* field) {
  if (field == txt_[0]) {
    OnDateLeft();
    return;
  }
  for (int i = 1; i < kTextCount; ++i) {
    QLineEdit* t = txt_[static_cast<std::size_t>(i)];
    if (t != field) continue;
    if (const SettingsNumberBox* b = FindSettingsNumberBox(i)) {
      // "abc" is no 0: refused, and the box keeps what it had.
      if (HoldsNoNumber(S(t->text()))) {
        // Copied before the old text is put back, since the message quotes what was typed.
        const std::string refused = S(t->text());
        t->setText(t->property("textBefore").toString());
        showMessage_(Q(NotANumberMessage(refused)));
        return;
      }
      t->setText(Q(LeftNumberText(S(t->text()), *b)));
    } else
      t->setText(t->text().trimmed());
    return;
  }
  for (int i : {0, 10}) {
    QComboBox* c = cbo_[static_cast<std::size_t>(i)];
    // Focus in an editable list may belong to its inner line edit, so either widget counts. The
    // cut at 50 characters matches the one made on reading.
    if (c == field || c->lineEdit() == field) c->setEditText(c->currentText().trimmed().left(50));
  }
}

void frmSetupUnits_Vexor_Meters::SelectField(const std::string& tag) {
  R* r = Current();
  if (r == nullptr) return;
  const std::optional<SettingsFieldPlace> place = SettingsFieldPlaceOf(tag, *r);
  if (!place) return;
  const auto at = static_cast<std::size_t>(place->Index);
  QWidget* target = nullptr;
  switch (place->Control) {
    case SettingsControl::Text: target = txt_[at]; break;
    case SettingsControl::Combo: target = cbo_[at]; break;
    case SettingsControl::Check: target = chk_[at]; break;
    case SettingsControl::Option: target = opt_[at]; break;
  }
  // Tabs count from 1 and the tab bar from 0, so tab 3 is bar index 2. The switch comes before
  // setFocus so that the target's panel can be brought up first.
  if (place->Tab > 0 && place->Tab != shownTab_) tabs_->setCurrentIndex(place->Tab - 1);
  target->setFocus();
  if (auto* e = qobject_cast<QLineEdit*>(target)) e->selectAll();
}

}  // namespace vexor
