/*
 * Keeps one proxy dialog for the whole program; the lookup gives null until one is registered or
 * after it is removed.
 */
#include "app/ui/ProxyCredentials.h"

namespace vexor {

namespace {
ProxyCredentialsDialog& Registered() {
  static ProxyCredentialsDialog dialog;
  return dialog;
}
}  // namespace

void RegisterProxyCredentialsDialog(ProxyCredentialsDialog dialog) { Registered() = std::move(dialog); }

const ProxyCredentialsDialog* ProxyCredentialsDialogFor() { return Registered() ? &Registered() : nullptr; }

}  // namespace vexor
