// The failed-connection box of the modem transport.
#include "comm/ui/ModemFailureNotice.h"

#include <QMessageBox>
#include <QPointer>

namespace vexor {

// Makes a callable that opens an error box and reports its dismissal through a callback.
std::function<void(const std::string&, std::function<void()>)> ModemFailureNotice(QWidget* owner) {
  // The callable may outlive the owner; the pointer then reads null and the box opens without a
  // parent.
  QPointer<QWidget> parent(owner);
  return [parent](const std::string& text, std::function<void()> closed) {
    auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Mondrel"), QString::fromStdString(text),
                                QMessageBox::Ok, parent.data());
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, box, [closed = std::move(closed)](int) {
      if (closed) closed();
    });
    box->open();
  };
}

}  // namespace vexor
