// The panels' period box: an editable list that refills itself, when its
// source changed meanwhile, before it opens by mouse or by keyboard.
#pragma once

#include <QComboBox>
#include <functional>

namespace vexor {

class PeriodListBox : public QComboBox {
 public:
  using QComboBox::QComboBox;
  std::function<void()> beforePopup;
  void showPopup() override {
    if (beforePopup) beforePopup();
    QComboBox::showPopup();
  }
};

}  // namespace vexor
