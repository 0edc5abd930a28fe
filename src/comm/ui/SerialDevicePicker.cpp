// The device of a COMM port, bound to the port-path settings.
#include "comm/ui/SerialDevicePicker.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "comm/SerialPortPath.h"

namespace vexor {

namespace {
// Lets the user see, pick or type the device path that a COMM port opens, and saves it on request.
// SetPort drives the widget: it records the port, refills the list and shows the port's path,
// while Store writes the shown text back for that same port. The note under the list is worked out
// afresh from the port and the current text.
QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

SerialDevicePicker::SerialDevicePicker(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("SerialDevicePicker"));
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(2);
  list_ = new QComboBox(this);
  list_->setEditable(true);
  list_->setInsertPolicy(QComboBox::NoInsert);
  list_->lineEdit()->setMaxLength(254);
  list_->setToolTip(QStringLiteral("Escolha um dispositivo serial da máquina ou digite o caminho (/dev/...)."));
  note_ = new QLabel(this);
  note_->setWordWrap(true);
  box->addWidget(list_);
  box->addWidget(note_);
  connect(list_->lineEdit(), &QLineEdit::textChanged, this, [this] { ShowNote(); });
  SetPort(std::nullopt);
}

void SerialDevicePicker::Fill() {
  const QString shown = list_->currentText();
  // Clearing and refilling an editable list changes its text. With both signals blocked, the note
  // is not rewritten for those passing states, and the earlier text is put back at the end.
  const QSignalBlocker quietList(list_);
  const QSignalBlocker quietText(list_->lineEdit());
  list_->clear();
  for (const std::string& path : MachineSerialDevices()) list_->addItem(Q(path));
  list_->setEditText(shown);
}

void SerialDevicePicker::SetPort(std::optional<std::int32_t> port) {
  port_ = port;
  list_->setEnabled(port.has_value());
  Fill();
  SetDevice(port ? SerialPortPath(*port) : std::string());
}

std::string SerialDevicePicker::Device() const { return list_->currentText().trimmed().toStdString(); }

void SerialDevicePicker::SetDevice(const std::string& path) {
  const int at = list_->findText(Q(path));
  if (at >= 0) list_->setCurrentIndex(at);
  // Set even when no entry matches, so a path that the machine does not list is still shown.
  list_->setEditText(Q(path));
  // Called directly because textChanged stays silent when the text is the same, although the port
  // may have changed.
  ShowNote();
}

void SerialDevicePicker::ShowNote() {
  QString text;
  if (!port_) {
    text = QStringLiteral("Digite o número da porta COMM para ver o seu dispositivo.");
  } else {
    const std::string device = Device();
    const std::optional<std::string> refusal = SerialDevicePathRefusal(device);
    if (device.empty()) {
      text = QStringLiteral("A porta COMM %1 abre \"%2\" (padrão).").arg(*port_).arg(Q(DefaultSerialPortPath(*port_)));
    } else if (refusal) {
      text = Q(*refusal);
    } else {
      text = QStringLiteral("A porta COMM %1 abre \"%2\"%3.")
                 .arg(*port_)
                 .arg(Q(device))
                 .arg(device == DefaultSerialPortPath(*port_) ? QStringLiteral(" (padrão)") : QString());
    }
  }
  note_->setText(text);
}

std::optional<std::string> SerialDevicePicker::Store() {
  if (!port_) return std::nullopt;
  std::optional<std::string> refusal = StoreSerialPortPath(*port_, Device());
  // An empty text that was accepted is replaced by the path the port now resolves to.
  if (!refusal && Device().empty()) SetDevice(SerialPortPath(*port_));
  ShowNote();
  return refusal;
}

}  // namespace vexor
