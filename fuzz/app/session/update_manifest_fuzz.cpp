// Manifests of any content never pass without a valid signature (the key
// that signed the seed is not kept, and the seed names an older version).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/session/UpdateManifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  static const char kKey[] =
      "-----BEGIN PUBLIC KEY-----\nMCowBQYDK2VwAyEAvoyjHXoi5LS/+qhKq6tmEx1rkSxQq+ODgVB8hP0e/zw=\n-----END PUBLIC KEY-----\n";
  if (vexor::session::ReadUpdateManifest(in, kKey, "0.0.170", "0.0.162").Manifest) std::abort();
  return 0;
}
