/*
 * Tries a primary backend first and turns to a fallback when the primary cannot be used. The
 * operations share one pair of backends, created on first use and kept for the whole process. For
 * reads and writes, a primary that is Unavailable lets the fallback take over, while one that
 * Failed ends the call.
 */
#include "platform/SecretStore.h"

#include <utility>

#include "platform/FileSecretBackend.h"
#include "platform/KeychainSecretBackend.h"
#include "platform/moduleRegistry.h"

namespace vexor {
namespace {

using Status = SecretBackend::Status;

struct Backends {
  std::unique_ptr<SecretBackend> primary;
  std::unique_ptr<SecretBackend> fallback;
};

Backends& Current() {
  static Backends backends;
  if (!backends.primary) backends.primary = std::make_unique<KeychainSecretBackend>();
  if (!backends.fallback) backends.fallback = std::make_unique<FileSecretBackend>();
  return backends;
}

}  // namespace

std::optional<std::string> SecretRead(std::string_view name) {
  Backends& b = Current();
  const std::string key(name);
  SecretBackend::ReadResult r = b.primary->Read(key);
  if (r.status == Status::Ok) return std::move(r.value);
  // A broken primary may still hold a newer value, so the fallback's copy is not offered in its
  // place.
  if (r.status == Status::Failed) return std::nullopt;
  SecretBackend::ReadResult f = b.fallback->Read(key);
  if (f.status != Status::Ok) return std::nullopt;
  // Written while no secret service ran: move it there now that one does.
  if (r.status == Status::NotFound && b.primary->Write(key, f.value) == Status::Ok) b.fallback->Remove(key);
  // Returned whether or not the move worked; if the write failed, the fallback keeps its copy for
  // the next read.
  return std::move(f.value);
}

bool SecretWrite(std::string_view name, std::string_view value) {
  Backends& b = Current();
  const std::string key(name);
  const Status s = b.primary->Write(key, std::string(value));
  if (s == Status::Ok) {
    b.fallback->Remove(key);  // no stale clear copy beside the protected one
    return true;
  }
  if (s == Status::Unavailable) return b.fallback->Write(key, std::string(value)) == Status::Ok;
  return false;
}

bool SecretDelete(std::string_view name) {
  Backends& b = Current();
  const std::string key(name);
  // Both are asked before either result is judged, so a failure in the first does not spare the
  // copy in the second.
  const Status p = b.primary->Remove(key);
  const Status f = b.fallback->Remove(key);
  return p != Status::Failed && f != Status::Failed;
}

void SetSecretBackends(std::unique_ptr<SecretBackend> primary, std::unique_ptr<SecretBackend> fallback) {
  Backends& b = Current();
  b.primary = primary ? std::move(primary) : std::make_unique<KeychainSecretBackend>();
  b.fallback = fallback ? std::move(fallback) : std::make_unique<FileSecretBackend>();
}

bool MoveScrambledValueToSecrets(std::string_view valueName,
                                 const std::function<std::string(std::string_view)>& unscramble) {
  std::string scrambled;
  bool keyCreated = false;
  if (!RegReadString(RegRoot::CurrentUser, kProgramKey, valueName, scrambled, keyCreated) || scrambled.empty()) {
    return true;
  }
  // The secret is stored before the old value is blanked, so a failed write loses nothing; once
  // blank, the value counts as nothing to move on later calls.
  if (!SecretWrite(valueName, unscramble(scrambled))) return false;
  return RegistrySetValue(RegRoot::CurrentUser, valueName, "");
}

}  // namespace vexor
