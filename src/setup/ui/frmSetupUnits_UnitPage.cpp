// The setup window's unit pages bound to their models: a row shown, the
// page read back, the connection rows laid out, a box left.
#include "setup/ui/frmSetupUnits.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTreeWidget>

#include "comm/SerialPortPath.h"
#include "common/PortNumberText.h"
#include "setup/ui/frmSetupUnits_Shared.h"
#include "ui/Controls.h"
#include "units/framework/LoadedUnits.h"
#include "units/framework/UnitLoadFailures.h"
#include "units/framework/UnitTypes.h"
#include "units/framework/Unit_.h"
#include "units/framework/cConnPars.h"

namespace vexor {

using namespace setup_window;

// Moves a unit's settings between its row in state_ and the controls of its page. Choosing a tree
// entry first reads the page on view back into the row it belongs to, then fills the controls from
// the new row and captures them in shown_. That capture and a fresh one are what UnitPanelRead
// later hands to the row's reader. Checking a link option lays out the connection rows, and
// leaving a box passes its text through TextLeft, which also carries a new name to the tree.
void frmSetupUnits::UnitPanelShow(std::int32_t mapIndex) {
  if (mapIndex < 0 || mapIndex > state_.UnitTreeMapLast()) return;
  const UnitTreeMapEntry entry = state_.UnitTreeMap[mapIndex];
  if (entry.RowIndex == -1) {
    // With the flag set, clearing the serial number does not make its handler touch the options.
    // The confirm button is refreshed explicitly below because no signal comes when the panel was
    // already blank.
    panelFilling_ = true;
    optUnits_[0]->setChecked(true);
    cboUnits_->setCurrentIndex(0);
    txtUnits_->clear();
    panelFilling_ = false;
    RefreshNewUnitConfirm();
    picPanel0_->setCurrentIndex(1);
    return;
  }
  const std::optional<PageFamily> family = PageFamilyOf(entry.UnitType);
  if (!family) {
    picPanel0_->setCurrentIndex(0);
    return;
  }
  UnitPage page;
  std::string id;
  bool settingsLost = false;
  bool linkLost = false;
  std::string unreadable;
  switch (*family) {
    case PageFamily::Vexor:
      // The old page must be read before the current row changes: UnitPanelRead writes to whatever
      // row is current, so in the other order the old unit's values would land in the new unit's
      // row.
      if (state_.CurrentVexorUnitRow != -1) UnitPanelRead(state_.VexorUnitRows[state_.CurrentVexorUnitRow].UnitType);
      state_.CurrentVexorUnitRow = entry.RowIndex;
      // The qualified name is needed because the method of the same name hides the free function
      // that turns a row into a page.
      page = vexor::UnitPanelShow(state_.VexorUnitRows[entry.RowIndex]);
      id = state_.VexorUnitRows[entry.RowIndex].Id;
      settingsLost = state_.VexorUnitRows[entry.RowIndex].SettingsLost;
      linkLost = state_.VexorUnitRows[entry.RowIndex].LinkLost;
      unreadable = state_.VexorUnitRows[entry.RowIndex].Unreadable;
      break;
    case PageFamily::Hotel:
      if (state_.CurrentHotelUnitRow != -1) UnitPanelRead(100);
      state_.CurrentHotelUnitRow = entry.RowIndex;
      page = vexor::UnitPanelShow(state_.HotelUnitRows[entry.RowIndex]);
      id = state_.HotelUnitRows[entry.RowIndex].Id;
      settingsLost = state_.HotelUnitRows[entry.RowIndex].SettingsLost;
      linkLost = state_.HotelUnitRows[entry.RowIndex].LinkLost;
      unreadable = state_.HotelUnitRows[entry.RowIndex].Unreadable;
      break;
    case PageFamily::Meter: {
      if (state_.CurrentMeterUnitRow != -1) UnitPanelRead(state_.MeterUnitRows[state_.CurrentMeterUnitRow].UnitType);
      state_.CurrentMeterUnitRow = entry.RowIndex;
      if (shownMeterType_ != entry.UnitType) {
        // Another type: its protocol list and captions must be laid out anew.
        for (QRadioButton* o : opt_[F(PageFamily::Meter)]) {
          // A checked button in an exclusive group cannot be unchecked, so exclusivity is lifted
          // for a moment. With no option left checked, ApplyPage's setChecked is a real change and
          // fires toggled, even if both meters use the same option.
          o->setAutoExclusive(false);
          o->setChecked(false);
          o->setAutoExclusive(true);
        }
        shownMeterType_ = entry.UnitType;
      }
      page = vexor::UnitPanelShow(state_.MeterUnitRows[entry.RowIndex]);
      id = state_.MeterUnitRows[entry.RowIndex].Id;
      settingsLost = state_.MeterUnitRows[entry.RowIndex].SettingsLost;
      linkLost = state_.MeterUnitRows[entry.RowIndex].LinkLost;
      unreadable = state_.MeterUnitRows[entry.RowIndex].Unreadable;
      break;
    }
  }
  // The current row has to be set by now, since checking the option in here looks up the unit type
  // through it.
  ApplyPage(page);
  const std::string registrar =
      *family == PageFamily::Meter ? MeterRegistrarText(state_, state_.MeterUnitRows[entry.RowIndex]) : std::string();
  registrar_->setText(Q(registrar));
  registrar_->setVisible(!registrar.empty());
  UnitLoadFacts facts;
  facts.LoadFailure = UnitLoadFailureOf(entry.UnitType, id);
  facts.Unreadable = unreadable;
  facts.SettingsLost = settingsLost;
  facts.LinkLost = linkLost;
  // Loaded all the same from what the unit list keeps: this page is where the rest is corrected.
  if (!facts.LoadFailure && unreadable.empty() && !settingsLost)
    facts.Recreated = UnitSettingsRecreatedOf(entry.UnitType, id);
  for (const Unit_* unit : LoadedUnitsNow())
    if (unit->UnitType() == entry.UnitType && unit->Id() == id) facts.Loaded = true;
  const std::string line = UnitLoadNotice(facts);
  loadFailure_->setText(Q(line));
  loadFailure_->setVisible(!line.empty());
  // The baseline is taken from the controls and not from page: a value the controls could not
  // take, such as a list index past the end, then reads the same in both captures and does not
  // look like an edit.
  shown_[F(*family)] = CapturePage(*family);
  MarkPort(*family);
  // Needed even if the tab stays where it was, because another unit type can have a different
  // sub-page behind the same tab.
  SubPageShow(*family);
  picPanel1_->setCurrentIndex(F(*family));
  picPanel0_->setCurrentIndex(2);
}

void frmSetupUnits::ApplyPage(const UnitPage& p) {
  const int f = F(p.Family);
  // The option goes first. Its handler rebuilds the protocol list, and a protocol selected before
  // that could be lost or checked against the wrong items.
  if (p.Option >= 0) opt_[f].at(p.Option)->setChecked(true);
  for (std::size_t i = 0; i < p.Text.size(); ++i) txt_[f][i]->setText(Q(p.Text[i]));
  for (std::size_t i = 0; i < p.Check.size(); ++i) {
    if (p.Family == PageFamily::Meter && i == 1) continue;
    chk_[f][i]->setChecked(p.Check[i]);
  }
  for (std::size_t i = 0; i < p.List.size(); ++i) {
    if (p.Family == PageFamily::Hotel && i == 1) continue;
    // An index past the end leaves the list without a choice: with the four decimals items, 3 is
    // selected and 4 becomes -1.
    cbo_[f][i]->setCurrentIndex(p.List[i] < cbo_[f][i]->count() ? p.List[i] : -1);
  }
  if (p.Family == PageFamily::Hotel) brand_->setCurrentIndex(p.Brand);
  title_->setText(Q(p.Title));
  auto& v = values_[f];
  // Names the family has no label for are skipped, which lets one sequence of calls serve the
  // different pages.
  const auto set = [&](const char* name, const std::string& text) {
    if (auto it = v.find(name); it != v.end()) it->second->setText(Q(text));
  };
  set("maker", p.Manufacturer);
  set("model", p.Model);
  if (auto it = v.find("makerLink"); it != v.end()) {
    it->second->setText(p.WebAddress.empty() ? QString()
                                             : QStringLiteral("<a href=\"https://%1\">%1</a>").arg(Q(p.WebAddress)));
  }
  set("count", p.BillingCount);
  set("start", p.BillingStart);
  set("exportation", p.ExportationCaption);
  if (auto it = v.find("folder"); it != v.end()) {
    const QString folder = Q(p.ExportRootFolder);
    // The text is cut on the left to 410 pixels so the end of the path stays readable, while the
    // link below keeps the whole path. Both are escaped because the label reads them as rich text.
    QString shown = it->second->fontMetrics().elidedText(folder, Qt::ElideLeft, 6150 / 15);
    it->second->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(folder.toHtmlEscaped(), shown.toHtmlEscaped()));
  }
  if (!p.ConstantCaption.empty()) set("constant", p.ConstantCaption);
  if (p.Family == PageFamily::Vexor) tabGeneral_[f]->setTabText(3, Q(p.BillingTabCaption));
  if (p.Family == PageFamily::Meter) {
    QTabBar* tabs = tabGeneral_[f];
    const int position = tabs->currentIndex();
    // Five tabs carry pages 0, 1, 2, 4 and 6. Inserting at 3 gives 0, 1, 2, 3, 4, 6, and inserting
    // at 5 then completes 0 to 6, so the lower position must come first.
    if (p.SevenTabs && tabs->count() == 5) {
      tabs->insertTab(3, QStringLiteral("&Medição  "));
      tabs->setTabData(3, 3);
      tabs->insertTab(5, QStringLiteral("E&xportação  "));
      tabs->setTabData(5, 5);
      tabs->setCurrentIndex(position);
    } else if (!p.SevenTabs && tabs->count() == 7) {
      // Removing tab 3 moves the later ones down, so what was tab 5 is now at 4. Pages 0, 1, 2, 4
      // and 6 remain.
      tabs->removeTab(3);
      tabs->removeTab(4);
      tabs->setCurrentIndex(position == 3 || position == 5 ? 3 : std::min(position, 4));
    }
  }
}

// Reads the controls into a page whose arrays Blank has already sized. With no option checked,
// Option keeps the value Blank gave it, and a list without a choice gives -1.
UnitPage frmSetupUnits::CapturePage(PageFamily family) const {
  const int f = F(family);
  UnitPage p = UnitPage::Blank(family);
  for (std::size_t i = 0; i < p.Text.size(); ++i) p.Text[i] = S(txt_[f][i]->text());
  for (std::size_t i = 0; i < p.Check.size(); ++i) p.Check[i] = chk_[f][i]->isChecked();
  for (std::size_t i = 0; i < p.List.size(); ++i) p.List[i] = cbo_[f][i]->currentIndex();
  for (std::size_t k = 0; k < opt_[f].size(); ++k) {
    if (opt_[f][k]->isChecked()) {
      p.Option = static_cast<std::int32_t>(k);
      break;
    }
  }
  if (family == PageFamily::Hotel) p.Brand = brand_->currentIndex();
  return p;
}

// Writes the page on view back to the current row of its family; the type passed in just selects
// that family. Callers make sure a row is current, otherwise at would throw.
void frmSetupUnits::UnitPanelRead(std::int32_t unitType) {
  const std::optional<PageFamily> family = PageFamilyOf(unitType);
  if (!family) return;
  const UnitPage page = CapturePage(*family);
  const UnitPage& shown = shown_[F(*family)];
  // An empty capture means no page of this family has been shown yet, so the controls hold nothing
  // that belongs to a row.
  if (shown.Text.empty()) return;
  switch (*family) {
    case PageFamily::Vexor:
      vexor::UnitPanelRead(shown, page, state_.VexorUnitRows.at(state_.CurrentVexorUnitRow));
      break;
    case PageFamily::Hotel:
      vexor::UnitPanelRead(shown, page, state_.HotelUnitRows.at(state_.CurrentHotelUnitRow));
      break;
    case PageFamily::Meter:
      vexor::UnitPanelRead(shown, page, state_.MeterUnitRows.at(state_.CurrentMeterUnitRow));
      break;
  }
  // What is now in the row is what the page shows.
  shown_[F(*family)] = page;
}

void frmSetupUnits::ConnFieldsSetup(PageFamily family, std::int32_t unitType, std::int32_t connType) {
  const int f = F(family);
  const int c = family == PageFamily::Vexor ? 0 : 1;
  const ConnLayout layout = vexor::ConnFieldsSetup(unitType, connType);
  QComboBox* protocol = cbo_[f][0];
  // The user's protocol stays chosen across a change of link.
  const int kept = protocol->currentIndex();
  // SetItems clears the list and with it the selection, hence the index saved above. The choice is
  // kept by position: index 2 survives in a list of three protocols but becomes no choice in a
  // list of two.
  SetItems(protocol, layout.Protocols);
  protocol->setCurrentIndex(kept < protocol->count() ? kept : -1);
  // Without a layout for this link, the rows already on view stay as they are and just the
  // protocols have changed.
  if (!layout.LaidOut) return;
  // The order must follow the values of ConnControl, which are used as indexes into this array
  // below.
  QWidget* controls[] = {cbo_[f][0], cbo_[f][1], cbo_[f][2], cbo_[f][3],  txt_[f][5], txt_[f][6],
                         txt_[f][7], txt_[f][8], txt_[f][9], txt_[f][10], chk_[f][1]};
  for (QWidget* w : controls) w->hide();
  for (int r = 0; r < 10; ++r) {
    QLabel* label = connLabels_[c][r];
    if (!layout.Rows[r]) {
      label->hide();
      continue;
    }
    label->setText(Q(layout.Rows[r]->Caption));
    label->show();
    QWidget* w = controls[static_cast<int>(layout.Rows[r]->Control)];
    // A control may sit in a different row from one link to the next; adding it again moves it
    // there.
    connGrid_[c]->addWidget(w, r, 1);
    w->show();
    if (layout.Rows[r]->Control == ConnControl::Port) {
      if (portDevice_[c] == nullptr) {
        portDevice_[c] = new QLabel(connGrid_[c]->parentWidget());
        // Room for a typical device name is reserved from the start, so the column does not change
        // width as the port is typed.
        portDevice_[c]->setMinimumWidth(
            portDevice_[c]->fontMetrics().horizontalAdvance(QStringLiteral("abre /dev/ttyUSB00")));
      }
      connGrid_[c]->addWidget(portDevice_[c], r, 2);
    }
  }
  if (portDevice_[c] != nullptr) portDevice_[c]->setVisible(connType == ConnTypeSerial || connType == ConnTypeModem);
}

void frmSetupUnits::SubPageShow(PageFamily family) {
  const int f = F(family);
  const int tab = tabGeneral_[f]->currentIndex();
  int sub = tab;
  if (family == PageFamily::Vexor) {
    const std::int32_t t =
        state_.CurrentVexorUnitRow >= 0 ? state_.VexorUnitRows[state_.CurrentVexorUnitRow].UnitType : 0;
    // Type 4 shifts tabs 3 and 4 by one page and type 5 by two. For type 5, tab 3 opens page 5 and
    // tab 4 opens page 8, while for type 4 they open 4 and 7.
    const int offset = t == 4 ? 1 : t == 5 ? 2 : 0;
    const int subs[] = {0, 1, 2, 3 + offset, 6 + offset, 9, 10};
    // The clamp covers a tab bar with no current tab, whose index is -1. A type outside -1 to 5
    // falls back to the identification page.
    sub = (t < -1 || t > 5) ? 0 : subs[std::clamp(tab, 0, 6)];
  } else if (family == PageFamily::Meter) {
    sub = tabGeneral_[f]->tabData(tab).toInt();
  }
  subPages_[f]->setCurrentIndex(sub);
}

bool frmSetupUnits::eventFilter(QObject* watched, QEvent* event) {
  if (auto* e = qobject_cast<QLineEdit*>(watched); e && e->property("index").isValid()) {
    SelectWholeOnEntry(*e, *event);
    if (event->type() == QEvent::FocusIn) {
      // The text at entry is kept on the box itself and handed to UnitTextLeave when the focus
      // goes.
      e->setProperty("textBefore", e->text());
    } else if (event->type() == QEvent::FocusOut) {
      TextLeft(static_cast<PageFamily>(e->property("family").toInt()), e->property("index").toInt());
    }
  }
  return QWidget::eventFilter(watched, event);
}

void frmSetupUnits::TextLeft(PageFamily family, int index) {
  QLineEdit* e = txt_[F(family)].at(index);
  // Text 6 is the port in the Vexor and Meter families but the file path in Hotel, so the family
  // is checked as well.
  const bool commLink = index == 6 && family != PageFamily::Hotel && CommLinkShown(family);
  const UnitTextLeft left =
      UnitTextLeave(family, index, S(e->text()), S(e->property("textBefore").toString()), commLink);
  const std::string& text = left.Text;
  if (Q(text) != e->text()) e->setText(Q(text));
  // By now the box already holds the text UnitTextLeave returned. A refusal ends here, so a
  // refused name does not reach the tree.
  if (!left.Refusal.empty()) {
    if (services_.Message) services_.Message(left.Refusal, MsgBoxStyle::Information);
    if (index == 6) MarkPort(family);
    return;
  }
  if (index == 0) {
    // The name goes to the tree's current item, which must therefore still be the unit on the page
    // when the box loses focus.
    QTreeWidgetItem* item = tvwGeneral_->currentItem();
    const std::string key = item ? S(item->data(0, kKeyRole).toString()) : std::string();
    SetupTree::Node* node = state_.Tree.Find(key);
    // Leaving the box with the name unchanged stops here, so nothing is propagated for it.
    if (node && key != "Units" && node->Text != text) {
      node->Text = text;
      item->setText(0, Q(text));
      if (family == PageFamily::Meter || family == PageFamily::Vexor) {
        const std::vector<PropagatedMember> renamed = family == PageFamily::Meter
                                                          ? MeterIdentificationPropagate(state_, text)
                                                          : RegistrarIdentificationPropagate(state_, text);
        if (pageBuilt_[2] && facilityHooks_.MembersRenamed) facilityHooks_.MembersRenamed(renamed);
      }
    }
  }
  if (index == 6) MarkPort(family);
}

bool frmSetupUnits::CommLinkShown(PageFamily family) const {
  const std::int32_t option = CapturePage(family).Option;
  if (option < 0 || option >= static_cast<std::int32_t>(kLinkConnTypes.size())) return false;
  return kLinkConnTypes[option] == ConnTypeSerial || kLinkConnTypes[option] == ConnTypeModem;
}

// Colours the port box by whether its number suits the chosen link, and shows the device a serial
// or modem port opens. With no option chosen there is no range to check, and the box counts as
// fitting.
void frmSetupUnits::MarkPort(PageFamily family) {
  if (family == PageFamily::Hotel) return;
  const int f = F(family);
  QLineEdit* port = txt_[f][6];
  const std::int32_t option = CapturePage(family).Option;
  bool ok = false;
  // Read as 64 bits so that a number too large for a port still arrives whole at the range check.
  // Text that is no number leaves ok false and is marked as not fitting.
  const qlonglong value = port->text().trimmed().toLongLong(&ok);
  const bool fits = option < 0 || (ok && PortFitsLink(kLinkConnTypes[option], value));
  port->setStyleSheet(fits ? QStringLiteral("QLineEdit { color: #006000; }")
                           : QStringLiteral("QLineEdit { color: #006000; background: #ffd0d0; }"));
  const bool comm = CommLinkShown(family);
  QString tip;
  if (!fits) {
    tip = comm && !IsPlainNumberText(S(port->text())) ? QString::fromUtf8(kSerialPortNumberRefusal)
                                                      : QStringLiteral("A porta deve estar entre 1 e 65535.");
  }
  port->setToolTip(tip);
  if (QLabel* device = portDevice_[family == PageFamily::Vexor ? 0 : 1]) {
    const QString text = comm && fits && ok
                             ? QStringLiteral("abre %1").arg(Q(SerialPortPath(static_cast<std::int32_t>(value))))
                             : QString();
    device->setText(text);
    device->setToolTip(text);  // a long device name runs past the column
  }
  port->setProperty("refused", !fits);
}

// Keeps the unit's tree image in step with its on-line check. As it also runs while a page is
// being filled, it first makes sure that the tree's current item is a unit of this family.
void frmSetupUnits::OnlineClicked(PageFamily family) {
  if (panelFilling_) return;
  QTreeWidgetItem* item = tvwGeneral_->currentItem();
  if (!item) return;
  const std::string key = S(item->data(0, kKeyRole).toString());
  SetupTree::Node* node = state_.Tree.Find(key);
  if (!node || key == "Units" || node->Tag < 0 || node->Tag > state_.UnitTreeMapLast()) return;
  const UnitTreeMapEntry& entry = state_.UnitTreeMap[node->Tag];
  if (entry.RowIndex < 0 || PageFamilyOf(entry.UnitType) != family) return;
  std::string image = UnitImageKey(entry.UnitType, family == PageFamily::Hotel ? brand_->currentIndex() : 0);
  // An unchecked unit uses the same image key with a suffix, so a matching image must exist for
  // each key UnitImageKey returns.
  if (!chk_[F(family)][0]->isChecked()) image += "OffGrayed";
  node->ImageKey = image;
  SyncItem(key);
}

}  // namespace vexor
