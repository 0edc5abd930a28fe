// "Manutenção de pastas de exportação": empties a unit's exportation folders
// that the user ticks and exports its whole database into them again.
// Modeless over its owner; raises Unload once hidden.
#pragma once

#include <QDialog>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "reports/ExportationMaintenance.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace vexor {

class IMessagePresenter_;
class QtMessagePresenter;
class IconAnimation;
class xHyperlink;

class frmSetupUnits_Exportation_Maintenance : public QDialog {
  Q_OBJECT

 public:
  // `messages` shows the boxes (the program's own when null).
  explicit frmSetupUnits_Exportation_Maintenance(IMessagePresenter_* messages = nullptr, QWidget* parent = nullptr);
  ~frmSetupUnits_Exportation_Maintenance() override;

  const std::string& UnitId() const { return unitId_; }
  void UnitId(std::string id) { unitId_ = std::move(id); }
  std::int32_t UnitType() const { return unitType_; }
  void UnitType(std::int32_t type) { unitType_ = type; }
  // The blinking warning that settings changed in the setup window are not
  // yet saved.
  bool WarningMessageEnabled() const { return tmrWarning_.isActive(); }
  void WarningMessageEnabled(bool enabled);
  // The folders, the plug-in start and the log: the program's unless set.
  void Environment(ExportationEnvironment env) { env_ = std::move(env); }
  // Opens a folder for the links; the desktop's default program unless set.
  void FolderOpener(std::function<bool(const std::string&)> open) { openFolder_ = std::move(open); }

  // Builds the rows, shows the dialog over the owner, focus on "&Fechar".
  void ShowForm(QWidget* OwnerForm);

  // Built by ShowForm.
  const ExportationMaintenanceModel* Model() const { return model_.get(); }
  int RowCount() const { return static_cast<int>(rows_.size()); }
  QCheckBox* chkGeneral(int row) const { return rows_[static_cast<std::size_t>(row)].box; }
  xHyperlink* Link(int row) const { return rows_[static_cast<std::size_t>(row)].link; }
  // 0 "&Limpar", 1 "&Exportar", 2 "&Fechar", 3 "Aj&uda".
  QPushButton* cmdGeneral(int index) const { return buttons_[static_cast<std::size_t>(index)]; }
  QLabel* imgWarning() const { return imgWarning_; }
  QLabel* lblWarning() const { return lblWarning_; }
  // One tick of the warning's blink, for tests.
  void WarningTick();
  const IconAnimation* Animation() const { return animation_; }

 Q_SIGNALS:
  void Unload();

 public Q_SLOTS:
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  struct Row {
    QCheckBox* box = nullptr;
    xHyperlink* link = nullptr;
  };
  void LoadFolderList();
  void BoxClicked(int row);
  void OpenLink(int row);
  void Clean();
  void Export();
  void Busy(bool busy);
  void ShowOutcome(const ExportationMaintenanceModel::Outcome& outcome);

  std::unique_ptr<QtMessagePresenter> ownMessages_;
  IMessagePresenter_* messages_ = nullptr;
  std::string unitId_;
  std::int32_t unitType_ = 0;
  ExportationEnvironment env_;
  std::function<bool(const std::string&)> openFolder_;
  std::unique_ptr<ExportationMaintenanceModel> model_;
  std::vector<Row> rows_;
  bool guard_ = false;
  bool unloaded_ = false;
  std::array<QPushButton*, 4> buttons_{};
  QWidget* page_ = nullptr;
  QLabel* imgWarning_ = nullptr;
  QLabel* lblWarning_ = nullptr;
  QTimer tmrWarning_;
  IconAnimation* animation_ = nullptr;
};

}  // namespace vexor
