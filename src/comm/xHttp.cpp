// HTTP client on the asynchronous socket: composition of requests, reading
// of answers, proxy tunnels, authentication steps and the silence time-out.
#include "comm/xHttp.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "comm/WebBodyCoding.h"
#include "comm/cSocket.h"
#include "comm/modNtlm.h"
#include "comm/modSocketManager.h"
#include "common/CodePage.h"
#include "common/moduleCRC16.h"

namespace vexor {

namespace {

// Changes A to Z alone, independent of the locale, so the bytes of non-ASCII text pass unchanged.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerText(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The challenges of one header value: scheme name (lower case) and what
// follows it, split at commas outside quotes; parameters join their scheme.
std::vector<std::pair<std::string, std::string>> Challenges(std::string_view value) {
  std::vector<std::pair<std::string, std::string>> out;
  std::vector<std::string_view> pieces;
  bool quoted = false;
  std::size_t start = 0;
  // Runs one step past the end so that the last piece is stored too. The value NTLM, Basic
  // realm="a,b" gives two pieces, because the second comma stands inside quotes.
  for (std::size_t i = 0; i <= value.size(); ++i) {
    if (i < value.size() && value[i] == '"') quoted = !quoted;
    if (i == value.size() || (value[i] == ',' && !quoted)) {
      pieces.push_back(Trim(value.substr(start, i - start)));
      start = i + 1;
    }
  }
  for (std::string_view p : pieces) {
    if (p.empty()) continue;
    const std::size_t sp = p.find(' ');
    const std::string_view first = p.substr(0, sp);
    // Looks for "=" in the first word only: charset="x" is skipped, while a scheme followed by a
    // token that ends in "=" is kept.
    if (first.find('=') != std::string_view::npos) continue;  // a parameter of the scheme before it
    out.emplace_back(LowerText(first), std::string(sp == std::string_view::npos ? "" : Trim(p.substr(sp + 1))));
  }
  return out;
}

}  // namespace

HttpUrlParts SplitHttpUrl(const std::string& url) {
  HttpUrlParts p;
  // Spaces and control characters would let an address reshape the request.
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return p;
  std::string_view rest(url);
  const std::size_t sep = rest.find("//");
  if (sep != std::string_view::npos) {
    std::string_view scheme = rest.substr(0, sep);
    if (!scheme.empty() && scheme.back() == ':') scheme.remove_suffix(1);
    p.Scheme = LowerText(scheme);
    rest.remove_prefix(sep + 2);
  }
  if (p.Scheme.empty()) p.Scheme = "http";
  if (p.Scheme != "http" && p.Scheme != "https") return p;
  const std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  p.Path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  // No user information: credentials never travel in an address.
  if (authority.empty() || authority.find('@') != std::string_view::npos) return p;
  std::string_view host = authority;
  // An IPv6 literal holds colons of its own, so the port is looked for after the bracket:
  // [::1]:8080 leaves the host ::1 and the rest ":8080".
  if (authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return p;
    host = authority.substr(1, close - 1);
    authority.remove_prefix(close + 1);
    if (!authority.empty() && authority.front() != ':') return p;
  } else {
    const std::size_t colon = authority.find(':');
    host = authority.substr(0, colon);
    authority = colon == std::string_view::npos ? std::string_view() : authority.substr(colon);
  }
  if (!authority.empty()) {
    const std::string_view digits = authority.substr(1);
    unsigned value = 0;
    // The number must use up all the text after the colon, so "80a", "0", "70000" and a lone colon
    // leave the address invalid.
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || value < 1 || value > 65535)
      return p;
    p.Port = static_cast<std::uint16_t>(value);
  }
  if (host.empty()) return p;
  p.Host = std::string(host);
  p.Valid = true;
  return p;
}

xHttp::xHttp(QObject* parent) : QObject(parent), socket_(SocketCreate(*this)) {
  tmrTimeout_.setInterval(1000);
  connect(&tmrTimeout_, &QTimer::timeout, this, &xHttp::OnTimeoutTick);
  // Bounds the request as a whole and fires once, while tmrTimeout_ ticks each second and measures
  // silence.
  tmrWhole_.setSingleShot(true);
  tmrWhole_.setTimerType(Qt::PreciseTimer);
  connect(&tmrWhole_, &QTimer::timeout, this, [this] {
    if (outstanding_) Fail("Timeout.");
  });
}

xHttp::~xHttp() {
  tmrTimeout_.stop();
  tmrWhole_.stop();
  DropDownload();
}

// Body sink of the parser while a download file is set; false refuses the data. The part file is
// opened at the first bytes of a 200 answer, so a challenge or an error page creates none.
bool xHttp::WriteDownload(std::string_view data) {
  if (parser_.StatusCode() != 200) {
    // Bodies of other answers are not kept; their text is in the raw answer.
    discarded_ += data.size();
    return discarded_ <= kHttpMaxBody;
  }
  downloaded_ += data.size();
  // Checked before the write, so the part file does not grow past the limit.
  if (downloaded_ > downloadLimit_) return false;
  if (!download_) {
    partPath_ = downloadPath_ + ".part";
    download_ = std::make_unique<std::ofstream>(partPath_, std::ios::binary | std::ios::trunc);
  }
  download_->write(data.data(), static_cast<std::streamsize>(data.size()));
  // Covers a failed open as well: the stream then carries its fail bit and the write above did
  // nothing.
  return download_->good();
}

void xHttp::DropDownload() {
  if (!download_) return;
  // The stream is closed before the removal, since Windows does not delete a file that is still
  // open this way.
  download_.reset();
  std::error_code ec;
  std::filesystem::remove(partPath_, ec);
}

namespace {
// A port outside 1 to 65535 is refused as 0, never masked onto another port.
std::int32_t TcpPortOrZero(std::int32_t v) { return v >= 1 && v <= 65535 ? v : 0; }
}  // namespace

void xHttp::HTTPServerPort(std::int32_t v) {
  port_ = TcpPortOrZero(v);
  if (!proxyEnabled_) MarkRenewal();
}

void xHttp::HTTPServerTimeout(std::int32_t v) {
  // A value out of range is ignored and the old time-out stays; an accepted one also resets a
  // countdown already running.
  if (v < 1 || v > 3600) return;
  timeout_ = v;
  timeoutTag_ = v;
}

void xHttp::HTTPServerUrl(const std::string& v) {
  url_ = v;
  parts_ = SplitHttpUrl(v);
  // StartRequest replaces parts_ but not this host, which is how ServerMayAskCredentials tells the
  // configured server from another address. An invalid address leaves it empty, and then no server
  // gets the credentials.
  credentialHost_ = parts_.Valid ? LowerText(parts_.Host) : std::string();
  if (!proxyEnabled_) MarkRenewal();
}

void xHttp::DropProxyCredentials() {
  // Forgets the authentication step, not the user name or password, and has the next request open
  // a new connection.
  proxyAuth_ = AuthTrack{};
  MarkRenewal();
}

void xHttp::ProxyServerEnabled(bool v) {
  proxyEnabled_ = v;
  DropProxyCredentials();
}

void xHttp::ProxyServerIP(const std::string& v) {
  // The step reached belongs to one proxy; setting the same address again keeps it.
  if (v != proxyIp_) proxyAuth_ = AuthTrack{};
  proxyIp_ = v;
  if (proxyEnabled_) MarkRenewal();
}

void xHttp::ProxyServerPort(std::int32_t v) {
  v = TcpPortOrZero(v);
  if (v != proxyPort_) proxyAuth_ = AuthTrack{};
  proxyPort_ = v;
  if (proxyEnabled_) MarkRenewal();
}

void xHttp::ProxyServerUserName(const std::string& v) {
  // A step begun under the old name must not be continued with the new one, so both sides start
  // again.
  if (v != user_) {
    proxyAuth_ = AuthTrack{};
    serverAuth_ = AuthTrack{};
  }
  user_ = v;
}

void xHttp::ProxyServerPassword(const std::string& v) {
  basicPassword_ = v;
  // The NTLM steps work from this hash, while AuthLines takes the password itself for Basic.
  ntHash_ = NtHash(v);
  proxyAuth_ = AuthTrack{};
  serverAuth_ = AuthTrack{};
}

std::int32_t xHttp::AuthenticationState() const { return lastChallengeProxy_ ? proxyAuth_.State : serverAuth_.State; }

std::uint16_t xHttp::TargetPort() const {
  if (parts_.Port != 0) return parts_.Port;
  if (parts_.Scheme == "https" && port_ == 80) return 443;
  return static_cast<std::uint16_t>(port_);
}

std::string xHttp::HostForHeader() const {
  // Without brackets the colons of an IPv6 host would run into the port that the callers append.
  return parts_.Host.find(':') != std::string::npos ? "[" + parts_.Host + "]" : parts_.Host;
}

bool xHttp::Tunnelled() const { return proxyEnabled_ && parts_.Scheme == "https"; }

bool xHttp::ServerMayAskCredentials(bool basic) const {
  // Whoever answers another address (or forges an answer on a plain
  // connection) must not collect the password: only the configured server,
  // and Basic, which carries the password itself, only over TLS.
  if (credentialHost_.empty() || LowerText(parts_.Host) != credentialHost_) return false;
  return !basic || parts_.Scheme == "https";
}

void xHttp::GetAuthScheme(const HttpAnswerParser& Response) {
  const int status = Response.StatusCode();
  if (status != 401 && status != 407) return;
  const bool proxy = status == 407;
  bool ntlm = false;
  bool basic = false;
  for (const auto& value : Response.Headers(proxy ? "Proxy-Authenticate" : "WWW-Authenticate")) {
    for (const auto& [name, rest] : Challenges(value)) {
      if (name == "ntlm") ntlm = true;
      if (name == "basic") basic = true;
    }
  }
  // NTLM is preferred whatever the order of the headers, since it proves the password without
  // sending it.
  if (ntlm) {
    authScheme_ = proxy ? 1 : 3;
  } else if (basic) {
    authScheme_ = proxy ? 0 : 2;
  } else {
    authScheme_ = -1;
  }
}

void xHttp::GetAuthScheme(std::string_view Response) {
  // A parser of its own leaves the state of a running request in parser_ untouched. The text may
  // end within the body, as long as the headers are whole.
  HttpAnswerParser p;
  p.Reset();
  if (p.Feed(Response) != HttpAnswerParser::Result::Failed && p.HeadersDone()) GetAuthScheme(p);
}

void xHttp::SendRequest(std::int32_t Method, const ByteString& Request, const std::string& Url, bool KeepAlive) {
  tmrWhole_.stop();
  // With the default time-out this is 30 * 4 * 1000 = 120000 ms; the longest, 3600 s, gives
  // 14400000 ms, which still fits an int.
  if (downloadPath_.empty()) tmrWhole_.start(timeout_ * kWholeRequestTimeouts * 1000);
  StartRequest(Method, Request, Url, KeepAlive);
}

void xHttp::StartRequest(std::int32_t Method, const ByteString& Request, const std::string& Url, bool KeepAlive) {
  // A Method other than 0 or 1 leaves the one of the previous request.
  if (Method == 0) method_ = "GET";
  if (Method == 1) method_ = "POST";
  body_ = Request;
  // An empty Url means the current address, which Retry relies on. A new one stays in force for
  // later requests.
  if (!Url.empty() && Url != url_) {
    url_ = Url;
    parts_ = SplitHttpUrl(Url);
  }
  keepAlive_ = KeepAlive;
  outstanding_ = true;
  retriedClose_ = false;
  // Removes a part file left by the request before, or by the attempt that was answered with a
  // challenge.
  DropDownload();
  discarded_ = 0;
  downloaded_ = 0;
  if (downloadPath_.empty()) {
    parser_.SetBodySink(nullptr);
  } else {
    parser_.SetBodySink([this](std::string_view d) { return WriteDownload(d); });
  }
  parser_.Reset();
  if (!parts_.Valid || TargetPort() == 0) {
    // Nothing was opened for this request, so false leaves a kept connection alone. The completion
    // handler runs before SendRequest returns.
    Fail("Invalid address.", false);
    return;
  }
  if (proxyEnabled_ && (proxyIp_.empty() || proxyPort_ == 0)) {
    Fail("Invalid proxy.", false);
    return;
  }
  OpenConnection();
  RestartTimeout();
}

std::string xHttp::PeerAddress() const {
  if (proxyEnabled_) return "proxy " + proxyIp_ + ":" + std::to_string(proxyPort_);
  // An address that could not be split is not logged: it may carry what a
  // log must not hold (a user and password before the host).
  if (!parts_.Valid) return "endereço inválido";
  const bool literal6 = parts_.Host.find(':') != std::string::npos;
  return (literal6 ? "[" + parts_.Host + "]" : parts_.Host) + ":" + std::to_string(TargetPort());
}

void xHttp::OpenConnection() {
  const std::string endpoint = parts_.Scheme + "://" + parts_.Host + ":" + std::to_string(TargetPort()) +
                               (proxyEnabled_ ? "|" + proxyIp_ + ":" + std::to_string(proxyPort_) : "");
  if (socket_->Status() == cSocket::Connected && !reconnect_ && endpoint == endpoint_) {
    reused_ = true;
    // An open socket reports no new connection, so the callback is called by hand. tunnelUp_ is
    // still set for a kept tunnel, and the request goes out without another CONNECT.
    Connect(*socket_);
    return;
  }
  // The renewal is used up here, and reused_ and tunnelUp_ must describe the new connection before
  // its callbacks arrive.
  reconnect_ = false;
  reused_ = false;
  tunnelUp_ = false;
  socket_->CloseConnection();
  endpoint_ = endpoint;
  phase_ = Phase::Connecting;
  if (proxyEnabled_) {
    if (Tunnelled()) {
      // The connection to the proxy starts unencrypted, because CONNECT must be readable there;
      // OnTunnelAnswer starts TLS later.
      socket_->ConnectTunnel(proxyIp_, static_cast<std::uint16_t>(proxyPort_));
    } else {
      socket_->Connect(proxyIp_, static_cast<std::uint16_t>(proxyPort_));
    }
  } else if (parts_.Scheme == "https") {
    socket_->ConnectEncrypted(parts_.Host, TargetPort());
  } else {
    socket_->Connect(parts_.Host, TargetPort());
  }
}

// Reached twice for a new tunnel: first when the proxy is connected, which sends CONNECT, then
// after encryption with tunnelUp_ set, which sends the request itself.
void xHttp::Connect(cSocket& SocketPtr) {
  if (&SocketPtr != socket_.get() || !outstanding_) return;
  if (Tunnelled() && !tunnelUp_) {
    SendConnectRequest();
  } else {
    SendHttpRequest();
  }
}

// Builds the complete header line with its line end, or nothing for state 0. Leaving the switch by
// break means that the message could not be made: ok becomes false and the caller must send
// nothing.
std::string xHttp::AuthLines(const AuthTrack& track, bool proxy, bool& ok) {
  ok = true;
  const std::string prefix = proxy ? "Proxy-" : "";
  switch (track.State) {
    case 1: {
      const auto m = NtlmNegotiateMessage(domain_, workstation_);
      if (!m) break;
      return prefix + "Authorization: NTLM " + Base64Encode(*m, false) + "\r\n";
    }
    case 2: {
      const auto challenge = ReadNtlmChallenge(track.Challenge);
      // Without a stored hash there is nothing to answer the challenge with.
      if (!challenge || ntHash_.empty()) break;
      const auto m = NtlmAuthenticateMessage(*challenge, NtlmCredentials{user_, domain_, workstation_, ntHash_},
                                             NtlmClientChallenge(), NtlmTimestampNow());
      if (!m) break;
      return prefix + "Authorization: NTLM " + Base64Encode(*m, false) + "\r\n";
    }
    case 3:
      return prefix + "Authorization: Basic " + Base64Encode(Utf8ToWin1252(user_ + ":" + basicPassword_), false) +
             "\r\n";
    default: return {};
  }
  ok = false;
  return {};
}

void xHttp::SendConnectRequest() {
  bool ok = true;
  const std::string authority = HostForHeader() + ":" + std::to_string(TargetPort());
  std::string head = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n";
  head += "User-Agent: " + userAgent_ + "\r\n";
  head += AuthLines(proxyAuth_, true, ok);
  head += "Proxy-Connection: Keep-Alive\r\n\r\n";
  if (!ok) {
    Fail("Authentication error.");
    return;
  }
  phase_ = Phase::Tunnel;
  // A successful answer to CONNECT has no body by the HTTP standard, so the parser is reset
  // differently here than for an ordinary request.
  parser_.Reset(true);
  sent_ += static_cast<std::int64_t>(head.size());
  socket_->Send(head);
  RestartTimeout();
}

void xHttp::SendHttpRequest() {
  const ByteString coded = EncodeBody(body_, scheme_);
  const bool toProxyInClear = proxyEnabled_ && !Tunnelled();
  // Proxy credentials only to a proxy that sees the request in the clear;
  // inside a tunnel they went with the CONNECT.
  const bool proxyStep = toProxyInClear && proxyAuth_.State != 0;
  const bool serverStep = serverAuth_.State != 0;
  // The negotiate message will be answered with a challenge, so the body is held back and its
  // length given as 0. It goes out with the authenticate message.
  const bool negotiate = (proxyStep && proxyAuth_.State == 1) || serverAuth_.State == 1;
  // version_ is taken from the last complete answer, so a server that answered in HTTP/1.0 is
  // addressed in it afterwards.
  std::string head = method_ + " " + (absoluteUrl_ ? url_ : parts_.Path) + " " +
                     (version_.empty() ? std::string("HTTP/1.1") : version_) + "\r\n";
  head += "Host: " + HostForHeader() + ":" + std::to_string(TargetPort()) + "\r\n";
  head += "Content-Type: application/octet-stream\r\n";
  head += "User-Agent: " + userAgent_ + "\r\n";
  // The length counts the coded bytes that are really sent, not those of body_.
  head += "Content-Length: " + std::to_string(negotiate ? 0 : (method_ == "POST" ? coded.size() : 0)) + "\r\n";
  // NTLM authenticates a connection rather than a single request, so states 1 and 2 ask to keep it
  // even when the caller did not.
  const bool keep =
      keepAlive_ || proxyAuth_.State == 1 || proxyAuth_.State == 2 || serverAuth_.State == 1 || serverAuth_.State == 2;
  const std::string connection = keep ? "Connection: Keep-Alive\r\n" : "Connection: Close\r\n";
  // During an exchange the side being answered decides the prefix.
  const bool proxyPrefix = proxyStep || (!serverStep && toProxyInClear);
  // A clear proxy with no exchange running gets "Proxy-Connection"; a step towards the server
  // alone, or a direct connection, gets "Connection".
  head += (proxyPrefix ? "Proxy-" : "") + connection;
  bool ok = true;
  if (proxyStep) head += AuthLines(proxyAuth_, true, ok);
  if (ok && serverStep) head += AuthLines(serverAuth_, false, ok);
  if (!ok) {
    Fail("Authentication error.");
    return;
  }
  head += "\r\n";
  if (method_ == "POST" && !negotiate) head += coded;
  phase_ = Phase::Request;
  parser_.Reset();
  sent_ += static_cast<std::int64_t>(head.size());
  socket_->Send(head);
  RestartTimeout();
}

void xHttp::DataArrival(cSocket& SocketPtr, std::int32_t) {
  if (&SocketPtr != socket_.get()) return;
  // The data is taken from the socket and counted before the check below, so bytes that no request
  // waits for do not reach the parser.
  const ByteString data = socket_->GetData();
  received_ += static_cast<std::int64_t>(data.size());
  if (!outstanding_ || (phase_ != Phase::Request && phase_ != Phase::Tunnel)) return;
  // Lets the header checks below run once, on the arrival that completes the headers.
  const bool headersBefore = parser_.HeadersDone();
  const auto r = parser_.Feed(data);
  if (r == HttpAnswerParser::Result::Failed) {
    response_ = parser_.Raw();
    // The stream state must be read before Fail drops the stream; it tells a disk error from a
    // malformed or overlong answer.
    Fail(download_ && !download_->good() ? std::string("Write error.") : parser_.Error());
    return;
  }
  if (phase_ == Phase::Tunnel) {
    if (r == HttpAnswerParser::Result::Complete) {
      OnTunnelAnswer();
    } else {
      RestartTimeout();
    }
    return;
  }
  // With a body that ends at the close, a finished answer cannot be told from a cut one, so a 200
  // of this kind is refused. Other statuses may use it and end through FeedClose.
  if (parser_.HeadersDone() && !headersBefore && parser_.StatusCode() == 200 &&
      parser_.BodyFraming() == HttpAnswerParser::Framing::UntilClose) {
    response_ = parser_.Raw();
    Fail("Unsupported header.");
    return;
  }
  // Refuses by the declared length before the body is fetched. A body without one is still stopped
  // by the count in WriteDownload. The test for a positive length comes before the cast, where a
  // negative value would turn huge.
  if (parser_.HeadersDone() && !headersBefore && parser_.StatusCode() == 200 && !downloadPath_.empty() &&
      parser_.ContentLength() > 0 && static_cast<std::uint64_t>(parser_.ContentLength()) > downloadLimit_) {
    response_ = parser_.Raw();
    Fail("Answer too long.");
    return;
  }
  const bool withLength = parser_.BodyFraming() == HttpAnswerParser::Framing::ContentLength ||
                          (parser_.IsComplete() && parser_.ContentLength() == 0);
  // Progress needs a known total. For a POST it is reported once, with the complete answer.
  if (onProgress_ && parser_.StatusCode() == 200 && withLength &&
      (method_ != "POST" || r == HttpAnswerParser::Result::Complete)) {
    onProgress_(static_cast<std::int64_t>(parser_.BodyReceived()), parser_.ContentLength());
  }
  if (r == HttpAnswerParser::Result::Complete) {
    OnAnswerComplete();
  } else {
    // Each arrival starts the silence time-out afresh, so a slow but steady answer is not cut off
    // by it.
    RestartTimeout();
  }
}

void xHttp::OnTunnelAnswer() {
  const int status = parser_.StatusCode();
  if (status == 407) {
    HandleChallenge(true);
    return;
  }
  if (status >= 200 && status < 300) {
    // After NTLM the connection itself is authenticated and nothing more need be sent on it. Basic
    // stays, because the next CONNECT must carry it again.
    if (proxyAuth_.State != 3) proxyAuth_.State = 0;
    tunnelUp_ = true;
    // Back to Connecting until TLS stands: data arriving meanwhile is not parsed as an answer, and
    // a close counts as a failed connection.
    phase_ = Phase::Connecting;
    socket_->StartEncryption(parts_.Host);
    RestartTimeout();
    return;
  }
  response_ = parser_.Raw();
  Fail(status == 504 ? "Gateway Timeout" : "Proxy error " + std::to_string(status) + ".");
}

void xHttp::OnAnswerComplete() {
  const int status = parser_.StatusCode();
  version_ = parser_.Version() == "HTTP/1.0" ? "HTTP/1.0" : "HTTP/1.1";
  if (status == 401 || status == 407) {
    HandleChallenge(status == 407);
    return;
  }
  const char* text = nullptr;
  switch (status) {
    case 400:
      // This request still fails; the next one is written with the other form of address, full or
      // path only.
      absoluteUrl_ = !absoluteUrl_;
      text = "Bad Request";
      break;
    case 404: text = "Object Not Found"; break;
    case 500: text = "Internal Server Error"; break;
    case 504: text = "Gateway Timeout"; break;
    default: break;
  }
  if (text != nullptr) {
    response_ = parser_.Raw();
    Fail(text);
    return;
  }
  // Any other answer ends an exchange; proxy Basic credentials stay in force.
  if (!(proxyAuth_.State == 3 && !proxyAuth_.Ntlm)) proxyAuth_ = AuthTrack{};
  serverAuth_ = AuthTrack{};
  if (status != 200) {
    response_ = parser_.Raw();
    Fail("HTTP status " + std::to_string(status) + ".");
    return;
  }
  tmrTimeout_.stop();
  // The socket is closed when either side wants no further request on it; otherwise the next
  // OpenConnection may reuse it.
  if (!keepAlive_ || parser_.ConnectionClose()) {
    socket_->CloseConnection();
  }
  if (!downloadPath_.empty()) {
    // An empty file still comes into being for an empty body.
    if (!download_) WriteDownload({});
    // Closing flushes the buffer, so a full disk may show only now. The state is read after it and
    // before the rename, which puts the file under its final name only when whole.
    download_->close();
    const bool written = !download_->fail();
    download_.reset();
    std::error_code ec;
    if (written) std::filesystem::rename(downloadPath_ + ".part", downloadPath_, ec);
    if (!written || ec) {
      // download_ is already reset, so the DropDownload inside Fail would leave the part file
      // behind.
      std::filesystem::remove(downloadPath_ + ".part", ec);
      Fail("Write error.");
      return;
    }
    // The body is in the file, so the text of an earlier answer must not remain as the response.
    response_.clear();
    Finish(0, "");
    return;
  }
  response_ = DecodeBody(parser_.Body(), scheme_);
  Finish(0, "");
}

// Decides the next step for one side. Basic goes from 0 to 3; NTLM goes from 0 to 1, then with the
// challenge token to 2. A further challenge after 3 or 2 means refusal and fails, so the exchange
// cannot loop.
void xHttp::HandleChallenge(bool proxySide) {
  GetAuthScheme(parser_);
  lastChallengeProxy_ = proxySide;
  // A reference, so the new state set below is what the repeated request is composed from.
  AuthTrack& track = proxySide ? proxyAuth_ : serverAuth_;
  // A proxy challenge only from the configured proxy, seen in the clear.
  if (proxySide && (!proxyEnabled_ || (Tunnelled() && tunnelUp_))) {
    Fail("Authentication error.");
    return;
  }
  if (authScheme_ == -1) {
    Fail("Authentication error.");
    return;
  }
  const bool ntlm = authScheme_ == 1 || authScheme_ == 3;
  if (!proxySide && !ServerMayAskCredentials(!ntlm)) {
    Fail("Authentication error.");
    return;
  }
  if (!ntlm) {
    // The credentials were already sent and refused; repeating them would bring the same answer.
    if (track.State == 3) {
      track = AuthTrack{};
      Fail("Authentication error.");
      return;
    }
    track = AuthTrack{};
    track.State = 3;
    Retry(true);
    return;
  }
  switch (track.State) {
    case 0:
      track = AuthTrack{};
      track.State = 1;
      track.Ntlm = true;
      // The exchange begins on a fresh connection, and from then on both messages must travel on
      // the same one.
      Retry(true);
      return;
    case 1: {
      // The challenge token of the NTLM header; the connection must stay.
      ByteString challenge;
      for (const auto& value : parser_.Headers(proxySide ? "Proxy-Authenticate" : "WWW-Authenticate"))
        for (const auto& [name, rest] : Challenges(value))
          if (name == "ntlm" && !rest.empty() && challenge.empty()) challenge = Base64Decode(rest);
      // A token that cannot be read, or a connection the server is about to close, ends the
      // exchange: the challenge is of use only on the connection that brought it.
      if (!ReadNtlmChallenge(challenge) || parser_.ConnectionClose()) {
        track = AuthTrack{};
        Fail("Authentication error.");
        return;
      }
      track.State = 2;
      track.Challenge = challenge;
      // Keeps the socket open, unlike the first step, so that OpenConnection reuses it for the
      // authenticate message.
      Retry(false);
      return;
    }
    default:
      // Refused authenticate message, or NTLM asked while Basic was in force.
      track = AuthTrack{};
      Fail("Authentication error.");
      return;
  }
}

void xHttp::Retry(bool closeFirst) {
  if (closeFirst) socket_->CloseConnection();
  // The method stays: a download stays a GET.
  const std::string method = method_;
  // Calls StartRequest rather than SendRequest, which would restart the whole-request timer.
  // Keep-alive is forced for the repetition.
  StartRequest(method == "GET" ? 0 : 1, body_, "", true);
}

void xHttp::CloseConnection(cSocket& SocketPtr) {
  if (&SocketPtr != socket_.get()) return;
  // An idle kept-alive connection closed by the server is no failure.
  if (!outstanding_ || phase_ == Phase::Connecting) {
    if (outstanding_) Fail("Server error.");
    return;
  }
  if (!parser_.Started() && reused_ && !retriedClose_) {
    // The server dropped the kept connection as the request went out: once
    // more on a fresh one.
    retriedClose_ = true;
    // Makes OpenConnection skip its reuse branch even if the socket still reports itself
    // connected. retriedClose_ limits this to one attempt per request.
    reconnect_ = true;
    OpenConnection();
    RestartTimeout();
    return;
  }
  // The close may be the proper end of a body sent without a length; FeedClose decides whether the
  // answer is whole.
  if (parser_.Started() && phase_ == Phase::Request && parser_.FeedClose() == HttpAnswerParser::Result::Complete) {
    OnAnswerComplete();
    return;
  }
  // What did arrive of a broken answer is kept for the caller beside the error.
  if (parser_.Started()) response_ = parser_.Raw();
  Fail("Server error.");
}

void xHttp::Error(cSocket& SocketPtr, std::int32_t, const std::string& Description) {
  if (&SocketPtr != socket_.get() || !outstanding_) return;
  Fail(Description);
}

void xHttp::ConnectionRequest(cSocket&, cSocket&) {}
void xHttp::SendComplete(cSocket&) {}

// Abandons the request for the caller: unlike Fail, it does not call the completion handler.
void xHttp::CloseConnection() {
  tmrTimeout_.stop();
  tmrWhole_.stop();
  DropDownload();
  socket_->CloseConnection();
  outstanding_ = false;
  phase_ = Phase::Idle;
}

void xHttp::ResetTracksAfterFailure() {
  // A step of an exchange never outlives a failure; accepted proxy Basic does.
  if (!(proxyAuth_.State == 3 && !proxyAuth_.Ntlm)) proxyAuth_ = AuthTrack{};
  serverAuth_ = AuthTrack{};
}

// The clean-up comes before Finish because the completion handler may send the next request at
// once, which must find no old part file, socket or exchange step.
void xHttp::Fail(const std::string& description, bool closeSocket) {
  tmrTimeout_.stop();
  DropDownload();
  if (closeSocket) socket_->CloseConnection();
  ResetTracksAfterFailure();
  Finish(1, description);
}

void xHttp::Finish(std::int32_t result, const std::string& description) {
  tmrWhole_.stop();
  outstanding_ = false;
  phase_ = Phase::Idle;
  // The totals cover all steps of an exchange. They are copied and cleared before the handler
  // runs, so a request started from it counts from zero.
  const std::int64_t sent = sent_;
  const std::int64_t received = received_;
  sent_ = 0;
  received_ = 0;
  if (onCompleted_) onCompleted_(result, description, sent, received);
}

void xHttp::RestartTimeout() {
  timeoutTag_ = timeout_;
  // Stopping first gives the new countdown a full first second.
  tmrTimeout_.stop();
  tmrTimeout_.start();
}

void xHttp::OnTimeoutTick() {
  // Counts seconds: with 30 the thirtieth tick after the last activity reaches 0 and fails the
  // request.
  if (--timeoutTag_ != 0) return;
  tmrTimeout_.stop();
  // StartRequest starts the timer even if the request already failed inside OpenConnection; that
  // countdown then ends here without a second report.
  if (!outstanding_) return;
  Fail("Timeout.");
}

}  // namespace vexor
