// Modem connection options: choosing the scope of a manual modem call.
#include "comm/ui/frmModemConnectionOptions.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>
#include <set>
#include <string>

#include "comm/modModem.h"
#include "ui/Controls.h"
#include "units/framework/Unit_.h"

namespace vexor {

// Asks which units a modem call should cover and hands each chosen one to a callback. The
// constructor builds the widgets, then counts the telephone numbers among the candidate units to
// decide which scopes to offer. OnOk checks the current unit's number, gathers the candidates anew
// and passes on those in scope before closing. ShowForm runs the dialog modally and returns the
// cancelled flag, which OnOk clears and OnCancel sets.
frmModemConnectionOptions::frmModemConnectionOptions(Unit_& Unit, std::vector<Unit_*> Units, AddClientFn AddClient,
                                                     QWidget* parent)
    : QDialog(parent), unit_(Unit), units_(std::move(Units)), add_(std::move(AddClient)) {
  setWindowTitle(QStringLiteral("Opções de conexão via modem"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  FillWhiteBackground(*this);

  // Laid out rather than placed, so that the texts fit whatever the font.
  auto* img = new QLabel(this);
  img->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
  img->setAlignment(Qt::AlignTop);

  auto* options = new QVBoxLayout;
  const char* texts[3] = {"Estabelecer conexão apenas com a unidade atual",
                          "Estabelecer conexão com todas as unidades do modem remoto",
                          "Estabelecer conexão com todas as unidades do modem local"};
  // The index is the scope that OnOk reads back: 0 for the current unit, 1 for its telephone
  // number, 2 for the whole local port.
  for (int i = 0; i < 3; ++i) {
    opt_[i] = new QRadioButton(QString::fromUtf8(texts[i]), this);
    options->addWidget(opt_[i]);
  }
  chk_ = new QCheckBox(QStringLiteral("Desconectar após a leitura da memória de massa"), this);
  chk_->setChecked(true);
  options->addSpacing(8);
  options->addWidget(chk_);

  auto* top = new QHBoxLayout;
  top->addWidget(img);
  top->addSpacing(16);
  top->addLayout(options, 1);

  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setStyleSheet(QStringLiteral("color: rgb(192, 192, 192);"));

  const char* buttons[3] = {"&Ok", "&Cancelar", "&Ajuda"};
  for (int i = 0; i < 3; ++i) cmd_[i] = new QPushButton(QString::fromUtf8(buttons[i]), this);
  auto* row = new QHBoxLayout;
  row->addWidget(cmd_[2]);
  row->addStretch(1);
  row->addWidget(cmd_[0]);
  row->addWidget(cmd_[1]);

  auto* all = new QVBoxLayout(this);
  all->addLayout(top);
  all->addSpacing(12);
  all->addWidget(line);
  all->addLayout(row);
  // Ties the window to the layout's size, so it also makes room for the longer text that the third
  // option may get below.
  all->setSizeConstraint(QLayout::SetFixedSize);

  cmd_[2]->setEnabled(false);
  cmd_[0]->setDefault(true);
  connect(cmd_[0], &QPushButton::clicked, this, &frmModemConnectionOptions::OnOk);
  connect(cmd_[1], &QPushButton::clicked, this, &frmModemConnectionOptions::OnCancel);

  // One call per distinct telephone number: that is what the user is asked to confirm.
  const std::string& number = unit_.ConnPars().PhoneNumber;
  int sameNumber = 0;
  // Starting with the current unit's number keeps calls_ at 1 or more. If the current unit has
  // number A and the candidates have A, A and B, sameNumber is 2 and calls_ is 2.
  std::set<std::string> numbers{number};
  for (Unit_* u : Candidates()) {
    if (u->ConnPars().PhoneNumber == number) {
      ++sameNumber;
    } else {
      numbers.insert(u->ConnPars().PhoneNumber);
    }
  }
  calls_ = static_cast<int>(numbers.size());
  // The current unit counts itself when it is a candidate, so 1 means that no other unit shares
  // the number and the second scope would add nothing.
  if (sameNumber <= 1) {
    opt_[0]->setChecked(true);
    opt_[1]->setEnabled(false);
  } else {
    opt_[1]->setChecked(true);
  }
  if (calls_ > 1) {
    opt_[2]->setText(
        QStringLiteral("Estabelecer conexão com todas as unidades do modem local (%1 ligações)").arg(calls_));
  } else {
    // With a single number the third scope would reach no unit beyond those of the second.
    opt_[2]->setEnabled(false);
  }
}

std::vector<Unit_*> frmModemConnectionOptions::Candidates() const {
  std::vector<Unit_*> out;
  const std::int32_t port = unit_.ConnPars().Port;
  for (Unit_* u : units_) {
    if (u == nullptr || u->ConnPars().ConnType != ConnTypeModem || u->ConnPars().Port != port) continue;
    // Locked units are left out, except the current one, which stays a candidate even when locked.
    if (u != &unit_ && u->Locked()) continue;
    out.push_back(u);
  }
  return out;
}

bool frmModemConnectionOptions::ShowForm(Unit_& Unit, const std::vector<Unit_*>& Units, const AddClientFn& AddClient,
                                         QWidget* owner) {
  frmModemConnectionOptions dlg(Unit, Units, AddClient, owner);
  dlg.setModal(true);
  // Returns only after OnOk has made its callbacks, so the dialog can live on the stack.
  dlg.exec();
  return dlg.Cancelled();
}

void frmModemConnectionOptions::OnOk() {
  // Checked before the first callback, so no unit has been added when the dialog stays open.
  if (!ModemDialString(unit_.ConnPars().PhoneNumber)) {
    // Non-blocking: the dialog stays open for another choice.
    auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Mondrel"),
                                QString::fromUtf8(kInvalidPhoneNumberText), QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return;
  }
  cancelled_ = false;
  const bool removeWhenFinished = chk_->isChecked();
  const std::string& number = unit_.ConnPars().PhoneNumber;
  if (opt_[0]->isChecked()) {
    add_(unit_, true, removeWhenFinished);
  } else {
    const bool sameNumberOnly = opt_[1]->isChecked();
    // Gathered again instead of remembered, so a unit locked while the dialog was open drops out.
    for (Unit_* u : Candidates()) {
      if (sameNumberOnly && u->ConnPars().PhoneNumber != number) continue;
      // The second argument is true for the current unit alone, as in the single-unit branch.
      add_(*u, u == &unit_, removeWhenFinished);
    }
  }
  accept();
}

void frmModemConnectionOptions::OnCancel() {
  cancelled_ = true;
  reject();
}

}  // namespace vexor
