// The dialog "Opções de conexão via modem": connects a modem unit by hand,
// alone, with the units behind the same remote modem or with every unit of
// the local modem.
#pragma once

#include <QDialog>
#include <functional>
#include <vector>

class QCheckBox;
class QPushButton;
class QRadioButton;

namespace vexor {

class Unit_;

class frmModemConnectionOptions : public QDialog {
  Q_OBJECT

 public:
  // Hands one unit to the connection dispatcher.
  using AddClientFn = std::function<void(Unit_& Client, bool AddAsCurrentClient, bool RemoveWhenFinished)>;

  // Units: the program-wide list of units, in its order.
  frmModemConnectionOptions(Unit_& Unit, std::vector<Unit_*> Units, AddClientFn AddClient, QWidget* parent = nullptr);

  // Shows the dialog modally over `owner`; true when the user cancelled.
  static bool ShowForm(Unit_& Unit, const std::vector<Unit_*>& Units, const AddClientFn& AddClient, QWidget* owner);

  [[nodiscard]] bool Cancelled() const { return cancelled_; }
  QRadioButton* optGeneral(int index) const { return opt_[index]; }
  QCheckBox* chkGeneral() const { return chk_; }
  QPushButton* cmdGeneral(int index) const { return cmd_[index]; }

  // Telephone numbers called for "modem local": distinct numbers of the
  // unlocked modem units of the unit's port.
  [[nodiscard]] int CallsCount() const { return calls_; }

 private:
  void OnOk();
  void OnCancel();
  // Modem units of the unit's port that may be connected (not locked,
  // except the dialog's own unit, which the user chose).
  [[nodiscard]] std::vector<Unit_*> Candidates() const;

  Unit_& unit_;
  std::vector<Unit_*> units_;
  AddClientFn add_;
  bool cancelled_ = false;
  int calls_ = 1;
  QRadioButton* opt_[3] = {};
  QCheckBox* chk_ = nullptr;
  QPushButton* cmd_[3] = {};
};

}  // namespace vexor
