// The three small dialogs of the device setup window: the warning before a
// memory command, the clock setting and the question of the active port.
// Each is made for one use, shown modal without blocking its caller, and
// raises Unload when it closes.
#pragma once

#include <QDialog>
#include <QTimer>
#include <cstdint>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vexor {

class IconAnimation;

class SetupDialogBase : public QDialog {
  Q_OBJECT
 public:
  explicit SetupDialogBase(QWidget* owner);
  // Shown application-modal; the caller goes on at once and hears Unload.
  void ShowModal();

 Q_SIGNALS:
  void Unload();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void done(int r) override;
  virtual void Unloading() {}

 private:
  bool unloaded_ = false;
};

class frmSetupUnits_Vexor_Warning : public SetupDialogBase {
  Q_OBJECT
 public:
  explicit frmSetupUnits_Vexor_Warning(QWidget* owner = nullptr);
  void ShowForm(std::int32_t WarningMsg);
  std::int32_t UserResponse() const { return userResponse_; }
  std::int32_t WarningMessage() const { return warningMessage_; }
  QString Text() const;
  // "WarningIcon", "ExclamationIcon" or empty.
  const QString& IconKey() const { return iconKey_; }
  QPushButton* Yes() const { return yes_; }
  QPushButton* No() const { return no_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QLabel* icon_;
  QLabel* text_;
  QPushButton* yes_;
  QPushButton* no_;
  QString iconKey_;
  std::int32_t warningMessage_ = 0;
  std::int32_t userResponse_ = 0;
};

class frmSetupUnits_Vexor_SetupClock : public SetupDialogBase {
  Q_OBJECT
 public:
  static constexpr int kTimerMs = 333;
  explicit frmSetupUnits_Vexor_SetupClock(QWidget* owner = nullptr);
  void setCurrentUnitDate(const QString& text) { currentUnitDate_ = text; }
  const QString& CurrentUnitDate() const { return currentUnitDate_; }
  // One tick of the 333 ms timer.
  void Tick();

  QLabel* UnitDate() const { return unitDate_; }
  QLineEdit* NewDateField() const { return newDate_; }
  QCheckBox* SystemDate() const { return systemDate_; }
  QPushButton* Apply() const { return apply_; }
  QPushButton* Close() const { return close_; }

 Q_SIGNALS:
  // 0: the system's date and time at the moment of sending; else a day serial.
  void SetDate(double NewDate);
  // A typed date that is not a valid date of 2000 to 2099.
  void InvalidDate();

 protected:
  void Unloading() override { timer_.stop(); }

 private:
  void OnApply();
  QLabel* unitDate_;
  QLineEdit* newDate_;
  QCheckBox* systemDate_;
  QPushButton* apply_;
  QPushButton* close_;
  QTimer timer_;
  QString currentUnitDate_;
  QString shownUnitDate_;
};

class frmSetupUnits_Vexor_ActivePortInfo : public SetupDialogBase {
  Q_OBJECT
 public:
  explicit frmSetupUnits_Vexor_ActivePortInfo(QWidget* owner = nullptr);
  std::int32_t ActivePort() const { return activePort_; }
  QPushButton* Rs232() const { return rs232_; }
  QPushButton* Rs485() const { return rs485_; }
  QString Text() const;

 protected:
  void Unloading() override {
    if (activePort_ == 0) activePort_ = 1;
  }

 private:
  QLabel* text_;
  QPushButton* rs232_;
  QPushButton* rs485_;
  std::int32_t activePort_ = 0;
};

}  // namespace vexor
