// "Inserção de unidades e agrupamentos": a new group, or one of the units a
// facility does not hold yet.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <vector>

#include "setup/SetupFacilityPage.h"

class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace vexor {

class IconAnimation;

class frmSetupAddFacilityUnit : public QDialog {
  Q_OBJECT

 public:
  explicit frmSetupAddFacilityUnit(QWidget* OwnerForm);

  // Fills the list and shows the dialog modeless over its owner.
  void ShowForm(QWidget* OwnerForm, const std::vector<FacilityCandidate>& Units);
  // -1 for a new group; else the key of the unit last clicked.
  std::int32_t GetItem() const;

  QRadioButton* Option(int index) const { return opt_.at(index); }
  QListWidget* List() const { return lst_; }
  QLabel* Count() const { return lbl_; }
  QPushButton* Insert() const { return cmd_; }
  const IconAnimation* Animation() const { return animation_; }

 Q_SIGNALS:
  // Raised once, after the dialog hid itself; Cancel is false only after "&Inserir".
  void Unload(bool Cancel);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void DoUnload();

  std::array<QRadioButton*, 2> opt_{};
  QListWidget* lst_ = nullptr;
  QLabel* lbl_ = nullptr;
  QPushButton* cmd_ = nullptr;
  IconAnimation* animation_ = nullptr;
  bool cancel_ = true;
  std::int32_t chosen_ = -1;
  bool busy_ = false;
  bool unloaded_ = false;
};

}  // namespace vexor
