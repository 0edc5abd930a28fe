// The meter settings editor window: opening it, the date list and tabs,
// the commands over the record list, copy and paste, keys and closing.
#include "units/vexor/settings/ui/frmSetupUnits_Vexor_Meters.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QScreen>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

#include "common/AppInfo.h"
#include "common/CoerceTexts.h"
#include "common/DaySerial.h"
#include "common/LocaleFormat.h"
#include "platform/SystemFolders.h"
#include "platform/WindowHelpers.h"
#include "platform/modClipboard.h"
#include "ui/IconAnimation.h"
#include "ui/ScreenFit.h"
#include "units/vexor/settings/ui/frmSetupUnits_Vexor_Meters_Parts.h"
#include "units/vexor/settings/ui/frmSetupUnits_Vexor_Meters_PasteOptions.h"

namespace vexor {

using namespace meters_window;

namespace {

void ShowWarning(QWidget* owner, const QString& text) { QMessageBox::warning(owner, Q(std::string(kAppTitle)), text); }

}  // namespace

frmSetupUnits_Vexor_Meters::frmSetupUnits_Vexor_Meters(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmSetupUnits_Vexor_Meters"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(Px(10260), Px(8235));
  setModal(false);
  // The twips of the layout were measured with an 8-point dialog font.
  QFont small = font();
  small.setPointSize(8);
  setFont(small);
  dataFolder_ = DataFolder();
  showMessage_ = [this](const QString& text) { ShowWarning(this, text); };
  fatal_ = [this](const std::string& message) {
    QMessageBox::critical(this, Q(std::string(kAppTitle)), Q(message));
    // exit() only asks the event loop to end with code 2, so the caller of the fatal path still
    // gets control back and must return by itself.
    QApplication::exit(2);
  };
  // Both builders must run before the filter loop below, because findChildren reaches only the
  // controls that exist by then.
  BuildHeader();
  BuildPanels();
  // Key preview: the window sees every key of its controls first.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
  installEventFilter(this);
  FitFixedWindow(this, size());
  ClearAndDisableFields();
  fieldsDisabled_ = true;
}

// Repeats the removal done in closeEvent, for a window that is destroyed without having been
// closed.
frmSetupUnits_Vexor_Meters::~frmSetupUnits_Vexor_Meters() { ClipboardViewerRemove(clipboardViewer_); }

frmSetupUnits_Vexor_Meters_PasteOptions* frmSetupUnits_Vexor_Meters::PasteOptionsDialog() const { return pasteDialog_; }

void frmSetupUnits_Vexor_Meters::ShowForm(QWidget* ownerForm) {
  // The flags are passed again because setParent without them would turn the dialog into a child
  // widget embedded in its owner.
  if (ownerForm != nullptr && parentWidget() != ownerForm) setParent(ownerForm, windowFlags());
  animation_ = new IconAnimation(this);
  model_.CurrentRecordIndex = -1;
  // The tab bar counts from 0, while shownTab_ and the panel numbers count from 1.
  shownTab_ = tabs_->currentIndex() + 1;
  fieldsDisabled_ = true;
  // Filling the list and setting its row would otherwise run OnDateSelected, which reads the form
  // back into a record before any record has been shown.
  listEventsSuppressed_ = true;
  setWindowTitle(QStringLiteral("Configurações de medição e faturamento") + QStringLiteral("  -  ") + identification_);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  show();
  InitializeFormFields();
  if (!model_.LoadAllSettings(dataFolder_, fatal_)) return;
  // List rows follow DateEntries, which holds record indices: row r stands for
  // SettingsRecords[DateEntries[r]]. The handlers below rely on the two staying in step.
  for (std::int32_t index : model_.DateEntries)
    dates_->addItem(Q(ValidityDateText(model_.SettingsRecords[static_cast<std::size_t>(index)].ValidFrom)));
  if (!model_.SettingsRecords.empty()) {
    dates_->setCurrentRow(0);
    model_.CurrentRecordIndex = 0;
    ShowSettingsRecord();
    dates_->setFocus();
  }
  listEventsSuppressed_ = false;
  // Joining the viewers: the first state of the paste button comes at once.
  clipboardViewer_ = ClipboardViewerSet(this, [this] { RefreshPasteButton(); });
  RefreshPasteButton();
}

bool frmSetupUnits_Vexor_Meters::LoadSettingsFromClipboard() { return model_.LoadSettingsFromClipboard(); }

void frmSetupUnits_Vexor_Meters::RefreshPasteButton() {
  const bool available = LoadSettingsFromClipboard();
  toolbar_[1]->setEnabled(available);
  // Picture 2 is the button without usable clipboard settings, 4 the available button with the
  // focus, 3 the available button without it.
  toolbar_[1]->setIcon(ToolbarPicture(!available ? 2 : toolbar_[1]->hasFocus() ? 4 : 3));
}

void frmSetupUnits_Vexor_Meters::OnDateSelected() {
  if (listEventsSuppressed_) return;
  const int row = dates_->currentRow();
  // Qt reports row -1 when nothing is selected, for instance once the list is empty.
  if (row < 0 || row >= static_cast<int>(model_.DateEntries.size())) return;
  // Selecting the record that is already current must not reload it into the form.
  if (model_.DateEntries[static_cast<std::size_t>(row)] == model_.CurrentRecordIndex) return;
  // The form still shows the old record, so its edits are stored before SelectEntry makes another
  // record current; in the other order they would land in the wrong record.
  ReadSettingsRecordFromForm(shownTab_);
  model_.SelectEntry(row);
  ShowSettingsRecord();
}

void frmSetupUnits_Vexor_Meters::OnTabChanged(int index) {
  // Only the shown panel is read back, so this must happen while shownTab_ still names the tab
  // being left.
  ReadSettingsRecordFromForm(shownTab_);
  shownTab_ = index + 1;
  ShowPanel(shownTab_);
  ShowSettingsRecord();
}

void frmSetupUnits_Vexor_Meters::OnDateLeft() {
  const std::string text = FormatDateTimeText(S(txt_[0]->text()), LocaleDateFormat() + " - hh:mm");
  txt_[0]->setText(Q(text));
  MeterSettingsRecord* r = Current();
  if (r == nullptr) return;
  const double date = ParseDateTimeText(text);
  // A date within the same second counts as unchanged, and the record, the list row and the grid
  // are left alone.
  if (SameSecond(date, r->ValidFrom)) return;
  // The shown tariff grid follows the date: read it back before the date changes it.
  if (shownTab_ == 3) ReadSettingsRecordFromForm(3);
  r->ValidFrom = date;
  if (QListWidgetItem* item = dates_->currentItem()) item->setText(Q(text));
  if (shownTab_ == 3) ShowSettingsRecord();
}

void frmSetupUnits_Vexor_Meters::OnInsert() {
  listEventsSuppressed_ = true;
  // Pending edits belong to the record shown so far, so they are stored before AddSettingsRecord
  // makes the new one current.
  ReadSettingsRecordFromForm(shownTab_);
  model_.AddSettingsRecord(Now());
  const QString date = Q(ValidityDateText(Current()->ValidFrom));
  dates_->addItem(date);
  dates_->setCurrentRow(dates_->count() - 1);
  txt_[0]->setText(date);
  ShowSettingsRecord();
  listEventsSuppressed_ = false;
}

void frmSetupUnits_Vexor_Meters::OnDelete() {
  listEventsSuppressed_ = true;
  // The row is taken before the deletion, since deleting changes which entry is selected. Edits in
  // the form are not read back, as they belong to the record that goes.
  const int entry = model_.SelectedEntry();
  if (entry >= 0) {
    model_.DeleteSettingsRecord();
    // takeItem hands ownership to the caller, so the item has to be deleted here.
    delete dates_->takeItem(entry);
    // After the last record is deleted the index is negative and no row is selected, yet
    // ShowSettingsRecord still runs to bring the form into line.
    if (model_.CurrentRecordIndex >= 0) dates_->setCurrentRow(model_.SelectedEntry());
    ShowSettingsRecord();
  }
  listEventsSuppressed_ = false;
}

void frmSetupUnits_Vexor_Meters::OnSave() {
  QWidget* focus = QApplication::focusWidget();
  // The button's keyboard shortcut can trigger a save without moving the focus, so the field being
  // edited has had no FocusOut and is normalised here.
  if (focus != nullptr) ValidateField(focus);
  listEventsSuppressed_ = true;
  ReadSettingsRecordFromForm(shownTab_);
  const MeterSettingsSaveResult result = model_.SaveAllSettings(dataFolder_);
  listEventsSuppressed_ = false;
  if (!result.Saved) {
    if (result.RecordIndex >= 0) {
      // The refusal names a record index, while the list needs a row, hence the search. If
      // DateEntries is {2, 0} and record 0 is refused, row 1 is selected.
      const auto at = std::find(model_.DateEntries.begin(), model_.DateEntries.end(), result.RecordIndex);
      if (at != model_.DateEntries.end()) {
        // Suppressed because OnDateSelected would read the form back and switch records itself;
        // the current record is set directly below instead.
        listEventsSuppressed_ = true;
        dates_->setCurrentRow(static_cast<int>(at - model_.DateEntries.begin()));
        listEventsSuppressed_ = false;
        model_.CurrentRecordIndex = result.RecordIndex;
        ShowSettingsRecord();
      }
    }
    if (showMessage_) showMessage_(Q(result.Message));
    // A tag leads to the field at fault. A refusal with a record but no tag puts the focus in the
    // date box, and one with neither leaves it where it is.
    if (!result.Tag.empty())
      SelectField(result.Tag);
    else if (result.RecordIndex >= 0)
      txt_[0]->setFocus();
    return;
  }
  // Set before close(), because closing emits Unload and its receivers may ask SettingsChanged()
  // at once.
  settingsChanged_ = true;
  close();
}

void frmSetupUnits_Vexor_Meters::CopySettingsToClipboard() {
  if (Current() == nullptr) return;
  // The copy is made from the record, not from the controls, so the edits on the shown panel have
  // to be stored first.
  ReadSettingsRecordFromForm(shownTab_);
  model_.CopySettingsToClipboard();
}

void frmSetupUnits_Vexor_Meters::PasteSettings(bool applyDirectly) {
  // Pending edits of the shown panel go into the record first; the pasted groups then win.
  if (model_.PasteAvailable && Current() != nullptr) ReadSettingsRecordFromForm(shownTab_);
  switch (model_.PasteSettings(applyDirectly)) {
    case MeterSettingsEditor::PasteStep::Nothing: return;
    case MeterSettingsEditor::PasteStep::Applied: ShowSettingsRecord(); return;
    case MeterSettingsEditor::PasteStep::AskGroups: break;
  }
  // The group choice is not awaited here: the dialog opens, this window is disabled under it, and
  // the paste continues in OnPasteOptionsUnload.
  pasteDialog_ = new frmSetupUnits_Vexor_Meters_PasteOptions(this);
  pasteDialog_->SetPasteOptions(model_.PasteOptions);
  connect(pasteDialog_, &frmSetupUnits_Vexor_Meters_PasteOptions::Unload, this,
          &frmSetupUnits_Vexor_Meters::OnPasteOptionsUnload);
  pasteDialog_->ShowForm(this);
  DisableOwnerUnder(this, pasteDialog_);
}

void frmSetupUnits_Vexor_Meters::OnPasteOptionsUnload() {
  if (pasteDialog_ == nullptr) return;
  const std::int32_t options = pasteDialog_->PasteOptions();
  // This slot runs inside a signal of the dialog, so deletion waits for the event loop; an
  // immediate delete would destroy the sender during its own emit.
  pasteDialog_->deleteLater();
  pasteDialog_ = nullptr;
  // Undoes DisableOwnerUnder. It comes before the early return, so that choosing no groups also
  // gives the window back, and before setFocus, which a disabled window cannot honour.
  setEnabled(true);
  if (options == 0) return;
  model_.PasteGroupsChosen(options);
  ShowSettingsRecord();
  dates_->setFocus();
}

bool frmSetupUnits_Vexor_Meters::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    if (auto* w = qobject_cast<QWidget*>(watched)) {
      const bool field = qobject_cast<QLineEdit*>(w) != nullptr || qobject_cast<QComboBox*>(w) != nullptr;
      if (field && w->isEnabled()) ValidateField(w);
    }
  } else if (event->type() == QEvent::FocusIn) {
    if (auto* e = qobject_cast<QLineEdit*>(watched)) {
      e->setProperty("textBefore", e->text());
      // The selection waits until the current event is done, because the mouse press that gave the
      // focus would place the cursor and clear it. With the field as context, the call lapses if
      // the field is destroyed.
      QTimer::singleShot(0, e, [e] { e->selectAll(); });
    }
    if (watched == toolbar_[0]) toolbar_[0]->setIcon(ToolbarPicture(1));
    if (watched == toolbar_[1] && model_.PasteAvailable) toolbar_[1]->setIcon(ToolbarPicture(4));
  } else if (event->type() == QEvent::KeyPress && (watched == toolbar_[0] || watched == toolbar_[1])) {
    if (watched == toolbar_[0])
      CopySettingsToClipboard();
    else
      PasteSettings(false);
    return true;
  } else if (event->type() == QEvent::KeyRelease) {
    auto* key = static_cast<QKeyEvent*>(event);
    // The shortcuts act on release of the letter while Ctrl is still down, and repeats from a held
    // key are ignored.
    if (!(key->modifiers() & Qt::ControlModifier) || key->isAutoRepeat()) return false;
    if (key->key() != Qt::Key_C && key->key() != Qt::Key_V) return false;
    // Only the widget that has the key acts, once: the event passes through its ancestors too.
    if (watched != QApplication::focusWidget() && !(watched == this && QApplication::focusWidget() == nullptr))
      return false;
    QWidget* focus = QApplication::focusWidget();
    QLineEdit* edit = qobject_cast<QLineEdit*>(focus);
    if (auto* combo = qobject_cast<QComboBox*>(focus); combo != nullptr && combo->isEditable())
      edit = combo->lineEdit();
    // With text selected, Ctrl+C and Ctrl+V are left to the field's own copy and paste; otherwise
    // they act on the whole settings record.
    if (edit != nullptr && edit->hasSelectedText()) return false;
    if (key->key() == Qt::Key_C)
      CopySettingsToClipboard();
    else
      PasteSettings((key->modifiers() & Qt::ShiftModifier) != 0);
    return true;
  }
  if (event->type() == QEvent::FocusOut && (watched == toolbar_[0] || watched == toolbar_[1])) {
    toolbar_[0]->setIcon(ToolbarPicture(0));
    toolbar_[1]->setIcon(ToolbarPicture(model_.PasteAvailable ? 3 : 2));
  }
  return QDialog::eventFilter(watched, event);
}

// QDialog calls reject() on Escape. Going through close() sends that key down the same path as the
// close button, so closeEvent does the clean-up and emits Unload.
void frmSetupUnits_Vexor_Meters::reject() { close(); }

void frmSetupUnits_Vexor_Meters::closeEvent(QCloseEvent* event) {
  event->accept();
  // Qt can deliver more than one close event to a window; the flag keeps the clean-up and the
  // Unload signal to a single run.
  if (unloaded_) return;
  unloaded_ = true;
  ClipboardViewerRemove(clipboardViewer_);
  if (pasteDialog_ != nullptr) {
    // Disconnected before it is closed, so that its Unload does not start OnPasteOptionsUnload and
    // paste into a window that is closing.
    pasteDialog_->disconnect(this);
    pasteDialog_->close();
    pasteDialog_->deleteLater();
  }
  Q_EMIT Unload();
}

}  // namespace vexor
