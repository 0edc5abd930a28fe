// The central server, run by hand on a loopback port until killed, for a
// program to reach as its configured server: the unit and batch pages of
// the tests' server, with its stores in memory, and a session page that
// grants every unit it is asked about every permission from 2020 on.
//   vexor_central_server PORT
#include <QCoreApplication>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "units/vexor/central_peer_fixture.h"

namespace {

using vexor::ByteString;

ByteString Text(std::string_view t) { return ByteString(1, static_cast<char>(t.size())) + ByteString(t); }
ByteString Time(int h, int m, int s) { return {static_cast<char>(h), static_cast<char>(m), static_cast<char>(s)}; }
ByteString Long(std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  return {static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8), static_cast<char>(u)};
}

// The session page's payload for a request: code, the 16-character
// installation Id, then the code's fields.
ByteString SessionData(const ByteString& request, const std::string& url, const ByteString& marks) {
  constexpr std::size_t kHead = 17;
  if (request.empty()) return {};
  switch (static_cast<std::uint8_t>(request[0])) {
    case 1: return vexor::CoerceDateTimeToBytes(vexor::Now());
    case 2: return marks;
    case 5: return Text(url) + Time(0, 1, 0) + Time(0, 1, 0) + Text("");
    case 7: {
      // One address, ours; a record per unit asked (type, the 5 bytes of its
      // web Id, on line, connection type).
      ByteString out = ByteString(1, '\1') + Text(url);
      const std::int32_t from = static_cast<std::int32_t>(vexor::DateSerial(2020, 1, 1));
      for (std::size_t at = kHead; at + 8 <= request.size(); at += 8) {
        out += request.substr(at, 6);
        out += '\0';  // address index
        for (int k = 0; k < 4; ++k) out += Long(from);
        out += ByteString(2, '\0');
      }
      return out;
    }
    default: return {};
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::uint16_t port = 0;
  if (argc != 2 || std::from_chars(argv[1], argv[1] + std::strlen(argv[1]), port).ec != std::errc{} || port == 0) {
    std::fprintf(stderr, "uso: %s PORTA\n", argv[0]);
    return 2;
  }
  QCoreApplication app(argc, argv);
  vexor::test::CentralPeer peer(port);
  if (peer.http.Port() != port) {
    std::fprintf(stderr, "a porta %u não pôde ser aberta\n", static_cast<unsigned>(port));
    return 1;
  }
  const std::string url = peer.Url();
  const double started = vexor::Now();
  // Marks stay as at start, so the program asks settings and permissions at
  // its first session with us.
  const ByteString marks = vexor::CoerceDateTimeToBytes(started) + vexor::CoerceDateTimeToBytes(started) +
                           vexor::CoerceDateTimeToBytes(started) + vexor::CoerceDateTimeToBytes(started);
  vexor::test::WebServerFixture session;
  session.EchoLength = 17;
  session.Data = [&](const ByteString& request) { return SessionData(request, url, marks); };
  auto pages = peer.http.Handler;
  // One line per request: its page, and the session's request code or the
  // unit's operation, so that a walk can follow what the program asked.
  peer.http.Handler = [&, pages](const vexor::test::HttpSeen& seen) {
    const bool sessionPage = seen.Target.ends_with("/VexorMondrel.asp");
    const std::size_t seenBodies = session.Received.size(), seenOperations = peer.central.Operations.size();
    vexor::test::HttpReply reply = sessionPage ? session.Answer(seen) : pages(seen);
    int code = -1;
    if (sessionPage && session.Received.size() > seenBodies && !session.Received.back().empty()) {
      code = static_cast<std::uint8_t>(session.Received.back()[0]);
    } else if (!sessionPage && peer.central.Operations.size() > seenOperations) {
      code = peer.central.Operations.back();
    }
    // What the meters' store holds, so that a walk sees their days arrive
    // and stay.
    std::size_t days = 0, records = 0;
    for (const auto& [id, store] : peer.central.MeterClients) {
      days += store.Days.size();
      for (const auto& [day, held] : store.Days) records += held.first.size() / 22;
    }
    std::printf("%s %d (medidores: %zu dias, %zu registros)\n", seen.Target.c_str(), code, days, records);
    std::fflush(stdout);
    return reply;
  };
  std::printf("%s\n", url.c_str());
  std::fflush(stdout);
  return QCoreApplication::exec();
}
