// Secrets of the program (the proxy password and any later one): kept in the
// desktop's secret service, or, where none runs, in a file only the user can
// read. Never in the settings store, never in the log.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/SecretBackend.h"

namespace vexor {

inline constexpr std::string_view kProxyPasswordSecret = "ProxyServerPassword";

// nullopt when the secret is not stored or cannot be read.
std::optional<std::string> SecretRead(std::string_view name);
bool SecretWrite(std::string_view name, std::string_view value);
// True when the secret is gone (or was never there).
bool SecretDelete(std::string_view name);

// Replaces the secret service and its file fallback (tests use in-memory
// ones); null restores the default of each.
void SetSecretBackends(std::unique_ptr<SecretBackend> primary, std::unique_ptr<SecretBackend> fallback);

// Moves a value that older versions kept scrambled in the settings store into
// the secret store and blanks it there. True when there was nothing to move
// or the move succeeded; on failure the stored value is left as it was.
bool MoveScrambledValueToSecrets(std::string_view valueName,
                                 const std::function<std::string(std::string_view)>& unscramble);

}  // namespace vexor
