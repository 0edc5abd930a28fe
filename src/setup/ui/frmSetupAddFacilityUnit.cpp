/*
 * Lets the user pick either a new group or one unit from a list, and reports the outcome through a
 * signal instead of a modal result. Clicks record the row in chosen_; the accepting paths, which
 * are the button and the double-clicks, clear cancel_ and then call DoUnload. Escape and closing
 * call it with cancel_ left as it stands, initially true. The owner calls ShowForm, waits for
 * Unload, and reads GetItem if it was not cancelled. The list is never cleared and unloaded_ never
 * reset, so one instance serves one showing.
 */
#include "setup/ui/frmSetupAddFacilityUnit.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include "ui/Controls.h"
#include "ui/IconAnimation.h"

namespace vexor {

namespace {

QRect Twips(int left, int top, int width, int height) {
  return {left / kTwipsPerPixel, top / kTwipsPerPixel, width / kTwipsPerPixel, height / kTwipsPerPixel};
}

}  // namespace

frmSetupAddFacilityUnit::frmSetupAddFacilityUnit(QWidget* OwnerForm) : QDialog(OwnerForm) {
  setObjectName(QStringLiteral("frmSetupAddFacilityUnit"));
  setWindowTitle(QStringLiteral("Inserção de unidades e agrupamentos"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // Closing only hides the dialog, so GetItem can still be read after Unload.
  setAttribute(Qt::WA_DeleteOnClose, false);
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet(QStringLiteral("QDialog#frmSetupAddFacilityUnit, QRadioButton { background: white; }"));
  setFixedSize(Twips(0, 0, 5970, 3570).size());
  animation_ = new IconAnimation(this);
  opt_[0] = new QRadioButton(QStringLiteral("Inserir agrupamento de unidades"), this);
  opt_[0]->setGeometry(Twips(120, 120, 5700, 285));
  opt_[0]->setChecked(true);
  opt_[1] = new QRadioButton(QStringLiteral("Inserir unidade"), this);
  opt_[1]->setGeometry(Twips(120, 450, 5700, 285));
  lst_ = new QListWidget(this);
  lst_->setGeometry(Twips(360, 780, 5490, 1830));
  lst_->setStyleSheet(QStringLiteral("QListWidget { color: #006000; background: white; }"));
  lbl_ = new QLabel(QStringLiteral("<unidades disponíveis>"), this);
  lbl_->setTextFormat(Qt::PlainText);
  lbl_->setStyleSheet(QStringLiteral("color: #006000;"));
  lbl_->move(Twips(360, 2700, 0, 0).topLeft());
  cmd_ = new QPushButton(QStringLiteral("&Inserir"), this);
  cmd_->setGeometry(Twips(4470, 3000, 1380, 405));
  for (QWidget* w : {static_cast<QWidget*>(opt_[0]), static_cast<QWidget*>(opt_[1])}) w->installEventFilter(this);

  connect(lst_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    if (busy_) return;
    chosen_ = lst_->row(item);
    // setChecked() does not emit clicked(), so the handler of this option below does not run.
    opt_[1]->setChecked(true);
  });
  connect(lst_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    chosen_ = lst_->row(item);
    opt_[1]->setChecked(true);
    cancel_ = false;
    DoUnload();
  });
  // Clears the highlight but keeps chosen_: after row 3, this option and then the other, row 3 is
  // selected again.
  connect(opt_[0], &QRadioButton::clicked, this, [this] {
    if (lst_->selectedItems().isEmpty()) return;
    busy_ = true;
    lst_->clearSelection();
    busy_ = false;
  });
  connect(opt_[1], &QRadioButton::clicked, this, [this] {
    if (lst_->count() == 0) return;
    // With no row clicked yet, the first one is taken; the empty list has already returned above.
    if (chosen_ < 0) chosen_ = 0;
    lst_->setCurrentRow(chosen_);
    lst_->item(chosen_)->setSelected(true);
  });
  connect(cmd_, &QPushButton::clicked, this, [this] {
    cancel_ = false;
    DoUnload();
  });
}

void frmSetupAddFacilityUnit::ShowForm(QWidget* OwnerForm, const std::vector<FacilityCandidate>& Units) {
  for (const FacilityCandidate& c : Units) {
    auto* item = new QListWidgetItem(QString::fromStdString(c.Id + " - " + c.Identification), lst_);
    // The key travels with the item, so GetItem does not have to parse the text.
    item->setData(Qt::UserRole, c.Key);
  }
  if (Units.empty()) {
    opt_[1]->setEnabled(false);
    lst_->setEnabled(false);
  }
  const std::size_t n = Units.size();
  lbl_->setText(n == 0   ? QStringLiteral("Nenhuma unidade disponível")
                : n == 1 ? QStringLiteral("1 unidade disponível")
                         : QStringLiteral("%1 unidades disponíveis").arg(n));
  lbl_->adjustSize();
  // The flags are passed again because setParent() without them would turn the dialog into an
  // embedded child. Reparenting also hides a widget, so it comes before show().
  if (OwnerForm && parentWidget() != OwnerForm) setParent(OwnerForm, windowFlags());
  if (const QScreen* screen = OwnerForm ? OwnerForm->screen() : QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  show();
  raise();
  activateWindow();
}

std::int32_t frmSetupAddFacilityUnit::GetItem() const {
  // The group option wins over a row remembered in chosen_. cancel_ is not consulted, so the
  // caller must heed Unload's flag first.
  if (opt_[0]->isChecked() || chosen_ < 0 || chosen_ >= lst_->count()) return -1;
  return lst_->item(chosen_)->data(Qt::UserRole).toInt();
}

bool frmSetupAddFacilityUnit::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick) {
    if (watched == opt_[0]) {
      opt_[0]->setChecked(true);
      cancel_ = false;
      DoUnload();
      return true;
    }
    // The first click of the pair has normally run the clicked handler, so an untouched list with
    // units gives row 0 here. An empty list leaves chosen_ at -1 and nothing is inserted.
    if (watched == opt_[1] && chosen_ >= 0) {
      opt_[1]->setChecked(true);
      cancel_ = false;
      DoUnload();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void frmSetupAddFacilityUnit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    DoUnload();
    return;
  }
  QDialog::keyPressEvent(event);
}

void frmSetupAddFacilityUnit::closeEvent(QCloseEvent* event) {
  DoUnload();
  event->accept();
}

void frmSetupAddFacilityUnit::DoUnload() {
  if (unloaded_) return;
  // Set before hiding and emitting, so a close() made from a slot of Unload cannot raise the
  // signal again.
  unloaded_ = true;
  hide();
  Q_EMIT Unload(cancel_);
}

}  // namespace vexor
