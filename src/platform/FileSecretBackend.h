// Secrets in a file that only the user can read (mode 0600), for desktops
// without a secret service. The file is not encrypted.
#pragma once

#include <string>

#include "platform/SecretBackend.h"

namespace vexor {

class FileSecretBackend : public SecretBackend {
 public:
  // An empty path means "secrets.conf" in the program's settings folder,
  // looked up on every call.
  explicit FileSecretBackend(std::string path = {});

  ReadResult Read(const std::string& name) override;
  Status Write(const std::string& name, const std::string& value) override;
  Status Remove(const std::string& name) override;

  std::string FilePath() const;

 private:
  std::string path_;
};

}  // namespace vexor
