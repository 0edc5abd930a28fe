// The signed manifest that must accompany a downloaded program before it may
// replace the running one, and the streaming check of the downloaded bytes.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vexor::session {

inline constexpr std::size_t kMaxManifestBytes = 4096;
// Name of the installer-provided key file in the program folder.
inline constexpr const char* kUpdateKeyFileName = "update-key.pem";

using Sha256Digest = std::array<std::uint8_t, 32>;

struct UpdateManifest {
  std::string Version;
  std::uint64_t Size = 0;
  Sha256Digest Sha256{};
};

struct ManifestCheck {
  std::optional<UpdateManifest> Manifest;
  std::string Error;  // why it was refused, for the log
};

// Only http(s) addresses with a host may be downloaded from.
bool IsUpdateAddress(std::string_view url);
std::string ManifestAddress(std::string_view updateUrl);

// "version=", "size=", "sha256=" lines, then "signature=" with the base64
// Ed25519 signature of every byte before that line. The version must equal
// the offered one and be newer than the running one.
ManifestCheck ReadUpdateManifest(std::string_view manifest, std::string_view publicKeyPem,
                                 std::string_view offeredVersion, std::string_view runningVersion);

// The built-in key when the build carries one, else the key file in the
// program folder; nothing when neither exists (no update then).
std::optional<std::string> UpdatePublicKey(const std::filesystem::path& programFolder);
std::optional<std::string> UpdatePublicKey(std::string_view builtIn, const std::filesystem::path& programFolder);

// Hashes a download as it arrives; refuses it as soon as it passes the size.
class DownloadVerifier {
 public:
  explicit DownloadVerifier(const UpdateManifest& manifest);
  ~DownloadVerifier();
  DownloadVerifier(const DownloadVerifier&) = delete;
  DownloadVerifier& operator=(const DownloadVerifier&) = delete;

  // False once the bytes pass the manifest's size (nothing more is hashed).
  bool Append(std::string_view bytes);
  // Exact size and digest.
  bool Finish();
  std::uint64_t Received() const { return received_; }

 private:
  struct Context;
  UpdateManifest manifest_;
  std::unique_ptr<Context> ctx_;
  std::uint64_t received_ = 0;
  bool failed_ = false;
};

// Streams a file through the verifier.
bool VerifyFile(const std::filesystem::path& file, const UpdateManifest& manifest);

}  // namespace vexor::session
