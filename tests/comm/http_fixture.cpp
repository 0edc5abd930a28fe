// Loopback HTTP peers for the web tests.
#include "http_fixture.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QTimer>
#include <algorithm>

#include "comm/WebBodyCoding.h"
#include "common/moduleCRC16.h"

namespace vexor::test {

namespace {

std::string LowerText(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

HttpFixture::HttpFixture(const QSslConfiguration* tls, std::uint16_t port) {
  if (tls != nullptr) {
    auto* s = new QSslServer();
    s->setSslConfiguration(*tls);
    server_.reset(s);
  } else {
    server_ = std::make_unique<QTcpServer>();
  }
  // Also serves QSslServer, which queues a connection only after its handshake; newConnection
  // could come before there is anything to fetch.
  connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, &HttpFixture::OnNew);
  server_->listen(QHostAddress::LocalHost, port);
}

HttpFixture::~HttpFixture() {
  for (auto& c : conns_)
    if (c->socket != nullptr) {
      c->socket->disconnect(this);
      c->socket->abort();
      c->socket->deleteLater();
    }
}

void HttpFixture::CloseConnections() {
  for (auto& c : conns_)
    if (c->socket != nullptr) c->socket->disconnectFromHost();
}

void HttpFixture::OnNew() {
  while (QTcpSocket* s = server_->nextPendingConnection()) {
    auto conn = std::make_unique<Conn>();
    conn->socket = s;
    conn->number = ++Connections;
    // The raw pointer stays good while conns_ grows, because the vector moves the unique_ptrs and
    // not the Conn they own.
    Conn* c = conn.get();
    conns_.push_back(std::move(conn));
    connect(s, &QTcpSocket::readyRead, this, [this, c] { OnData(c); });
    // Bytes that arrived before the connect above have already had their readyRead, so they are
    // fetched here.
    if (s->bytesAvailable() > 0) OnData(c);
  }
}

// Collects bytes per connection and answers each request as soon as its head and body are
// complete. A partial one stays in the buffer and is parsed again from its start on the next
// readyRead. The loop ends once a reply opens a tunnel, after which bytes pass through unparsed.
void HttpFixture::OnData(Conn* c) {
  const QByteArray data = c->socket->readAll();
  if (c->tunnel != nullptr) {
    c->tunnel->write(data);
    return;
  }
  c->buffer.append(data.constData(), static_cast<std::size_t>(data.size()));
  while (c->tunnel == nullptr) {
    const std::size_t end = c->buffer.find("\r\n\r\n");
    if (end == ByteString::npos) return;
    HttpSeen seen;
    seen.Head = c->buffer.substr(0, end + 4);
    seen.Connection = c->number;
    std::size_t pos = seen.Head.find("\r\n");
    const std::string line = seen.Head.substr(0, pos);
    seen.Method = line.substr(0, line.find(' '));
    // Takes what lies between the first and the last blank: in "GET /a HTTP/1.1" these are at 3
    // and 6, giving 6 - 3 - 1 = 2 characters, "/a".
    seen.Target = line.substr(line.find(' ') + 1, line.rfind(' ') - line.find(' ') - 1);
    while (pos + 2 < end) {
      const std::size_t next = seen.Head.find("\r\n", pos + 2);
      const std::string h = seen.Head.substr(pos + 2, next - pos - 2);
      const std::size_t colon = h.find(':');
      if (colon != std::string::npos) {
        std::string v = h.substr(colon + 1);
        while (!v.empty() && v.front() == ' ') v.erase(0, 1);
        seen.Headers[LowerText(h.substr(0, colon))] = v;
      }
      pos = next;
    }
    std::size_t length = 0;
    // Bytes behind a CONNECT head belong to the tunnel, so they are not counted as a body.
    if (auto it = seen.Headers.find("content-length"); it != seen.Headers.end() && seen.Method != "CONNECT")
      length = std::stoul(it->second);
    if (c->buffer.size() < end + 4 + length) return;
    seen.Body = c->buffer.substr(end + 4, length);
    // Must come before Send: OpenTunnel forwards whatever is left in the buffer, and this request
    // is not to be part of it.
    c->buffer.erase(0, end + 4 + length);
    Requests.push_back(seen);
    const HttpReply reply = Handler ? Handler(seen) : HttpReply{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"};
    Send(c, reply);
  }
}

void HttpFixture::OpenTunnel(Conn* c, std::uint16_t port) {
  auto* t = new QTcpSocket(c->socket);
  c->tunnel = t;
  QTcpSocket* s = c->socket;
  connect(t, &QTcpSocket::readyRead, s, [s, t] { s->write(t->readAll()); });
  connect(t, &QTcpSocket::disconnected, s, [s] { s->disconnectFromHost(); });
  connect(s, &QTcpSocket::disconnected, t, [t] { t->disconnectFromHost(); });
  t->connectToHost(QHostAddress::LocalHost, port);
  // Whatever the client sent behind its CONNECT goes through as well.
  if (!c->buffer.empty()) t->write(c->buffer.data(), static_cast<qint64>(c->buffer.size()));
  c->buffer.clear();
}

void HttpFixture::Send(Conn* c, const HttpReply& r) {
  QTcpSocket* s = c->socket;
  if (r.Silent) return;
  if (!r.ByteByByte) {
    s->write(r.Bytes.data(), static_cast<qint64>(r.Bytes.size()));
    // The reply is written first, so the client reads the answer to its CONNECT ahead of any
    // tunnelled byte.
    if (r.TunnelTo != 0) OpenTunnel(c, r.TunnelTo);
    if (r.CloseAfter) s->disconnectFromHost();
    return;
  }
  // A timer chain: each byte leaves in its own segment.
  auto bytes = std::make_shared<ByteString>(r.Bytes);
  auto index = std::make_shared<std::size_t>(0);
  // As a child of the socket the timer dies with it; the shared copy of the bytes outlives the
  // reply, which is gone before the first tick.
  auto* timer = new QTimer(s);
  timer->setInterval(std::max(r.ByteEveryMs, 1));
  connect(timer, &QTimer::timeout, s, [s, bytes, index, timer, close = r.CloseAfter] {
    // Checked before writing, so the close comes one tick after the last byte: three bytes leave
    // on ticks 1 to 3 and tick 4 ends it.
    if (*index >= bytes->size()) {
      timer->stop();
      timer->deleteLater();
      if (close) s->disconnectFromHost();
      return;
    }
    s->write(bytes->data() + *index, 1);
    s->flush();
    ++*index;
  });
  timer->start();
}

TestCertificates MakeTestCertificates(const std::filesystem::path& dir) {
  TestCertificates out;
  std::filesystem::create_directories(dir);
  const QString d = QString::fromStdString(dir.string());
  const auto run = [&](const QStringList& args) {
    QProcess p;
    p.setWorkingDirectory(d);
    p.start("openssl", args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
      out.Error = "openssl " + args.join(' ').toStdString() + ": " + p.readAllStandardError().toStdString();
      return false;
    }
    return true;
  };
  QFile ext(d + "/ext.cnf");
  if (!ext.open(QIODevice::WriteOnly)) return out;
  ext.write("subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\n");
  ext.close();
  // The order matters, as the last command signs the request of the second with the CA of the
  // first; || stops at the first failure and leaves Ok false.
  if (!run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
            "-subj", "/CN=Test CA"}) ||
      !run({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr", "-subj",
            "/CN=localhost"}) ||
      !run({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
            "server.pem", "-days", "2", "-extfile", "ext.cnf"}))
    return out;
  const auto ca = QSslCertificate::fromPath(d + "/ca.pem");
  const auto cert = QSslCertificate::fromPath(d + "/server.pem");
  QFile keyFile(d + "/server.key");
  if (ca.isEmpty() || cert.isEmpty() || !keyFile.open(QIODevice::ReadOnly)) {
    out.Error = "certificates not readable";
    return out;
  }
  const QSslKey key(&keyFile, QSsl::Rsa);
  out.Server = QSslConfiguration::defaultConfiguration();
  out.Server.setLocalCertificate(cert.first());
  out.Server.setPrivateKey(key);
  QSslConfiguration client = QSslConfiguration::defaultConfiguration();
  client.addCaCertificates(ca);
  // Changes the process-wide default and stays in force after the return; sockets made before it
  // keep their old configuration.
  QSslConfiguration::setDefaultConfiguration(client);
  out.Ok = !key.isNull();
  return out;
}

// Adds one to byte values 0 to 253 and writes 254 and 255 as 0xFF followed by the byte itself, so
// 0x41 becomes 0x42 and 0xFE becomes 0xFF 0xFE. The output thus holds no zero byte and can be up
// to twice as long.
ByteString ShiftBytes(const ByteString& text) {
  ByteString out;
  for (char ch : text) {
    const auto b = static_cast<std::uint8_t>(ch);
    if (b >= 254) {
      out.push_back(static_cast<char>(0xFF));
      out.push_back(ch);
    } else {
      out.push_back(static_cast<char>(b + 1));
    }
  }
  return out;
}

HttpReply WebServerFixture::Answer(const HttpSeen& seen) {
  const ByteString body = DecodeBody(seen.Body, 1);
  ByteString answer;
  // The CRC is sent behind the data, and running it over both gives 0 for an intact body. The
  // length test also keeps size() - 2 from wrapping below.
  if (body.size() < 2 || Crc16Modbus(body) != 0) {
    ++BadRequests;
    answer = "Error! CRC";
  } else {
    const ByteString request = body.substr(0, body.size() - 2);
    Received.push_back(request);
    if (ErrorText) {
      answer = "Error! Unidade desconhecida";
    } else {
      ByteString rest = request.substr(0, std::min(EchoLength, request.size()));
      // Altered before the CRC is computed, so the client sees a wrong echo under a good CRC.
      if (WrongEcho && !rest.empty()) rest[0] = static_cast<char>(rest[0] ^ 0x55);
      if (Data) rest += Data(request);
      ByteString crc = Crc16ModbusString(rest);
      if (BadCrc) crc[0] = static_cast<char>(crc[0] ^ 1);
      answer = ByteString(1, static_cast<char>(Statistics >> 8)) + static_cast<char>(Statistics & 0xFF) + rest + crc;
    }
  }
  const ByteString coded = ShiftBytes(answer);
  return {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(coded.size()) + "\r\n\r\n" + coded};
}

}  // namespace vexor::test
