// Windows the program holds but nothing opens.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <vector>

namespace vexor {

// Without a data exchange on this platform the label only shows the clock.
class frmDDE : public QWidget {
 public:
  explicit frmDDE(QWidget* parent = nullptr);
  QLabel* Label() const { return label_; }

 private:
  QLabel* label_;
  QTimer timer_;
};

// A layout sketch of the virtual-unit settings; its phasor and caption
// controls have empty places until those controls exist.
class Form__ : public QWidget {
 public:
  explicit Form__(QWidget* parent = nullptr);
  void LoadScript();
  const std::vector<QLabel*>& Captions() const { return captions_; }

 private:
  std::vector<QLabel*> captions_;
};

class frmPopUpMenu : public QWidget {
  Q_OBJECT
 public:
  explicit frmPopUpMenu(QWidget* parent = nullptr);
  // Twips from the screen's top left.
  void ShowMenu(int left, int top);

 Q_SIGNALS:
  void LostFocus();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};

}  // namespace vexor
