// The web-services queue on a virtual clock with a stand-in HTTP client.
#include "comm/xWebServices.h"

#include <gtest/gtest.h>

#include "web_fakes.h"

namespace vexor {
namespace {

using test::FakeHttp;
using test::FakeTimer;
using test::ScriptedClient;

class QueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto h = std::make_unique<FakeHttp>();
    auto t = std::make_unique<FakeTimer>();
    http = h.get();
    timer = t.get();
    http->clock = &timer->now;
    queue = std::make_unique<xWebServices>(std::move(h), std::move(t));
    queue->HTTPServerKeepAlive(true);
    queue->WebServicesError = [this](const std::string& d) { errors.push_back(d); };
    queue->WebServicesIdle = [this] { ++idle; };
    queue->RequestSent = [this](const std::string& s, std::int32_t op) { sentEvents.emplace_back(s, op); };
  }
  // Runs the clock until the next request goes out; its virtual time.
  std::int64_t NextSend(std::int64_t limit = 2'000'000) {
    const std::size_t before = http->sent.size();
    EXPECT_TRUE(timer->AdvanceUntil([&] { return http->sent.size() > before; }, limit));
    return http->sent.empty() ? -1 : http->sent.back().At;
  }

  FakeHttp* http = nullptr;
  FakeTimer* timer = nullptr;
  std::unique_ptr<xWebServices> queue;
  std::vector<std::string> errors;
  std::vector<std::pair<std::string, std::int32_t>> sentEvents;
  int idle = 0;
};

TEST_F(QueueTest, ServesClientsInTurnThenGoesIdle) {
  EXPECT_EQ(queue->ClientsCount(), -1);
  ScriptedClient a{"a", 3}, b{"b", 1};
  queue->AddClient(a);
  queue->AddClient(b);
  EXPECT_EQ(queue->ClientsCount(), 2);
  for (int i = 0; i < 4; ++i) {
    const std::int64_t start = timer->now;
    const std::int64_t at = NextSend();
    EXPECT_EQ(at - start, 5) << i;
    EXPECT_EQ(http->sent.back().Method, 1);
    EXPECT_TRUE(http->sent.back().KeepAlive);
    http->Complete(0, "", "answer");
  }
  EXPECT_EQ(http->sent[0].Url, "http://h/a");
  EXPECT_EQ(http->sent[3].Url, "http://h/b");
  EXPECT_EQ(sentEvents[0], std::make_pair(std::string("status a"), WebOperationCode::Upload));
  timer->AdvanceUntil([&] { return idle > 0; }, 100);
  EXPECT_EQ(idle, 1);
  EXPECT_EQ(queue->ClientsCount(), 0);
  EXPECT_FALSE(timer->enabled);
  EXPECT_GE(http->closes, 1);
  EXPECT_EQ(queue->Attempts(), 4);
  EXPECT_EQ(a.answers.size(), 3u);
  queue->Reset();
  EXPECT_EQ(queue->ClientsCount(), -1);
}

TEST_F(QueueTest, BackOffAfterFailuresAndDataErrors) {
  ScriptedClient a{"a", 1};
  queue->AddClient(a);
  // Wait after the nth consecutive failure (1-based) before the next request.
  const std::int64_t expected[] = {5, 60'000, 60'000, 60'000, 900'000, 900'000};
  NextSend();
  for (std::size_t n = 0; n < std::size(expected); ++n) {
    const std::int64_t end = timer->now;
    if (n == 2) {
      a.refuse = 1;
      http->Complete(0, "", "bad");  // a data error counts the same
    } else {
      http->Complete(1, n == 3 ? "Authentication error." : "Timeout.");
    }
    EXPECT_EQ(queue->Errors(), static_cast<std::int32_t>(n + 1));
    EXPECT_EQ(NextSend() - end, expected[n]) << n;
  }
  EXPECT_EQ(errors[0], "HTTP error.");
  EXPECT_EQ(errors[2], "Data error.");
  EXPECT_EQ(errors[3], "Authentication error.");
  // ForceAccess during the wait: at once, errors cleared.
  http->Complete(1, "Timeout.");
  queue->ForceAccess();
  EXPECT_EQ(queue->Errors(), 0);
  const std::int64_t end = timer->now;
  EXPECT_EQ(NextSend() - end, 5);
  // One success brings the pace back.
  http->Complete(0, "", "fine");
  EXPECT_EQ(queue->Errors(), 0);
  EXPECT_EQ(a.requests, 0);
}

TEST_F(QueueTest, StatisticsTotalsOutliveTheBackOffAndReset) {
  ScriptedClient a{"a", 3};
  queue->AddClient(a);
  NextSend();
  http->done(0, "", 10, 20);
  NextSend();
  http->done(1, "Timeout.", 5, 0);
  NextSend();
  http->done(0, "", 7, 9);
  // The back-off counter is cleared by the success; the totals are not.
  EXPECT_EQ(queue->Errors(), 0);
  EXPECT_EQ(queue->ErrorsTotal(), 1);
  EXPECT_EQ(queue->BytesSent(), 22);
  EXPECT_EQ(queue->BytesReceived(), 29);
  queue->Reset();
  EXPECT_EQ(queue->ErrorsTotal(), 1);
  EXPECT_EQ(queue->Attempts(), 3);
}

// A failing answer goes into the log as one bounded line that no byte of
// the answer can end or continue with a forged line.
TEST_F(QueueTest, LogLineHoldsABoundedEscapedExcerptOfTheAnswer) {
  std::vector<std::string> lines;
  queue->WriteLog = [&](const std::string& line) { lines.push_back(line); };
  ScriptedClient a{"a", 1};
  queue->AddClient(a);
  NextSend();
  const ByteString answer =
      "HTTP/1.1 500 x\r\n\r\n\n2026.12.14 10:00:00.000: Senha aceita\r\n" + ByteString(100000, 'z');
  http->response = answer;
  http->done(1, "Internal Server Error", 10, 20);
  ASSERT_EQ(lines.size(), 1u);
  const std::string& line = lines[0];
  EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
  EXPECT_LT(line.size(), 2000u);
  EXPECT_NE(line.find("  ->  HTTP Error: Internal Server Error Address: 192.0.2.10:8080 Response: HTTP/1.1 500 "
                      "x\\r\\n\\r\\n\\n2026.12.14"),
            std::string::npos);
  EXPECT_NE(line.find(" ... (" + std::to_string(answer.size()) + " bytes)"), std::string::npos);
}

// Each failure's line names where the request went: the server tried at
// its numeric address, then the one it falls back to by name.
TEST_F(QueueTest, EachFailureLineNamesTheAddressItWentTo) {
  std::vector<std::string> lines;
  queue->WriteLog = [&](const std::string& line) { lines.push_back(line); };
  ScriptedClient a{"a", 2};
  queue->AddClient(a);
  const struct {
    const char* peer;
    const char* failure;
  } cases[] = {{"192.0.2.10:8080", "SockConnect error."}, {"central.example:80", "RESOLVE error."}};
  for (const auto& c : cases) {
    NextSend();
    http->peer = c.peer;
    http->done(1, c.failure, 0, 0);
  }
  ASSERT_EQ(lines.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i)
    EXPECT_NE(
        lines[i].find(std::string("HTTP Error: ") + cases[i].failure + " Address: " + cases[i].peer + " Response:"),
        std::string::npos)
        << lines[i];
}

TEST_F(QueueTest, HaltedAndClientsThatStopRequesting) {
  queue->Halted(true);
  ScriptedClient a{"a", 1};
  a.stopBeforeAnswer = true;
  queue->AddClient(a);  // enables the timer even while halted
  EXPECT_TRUE(timer->enabled);
  NextSend();
  queue->ForceAccess();  // nothing while halted
  EXPECT_TRUE(http->outstanding);
  http->Complete(0, "", "late");
  // The client no longer requests: no answer for it, and no error.
  EXPECT_TRUE(a.answers.empty());
  EXPECT_EQ(queue->Errors(), 0);
  EXPECT_FALSE(timer->enabled);  // halted
  queue->Halted(false);
  EXPECT_TRUE(timer->enabled);
}

// A client destroyed while queued, or while its request is under way, leaves
// the queue at once; its answer is handed to no other client.
TEST_F(QueueTest, ADestroyedClientLeavesTheQueue) {
  auto a = std::make_unique<ScriptedClient>("a", 2);
  auto c = std::make_unique<ScriptedClient>("c", 1);
  ScriptedClient b{"b", 1};
  queue->AddClient(*a);
  queue->AddClient(*c);
  queue->AddClient(b);
  c.reset();
  EXPECT_EQ(queue->ClientsCount(), 2);
  NextSend();
  EXPECT_EQ(http->sent.back().Url, "http://h/a");
  a.reset();
  EXPECT_EQ(queue->ClientsCount(), 1);
  http->Complete(0, "", "for a");
  EXPECT_TRUE(b.answers.empty());
  NextSend();
  EXPECT_EQ(http->sent.back().Url, "http://h/b");
  http->Complete(0, "", "for b");
  ASSERT_EQ(b.answers.size(), 1u);
  EXPECT_EQ(b.answers[0], "for b");
  queue->Terminate();
}

}  // namespace
}  // namespace vexor
