// Loopback HTTP peers for the web tests: a scripted server (plain or TLS)
// whose answers a handler chooses, with byte-by-byte delivery, closes and
// silence; and the central web server's envelope with its fault knobs.
#pragma once

#include <QObject>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/ByteString.h"

namespace vexor::test {

struct HttpSeen {
  std::string Method;
  std::string Target;
  std::string Head;                            // the whole head as sent
  std::map<std::string, std::string> Headers;  // names in lower case
  ByteString Body;
  int Connection = 0;  // 1-based number of the connection it came on
};

struct HttpReply {
  ByteString Bytes;
  bool ByteByByte = false;  // one byte per event-loop turn, 1 ms apart
  bool CloseAfter = false;
  bool Silent = false;  // answer nothing, keep the connection
  // After the reply, the connection becomes a tunnel to this loopback port
  // (a proxy's answer to CONNECT).
  std::uint16_t TunnelTo = 0;
  // Milliseconds between the bytes of a reply sent byte by byte.
  int ByteEveryMs = 1;
};

class HttpFixture : public QObject {
 public:
  // With a TLS configuration the server speaks TLS. It listens on loopback,
  // on `port` where one is given (Port() is 0 when that port is taken).
  explicit HttpFixture(const QSslConfiguration* tls = nullptr, std::uint16_t port = 0);
  ~HttpFixture() override;

  [[nodiscard]] std::uint16_t Port() const { return server_->serverPort(); }
  // Closes every open connection from the server side.
  void CloseConnections();

  std::function<HttpReply(const HttpSeen&)> Handler;
  std::vector<HttpSeen> Requests;
  int Connections = 0;

 private:
  struct Conn {
    QTcpSocket* socket = nullptr;
    QTcpSocket* tunnel = nullptr;  // owned by socket
    ByteString buffer;
    int number = 0;
  };
  void OnNew();
  void OnData(Conn* c);
  void Send(Conn* c, const HttpReply& r);
  void OpenTunnel(Conn* c, std::uint16_t port);

  std::unique_ptr<QTcpServer> server_;
  std::vector<std::unique_ptr<Conn>> conns_;
};

// A CA and a server certificate for "localhost" and 127.0.0.1, made with the
// openssl program in `dir`; the CA is added to the default TLS configuration
// so that clients trust it.
struct TestCertificates {
  QSslConfiguration Server;
  bool Ok = false;
  std::string Error;
};
TestCertificates MakeTestCertificates(const std::filesystem::path& dir);

// The answer envelope of the central server: statistics word, echo, data,
// CRC over everything after the statistics, coded by scheme 1.
struct WebServerFixture {
  std::uint16_t Statistics = 7;
  std::size_t EchoLength = 1;  // leading request characters echoed
  bool ErrorText = false;      // answer "Error! ..." instead
  bool BadCrc = false;
  bool WrongEcho = false;
  // Data for a request body (decoded, CRC removed); default: none.
  std::function<ByteString(const ByteString& request)> Data;
  // Bodies that arrived with a good CRC, decoded, without the CRC.
  std::vector<ByteString> Received;
  int BadRequests = 0;

  HttpReply Answer(const HttpSeen& seen);
};

// Scheme 1 shift without the CRC the client appends to requests.
ByteString ShiftBytes(const ByteString& text);

}  // namespace vexor::test
