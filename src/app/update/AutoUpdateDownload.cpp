// The update download and its checks.
#include "app/update/AutoUpdateDownload.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace vexor::update {

// Fetches an offered update in two requests over one HTTP client: first the manifest, then the
// program file, which is checked against it. Start and Retry issue a request; its end comes back
// to OnCompleted, where phase_ tells which of the two has finished. A good manifest leads straight
// to the file request, while a failure or a verified file goes through Done, which frees the
// object and reports by Completed.
AutoUpdateDownload::AutoUpdateDownload(std::filesystem::path folder, std::string runningVersion,
                                       std::optional<std::string> publicKey, QObject* parent)
    : QObject(parent),
      folder_(std::move(folder)),
      runningVersion_(std::move(runningVersion)),
      publicKey_(std::move(publicKey)),
      http_(this) {
  // The file travels as it is: no body coding either way.
  http_.HTTPServerEncodingScheme(0);
  http_.HTTPServerTimeout(60);
  http_.SetTaskCompleted([this](std::int32_t result, const std::string& description, std::int64_t, std::int64_t) {
    OnCompleted(result, description);
  });
  http_.SetTaskProgress([this](std::int64_t received, std::int64_t total) {
    if (phase_ == Phase::File && Progress) Progress(received, total);
  });
}

bool AutoUpdateDownload::Start(const UpdateOffer& offer) {
  if (Busy()) {
    error_ = "a download is under way";
    return false;
  }
  if (!session::IsUpdateAddress(offer.Url)) {
    error_ = "the offered address is not http(s)";
    return false;
  }
  if (!publicKey_) {
    error_ = "no update key: updates are off";
    return false;
  }
  // Stored only after the checks above, so a non-empty offer_.Url also means that a key is
  // present. Retry relies on this.
  offer_ = offer;
  manifest_.reset();
  RequestManifest();
  return true;
}

bool AutoUpdateDownload::Retry() {
  if (Busy() || offer_.Url.empty()) return false;
  if (manifest_) {
    RequestFile();
  } else {
    RequestManifest();
  }
  return true;
}

void AutoUpdateDownload::Abort() {
  if (!Busy()) return;
  // Idle comes before the close, so a completion raised by closing the connection is dropped in
  // OnCompleted instead of being reported as a failure.
  phase_ = Phase::Idle;
  http_.CloseConnection();
}

void AutoUpdateDownload::RequestManifest() {
  phase_ = Phase::Manifest;
  http_.HTTPServerDownloadFile((folder_ / "VexorMondrel.manifest").string());
  http_.HTTPServerDownloadLimit(session::kMaxManifestBytes);
  http_.SendRequest(0, {}, session::ManifestAddress(offer_.Url), false);
}

void AutoUpdateDownload::RequestFile() {
  phase_ = Phase::File;
  std::error_code ec;
  std::filesystem::remove(File(), ec);
  http_.HTTPServerDownloadFile(File().string());
  // The size comes from the accepted manifest, so manifest_ must be set before this method is
  // called.
  http_.HTTPServerDownloadLimit(manifest_->Size);
  http_.SendRequest(0, {}, offer_.Url, false);
}

void AutoUpdateDownload::OnCompleted(std::int32_t result, const std::string& description) {
  if (phase_ == Phase::Idle) return;
  if (result != 0) {
    Done(false, description.empty() ? std::string("download failed") : description);
    return;
  }
  if (phase_ == Phase::Manifest) {
    const std::filesystem::path path = folder_ / "VexorMondrel.manifest";
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::error_code ec;
    std::filesystem::remove(path, ec);
    // Dereferencing the key holds because Start refuses to send anything without one.
    session::ManifestCheck check = session::ReadUpdateManifest(text, *publicKey_, offer_.Version, runningVersion_);
    if (!check.Manifest) {
      Done(false, "manifest refused: " + check.Error);
      return;
    }
    manifest_ = std::move(check.Manifest);
    RequestFile();
    return;
  }
  if (!session::VerifyFile(File(), *manifest_)) {
    std::error_code ec;
    std::filesystem::remove(File(), ec);
    Done(false, "the downloaded file does not match its manifest");
    return;
  }
  Done(true, {});
}

void AutoUpdateDownload::Done(bool ok, std::string error) {
  // The phase is reset before the callback, so a handler may call Retry or Start from inside
  // Completed without being refused as busy.
  phase_ = Phase::Idle;
  error_ = std::move(error);
  if (Completed) Completed(ok, error_);
}

}  // namespace vexor::update
