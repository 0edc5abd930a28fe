// Stand-ins for the web-services tests: an HTTP client whose outcomes the
// test decides, a loop timer on a virtual clock, and a scripted client.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "comm/IHttpClient_.h"
#include "comm/IWebClient_.h"
#include "comm/xWebServices.h"

namespace vexor::test {

struct FakeHttp : IHttpClient_ {
  struct Sent {
    std::int32_t Method;
    ByteString Request;
    std::string Url;
    bool KeepAlive;
    std::int64_t At;
  };
  std::vector<Sent> sent;
  int closes = 0;
  bool outstanding = false;
  ByteString response;
  TaskCompletedHandler done;
  const std::int64_t* clock = nullptr;

  void SendRequest(std::int32_t m, const ByteString& r, const std::string& u, bool k) override {
    sent.push_back({m, r, u, k, clock != nullptr ? *clock : 0});
    outstanding = true;
  }
  void CloseConnection() override {
    ++closes;
    outstanding = false;
  }
  const ByteString& HTTPServerResponse() const override { return response; }
  std::string PeerAddress() const override { return peer; }
  void SetTaskCompleted(TaskCompletedHandler h) override { done = std::move(h); }
  std::string peer = "192.0.2.10:8080";
  // Ends the outstanding request.
  void Complete(std::int32_t result, const std::string& description = "", const ByteString& body = {}) {
    outstanding = false;
    response = body;
    done(result, description, 10, 20);
  }
};

// Milliseconds of virtual time; Advance fires the ticks that fall in it.
struct FakeTimer : WebLoopTimer {
  std::int64_t now = 0;
  std::int64_t next = 0;
  std::int32_t interval = 5;
  bool enabled = false;
  void SetInterval(std::int32_t ms) override {
    interval = ms;
    next = now + ms;
  }
  std::int32_t Interval() const override { return interval; }
  void SetEnabled(bool e) override {
    if (e && !enabled) next = now + interval;
    enabled = e;
  }
  bool Enabled() const override { return enabled; }
  // Runs until `until` holds or `limitMs` of virtual time passed.
  bool AdvanceUntil(const std::function<bool()>& until, std::int64_t limitMs) {
    const std::int64_t end = now + limitMs;
    while (!until()) {
      if (!enabled) return false;
      if (next > end) return false;
      now = next;
      next = now + interval;
      if (OnTick) OnTick();
    }
    return true;
  }
};

// A client that wants `requests` requests and refuses answers while `refuse` > 0.
struct ScriptedClient : IWebServicesClient_ {
  ScriptedClient(std::string n, int r) : name(std::move(n)), requests(r) {}
  std::string name;
  int requests = 0;
  int refuse = 0;
  std::vector<ByteString> answers;
  bool stopBeforeAnswer = false;

  bool WebServicesRequested() override { return requests > 0; }
  void WebGetNextRequest(ByteString& r, std::string& u, std::string& s, std::int32_t& op) override {
    r = name + std::to_string(requests);
    u = "http://h/" + name;
    s = "status " + name;
    op = WebOperationCode::Upload;
    if (stopBeforeAnswer) requests = 0;
  }
  void WebProcessResponse(const ByteString& response, bool& error) override {
    answers.push_back(response);
    if (refuse > 0) {
      --refuse;
      error = true;
      return;
    }
    --requests;
  }
};

}  // namespace vexor::test
