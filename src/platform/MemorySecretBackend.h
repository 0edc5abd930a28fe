// Secrets held in memory only (tests, and runs that must not touch the disk).
#pragma once

#include <map>
#include <string>

#include "platform/SecretBackend.h"

namespace vexor {

class MemorySecretBackend : public SecretBackend {
 public:
  // An unavailable backend answers like a desktop without a secret service.
  explicit MemorySecretBackend(bool available = true) : available_(available) {}

  ReadResult Read(const std::string& name) override {
    if (!available_) return {Status::Unavailable, {}};
    const auto it = secrets_.find(name);
    if (it == secrets_.end()) return {Status::NotFound, {}};
    return {Status::Ok, it->second};
  }
  Status Write(const std::string& name, const std::string& value) override {
    if (!available_) return Status::Unavailable;
    secrets_[name] = value;
    return Status::Ok;
  }
  Status Remove(const std::string& name) override {
    if (!available_) return Status::Unavailable;
    return secrets_.erase(name) > 0 ? Status::Ok : Status::NotFound;
  }

  const std::map<std::string, std::string>& Contents() const { return secrets_; }

 private:
  bool available_;
  std::map<std::string, std::string> secrets_;
};

}  // namespace vexor
