/*
 * Shows a message box and returns at once, so whatever depends on the answer has to run in the
 * given function, which gets the result of the finished signal just before the box deletes itself.
 */
#include "units/vexor/device_setup/ui/SetupMessageBox.h"

#include "common/AppInfo.h"

namespace vexor {

QMessageBox* ShowSetupBox(QWidget* owner, QMessageBox::Icon icon, const QString& text,
                          QMessageBox::StandardButtons buttons, QMessageBox::StandardButton preset,
                          std::function<void(int)> answered) {
  auto* box = new QMessageBox(icon, QString::fromUtf8(kAppTitle.data(), static_cast<int>(kAppTitle.size())), text,
                              buttons, owner);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setObjectName(QStringLiteral("SetupMessageBox"));
  if (preset != QMessageBox::NoButton) box->setDefaultButton(preset);
  QObject::connect(box, &QMessageBox::finished, box, [answered = std::move(answered)](int result) {
    if (answered) answered(result);
  });
  // Without an owner there is no window to block, so the whole application is blocked.
  box->setWindowModality(owner != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
  box->show();
  return box;
}

}  // namespace vexor
