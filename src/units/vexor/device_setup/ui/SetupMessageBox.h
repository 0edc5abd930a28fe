// Message boxes of the device setup windows, shown without a nested event
// loop: the box is window-modal and the answer comes back to a function.
#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

namespace vexor {

// The answer is the button's standard value (QMessageBox::Yes, No, Ok).
QMessageBox* ShowSetupBox(QWidget* owner, QMessageBox::Icon icon, const QString& text,
                          QMessageBox::StandardButtons buttons, QMessageBox::StandardButton preset,
                          std::function<void(int)> answered = {});

}  // namespace vexor
