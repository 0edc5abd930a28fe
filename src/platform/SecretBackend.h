// A place that keeps secrets (passwords) by name, outside the settings store.
#pragma once

#include <string>

namespace vexor {

class SecretBackend {
 public:
  // Unavailable: this backend cannot be used on this computer now (no
  // secret service running); Failed: it is there but refused or broke.
  enum class Status { Ok, NotFound, Unavailable, Failed };

  struct ReadResult {
    Status status = Status::Failed;
    std::string value;
  };

  virtual ~SecretBackend() = default;
  virtual ReadResult Read(const std::string& name) = 0;
  virtual Status Write(const std::string& name, const std::string& value) = 0;
  virtual Status Remove(const std::string& name) = 0;
};

}  // namespace vexor
