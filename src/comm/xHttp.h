// The HTTP/1.1 client of the central web server and the update download:
// one request at a time, directly or through a proxy, over TCP or TLS, with
// Basic and NTLM authentication and the web body coding.
#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "comm/HttpAnswerParser.h"
#include "comm/IHttpClient_.h"
#include "comm/ISocketEventListener_.h"
#include "common/ByteString.h"

namespace vexor {

class cSocket;

// Default cap of a body streamed to a file.
inline constexpr std::uint64_t kHttpMaxDownload = 256u * 1024u * 1024u;

// The parts of a server address: scheme "http" or "https", host, port (0
// when the address writes none) and path ("/" at least).
struct HttpUrlParts {
  std::string Scheme;
  std::string Host;
  std::uint16_t Port = 0;
  std::string Path;
  bool Valid = false;
};
HttpUrlParts SplitHttpUrl(const std::string& url);

class xHttp : public QObject, public IHttpClient_, public ISocketEventListener_ {
  Q_OBJECT

 public:
  using TaskProgressHandler = std::function<void(std::int64_t BytesReceived, std::int64_t BytesTotal)>;

  explicit xHttp(QObject* parent = nullptr);
  ~xHttp() override;

  // Properties, read then write.
  [[nodiscard]] bool HTTPServerAbsoluteURL() const { return absoluteUrl_; }
  void HTTPServerAbsoluteURL(bool v) { absoluteUrl_ = v; }
  [[nodiscard]] std::int32_t HTTPServerEncodingScheme() const { return scheme_; }
  void HTTPServerEncodingScheme(std::int32_t v) { scheme_ = v; }
  [[nodiscard]] std::int32_t HTTPServerPort() const { return port_; }
  void HTTPServerPort(std::int32_t v);
  [[nodiscard]] const ByteString& HTTPServerResponse() const override { return response_; }
  [[nodiscard]] std::string PeerAddress() const override;
  [[nodiscard]] std::int32_t HTTPServerTimeout() const { return timeout_; }
  void HTTPServerTimeout(std::int32_t v);
  [[nodiscard]] const std::string& HTTPServerUrl() const { return url_; }
  // Also names the one server whose own challenges (401) get the
  // credentials; an address given to SendRequest does not.
  void HTTPServerUrl(const std::string& v);
  [[nodiscard]] const std::string& HTTPServerUserAgent() const { return userAgent_; }
  void HTTPServerUserAgent(const std::string& v) { userAgent_ = v; }
  // Where the body of a successful answer goes instead of HTTPServerResponse
  // (written beside it and renamed over it when whole); empty: kept in
  // memory, up to kHttpMaxBody.
  [[nodiscard]] const std::string& HTTPServerDownloadFile() const { return downloadPath_; }
  void HTTPServerDownloadFile(const std::string& v) { downloadPath_ = v; }
  // Largest body streamed to that file; a longer one fails the request with
  // "Answer too long." and leaves no part file.
  [[nodiscard]] std::uint64_t HTTPServerDownloadLimit() const { return downloadLimit_; }
  void HTTPServerDownloadLimit(std::uint64_t v) { downloadLimit_ = v; }
  [[nodiscard]] bool ProxyServerEnabled() const { return proxyEnabled_; }
  void ProxyServerEnabled(bool v);
  [[nodiscard]] const std::string& ProxyServerIP() const { return proxyIp_; }
  void ProxyServerIP(const std::string& v);
  [[nodiscard]] std::int32_t ProxyServerPort() const { return proxyPort_; }
  void ProxyServerPort(std::int32_t v);
  [[nodiscard]] const std::string& ProxyServerUserName() const { return user_; }
  void ProxyServerUserName(const std::string& v);
  // Kept in memory as given, for the Basic token, beside its NT hash for
  // NTLM; this class never writes it anywhere.
  void ProxyServerPassword(const std::string& v);
  [[nodiscard]] const std::string& ProxyServerDomain() const { return domain_; }
  void ProxyServerDomain(const std::string& v) { domain_ = v; }
  [[nodiscard]] const std::string& ProxyServerWorkstation() const { return workstation_; }
  void ProxyServerWorkstation(const std::string& v) { workstation_ = v; }

  // Authentication of the last challenge: -1 unknown, 0 proxy Basic, 1 proxy
  // NTLM, 2 server Basic, 3 server NTLM; and how the next request to that
  // side is composed (0 plain, 1 negotiate, 2 authenticate, 3 Basic).
  [[nodiscard]] std::int32_t AuthenticationScheme() const { return authScheme_; }
  [[nodiscard]] std::int32_t AuthenticationState() const;
  // Classifies a 401 or 407 answer by its challenge headers; other answers
  // leave the scheme as it was.
  void GetAuthScheme(const HttpAnswerParser& Response);
  // The same for the whole text of an answer.
  void GetAuthScheme(std::string_view Response);

  // Answers kept in memory (the web queue's) must also come whole within
  // this many time-outs from the request, however the bytes trickle in; a
  // body streamed to a file has its length cap and the silence time-out.
  static constexpr std::int32_t kWholeRequestTimeouts = 4;

  void SendRequest(std::int32_t Method, const ByteString& Request, const std::string& Url, bool KeepAlive) override;
  void CloseConnection() override;
  void SetTaskCompleted(TaskCompletedHandler handler) override { onCompleted_ = std::move(handler); }
  void SetTaskProgress(TaskProgressHandler handler) { onProgress_ = std::move(handler); }

  // Socket callbacks.
  void Connect(cSocket& SocketPtr) override;
  void ConnectionRequest(cSocket& SocketPtr, cSocket& SocketId) override;
  void CloseConnection(cSocket& SocketPtr) override;
  void DataArrival(cSocket& SocketPtr, std::int32_t BytesBuffered) override;
  void Error(cSocket& SocketPtr, std::int32_t Number, const std::string& Description) override;
  void SendComplete(cSocket& SocketPtr) override;

 private:
  // One side's authentication: how the next request to it is composed.
  struct AuthTrack {
    std::int32_t State = 0;
    bool Ntlm = false;
    ByteString Challenge;  // the decoded challenge message for step 2
  };

  // One request, or its repetition for authentication: the whole-request
  // bound keeps counting from the first.
  void StartRequest(std::int32_t Method, const ByteString& Request, const std::string& Url, bool KeepAlive);
  void OpenConnection();
  void SendConnectRequest();
  void SendHttpRequest();
  std::string AuthLines(const AuthTrack& track, bool proxy, bool& ok);
  void OnAnswerComplete();
  void OnTunnelAnswer();
  void HandleChallenge(bool proxySide);
  void Retry(bool closeFirst);
  void Finish(std::int32_t result, const std::string& description);
  void Fail(const std::string& description, bool closeSocket = true);
  void ResetTracksAfterFailure();
  void RestartTimeout();
  void OnTimeoutTick();
  void MarkRenewal() { reconnect_ = true; }
  void DropProxyCredentials();
  [[nodiscard]] std::uint16_t TargetPort() const;
  [[nodiscard]] bool Tunnelled() const;
  [[nodiscard]] std::string HostForHeader() const;
  [[nodiscard]] bool ServerMayAskCredentials(bool basic) const;

  bool WriteDownload(std::string_view data);
  void DropDownload();

  std::unique_ptr<cSocket> socket_;
  std::string downloadPath_;
  std::string partPath_;  // the part file being written, if any
  std::unique_ptr<std::ofstream> download_;
  std::uint64_t downloadLimit_ = kHttpMaxDownload;
  std::uint64_t downloaded_ = 0;
  std::uint64_t discarded_ = 0;
  QTimer tmrTimeout_;
  std::int32_t timeoutTag_ = 0;
  QTimer tmrWhole_;

  bool absoluteUrl_ = false;
  std::int32_t scheme_ = 1;
  std::int32_t port_ = 80;
  ByteString response_;
  std::int32_t timeout_ = 30;
  std::string url_;
  HttpUrlParts parts_;
  std::string credentialHost_;  // host of the configured server address
  std::string userAgent_;
  bool proxyEnabled_ = false;
  std::string proxyIp_;
  std::int32_t proxyPort_ = 8080;
  std::string user_;
  std::string basicPassword_;  // UTF-8 as given; Windows-1252 only in the token
  ByteString ntHash_;
  std::string domain_;
  std::string workstation_;

  std::string method_ = "GET";
  ByteString body_;
  bool keepAlive_ = false;
  std::string version_;
  bool reconnect_ = false;
  std::string endpoint_;  // what the open connection leads to

  AuthTrack proxyAuth_;
  AuthTrack serverAuth_;
  std::int32_t authScheme_ = 0;
  bool lastChallengeProxy_ = false;

  enum class Phase { Idle, Connecting, Tunnel, Request };
  Phase phase_ = Phase::Idle;
  bool tunnelUp_ = false;
  bool outstanding_ = false;
  bool reused_ = false;
  bool retriedClose_ = false;
  HttpAnswerParser parser_;
  std::int64_t sent_ = 0;
  std::int64_t received_ = 0;

  TaskCompletedHandler onCompleted_;
  TaskProgressHandler onProgress_;
};

}  // namespace vexor
