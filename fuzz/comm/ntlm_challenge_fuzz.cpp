// The NTLM challenge reader on arbitrary bytes, and the authenticate message
// built from whatever it accepts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "comm/modNtlm.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto challenge = vexor::ReadNtlmChallenge(text);
  if (!challenge) return 0;
  if (challenge->ServerChallenge.size() != 8 || challenge->TargetInfo.size() > size) std::abort();
  const vexor::NtlmCredentials creds{"User", "Domain", "WS", vexor::NtHash("Password")};
  (void)vexor::NtlmAuthenticateMessage(*challenge, creds, std::string(8, '\xaa'), 0);
  return 0;
}
