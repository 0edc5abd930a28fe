// The proxy credentials the main window asks for after the proxy refused
// them; the dialog's own module registers the dialog that asks.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

namespace vexor {

struct ProxyCredentials {
  std::string Domain;
  std::string UserName;
  std::string Workstation;
  std::string Password;  // in memory only; stored only when SavePassword
  bool SavePassword = false;
};

// Shows the dialog modal, preset with `current`; nothing when the user cancelled.
using ProxyCredentialsDialog =
    std::function<std::optional<ProxyCredentials>(QWidget* owner, const ProxyCredentials& current)>;
// Null removes the dialog: every prompt then counts as cancelled.
void RegisterProxyCredentialsDialog(ProxyCredentialsDialog dialog);
const ProxyCredentialsDialog* ProxyCredentialsDialogFor();

}  // namespace vexor
