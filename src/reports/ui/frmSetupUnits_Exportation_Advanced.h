// "Configurações avançadas": the fields of one export format after its five
// common ones, on the panel of that format. Modeless over its owner, which
// takes the fields back on Unload when they were saved.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "reports/ui/ExportationAdvancedModel.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vexor {

class IconAnimation;

class frmSetupUnits_Exportation_Advanced : public QDialog {
  Q_OBJECT

 public:
  explicit frmSetupUnits_Exportation_Advanced(QWidget* parent = nullptr);

  // The field list of the format, copied in and out.
  const std::vector<std::string>& ExportationSettings() const { return settings_; }
  void ExportationSettings(std::vector<std::string> fields) { settings_ = std::move(fields); }
  std::int32_t UnitType() const { return unitType_; }
  void UnitType(std::int32_t type) { unitType_ = type; }

  // Loads the panel, shows the dialog over the owner, focus on "&Cancelar".
  void ShowForm(int PanelIndex, QWidget* OwnerForm);
  void LoadSettings();
  void SaveSettings();
  bool SettingsUpdated() const { return updated_; }

  const ExportationAdvancedModel& Model() const { return model_; }
  QWidget* picPanel(int index) const { return panels_[static_cast<std::size_t>(index)]; }
  // 0 "&Salvar", 1 "&Cancelar", 2 "Aj&uda".
  QPushButton* cmdGeneral(int index) const { return buttons_[static_cast<std::size_t>(index)]; }
  // Panels 0 and 1: the seven channel boxes.
  QCheckBox* chkChannel(int panel, int index) const;
  QCheckBox* chkPanel2(int index) const { return chk2_[static_cast<std::size_t>(index)]; }
  QCheckBox* chkPanel3() const { return chk3_; }
  QLineEdit* txtPanel2() const { return txt2_; }
  QLineEdit* txtPanel3(int index) const { return txt3_[static_cast<std::size_t>(index)]; }
  QLineEdit* txtPanel6() const { return txt6_; }
  QComboBox* cboPanel2() const { return cbo2_; }
  QComboBox* cboPanel3() const { return cbo3_; }
  QComboBox* cboPanel6(int index) const { return cbo6_[static_cast<std::size_t>(index)]; }
  const IconAnimation* Animation() const { return animation_; }

 Q_SIGNALS:
  // Raised once hidden: true only after "&Salvar".
  void Unload(bool SettingsUpdated);

 public Q_SLOTS:
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QLineEdit* NewText(QWidget* panel, int x, int y, int width, int maxLength, std::size_t field);

  ExportationAdvancedModel model_;
  std::vector<std::string> settings_;
  std::int32_t unitType_ = 0;
  int panelIndex_ = 4;
  bool updated_ = false;
  bool unloaded_ = false;
  std::array<QWidget*, 7> panels_{};
  std::array<QPushButton*, 3> buttons_{};
  std::array<std::array<QCheckBox*, 7>, 2> channels_{};
  std::array<QCheckBox*, 2> chk2_{};
  QCheckBox* chk3_ = nullptr;
  QLineEdit* txt2_ = nullptr;
  std::array<QLineEdit*, 3> txt3_{};
  QLineEdit* txt6_ = nullptr;
  QComboBox* cbo2_ = nullptr;
  QComboBox* cbo3_ = nullptr;
  std::array<QComboBox*, 2> cbo6_{};
  IconAnimation* animation_ = nullptr;
};

}  // namespace vexor
