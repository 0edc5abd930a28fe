// The window "Configurações de medição e faturamento": the dated measurement
// and billing settings of one meter, edited on seven tabs, inserted,
// deleted, copied and pasted between meters, and saved all at once.
#pragma once

#include <QDialog>
#include <QMetaObject>
#include <QPointer>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "units/vexor/settings/MeterSettingsEditor.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabBar;
class QToolButton;

namespace vexor {

class IconAnimation;
class frmSetupUnits_Vexor_Meters_PasteOptions;

class frmSetupUnits_Vexor_Meters : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kTextCount = 141;
  static constexpr int kComboCount = 11;
  static constexpr int kCheckCount = 14;
  static constexpr int kPanelCount = 10;

  explicit frmSetupUnits_Vexor_Meters(QWidget* parent = nullptr);
  ~frmSetupUnits_Vexor_Meters() override;

  // Set by the opener before ShowForm.
  void setUnitId(std::int32_t v) { model_.UnitId = v; }
  void setChannel(std::int32_t v) { model_.Channel = v; }
  void setIdentification(const QString& v) { identification_ = v; }
  void setPasteOptions(std::int32_t v) { model_.PasteOptions = v; }
  std::int32_t UnitId() const { return model_.UnitId; }
  std::int32_t Channel() const { return model_.Channel; }
  const QString& Identification() const { return identification_; }
  std::int32_t PasteOptions() const { return model_.PasteOptions; }
  bool SettingsChanged() const { return settingsChanged_; }

  // Where the unit databases are, and the shell's fatal path (message box,
  // then the program ends); both replaceable until the shell provides them.
  void setDataFolder(const std::string& folder) { dataFolder_ = folder; }
  void setFatalPath(MeterSettingsEditor::FatalPath fatal) { fatal_ = std::move(fatal); }
  // How a refused save is told to the user (a warning box by default).
  void setMessagePresenter(std::function<void(const QString&)> show) { showMessage_ = std::move(show); }

  // Opens the window modeless over its owner: loads the records and shows the first.
  void ShowForm(QWidget* ownerForm);

  void InitializeFormFields();
  void ShowSettingsRecord();
  void ReadSettingsRecordFromForm(int panel);
  void UpdateEditState();
  bool LoadSettingsFromClipboard();
  void CopySettingsToClipboard();
  void PasteSettings(bool applyDirectly);

  // Field normalisation when the focus leaves a field (also run by "&Salvar").
  void ValidateField(QWidget* field);

  int ShownTab() const { return shownTab_; }
  bool ListEventsSuppressed() const { return listEventsSuppressed_; }
  bool FieldsDisabled() const { return fieldsDisabled_; }
  MeterSettingsEditor& Model() { return model_; }
  frmSetupUnits_Vexor_Meters_PasteOptions* PasteOptionsDialog() const;
  const IconAnimation* Animation() const { return animation_; }

  QLineEdit* txtGeneral(int i) const { return txt_[static_cast<std::size_t>(i)]; }
  QComboBox* cboGeneral(int i) const { return cbo_[static_cast<std::size_t>(i)]; }
  QCheckBox* chkGeneral(int i) const { return chk_[static_cast<std::size_t>(i)]; }
  QRadioButton* optGeneral(int i) const { return opt_[static_cast<std::size_t>(i)]; }
  QWidget* picGeneral(int i) const { return pic_[static_cast<std::size_t>(i)]; }
  QToolButton* picToolbar(int i) const { return toolbar_[static_cast<std::size_t>(i)]; }
  QTabBar* tabGeneral() const { return tabs_; }
  QListWidget* lstDates() const { return dates_; }
  QPushButton* cmdInsert() const { return cmd_[0]; }
  QPushButton* cmdDelete() const { return cmd_[1]; }
  QPushButton* cmdSave() const { return cmd_[2]; }
  QPushButton* cmdCancel() const { return cmd_[3]; }

 Q_SIGNALS:
  void Unload();

 public Q_SLOTS:
  void reject() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildHeader();
  void BuildPanels();
  void BuildTariffGrids(QWidget* panel);
  QLineEdit* MakeBox(int index, QWidget* parent, bool text);
  QComboBox* MakeCombo(int index, QWidget* parent, bool editable);
  QCheckBox* MakeCheck(int index, QWidget* parent, const QString& caption);

  void OnDateSelected();
  void OnTabChanged(int index);
  void OnDateLeft();
  void OnInsert();
  void OnDelete();
  void OnSave();
  void OnPasteOptionsUnload();
  void RefreshPasteButton();
  void ApplyFieldRules(int combo);
  void ApplyFlagColours();
  void ClearAndDisableFields();
  void EnableFields();
  void ShowPanel(int tab);
  void SelectField(const std::string& tag);
  MeterSettingsRecord* Current();

  MeterSettingsEditor model_;
  QString identification_;
  std::string dataFolder_;
  MeterSettingsEditor::FatalPath fatal_;
  std::function<void(const QString&)> showMessage_;
  bool settingsChanged_ = false;
  int shownTab_ = 1;
  bool listEventsSuppressed_ = false;
  bool fieldsDisabled_ = true;
  bool ruleGuard_ = false;
  bool unloaded_ = false;
  QMetaObject::Connection clipboardViewer_;
  QPointer<frmSetupUnits_Vexor_Meters_PasteOptions> pasteDialog_;
  IconAnimation* animation_ = nullptr;

  std::array<QLineEdit*, kTextCount> txt_{};
  std::array<QComboBox*, kComboCount> cbo_{};
  std::array<QCheckBox*, kCheckCount> chk_{};
  std::array<QRadioButton*, 3> opt_{};
  std::array<QWidget*, kPanelCount> pic_{};
  std::array<QToolButton*, 2> toolbar_{};
  std::array<QPushButton*, 4> cmd_{};
  QTabBar* tabs_ = nullptr;
  QListWidget* dates_ = nullptr;
};

}  // namespace vexor
