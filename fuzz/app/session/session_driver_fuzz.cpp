// A whole session fed answers of any content, each in a well-formed envelope
// for the request at the head of the queue: whatever the server says, the
// queue holds only session codes, the interval and time-out stay in range
// and only ever rise, the configured address changes only from a secure
// session to a secure address, and nothing unsafe is offered as an update.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/session/UpdateManifest.h"
#include "app/session/WebSessionDriver.h"
#include "common/moduleCRC16.h"
#include "support/FuzzInput.h"

using namespace vexor;
using namespace vexor::session;

namespace {

const std::string kId = "0123456789ABCDEF";

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput in{data, size};
  AppSettingsValues settings;
  settings.ServerUrl = (in.Byte() & 1) ? "https://srv.example/" : "http://srv.example/";
  SessionHooks hooks;
  hooks.ClassOfKey = [](const std::string& key) -> std::optional<std::string> {
    if (key.rfind("Vexor-", 0) == 0) return std::string("Unit_Vexor");
    return std::nullopt;
  };
  hooks.OfferUpdate = [](const std::string& version, const std::string& url, bool) {
    Check(IsStrictlyNewer(version, "0.0.162") && IsUpdateAddress(url));
  };
  WebSessionDriver driver(settings, hooks);
  driver.Identity({kId, {}, "0.0.162"});
  int lastInterval = settings.HTTPServerUpdateInterval, lastTimeout = settings.HTTPServerTimeout;
  while (in.n > 0) {
    if (!driver.WebServicesRequested()) driver.WebSessionAccess();
    const std::string before = settings.ServerUrl;
    const std::string session = driver.SessionPageUrl();
    ByteString request;
    std::string url, status;
    std::int32_t op = 0;
    driver.WebGetNextRequest(request, url, status, op);
    if (request.size() < 17) continue;
    std::string payload;
    for (std::size_t k = in.Byte(); k > 0 && in.n > 0; --k) payload += static_cast<char>(in.Byte());
    const std::string body = request.substr(0, 17) + payload;
    const std::string answer = std::string(2, '\0') + body + Crc16ModbusString(body);
    bool error = false;
    driver.WebProcessResponse(answer, error);
    for (char c : driver.RequestQueue) Check(c >= 1 && c <= 7);
    Check(IntervalMinutesValid(settings.HTTPServerUpdateInterval) && settings.HTTPServerUpdateInterval >= lastInterval);
    Check(TimeoutSecondsValid(settings.HTTPServerTimeout) && settings.HTTPServerTimeout >= lastTimeout);
    lastInterval = settings.HTTPServerUpdateInterval;
    lastTimeout = settings.HTTPServerTimeout;
    if (settings.ServerUrl != before) {
      // Schemes compare without case.
      const auto from = SplitUrl(session), to = SplitUrl(settings.ServerUrl);
      Check(!error && from && to && from->Scheme == "https" && to->Scheme == "https");
    }
  }
  return 0;
}
