// "Configurações de exportação automática de dados": a unit's export formats
// in a tree, the common fields of the format chosen and a summary of its own
// options, which the advanced dialog edits. Modeless over its owner, which
// takes the strings back on Unload when they were saved.
#pragma once

#include <QDialog>
#include <QPointer>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "reports/ui/ExportationSettingsDialogModel.h"
#include "reports/ui/frmSetupUnits_Exportation_Advanced.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vexor {

class IMessagePresenter_;
class QtMessagePresenter;
class IconAnimation;
class xHyperlink;

// The summary of the format's own options, painted and kept drawn.
class ExportationSummaryPicture : public QWidget {
 public:
  using QWidget::QWidget;
  void SetLines(std::vector<ExportationSummaryLine> lines);
  const std::vector<ExportationSummaryLine>& Lines() const { return lines_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<ExportationSummaryLine> lines_;
};

class frmSetupUnits_Exportation : public QDialog {
  Q_OBJECT

 public:
  // `messages` shows the boxes (the program's own when null).
  explicit frmSetupUnits_Exportation(IMessagePresenter_* messages = nullptr, QWidget* parent = nullptr);
  ~frmSetupUnits_Exportation() override;

  const std::string& UnitId() const { return unitId_; }
  void UnitId(std::string id) { unitId_ = std::move(id); }
  std::int32_t UnitType() const { return unitType_; }
  void UnitType(std::int32_t type) { unitType_ = type; }
  // One string per format of the type, copied in and out.
  const std::vector<std::string>& ExportationSettings() const;
  void ExportationSettings(std::vector<std::string> settings) { settings_ = std::move(settings); }
  // The exportation folder the links show (the program's unless set).
  void ExportFolder(std::string folder) { exportFolder_ = std::move(folder); }
  // Opens a folder for the links; the desktop's default program unless set.
  void FolderOpener(std::function<bool(const std::string&)> open) { openFolder_ = std::move(open); }

  void ShowForm(QWidget* OwnerForm);
  void SetupForm();
  void LoadSettings();
  void SaveSettings();
  bool SettingsUpdated() const { return updated_; }

  const ExportationSettingsDialogModel& Model() const { return model_; }
  QTreeWidget* tvwGeneral() const { return tree_; }
  QWidget* picPanel(int index) const { return panels_[static_cast<std::size_t>(index)]; }
  QLabel* lblGeneral(int index) const { return labels_[static_cast<std::size_t>(index)]; }
  QCheckBox* chkGeneral(int index) const { return boxes_[static_cast<std::size_t>(index)]; }
  xHyperlink* Link(int index) const { return links_[static_cast<std::size_t>(index)]; }
  // 0 "&Salvar", 1 "&Cancelar", 2 "Aj&uda", 3 and 4 "...", 5 "&Avançado".
  QPushButton* cmdGeneral(int index) const { return buttons_[static_cast<std::size_t>(index)]; }
  const ExportationSummaryPicture* picOptions() const { return options_; }
  // Shown over a format the unit's type never writes.
  QLabel* NoWriterNotice() const { return noWriter_; }
  frmSetupUnits_Exportation_Advanced* Advanced() const { return advanced_; }
  const IconAnimation* Animation() const { return animation_; }
  // Selects a node (-1 the root) as a click does.
  void SelectNode(int node);

 Q_SIGNALS:
  // Raised once hidden: true only after "&Salvar".
  void Unload(bool SettingsUpdated);

 public Q_SLOTS:
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void NodeClicked(QTreeWidgetItem* item);
  void BrowseCopyFolder();
  void OpenLink(int index);
  void OpenAdvanced();
  void AdvancedUnloaded(bool updated);
  void SetLinkCaption(int index, const std::string& text, bool fit);

  std::unique_ptr<QtMessagePresenter> ownMessages_;
  IMessagePresenter_* messages_ = nullptr;
  ExportationSettingsDialogModel model_;
  std::string unitId_;
  std::int32_t unitType_ = 0;
  std::vector<std::string> settings_;
  std::string exportFolder_;
  std::function<bool(const std::string&)> openFolder_;
  bool updated_ = false;
  bool unloaded_ = false;
  bool filling_ = false;
  QTreeWidget* tree_ = nullptr;
  std::array<QWidget*, 2> panels_{};
  std::array<QLabel*, 2> labels_{};
  std::array<QCheckBox*, 3> boxes_{};
  std::array<xHyperlink*, 3> links_{};
  std::array<QPushButton*, 6> buttons_{};
  ExportationSummaryPicture* options_ = nullptr;
  QLabel* noWriter_ = nullptr;
  QPointer<frmSetupUnits_Exportation_Advanced> advanced_;
  IconAnimation* animation_ = nullptr;
};

}  // namespace vexor
