// Ed25519 keys and signed update manifests made with the openssl program,
// independent of the code under test, for the self-update tests.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace vexor::test {

class UpdateSigning {
 public:
  // Makes the keys "good" and "other" in dir; Ok() tells whether openssl did.
  explicit UpdateSigning(std::filesystem::path dir) : dir_(std::move(dir)) {
    for (const char* name : {"good", "other"}) {
      const auto key = dir_ / (std::string(name) + ".key");
      ok_ = ok_ && Run("openssl genpkey -algorithm ed25519 -out '" + key.string() + "' 2>/dev/null") &&
            Run("openssl pkey -in '" + key.string() + "' -pubout -out '" + PublicKeyFile(name).string() + "'");
    }
  }

  [[nodiscard]] bool Ok() const { return ok_; }
  [[nodiscard]] std::filesystem::path PublicKeyFile(const char* name = "good") const {
    return dir_ / (std::string(name) + ".pub");
  }
  [[nodiscard]] std::string PublicKey(const char* name = "good") const { return ReadAll(PublicKeyFile(name)); }

  // The digest of bytes as sha256sum prints it.
  std::string Sha256(std::string_view bytes) {
    WriteAll(dir_ / "sum.in", bytes);
    Run("sha256sum '" + (dir_ / "sum.in").string() + "' | cut -c1-64 > '" + (dir_ / "sum").string() + "'");
    return ReadAll(dir_ / "sum").substr(0, 64);
  }

  static std::string Body(const std::string& version, std::uint64_t size, const std::string& sha) {
    return "version=" + version + "\nsize=" + std::to_string(size) + "\nsha256=" + sha + "\n";
  }

  // body followed by its "signature=" line.
  std::string Sign(const std::string& body, const char* key = "good") {
    WriteAll(dir_ / "body", body);
    Run("openssl pkeyutl -sign -rawin -inkey '" + (dir_ / (std::string(key) + ".key")).string() + "' -in '" +
        (dir_ / "body").string() + "' -out '" + (dir_ / "sig").string() + "'");
    Run("base64 -w0 '" + (dir_ / "sig").string() + "' > '" + (dir_ / "sig.b64").string() + "'");
    return body + "signature=" + ReadAll(dir_ / "sig.b64") + "\n";
  }

  static std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void WriteAll(const std::filesystem::path& p, std::string_view bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

 private:
  static bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

  std::filesystem::path dir_;
  bool ok_ = true;
};

}  // namespace vexor::test
