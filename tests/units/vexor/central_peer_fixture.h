// The central server on loopback HTTP: its batch and unit pages, each with
// the echo its page answers, as the program's web manager meets them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "comm/http_fixture.h"
#include "units/vexor/central_server_fixture.h"

namespace vexor::test {

// The central server on loopback HTTP, keeping only what it is sent.
struct CentralPeer {
  CentralServer central;
  WebServerFixture envelope;
  HttpFixture http;
  // The units' web log lines, for a failure's message.
  std::vector<std::string> Log;

  // port 0: any free port.
  explicit CentralPeer(std::uint16_t port = 0);
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(http.Port()) + "/"; }
};

}  // namespace vexor::test
