// The setup window's new-unit panel: the model and serial number of a unit
// added to the tree.
#include "setup/ui/frmSetupUnits.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <optional>

#include "common/AppSettings.h"
#include "setup/ui/frmSetupUnits_Shared.h"
#include "ui/Controls.h"

namespace vexor {

using namespace setup_window;

void frmSetupUnits::BuildNewUnitPanel(QWidget* panel) {
  auto* l = new QVBoxLayout(panel);
  auto* caption = new QLabel(QStringLiteral("Nova unidade"), panel);
  QFont bold = caption->font();
  bold.setBold(true);
  caption->setFont(bold);
  l->addWidget(caption);
  optUnits_[0] = new QRadioButton(QStringLiteral("Remota"), panel);
  optUnits_[1] = new QRadioButton(QStringLiteral("Virtual"), panel);
  optUnits_[0]->setObjectName(QStringLiteral("optUnits0"));
  optUnits_[1]->setObjectName(QStringLiteral("optUnits1"));
  auto* grid = new QGridLayout;
  grid->addWidget(optUnits_[0], 0, 0);
  grid->addWidget(optUnits_[1], 1, 0);
  cboUnits_ = new QComboBox(panel);
  cboUnits_->setObjectName(QStringLiteral("cboUnits"));
  for (const NewUnitTypeChoice& c : NewUnitTypeChoices()) cboUnits_->addItem(QString::fromUtf8(c.Text), c.UnitType);
  // The list drops below the box whole, the same every time: opened over the
  // current item (or scrolled to it), the same click would pick another model
  // after each choice.
  cboUnits_->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
  cboUnits_->setMaxVisibleItems(cboUnits_->count());
  grid->addWidget(new QLabel(QStringLiteral("Modelo"), panel), 0, 1);
  grid->addWidget(cboUnits_, 0, 2);
  grid->addWidget(new QLabel(QStringLiteral("Número de série"), panel), 1, 1);
  txtUnits_ = new QLineEdit(panel);
  txtUnits_->setObjectName(QStringLiteral("txtUnits"));
  txtUnits_->setMaxLength(20);
  grid->addWidget(txtUnits_, 1, 2);
  cmdUnits_ = new QPushButton(QStringLiteral("C&onfirmar"), panel);
  cmdUnits_->setObjectName(QStringLiteral("cmdUnits"));
  grid->addWidget(cmdUnits_, 1, 3);
  lblUnitsForm_ = new QLabel(panel);
  lblUnitsForm_->setObjectName(QStringLiteral("lblUnitsForm"));
  lblUnitsForm_->setWordWrap(true);
  grid->addWidget(lblUnitsForm_, 1, 4);
  grid->setColumnStretch(4, 1);
  l->addLayout(grid);
  auto* hint = new QLabel(Q(NewUnitEntryHint()), panel);
  hint->setObjectName(QStringLiteral("lblUnitsHint"));
  hint->setWordWrap(true);
  l->addWidget(hint);
  for (const char* text :
       {"Unidades remotas são equipamentos reais, compostos por hardware e software dedicados, que podem ser "
        "acessados através de interfaces de comunicação.",
        "Unidades virtuais são associações de unidades remotas que juntas são tratadas como uma única unidade."}) {
    auto* t = new QLabel(QString::fromUtf8(text), panel);
    t->setWordWrap(true);
    l->addWidget(t);
  }
  l->addStretch();
  for (QRadioButton* o : optUnits_) {
    connect(o, &QRadioButton::clicked, this, [this] {
      if (panelFilling_) return;
      panelFilling_ = true;
      txtUnits_->clear();
      panelFilling_ = false;
      RefreshNewUnitConfirm();
    });
  }
  connect(txtUnits_, &QLineEdit::textChanged, this, [this] {
    if (!panelFilling_ && !optUnits_[0]->isChecked()) {
      panelFilling_ = true;
      optUnits_[0]->setChecked(true);
      panelFilling_ = false;
    }
    RefreshNewUnitConfirm();
  });
  connect(cboUnits_, &QComboBox::currentIndexChanged, this, [this] { RefreshNewUnitConfirm(); });
  connect(cmdUnits_, &QPushButton::clicked, this, [this] { ConfirmNewUnit(); });
  connect(txtUnits_, &QLineEdit::returnPressed, this, [this] { ConfirmNewUnit(); });
}

void frmSetupUnits::RefreshNewUnitConfirm() {
  const std::int32_t type = cboUnits_->currentData().toInt();
  const bool matches = ParseNewUnitEntry(type, S(txtUnits_->text().trimmed())).has_value();
  cmdUnits_->setEnabled(matches);
  // Without it a refused entry would leave the button grey with no word why.
  const std::string form = NewUnitEntryForm(type);
  lblUnitsForm_->setText(form.empty() ? QString() : QStringLiteral("Formato: ") + Q(form));
  lblUnitsForm_->setVisible(!matches && !form.empty());
}

void frmSetupUnits::ConfirmNewUnit() {
  // The window always adds a remote unit, whichever option is chosen.
  const std::optional<vexor::NewUnitEntry> entry =
      ParseNewUnitEntry(cboUnits_->currentData().toInt(), S(txtUnits_->text().trimmed()));
  QTreeWidgetItem* item = tvwGeneral_->currentItem();
  if (!entry || !item) return;
  const std::string key = S(item->data(0, kKeyRole).toString());
  const NewUnitDefaults defaults{OwnerCompany, OwnerName, OwnerEmail, OwnerPhone, env_.ExportFolder};
  const UnitAddResult r = UnitAddNew(state_, key, *entry, defaults);
  if (r == UnitAddResult::Duplicate) {
    if (services_.Message) services_.Message("Esta unidade já está cadastrada.", MsgBoxStyle::Information);
    return;
  }
  if (r != UnitAddResult::Added) return;
  SyncItem(key);
  UnitPageNodeClick(key);
  // A new unit is named first: its page opens on "Identificação" with the
  // name ready to be typed over. Left on the sub-page the unit shown before
  // had open (its "Conexão", say), a name typed at once would go to the
  // control now standing where the name box stood ("On-line", whose box a
  // blank toggles) and the unit would keep "Unidade " and its Id.
  if (const std::optional<PageFamily> family = PageFamilyOf(entry->UnitType)) {
    const int f = F(*family);
    tabGeneral_[f]->setCurrentIndex(0);
    // Clicked before typing, the box keeps it whole instead of taking the
    // name typed after "Unidade ...".
    FocusToTypeOver(*txt_[f][0]);
  }
}

}  // namespace vexor
