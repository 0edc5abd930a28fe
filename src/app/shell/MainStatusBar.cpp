/*
 * Chooses what the web field and the server menu show from plain values alone. The tests of the
 * first function run in order of precedence: a disabled server hides everything else, then come
 * the performance mode, the idle countdown and last a running operation.
 */
#include "app/shell/MainStatusBar.h"

#include "app/session/SessionProtocol.h"
#include "comm/IWebClient_.h"

namespace vexor {

WebStatusView WebStatusFor(const WebStatusState& s) {
  if (!s.ServerEnabled) return {"ServerDisabled", "WebOpNone", "Acesso ao servidor desabilitado."};
  if (s.StatusMode == 1) return {"ServerEnabled", "WebOpNone", session::FormatWebPerformance(s.Requests, s.Errors)};
  if (s.Operation == 0 || s.Operation == WebOperationCode::Idle)
    return {"ServerEnabled", "WebOpTimer", session::FormatNextAccess(s.Countdown)};
  if (s.Operation >= 2 && s.Operation <= 5) {
    static const char* const kOps[] = {"WebOpSynchronize", "WebOpDownload", "WebOpUpload", "WebOpDelete"};
    // Codes 2 to 5 index the table from 0, so 4 gives kOps[2], "WebOpUpload".
    return {"ServerEnabled", kOps[s.Operation - 2], s.Message};
  }
  return {"ServerEnabled", {}, std::nullopt};
}

ServerMenuView ServerMenuFor(bool serverEnabled, std::int32_t statusMode) {
  return {serverEnabled ? "Desabilitar acesso ao servidor" : "Habilitar acesso ao servidor", serverEnabled,
          statusMode == 1, statusMode != 0 ? "Reiniciar contadores" : "Antecipar próximo acesso"};
}

}  // namespace vexor
