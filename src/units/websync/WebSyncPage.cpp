#include "units/websync/WebSyncPage.h"

#include "units/websync/WebSyncKeys.h"

namespace vexor::websync {

PageRequest NextPageRequest(
    WebSession& session, const std::function<std::optional<ByteString>(std::int32_t state, std::string& date)>& build,
    const EndKindFn& endKind) {
  for (;;) {
    PageRequest r;
    r.State = session.NextState();
    if (r.State == 0) return r;
    auto body = build(r.State, r.ProgressDate);
    if (body) {
      r.Body = std::move(*body);
      return r;
    }
    endKind(session.Row(r.State).Kind, "a operação " + std::to_string(r.State) +
                                           " não pôde ser montada (banco de dados ilegível ou valor que não cabe na "
                                           "mensagem); a sincronização deste tipo foi encerrada.");
  }
}

std::optional<ByteString> AcceptedPagePayload(const WebSession& session, std::string_view response,
                                              std::string_view head,
                                              const std::function<void(std::int32_t)>& addStatistics,
                                              const EndKindFn& endKind,
                                              const std::function<void(const std::string&)>& log) {
  // Refused unread: nothing that size is a reply of a unit's page.
  if (AnswerTooLarge(response, head.size())) {
    const std::string why = "resposta do servidor grande demais; recusada.";
    if (session.State != 0)
      endKind(session.Row(session.State).Kind, why + kKindEndedText);
    else
      log(why);
    return std::nullopt;
  }
  auto answer = CheckSessionAnswer(response, head);
  if (!answer) return std::nullopt;
  if (addStatistics) addStatistics(answer->Statistics);
  return std::move(answer->Data);
}

std::string TakeServerUrl(const std::string& configuredUrl, const std::string& offeredUrl,
                          const std::function<void(const std::string&)>& log) {
  if (ServerUrlAccepted(configuredUrl, offeredUrl)) return offeredUrl;
  log("endereço do servidor recusado (esquema ou servidor diferente do configurado).");
  return {};
}

}  // namespace vexor::websync
