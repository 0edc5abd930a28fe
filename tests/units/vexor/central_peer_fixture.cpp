#include "central_peer_fixture.h"

#include "common/DaySerial.h"

namespace vexor::test {

CentralPeer::CentralPeer(std::uint16_t port) : http(nullptr, port) {
  central.Clock = DateSerial(2024, 6, 1);
  http.Handler = [this](const HttpSeen& seen) {
    // The unit pages echo the request's header (a registrar's Id is a byte
    // longer); the batch pages its first byte.
    const bool unitPage = seen.Target.find("/Unit_") != std::string::npos;
    envelope.EchoLength = seen.Target.ends_with("/Unit_Vexor.asp") ? 22 : unitPage ? 21 : 1;
    envelope.Data = [this, target = seen.Target](const ByteString& request) { return central.Data(target, request); };
    return envelope.Answer(seen);
  };
}

}  // namespace vexor::test
