// Secrets in the desktop's Secret Service (or KWallet), through QtKeychain.
#pragma once

#include <string>

#include "platform/SecretBackend.h"

namespace vexor {

class KeychainSecretBackend : public SecretBackend {
 public:
  ReadResult Read(const std::string& name) override;
  Status Write(const std::string& name, const std::string& value) override;
  Status Remove(const std::string& name) override;
};

}  // namespace vexor
