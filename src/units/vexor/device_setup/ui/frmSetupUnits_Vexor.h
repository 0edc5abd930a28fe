// The window "Configurações da unidade remota": one of the maker's units
// configured through a live connection. The window is the exchange's
// observer and, towards the shell, a unit whose Id and connection settings
// the other units of the same device take after each identification.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "comm/xConnection.h"
#include "ui/Controls.h"
#include "units/framework/Unit_.h"
#include "units/vexor/device_setup/DeviceSetupExchange.h"
#include "units/vexor/device_setup/ui/frmSetupUnits_Vexor_Dialogs.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabBar;

namespace vexor {

class IconAnimation;

// The dialog that edits the connection settings; answers the new settings,
// or nothing when they were not changed. Replaceable by the unit setup
// module's own dialog.
using ConnSettingsDialogFn =
    std::function<void(QWidget* owner, const cConnPars& current, std::function<void(std::optional<cConnPars>)> done)>;
void SetConnSettingsDialog(ConnSettingsDialogFn dialog);
const ConnSettingsDialogFn& ConnSettingsDialog();

class frmSetupUnits_Vexor : public QWidget, private IDeviceSetupObserver {
  Q_OBJECT

 public:
  explicit frmSetupUnits_Vexor(QWidget* parent = nullptr);
  ~frmSetupUnits_Vexor() override;

  // The expected serial number: the text read as a whole number; six digits back.
  void setId(const std::string& text);
  std::string Id() const;
  cConnPars& ConnPars() { return exchange_.ConnPars(); }
  // The transport the window joins while connected (none: it stays off-line).
  void setTransport(xConnection* transport) { transport_ = transport; }
  // Where the dump goes.
  void setDataFolder(const std::filesystem::path& folder) { exchange_.DataFolder = folder; }

  void ShowForm(QWidget* OwnerForm, bool ShowConnSettingsForm);

  DeviceSetupExchange& Exchange() { return exchange_; }
  // The window as a unit, for the listeners of SettingsRead.
  Unit_& AsUnit();

  // The controls, by the names and indexes the window knows them by.
  QTabBar* tabGeneral(int i) const { return tabs_[static_cast<std::size_t>(i)]; }
  QLabel* lblGeneral(int i) const;
  QLabel* lblValue(int i) const { return values_[static_cast<std::size_t>(i)]; }
  QComboBox* cboGeneral(int i) const { return combos_[static_cast<std::size_t>(i)]; }
  QPushButton* cmdGeneral(int i) const { return buttons_[static_cast<std::size_t>(i)]; }
  QRadioButton* optGeneral(int i) const { return options_[static_cast<std::size_t>(i)]; }
  QLineEdit* txtGeneral(int i) const { return texts_[static_cast<std::size_t>(i)]; }
  QCheckBox* chkGeneral(int i) const { return checks_[static_cast<std::size_t>(i)]; }
  QLineEdit* txtTableValue(int k) const { return cells_[static_cast<std::size_t>(k)]; }
  QWidget* GeneralPage() const { return generalPage_; }
  QWidget* OutputsPage() const { return outputsPage_; }
  // Whether the user can act on the window (a configuration or download disables it).
  bool UserEnabled() const;

  int CurrentOutput() const { return currentOutput_; }
  int CurrentTable() const { return currentTable_; }
  frmProgress* Progress() const { return progress_; }
  frmSetupUnits_Vexor_Warning* WarningDialog() const { return warning_; }
  frmSetupUnits_Vexor_SetupClock* ClockDialog() const { return clock_; }
  frmSetupUnits_Vexor_ActivePortInfo* ActivePortDialog() const { return activePort_; }
  const IconAnimation* Animation() const { return animation_; }

  // Operations of the buttons and pages.
  void Apply();
  void CalculateDemandTable();
  void ShowOutput();
  void ShowDemandTable();
  void SelectService(int option);
  void CellEdited(int k);
  // The millisecond counter used for the clock's send phase (tests replace it).
  std::function<std::int64_t()> MillisecondCounter;
  // The date taken for a clock set with NewDate 0 (tests replace it).
  std::function<double()> SystemNow;
  // Opens a saved dump (the desktop's program for ".txt" by default).
  std::function<void(const std::filesystem::path&)> OpenDump;

 Q_SIGNALS:
  // After each accepted identification (connect with qOverload<frmSetupUnits_Vexor*>).
  void SettingsRead(frmSetupUnits_Vexor* window);
  void Unload();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  class UnitView;

  // IDeviceSetupObserver
  void ShowUnitInformation(const UnitInformation& info) override;
  void ShowPortSettings(const PortSettings& p) override;
  void ShowUnitClock(const UnitClock& c) override;
  void ShowMemoryUse(int capacity, std::optional<double> usedFraction) override;
  void ShowOutput(int k) override;
  void ShowConnStatus(ConnStatusCode status) override;
  void ClearUnitDisplay() override;
  void SettingsRead() override;
  void ShowProgress(int percent) override;
  void CloseProgress() override;
  void AskIdentity(std::int64_t found, std::int64_t expected, bool duringDownload) override;
  void RequestRemoval(bool closeWindow) override;
  void ShowMessage(const std::string& text) override;
  void SetEnabled(bool enabled) override;
  void DownloadFinished(const std::string& message, const std::optional<std::filesystem::path>& saved) override;

  void Build();
  void BuildGeneralPage();
  void BuildOutputsPage();
  void Join();
  void Leave();
  void OpenConnSettings();
  void ConnSettingsClosed(std::optional<cConnPars> changed);
  void OpenProgress(const std::string& text, int percent);
  void ProgressUnloaded();
  void ApplyAddresses(int next);
  void ApplyActivePort();
  void ApplyQueue();
  void ProgressTimer();
  void SetDate(double NewDate);
  void QueueClockNow();
  void StartDownload();
  void OpenWarning(int message);
  void OpenClock();
  void PageTab(int index);
  void TableTab(int index);
  void ValidateNumber(int index);

  DeviceSetupExchange exchange_;
  std::unique_ptr<UnitView> unit_;
  // Guarded: the main window's transports may end before this window.
  QPointer<xConnection> transport_;
  bool joined_ = false;
  QWidget* body_ = nullptr;
  QWidget* generalPage_ = nullptr;
  QWidget* outputsPage_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* tableCaption_ = nullptr;
  std::array<QLabel*, 30> cellLabels_{};
  std::array<QTabBar*, 2> tabs_{};
  std::array<QLabel*, 6> values_{};
  std::array<QComboBox*, 8> combos_{};
  std::array<QPushButton*, 10> buttons_{};
  std::array<QRadioButton*, 5> options_{};
  std::array<QLineEdit*, 4> texts_{};
  std::array<QCheckBox*, 2> checks_{};
  std::array<QLineEdit*, 30> cells_{};
  IconAnimation* animation_ = nullptr;
  QPointer<frmProgress> progress_;
  QPointer<frmSetupUnits_Vexor_Warning> warning_;
  QPointer<frmSetupUnits_Vexor_SetupClock> clock_;
  QPointer<frmSetupUnits_Vexor_ActivePortInfo> activePort_;
  QTimer progressTimer_;
  QTimer clockPhase_;
  int lastPercent_ = 0;
  int currentOutput_ = 0;
  int currentTable_ = 0;
  bool tableFilling_ = false;
  bool unloaded_ = false;
  ConnStatusCode shownStatus_ = ConnStatusIdle;
  UnitInformation pendingInfo_;
};

}  // namespace vexor
