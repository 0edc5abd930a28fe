// The dialog that asks for the proxy credentials when the proxy refuses a
// request; anything but "&Ok" (the frame's close too) is a cancel.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <optional>
#include <string>

#include "app/ui/ProxyCredentials.h"

namespace vexor {

class frmSetupApplication_ServerCredentials : public QDialog {
  Q_OBJECT
 public:
  explicit frmSetupApplication_ServerCredentials(QWidget* parent = nullptr);

  // Write before showing; read after: the values held at "&Ok".
  void ProxyServerUserName(const std::string& v) { txtUser->setText(QString::fromStdString(v)); }
  [[nodiscard]] const std::string& ProxyServerUserName() const { return taken_.UserName; }
  void ProxyServerPassword(const std::string& v) { txtPassword->setText(QString::fromStdString(v)); }
  [[nodiscard]] const std::string& ProxyServerPassword() const { return taken_.Password; }
  void ProxyServerDomain(const std::string& v) { txtDomain->setText(QString::fromStdString(v)); }
  [[nodiscard]] const std::string& ProxyServerDomain() const { return taken_.Domain; }
  void ProxyServerWorkstation(const std::string& v) { txtWorkstation->setText(QString::fromStdString(v)); }
  [[nodiscard]] const std::string& ProxyServerWorkstation() const { return taken_.Workstation; }
  [[nodiscard]] bool Cancel() const { return cancel_; }
  [[nodiscard]] bool SavePassword() const { return taken_.SavePassword; }
  [[nodiscard]] const ProxyCredentials& Taken() const { return taken_; }

  QLineEdit* txtUser = nullptr;
  QLineEdit* txtPassword = nullptr;
  QLineEdit* txtDomain = nullptr;
  QLineEdit* txtWorkstation = nullptr;
  QCheckBox* chkSavePassword = nullptr;
  QPushButton* cmdOk = nullptr;
  QPushButton* cmdCancel = nullptr;

  void OkClicked();

 private:
  ProxyCredentials taken_;
  bool cancel_ = true;
};

// The main window's proxy credentials prompt (registered by the program's
// entry): the dialog, modal, preset with `current`; what "&Ok" took, with
// "Salvar senha" in SavePassword; nothing on a cancel.
std::optional<ProxyCredentials> ShowProxyCredentialsDialog(QWidget* owner, const ProxyCredentials& current);

// Tests answer the modal dialog through this (it gets the dialog before it
// is shown and may confirm or cancel it; the dialog is then not shown).
void SetProxyCredentialsScript(std::function<void(frmSetupApplication_ServerCredentials&)> script);

}  // namespace vexor
