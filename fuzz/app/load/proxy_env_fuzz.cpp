// The environment's proxy address on arbitrary text: no crash, a port in
// range, and no credentials ever in the host.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/load/AppSettingsLoad.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const vexor::ProxySettings p = vexor::ReadIEProxySettings(text);
  if (p.Port < 1 || p.Port > 65535) std::abort();
  if (p.Host.find('@') != std::string::npos) std::abort();
  if (p.Enabled != !p.Host.empty()) std::abort();
  return 0;
}
