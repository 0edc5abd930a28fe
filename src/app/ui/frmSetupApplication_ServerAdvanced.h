// The proxy settings dialog: takes its values through properties, hands the
// user's entries back only after "&Ok"; storing them is the caller's.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <cstdint>
#include <functional>
#include <string>

#include "app/load/AppSettingsLoad.h"
#include "app/shell/SetupApplication.h"

namespace vexor {

class frmSetupApplication_ServerAdvanced : public QDialog {
  Q_OBJECT
 public:
  explicit frmSetupApplication_ServerAdvanced(QWidget* parent = nullptr);

  // Write before showing; read after: the values held at "&Ok".
  void ProxyServerEnabled(bool v);
  [[nodiscard]] bool ProxyServerEnabled() const { return taken_.Enabled; }
  void ProxyServerIP(const std::string& v);
  [[nodiscard]] const std::string& ProxyServerIP() const { return taken_.IP; }
  // The port value follows a valid entry and "&Padrão" at once.
  void ProxyServerPort(std::int32_t v);
  [[nodiscard]] std::int32_t ProxyServerPort() const { return port_; }
  void UserName(const std::string& v);
  [[nodiscard]] const std::string& UserName() const { return taken_.UserName; }
  void Password(const std::string& v);
  [[nodiscard]] const std::string& Password() const { return taken_.Password; }
  void Domain(const std::string& v);
  [[nodiscard]] const std::string& Domain() const { return taken_.Domain; }
  void Workstation(const std::string& v);
  [[nodiscard]] const std::string& Workstation() const { return taken_.Workstation; }
  [[nodiscard]] bool SettingsChanged() const { return settingsChanged_; }

  // All seven at once, as the settings window's copies.
  void Fill(const ProxyCopies& copies);
  [[nodiscard]] ProxyCopies Taken() const;

  // "&Padrão" reads the system proxy, the login name and the computer name
  // through these (the system's by default).
  std::function<ProxySettings()> SystemProxy;
  std::function<std::string()> LoginName;
  std::function<std::string()> ComputerName;

  QCheckBox* chkProxy = nullptr;
  QLineEdit* txtAddress = nullptr;
  QLineEdit* txtPort = nullptr;
  QLineEdit* txtUser = nullptr;
  QLineEdit* txtPassword = nullptr;
  QLineEdit* txtDomain = nullptr;
  QLineEdit* txtWorkstation = nullptr;
  QPushButton* cmdOk = nullptr;
  QPushButton* cmdCancel = nullptr;
  QPushButton* cmdDefault = nullptr;
  QPushButton* cmdHelp = nullptr;

  void OkClicked();
  void DefaultClicked();
  // "Porta" losing the focus.
  void PortEdited();

 private:
  void ProxyToggled(bool on);

  ProxyCopies taken_;
  std::int32_t port_ = 80;
  bool settingsChanged_ = false;
};

// The system's login name and computer name (empty when unknown).
std::string SystemLoginName();
std::string SystemComputerName();

}  // namespace vexor
