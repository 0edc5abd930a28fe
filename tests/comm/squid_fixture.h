// A private squid on a free loopback port that asks for Basic credentials
// checked by basic_ncsa_auth against an htpasswd file.
#pragma once

#include <QProcess>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace vexor::test {

class SquidProxy {
 public:
  ~SquidProxy();
  // Empty when running, else why not.
  std::string Start(const std::filesystem::path& dir, const std::string& user, const std::string& password);
  [[nodiscard]] std::uint16_t Port() const { return port_; }
  // Whether the programs are installed at all.
  static bool Installed();

 private:
  // One start on a newly picked port.
  std::string StartOn(const std::filesystem::path& dir, const std::filesystem::path& logs,
                      const std::filesystem::path& passwd);
  std::unique_ptr<QProcess> process_;
  std::uint16_t port_ = 0;
};

}  // namespace vexor::test
