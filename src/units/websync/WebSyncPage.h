// What every unit does alike on its own page of the central server, between
// its session and its records: the request loop that ends a kind whose
// request cannot be built, the envelope of an answer, and the per-unit
// server address.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/ByteString.h"
#include "units/websync/WebSyncSession.h"

namespace vexor::websync {

// Appended to the log line of a refused answer that ended its kind.
inline constexpr const char* kKindEndedText = " A sincronização deste tipo foi encerrada até o próximo sincronismo.";

// Ends a kind with its dates unmoved, with the reason logged.
using EndKindFn = std::function<void(int kind, const std::string& why)>;

struct PageRequest {
  std::int32_t State = 0;  // 0: nothing to send
  ByteString Body;
  std::string ProgressDate;  // the date of the key, for the status text
};
// The next request of the session. A state whose body cannot be built (build
// gives nothing) ends its kind and the next pending one is tried, so the
// queue never gets an empty request.
PageRequest NextPageRequest(
    WebSession& session, const std::function<std::optional<ByteString>(std::int32_t state, std::string& date)>& build,
    const EndKindFn& endKind);

// The payload of an answer to the request that began with head, once its
// envelope holds (statistics added then); nothing for a refused answer. One
// over the size limit is refused unread and ends the running kind.
std::optional<ByteString> AcceptedPagePayload(const WebSession& session, std::string_view response,
                                              std::string_view head,
                                              const std::function<void(std::int32_t)>& addStatistics,
                                              const EndKindFn& endKind,
                                              const std::function<void(const std::string&)>& log);

// The address a unit keeps for an offered one: the offered address on the
// configured server's scheme and host, else none (logged without the address,
// which may carry what it should not).
std::string TakeServerUrl(const std::string& configuredUrl, const std::string& offeredUrl,
                          const std::function<void(const std::string&)>& log);

}  // namespace vexor::websync
