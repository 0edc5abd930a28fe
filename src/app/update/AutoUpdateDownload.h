// The download of an offered update: first its signed manifest (at most
// 4 KiB), then the program file into this run's private temporary folder,
// stopped past the manifest's size; only an answer 200 of exactly that size
// and SHA-256 completes. The offer and the manifest stay fixed for the whole
// download, retries included.
#pragma once

#include <QObject>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/session/UpdateManifest.h"
#include "comm/xHttp.h"

namespace vexor::update {

struct UpdateOffer {
  std::string Version;
  std::string Url;
};

class AutoUpdateDownload : public QObject {
  Q_OBJECT
 public:
  // folder: where the manifest and the file are written (private to the user).
  AutoUpdateDownload(std::filesystem::path folder, std::string runningVersion, std::optional<std::string> publicKey,
                     QObject* parent = nullptr);

  // The HTTP client, for the caller's proxy, time-out and user agent.
  xHttp& Http() { return http_; }

  // False (and Error() says why) when the offer is refused before any
  // request: not an http(s) address, no key, or a download under way.
  bool Start(const UpdateOffer& offer);
  // Once more after a failure, with the same offer (and the same manifest
  // when it was read).
  bool Retry();
  void Abort();

  [[nodiscard]] bool Busy() const { return phase_ != Phase::Idle; }
  [[nodiscard]] const UpdateOffer& Offer() const { return offer_; }
  [[nodiscard]] const std::optional<session::UpdateManifest>& Manifest() const { return manifest_; }
  [[nodiscard]] std::filesystem::path File() const { return folder_ / "VexorMondrel"; }
  [[nodiscard]] const std::string& Error() const { return error_; }

  std::function<void(std::int64_t BytesReceived, std::int64_t BytesTotal)> Progress;
  // ok: the file is there and verified; otherwise error says why.
  std::function<void(bool ok, const std::string& error)> Completed;

 private:
  enum class Phase { Idle, Manifest, File };
  void RequestManifest();
  void RequestFile();
  void OnCompleted(std::int32_t result, const std::string& description);
  void Done(bool ok, std::string error);

  std::filesystem::path folder_;
  std::string runningVersion_;
  std::optional<std::string> publicKey_;
  xHttp http_;
  Phase phase_ = Phase::Idle;
  UpdateOffer offer_;
  std::optional<session::UpdateManifest> manifest_;
  std::string error_;
};

}  // namespace vexor::update
