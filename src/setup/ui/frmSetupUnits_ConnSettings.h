// "Conexão com a unidade remota": how the device set-up reaches the unit.
#pragma once

#include <QDialog>
#include <array>

#include "setup/ConnSettingsDialog.h"

// Declares the dialog that edits how a unit is reached, working on a ConnSettingsDialogModel of
// its own. The caller fills that model, calls Open to bring its values into the controls, and
// picks the result up from the same model once Unload is emitted. Accessors hand out the controls
// by index.
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace vexor {

class IconAnimation;
class SerialDevicePicker;

class frmSetupUnits_ConnSettings : public QDialog {
  Q_OBJECT

 public:
  explicit frmSetupUnits_ConnSettings(QWidget* parent = nullptr);

  // The caller's properties: set before Open, read in the handler of Unload.
  ConnSettingsDialogModel& Model() { return model_; }
  // Fills the controls from the properties (the form's load).
  void Open();

  // The accessors by index go through at, so a wrong index throws std::out_of_range: options,
  // boxes and row labels take 0 to 3, lists 0 to 2.
  QRadioButton* Option(int index) const { return opt_.at(index); }
  QComboBox* List(int index) const { return cbo_.at(index); }
  QLineEdit* Box(int index) const { return txt_.at(index); }
  QLabel* RowLabel(int index) const { return lbl_.at(index); }
  QPushButton* Connect() const { return cmd_; }
  SerialDevicePicker* Device() const { return picker_; }
  QLabel* Refusal() const { return refusal_; }
  const IconAnimation* Animation() const { return animation_; }

 Q_SIGNALS:
  void Unload();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // QDialog sends the Escape key here and not to closeEvent, so both ways of leaving the window
  // need an override.
  void reject() override;

 private:
  void LayOut();
  void FitContents();
  void Commit(ConnSettingsDialogModel::Field field);
  void ShowModel();
  void ShowRefusal(const std::optional<std::string>& text);
  void PickerFollowsPort();
  std::optional<ConnSettingsDialogModel::Field> FieldOf(QWidget* w) const;

  ConnSettingsDialogModel model_;
  std::array<QRadioButton*, 4> opt_{};
  std::array<QLabel*, 4> lbl_{};
  std::array<QComboBox*, 3> cbo_{};
  std::array<QLineEdit*, 4> txt_{};
  QGridLayout* grid_ = nullptr;
  QPushButton* cmd_ = nullptr;
  QLabel* refusal_ = nullptr;
  QLabel* deviceLabel_ = nullptr;
  SerialDevicePicker* picker_ = nullptr;
  IconAnimation* animation_ = nullptr;
  bool unloaded_ = false;
};

}  // namespace vexor
