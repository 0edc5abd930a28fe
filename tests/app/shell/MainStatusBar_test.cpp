/*
 * Pins the two functions that turn status bar state into what is displayed, with plain values and
 * no window. WebStatusFor yields the picture names and text of the web field, ServerMenuFor the
 * captions and flags of the server menu. The performance and next-access texts are expected
 * through the session formatters, so their wording is not pinned here.
 */
#include "app/shell/MainStatusBar.h"

#include <gtest/gtest.h>

#include "app/session/SessionProtocol.h"
#include "comm/IWebClient_.h"

namespace vexor {
namespace {

// Which pictures and text the web field shows, state by state.
TEST(MainStatusBar, TheWebFieldFollowsTheServerTheModeAndTheOperation) {
  // Only the three values that select a row vary. The fixed ones show where a text came from: 125
  // feeds FormatNextAccess, 40 and 3 feed FormatWebPerformance.
  const auto state = [](bool enabled, std::int32_t mode, std::int32_t op) {
    return WebStatusState{enabled, mode, op, 125, "Enviando 000017", 40, 3};
  };
  // After the enabled flag the mode outranks the operation: operation 3 gives WebOpDownload in
  // mode 0 but WebOpNone in mode 1.
  const struct {
    WebStatusState in;
    WebStatusView out;
  } cases[] = {
      // Disabled wins over every mode and operation.
      {state(false, 1, 3), {"ServerDisabled", "WebOpNone", "Acesso ao servidor desabilitado."}},
      {state(true, 1, 3), {"ServerEnabled", "WebOpNone", session::FormatWebPerformance(40, 3)}},
      {state(true, 0, 0), {"ServerEnabled", "WebOpTimer", session::FormatNextAccess(125)}},
      {state(true, 0, WebOperationCode::Idle), {"ServerEnabled", "WebOpTimer", session::FormatNextAccess(125)}},
      {state(true, 0, 2), {"ServerEnabled", "WebOpSynchronize", "Enviando 000017"}},
      {state(true, 0, 3), {"ServerEnabled", "WebOpDownload", "Enviando 000017"}},
      {state(true, 0, 4), {"ServerEnabled", "WebOpUpload", "Enviando 000017"}},
      {state(true, 0, 5), {"ServerEnabled", "WebOpDelete", "Enviando 000017"}},
      // Another operation clears the picture and leaves the text as it is.
      {state(true, 0, 1), {"ServerEnabled", "", std::nullopt}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in.ServerEnabled << " " << c.in.StatusMode << " " << c.in.Operation);
    EXPECT_EQ(WebStatusFor(c.in), c.out);
  }
}

TEST(MainStatusBar, TheServerMenuOffersWhatTheModeAllows) {
  EXPECT_EQ(ServerMenuFor(false, 0),
            (ServerMenuView{"Habilitar acesso ao servidor", false, false, "Antecipar próximo acesso"}));
  EXPECT_EQ(ServerMenuFor(true, 0),
            (ServerMenuView{"Desabilitar acesso ao servidor", true, false, "Antecipar próximo acesso"}));
  EXPECT_EQ(ServerMenuFor(true, 1),
            (ServerMenuView{"Desabilitar acesso ao servidor", true, true, "Reiniciar contadores"}));
}

}  // namespace
}  // namespace vexor
