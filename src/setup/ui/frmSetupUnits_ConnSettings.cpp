// The connection settings dialog bound to its model.
#include "setup/ui/frmSetupUnits_ConnSettings.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "comm/ui/SerialDevicePicker.h"
#include "common/Intervals.h"
#include "common/PortNumberText.h"
#include "ui/IconAnimation.h"

namespace vexor {

using Model = ConnSettingsDialogModel;

// Shows the connection model in a dialog: the chosen option decides which captioned rows appear,
// and a box is committed to the model when it loses focus. ShowModel copies the controls into the
// model before the model is asked to commit or confirm, and the text it leaves is put back into
// the boxes. The connect button confirms the model, stores the picked device for a COMM port and
// closes the dialog only if neither step refuses. Open has to run before the dialog is used, as it
// loads the model and replaces the placeholder captions. Closing emits Unload once.
frmSetupUnits_ConnSettings::frmSetupUnits_ConnSettings(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmSetupUnits_ConnSettings"));
  setWindowTitle(QStringLiteral("Conexão com a unidade remota"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setStyleSheet(QStringLiteral("frmSetupUnits_ConnSettings { background: white; } "
                               "QLineEdit, QComboBox { color: #006000; background: white; }"));
  animation_ = new IconAnimation(this);
  auto* main = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* options = new QVBoxLayout;
  const char* captions[] = {"Porta TCP cliente", "Porta TCP servidor", "Porta COMM serial", "Porta COMM modem"};
  for (int k = 0; k < 4; ++k) {
    opt_[k] = new QRadioButton(QString::fromUtf8(captions[k]), this);
    options->addWidget(opt_[k]);
    connect(opt_[k], &QRadioButton::toggled, this, [this, k](bool on) {
      // Changing the option toggles two buttons, the one switched off and the one switched on;
      // only the latter may set the model.
      if (!on) return;
      model_.ChooseOption(k);
      LayOut();
    });
  }
  options->addStretch();
  top->addLayout(options);
  grid_ = new QGridLayout;
  // Column 0 gets its captions here; LayOut puts the boxes into column 1 as the option requires.
  for (int r = 0; r < 4; ++r) {
    lbl_[r] = new QLabel(QStringLiteral("<campo %1>").arg(r + 1), this);
    grid_->addWidget(lbl_[r], r, 0);
  }
  for (int i = 0; i < 3; ++i) {
    cbo_[i] = new QComboBox(this);
    cbo_[i]->installEventFilter(this);
  }
  // The addresses start at 0 without gaps, so an item's index equals its address.
  for (int a = 0; a <= 255; ++a) cbo_[0]->addItem(QString::number(a), a);
  for (std::int32_t rate : kBaudRates) cbo_[1]->addItem(QString::number(rate));
  for (std::int32_t s : Model::kTimeoutSeconds) cbo_[2]->addItem(QString::number(s));
  // Five characters are enough for the highest TCP port, 65535.
  const int lengths[] = {20, 5, 5, 20};
  for (int i = 0; i < 4; ++i) {
    txt_[i] = new QLineEdit(this);
    txt_[i]->setMaxLength(lengths[i]);
    txt_[i]->installEventFilter(this);
  }
  // Which device the COMM port opens, below the four rows.
  deviceLabel_ = new QLabel(QStringLiteral("Dispositivo"), this);
  picker_ = new SerialDevicePicker(this);
  picker_->List()->setStyleSheet(QStringLiteral("color: #006000; background: white;"));
  grid_->addWidget(deviceLabel_, 4, 0, Qt::AlignTop);
  grid_->addWidget(picker_, 4, 1);
  top->addLayout(grid_, 1);
  main->addLayout(top);
  refusal_ = new QLabel(this);
  refusal_->setStyleSheet(QStringLiteral("color: #a00000;"));
  refusal_->hide();
  main->addWidget(refusal_);
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setStyleSheet(QStringLiteral("color: #c0c0c0;"));
  main->addWidget(line);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  cmd_ = new QPushButton(QStringLiteral("&Conectar"), this);
  cmd_->setDefault(true);
  cmd_->setAutoDefault(true);
  buttons->addWidget(cmd_);
  main->addLayout(buttons);
  connect(cmd_, &QPushButton::clicked, this, [this] {
    // Enter inside a field raises no focus change: its commit runs here.
    const std::optional<Model::Field> field = FieldOf(QApplication::focusWidget());
    ShowModel();
    std::optional<std::string> refused = model_.Confirm(field);
    // The boxes are refilled even after a refusal, so they show the text the model now holds.
    for (int i = 0; i < 4; ++i) txt_[i]->setText(QString::fromStdString(model_.BoxText[i]));
    const bool tcp = model_.ConnType == 1 || model_.ConnType == 5;
    if (refused) {
      ShowRefusal(refused);
      // Focus goes to the port box of the connection type in use: box 2 for TCP, box 1 for COMM.
      txt_[tcp ? 2 : 1]->setFocus();
      return;
    }
    if (!tcp) {
      // Confirm may have changed the port text, so the picker is brought to that number before it
      // stores a device.
      PickerFollowsPort();
      if ((refused = picker_->Store())) {
        // The model had already accepted the settings; clearing the flag keeps them from counting
        // as changed if the dialog is now closed without another attempt.
        model_.SettingsChanged = false;
        ShowRefusal(refused);
        picker_->List()->setFocus();
        return;
      }
    }
    close();
  });
  // Gives 398 by 163 pixels, at 15 twips to the pixel; FitContents may enlarge it.
  resize(5970 / 15, 2445 / 15);
}

// Relies on the order of the model's fields: three lists in a row from AddressList and four boxes
// in a row from IpBox, in the order of cbo_ and txt_. Any other widget, or null when nothing has
// focus, gives no field.
std::optional<Model::Field> frmSetupUnits_ConnSettings::FieldOf(QWidget* w) const {
  for (int i = 0; i < 3; ++i) {
    if (w == cbo_[i]) return static_cast<Model::Field>(Model::AddressList + i);
  }
  for (int i = 0; i < 4; ++i) {
    if (w == txt_[i]) return static_cast<Model::Field>(Model::IpBox + i);
  }
  return std::nullopt;
}

// An empty optional clears and hides the line. The dialog is fitted again because the text may
// need more height.
void frmSetupUnits_ConnSettings::ShowRefusal(const std::optional<std::string>& text) {
  refusal_->setText(text ? QString::fromStdString(*text) : QString());
  refusal_->setVisible(text.has_value());
  FitContents();
}

// The picker shows the device of the number in the COMM box; a typed device
// it already shows for that number is kept.
void frmSetupUnits_ConnSettings::PickerFollowsPort() {
  const std::optional<std::int32_t> port = ReadSerialPortNumber(txt_[1]->text().toStdString());
  // Two empty optionals compare equal as well, so a text with no readable number leaves a picker
  // without a port untouched.
  if (port == picker_->Port()) return;
  picker_->SetPort(port);
}

void frmSetupUnits_ConnSettings::Open() {
  model_.Open();
  for (QRadioButton* o : opt_) {
    // Qt does not let the checked button of an exclusive group be unchecked, so exclusivity is
    // lifted for a moment. With all four off, checking the model's option below is a real change
    // and its toggled handler runs, even when the same option was on before.
    o->setAutoExclusive(false);
    o->setChecked(false);
    o->setAutoExclusive(true);
  }
  opt_[model_.Option]->setChecked(true);
  LayOut();
  // Filled after the option is set, since its handler calls ChooseOption on the model.
  for (int i = 0; i < 3; ++i) cbo_[i]->setCurrentIndex(model_.ListItem[i]);
  for (int i = 0; i < 4; ++i) txt_[i]->setText(QString::fromStdString(model_.BoxText[i]));
  PickerFollowsPort();
}

void frmSetupUnits_ConnSettings::LayOut() {
  const std::array<Model::Row, 4> rows = Model::Layout(model_.Option);
  // The order must match the model's Control numbers: 0 to 2 are the lists and 3 to 6 the text
  // boxes, so Control 4 is txt_[1].
  QWidget* fields[] = {cbo_[0], cbo_[1], cbo_[2], txt_[0], txt_[1], txt_[2], txt_[3]};
  // All are hidden first, so a box that the new option does not use disappears.
  for (QWidget* f : fields) f->hide();
  for (int r = 0; r < 4; ++r) {
    if (rows[r].Caption.empty() || !rows[r].Control) {
      lbl_[r]->hide();
      continue;
    }
    lbl_[r]->setText(QString::fromStdString(rows[r].Caption));
    lbl_[r]->show();
    QWidget* f = fields[*rows[r].Control];
    // A box may sit in another row under another option; addWidget takes it out of its old cell.
    grid_->addWidget(f, r, 1);
    f->show();
  }
  const bool comm = Model::Shows(model_.Option, Model::CommPortBox);
  deviceLabel_->setVisible(comm);
  picker_->setVisible(comm);
  FitContents();
}

// Only enlarges the dialog. At 398 by 163, a needed height of 200 makes it 200 high, while a
// needed 150 leaves it at 163.
void frmSetupUnits_ConnSettings::FitContents() {
  // The device's note and a refusal wrap: the dialog grows to their wrapped
  // height, which its minimum size does not count, so that no line is cut.
  layout()->activate();
  const int w = std::max(width(), minimumSizeHint().width());
  const int h = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(w) : sizeHint().height();
  if (w != width() || h > height()) resize(w, std::max(height(), h));
}

// Copies from the controls to the model, not the other way round.
void frmSetupUnits_ConnSettings::ShowModel() {
  for (int i = 0; i < 3; ++i) model_.ListItem[i] = cbo_[i]->currentIndex();
  for (int i = 0; i < 4; ++i) model_.BoxText[i] = txt_[i]->text().toStdString();
}

// All controls are copied first, so the model judges the field against the current state of the
// others. Only a text box is written back: field IpBox + 2 gives i = 2 and refreshes txt_[2].
void frmSetupUnits_ConnSettings::Commit(Model::Field field) {
  ShowModel();
  model_.Commit(field);
  if (field >= Model::IpBox) {
    const int i = field - Model::IpBox;
    txt_[i]->setText(QString::fromStdString(model_.BoxText[i]));
  }
  if (field == Model::CommPortBox) {
    // Also removes an earlier refusal once the port is accepted.
    ShowRefusal(model_.CommPortRefusal());
    PickerFollowsPort();
    // ShowRefusal fitted the dialog before the picker changed, so it is measured again.
    FitContents();
  }
}

bool frmSetupUnits_ConnSettings::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    // The event is still passed on below, so the box handles its loss of focus as usual.
    if (const std::optional<Model::Field> f = FieldOf(qobject_cast<QWidget*>(watched))) Commit(*f);
  }
  return QDialog::eventFilter(watched, event);
}

// Escape reaches a QDialog as reject, which by default hides it without a close event. Going
// through close makes sure Unload is emitted.
void frmSetupUnits_ConnSettings::reject() { close(); }

void frmSetupUnits_ConnSettings::closeEvent(QCloseEvent* event) {
  if (!unloaded_) {
    // Set before the signal goes out, so a close made by a receiver does not emit it a second
    // time.
    unloaded_ = true;
    hide();
    Q_EMIT Unload();
  }
  event->accept();
}

}  // namespace vexor
