// "Configurações do Mondrel": the program-wide options. The window binds
// the copies of SetupApplicationValues; nothing is written before "&Ok".
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QWidget>
#include <array>
#include <functional>
#include <map>
#include <string>

#include "app/shell/SetupApplication.h"

namespace vexor {

class SerialDevicePicker;

class xHyperlink;

class frmSetupApplication : public QWidget {
  Q_OBJECT
 public:
  // programPath: this program's file, for the start-up entry.
  explicit frmSetupApplication(std::string programPath, QWidget* owner = nullptr);
  ~frmSetupApplication() override;

  // Positions 1 to 7: the root, "Servidores", "Servidor Vexor",
  // "Inicialização", "Pastas", "Auto-atualização", "Auto-backup".
  void SetPanel(int PanelIndex);
  [[nodiscard]] int CurrentPanel() const { return panel_; }
  [[nodiscard]] const SetupApplicationValues& Values() const { return values_; }

  // Raised with true after a save, then with false whenever it unloads.
  std::function<void(bool SettingsChanged)> Unload;
  // The proxy dialog, modal; tests replace it (it returns whether the
  // dialog confirmed, with the copies updated).
  std::function<bool(ProxyCopies&)> ProxyDialog;

  QTreeWidget* tvwPanels = nullptr;
  QLabel* lblTitle = nullptr;
  QStackedWidget* panels = nullptr;
  QWidget* fraServer = nullptr;
  QCheckBox* chkServerEnabled = nullptr;
  QCheckBox* chkRelativeUrl = nullptr;
  QCheckBox* chkProxyAuto = nullptr;
  QPushButton* cmdProxy = nullptr;
  QLineEdit* txtInterval = nullptr;
  QLineEdit* txtTimeout = nullptr;
  QLineEdit* txtUrl = nullptr;
  QCheckBox* chkStartWithSystem = nullptr;
  QCheckBox* chkStartHidden = nullptr;
  QRadioButton* optNormalQuit = nullptr;
  QRadioButton* optTrayQuit = nullptr;
  std::array<xHyperlink*, 4> lnkFolders{};
  QCheckBox* chkUpdateEnabled = nullptr;
  QCheckBox* chkUpdateWithoutAsking = nullptr;
  QCheckBox* chkDeclinedVersion = nullptr;
  QLineEdit* txtSerialPort = nullptr;
  SerialDevicePicker* serialDevice = nullptr;
  QLabel* lblSerialRefusal = nullptr;
  QPushButton* cmdOk = nullptr;
  QPushButton* cmdCancel = nullptr;
  QPushButton* cmdHelp = nullptr;

  void OkClicked();
  void CancelClicked();
  // Leaving the two boxes of the server panel.
  void IntervalEdited();
  void TimeoutEdited();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildTree();
  QWidget* BuildTextPanel(const QString& text);
  QWidget* BuildServerPanel();
  QWidget* BuildStartupPanel();
  QWidget* BuildFoldersPanel();
  QWidget* BuildUpdatePanel();
  QWidget* BuildBackupPanel();
  QWidget* BuildSerialPanel();
  void SerialPortEdited();
  bool StoreSerialDevices();
  void NodeSelected(QTreeWidgetItem* item);
  void FillServerControls();
  void UpdateEnabledToggled(bool on);
  void Finish(bool saved);

  std::string programPath_;
  SetupApplicationValues values_;
  bool serverFilled_ = false;
  bool finished_ = false;
  int panel_ = 1;
  std::array<QTreeWidgetItem*, 8> nodes_{};
  std::array<QWidget*, 7> pages_{};
  // Devices chosen for port numbers, stored only by "&Ok".
  std::map<std::int32_t, std::string> serialChoices_;
};

// Lets the main window open this window from its menus (node: "" for the
// root, "Servidor Vexor", "Inicialização").
void RegisterSetupApplicationWindow(std::string programPath);

}  // namespace vexor
