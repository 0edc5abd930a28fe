// Batched web synchronisation: building the batches, reading the answers
// (checked whole before any record is handed over), the type queue, and a
// whole batch exchanged with the web-server fixture over loopback.
#include "comm/WebManager.h"

#include <gtest/gtest.h>

#include <map>

#include "comm/modSocketManager.h"
#include "comm/xHttp.h"
#include "comm/xWebServices.h"
#include "common/CoerceBytes.h"
#include "common/ObjectEventSource.h"
#include "common/moduleCRC16.h"
#include "http_fixture.h"
#include "socket_fixture.h"
#include "web_fakes.h"

namespace vexor {
namespace {

const std::string kInstallation = "ABCDEFGHIJKLMNOP";

struct FakeWebClient : ObjectEventSource, IWebClient_ {
  FakeWebClient(std::int32_t type, std::int32_t number, std::string url, int meter = -1)
      : type_(type), number_(number), meter_(meter), url_(std::move(url)) {}
  bool locked = false;
  bool webFed = false;
  ByteString local;  // appended once, then nothing until changed
  bool pending = false;
  std::vector<std::pair<std::string, ByteString>> calls;  // "syncs"/"records" and the 4 bytes at Start

  bool AccessLocked() override { return locked; }
  std::string Id(bool) const override {
    ByteString id = CoerceLongToBytes(number_);
    if (meter_ >= 0) id.push_back(static_cast<char>(meter_));
    return id;
  }
  bool HTTPConnType() override { return webFed; }
  std::string HTTPServerUrl() override { return url_; }
  void HTTPServerUrl(const std::string& v) override { url_ = v; }
  std::int32_t ClientType() override { return type_; }
  void WebAppendCurrentLocalData(ByteString& request, std::int32_t& ptr) override {
    if (local.empty()) return;
    request.replace(static_cast<std::size_t>(ptr - 1), local.size(), local);
    ptr += static_cast<std::int32_t>(local.size());
    local.clear();
  }
  void WebProcessServerRecords(const ByteString& data, std::int32_t start) override {
    calls.emplace_back("records", data.substr(static_cast<std::size_t>(start - 1), 4));
  }
  void WebProcessServerSyncs(const ByteString& data, std::int32_t start) override {
    calls.emplace_back("syncs", data.substr(static_cast<std::size_t>(start - 1), 4));
    pending = true;
  }
  bool WebServicesRequested() override { return pending; }
  void WebGetNextRequest(ByteString& r, std::string& u, std::string&, std::int32_t& op) override {
    r = "unit";
    u = url_ + "0.0.162/Unit.asp";
    op = WebOperationCode::Download;
  }
  void WebProcessResponse(const ByteString&, bool&) override { pending = false; }
  void EventHandlerAdd(const EventHandler& h, std::uint8_t g) override { ObjectEventSource::EventHandlerAdd(h, g); }
  void EventHandlerRemove(const EventHandler& h, std::uint8_t g) override {
    ObjectEventSource::EventHandlerRemove(h, g);
  }

  std::int32_t type_, number_, meter_;
  std::string url_;
};

// Answer envelope: statistics, echo 1, payload, CRC over all after the statistics.
ByteString Envelope(const ByteString& payload, std::uint16_t stats = 3) {
  ByteString rest = ByteString(1, '\x01') + payload;
  return ByteString(1, static_cast<char>(stats >> 8)) + static_cast<char>(stats & 0xFF) + rest +
         Crc16ModbusString(rest);
}

// A record of `length` bytes naming a unit: number, then filler that starts
// with a marker so the test sees where a block begins.
ByteString Record(std::int32_t number, std::size_t length, char marker) {
  ByteString r = CoerceLongToBytes(number);
  r += ByteString(length - 4, marker);
  return r;
}

class WebManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto h = std::make_unique<test::FakeHttp>();
    auto t = std::make_unique<test::FakeTimer>();
    http = h.get();
    timer = t.get();
    ws = std::make_unique<xWebServices>(std::move(h), std::move(t));
    WebManagerContext ctx;
    ctx.InstallationId = kInstallation;
    ctx.VersionText = "0.0.162";
    ctx.AddWebStatistics = [this](std::int32_t v) { statistics += v; };
    ctx.UnitByKey = [this](const std::string& key) -> IWebClient_* {
      const auto it = byKey.find(key);
      return it == byKey.end() ? nullptr : it->second;
    };
    ctx.Log = [this](const std::string& l) { log.push_back(l); };
    manager = std::make_unique<WebManager>(ctx);
    manager->WebServicesProvider(ws.get());
  }
  ByteString NextBody(std::string* url = nullptr, std::string* status = nullptr) {
    ByteString r;
    std::string u, s;
    std::int32_t op = 0;
    manager->WebGetNextRequest(r, u, s, op);
    if (url) *url = u;
    if (status) *status = s;
    return r;
  }

  test::FakeHttp* http = nullptr;
  test::FakeTimer* timer = nullptr;
  std::unique_ptr<xWebServices> ws;
  std::unique_ptr<WebManager> manager;
  std::map<std::string, IWebClient_*> byKey;
  std::int32_t statistics = 0;
  std::vector<std::string> log;
};

TEST_F(WebManagerTest, BatchPerAddressWithLocalRecordsThenIds) {
  FakeWebClient a(62, 11, "http://one/"), b(62, 12, "http://two/"), c(62, 13, "http://one/"),
      locked(62, 14, "http://one/"), fed(62, 15, "http://one/");
  a.local = "AAAA";
  c.local = "CC";
  locked.locked = true;
  locked.local = "XX";
  fed.webFed = true;
  for (auto* x : {&a, &b, &c, &locked, &fed}) manager->AddClient(*x);
  manager->SynchronizeClients();
  EXPECT_TRUE(manager->WebServicesRequested());
  EXPECT_EQ(manager->TypeQueue()[0], 10);
  std::string url, status;
  const ByteString first = NextBody(&url, &status);
  EXPECT_EQ(url, "http://one/0.0.162/Units_ABB_M1M30.asp");
  EXPECT_EQ(status, "Verificando os dados do servidor 1 . . .");
  EXPECT_EQ(first, "\x01" + kInstallation + Bytes({0, 6}) + "AAAACC" + CoerceLongToBytes(15));
  EXPECT_EQ(locked.local, "XX");  // a locked client is not asked
  // Answer the first; the second address follows under the same type.
  bool error = true;
  manager->WebProcessResponse(Envelope(Bytes({0, 0})), error);
  EXPECT_FALSE(error);
  const ByteString second = NextBody(&url, &status);
  EXPECT_EQ(url, "http://two/0.0.162/Units_ABB_M1M30.asp");
  EXPECT_EQ(status, "Verificando os dados do servidor 2 . . .");
  EXPECT_EQ(second, "\x01" + kInstallation + Bytes({0, 0}));  // nothing new: 19 characters
  manager->WebProcessResponse(Envelope(Bytes({0, 0})), error);
  EXPECT_FALSE(manager->WebServicesRequested());
  EXPECT_EQ(manager->TypeQueue()[0], 0);
  EXPECT_EQ(statistics, 6);
}

TEST_F(WebManagerTest, AClientThatGoesAwayLeavesTheBatch) {
  FakeWebClient a(62, 11, "http://one/");
  manager->AddClient(a);
  {
    FakeWebClient gone(62, 12, "http://one/");
    gone.local = "GG";
    manager->AddClient(gone);
    gone.DispatchListenerEvent(ObjectEventCode::Terminate);
  }
  a.local = "AA";
  manager->SynchronizeClients();
  EXPECT_EQ(NextBody(), "\x01" + kInstallation + Bytes({0, 2}) + "AA");
}

TEST_F(WebManagerTest, RecordsGoToTheirUnitsAndUnknownUnitsAreSkipped) {
  FakeWebClient meter(1, 4711, "http://s/", 2), polled(1, 4712, "http://s/", 2), other(62, 5, "http://s/");
  meter.webFed = true;
  byKey["Vexor-004711-2"] = &meter;
  byKey["Vexor-004712-2"] = &polled;
  manager->AddClient(meter);
  manager->SynchronizeClients();
  ASSERT_EQ(manager->TypeQueue()[0], 1);
  // Code 1: sync records of 43 (number, meter, 38-byte block), server
  // records of 79 with their sync block at 42.
  ByteString sync = CoerceLongToBytes(4711) + ByteString(1, '\x02') + ByteString(38, 's');
  ByteString unknown = CoerceLongToBytes(999) + ByteString(1, '\x01') + ByteString(38, 'u');
  ByteString server = CoerceLongToBytes(4711) + ByteString(1, '\x02') + ByteString(36, 'r') + ByteString(38, 'y');
  // A unit this program polls keeps its own current values; its sync block counts.
  ByteString polledServer = CoerceLongToBytes(4712) + ByteString(1, '\x02') + ByteString(36, 'p') + ByteString(38, 'q');
  const ByteString payload = CoerceWordToBytes(86) + sync + unknown + server + polledServer;
  bool error = true;
  manager->WebProcessResponse(Envelope(payload), error);
  EXPECT_FALSE(error);
  ASSERT_EQ(meter.calls.size(), 3u);
  EXPECT_EQ(meter.calls[0], std::make_pair(std::string("syncs"), ByteString("ssss")));
  EXPECT_EQ(meter.calls[1], std::make_pair(std::string("records"), ByteString("rrrr")));
  EXPECT_EQ(meter.calls[2], std::make_pair(std::string("syncs"), ByteString("yyyy")));
  ASSERT_EQ(polled.calls.size(), 1u);
  EXPECT_EQ(polled.calls[0], std::make_pair(std::string("syncs"), ByteString("qqqq")));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[0].find("Vexor-000999-1"), std::string::npos);
  EXPECT_NE(log[1].find("Vexor-004712-2"), std::string::npos);
  // The units with pending work joined the queue behind the manager, once per
  // record that named them; the queue drops the extra entry when it is done.
  EXPECT_EQ(ws->ClientsCount(), 4);
  EXPECT_EQ(manager->HTTPServerErrors(), 0);
  (void)other;
}

TEST_F(WebManagerTest, RefusedAnswersChangeNothing) {
  FakeWebClient unit(62, 5, "http://s/");
  byKey["ABB-M1M30-00000005"] = &unit;
  manager->AddClient(unit);
  manager->SynchronizeClients();
  const ByteString good = CoerceWordToBytes(30) + Record(5, 30, 's');
  ByteString badCrc = Envelope(good);
  badCrc.back() = static_cast<char>(badCrc.back() ^ 1);
  ByteString wrongEcho = Envelope(good);
  wrongEcho[2] = 2;
  wrongEcho = wrongEcho.substr(0, wrongEcho.size() - 2) + Crc16ModbusString(wrongEcho.substr(2, wrongEcho.size() - 4));
  const ByteString refused[] = {
      "",
      "Error! Sem permissão",
      badCrc,
      wrongEcho,
      Envelope(CoerceWordToBytes(31) + Record(5, 30, 's')),          // S past the payload
      Envelope(CoerceWordToBytes(30) + Record(5, 30, 's') + "xyz"),  // a cut server record
      Envelope(CoerceWordToBytes(29) + Record(5, 30, 's')),          // not whole sync records
      Envelope(ByteString(1, '\0')),                                 // no S at all
  };
  std::int32_t expectedErrors = 0;
  for (const ByteString& answer : refused) {
    bool error = false;
    manager->WebProcessResponse(answer, error);
    EXPECT_TRUE(error) << answer.size();
    EXPECT_EQ(manager->HTTPServerErrors(), ++expectedErrors);
  }
  EXPECT_TRUE(unit.calls.empty());
  EXPECT_EQ(statistics, 0);
  EXPECT_TRUE(manager->WebServicesRequested());
  bool error = true;
  manager->WebProcessResponse(Envelope(good), error);
  EXPECT_FALSE(error);
  EXPECT_EQ(unit.calls.size(), 1u);
}

TEST_F(WebManagerTest, LocalRecordsAreSplitSoEachLengthFits) {
  std::vector<std::unique_ptr<FakeWebClient>> clients;
  for (int i = 0; i < 3; ++i) {
    clients.push_back(std::make_unique<FakeWebClient>(32, i, "http://s/"));
    clients.back()->local = ByteString(30000, static_cast<char>('a' + i));
    manager->AddClient(*clients.back());
  }
  manager->SynchronizeClients();
  const ByteString first = NextBody();
  ASSERT_EQ(first.size(), 19u + 60000u);
  EXPECT_EQ(*CoerceBytesToWord(first, 18), 60000);
  bool error = true;
  manager->WebProcessResponse(Envelope(Bytes({0, 0})), error);
  const ByteString second = NextBody();
  ASSERT_EQ(second.size(), 19u + 30000u);
  EXPECT_EQ(second.substr(19, 1), "c");
}

TEST_F(WebManagerTest, DataEventsQueueTheirTypeOnce) {
  FakeWebClient a(62, 1, "http://s/"), b(61, 2, "http://s/"), nbr(50, 3, "http://s/");
  for (auto* x : {&a, &b, &nbr}) manager->AddClient(*x);
  a.DispatchListenerEvent(ObjectEventCode::DataStored);  // before the first synchronisation: ignored
  EXPECT_EQ(manager->TypeQueue()[0], 0);
  manager->SynchronizeClients();
  // Codes 5, 9, 10 in order; the head (5) is built first.
  EXPECT_EQ(manager->TypeQueue()[0], 5);
  a.DispatchListenerEvent(ObjectEventCode::DataStored);  // 10 stands already
  nbr.DispatchListenerEvent(ObjectEventCode::DataStored);
  EXPECT_EQ(std::count(manager->TypeQueue().begin(), manager->TypeQueue().end(), 10), 1);
  EXPECT_EQ(std::count(manager->TypeQueue().begin(), manager->TypeQueue().end(), 5), 1);
  manager->SynchronizeClients();  // under way: only the flag
  EXPECT_EQ(std::count(manager->TypeQueue().begin(), manager->TypeQueue().end(), 9), 1);
}

// A client its type's batch left out as locked (a polled unit not yet read
// after a load) has the type queued once it opens, at its next reading, not
// a whole interval later; a reading that leaves it locked, or of a client
// the batch took, queues nothing.
TEST_F(WebManagerTest, AClientLeftOutLockedJoinsOnceItOpens) {
  FakeWebClient read(62, 1, "http://s/"), unread(62, 2, "http://s/"), other(202, 3, "http://s/");
  unread.locked = true;
  unread.local = "UU";
  for (auto* x : {&read, &unread, &other}) manager->AddClient(*x);
  unread.locked = false;
  unread.DispatchListenerEvent(ObjectEventCode::CurrentValuesUpdated);  // before the first synchronisation
  EXPECT_EQ(manager->TypeQueue()[0], 0);
  unread.locked = true;
  manager->SynchronizeClients();
  ASSERT_EQ(manager->TypeQueue()[0], 10);
  EXPECT_EQ(NextBody(), "\x01" + kInstallation + Bytes({0, 0}));
  bool error = true;
  manager->WebProcessResponse(Envelope(Bytes({0, 0})), error);
  ASSERT_EQ(manager->TypeQueue()[0], 14);
  manager->WebProcessResponse(Envelope(Bytes({0, 0})), error);
  ASSERT_FALSE(manager->WebServicesRequested());

  read.DispatchListenerEvent(ObjectEventCode::CurrentValuesUpdated);
  unread.DispatchListenerEvent(ObjectEventCode::CurrentValuesUpdated);  // still locked
  EXPECT_EQ(manager->TypeQueue()[0], 0);
  unread.locked = false;
  unread.DispatchListenerEvent(ObjectEventCode::CurrentValuesUpdated);
  ASSERT_EQ(manager->TypeQueue()[0], 10);
  EXPECT_TRUE(manager->WebServicesRequested());
  EXPECT_EQ(NextBody(), "\x01" + kInstallation + Bytes({0, 2}) + "UU");
  manager->WebProcessResponse(Envelope(Bytes({0, 0})), error);
  EXPECT_FALSE(error);
  EXPECT_EQ(manager->TypeQueue()[0], 0);
  unread.DispatchListenerEvent(ObjectEventCode::CurrentValuesUpdated);  // taken in: its readings queue nothing
  EXPECT_EQ(manager->TypeQueue()[0], 0);
}

TEST(WebManagerLoopback, BatchThroughTheQueueToTheWebServerFixture) {
  SocketManagerInit();
  test::WebServerFixture server;
  server.Data = [](const ByteString&) { return CoerceWordToBytes(30) + Record(77, 30, 'k'); };
  test::HttpFixture f;
  f.Handler = [&](const test::HttpSeen& s) { return server.Answer(s); };
  {
    xWebServices ws;
    ws.HTTPServerKeepAlive(true);
    ws.Http()->HTTPServerEncodingScheme(1);
    std::int32_t statistics = 0;
    FakeWebClient unit(62, 77, "http://127.0.0.1:" + std::to_string(f.Port()) + "/");
    unit.local = "LOCAL";
    std::vector<std::string> logged;
    WebManagerContext ctx{
        kInstallation, "0.0.162", [&](std::int32_t v) { statistics += v; },
        [&](const std::string& key) -> IWebClient_* { return key == "ABB-M1M30-00000077" ? &unit : nullptr; },
        [&](const std::string& l) { logged.push_back(l); }};
    WebManager manager(ctx);
    manager.WebServicesProvider(&ws);
    manager.AddClient(unit);
    manager.SynchronizeClients();
    std::vector<std::string> errors;
    ws.WebServicesError = [&](const std::string& e) { errors.push_back(e); };
    // The batch, then the unit's own request that the sync record armed.
    ASSERT_TRUE(test::RunUntil([&] { return !unit.pending && f.Requests.size() == 2; }, 60000))
        << f.Requests.size() << " " << (errors.empty() ? "" : errors[0]);
    ASSERT_EQ(server.Received.size(), 2u);
    EXPECT_EQ(server.Received[0], "\x01" + kInstallation + Bytes({0, 5}) + "LOCAL");
    EXPECT_EQ(f.Requests[0].Target, "/0.0.162/Units_ABB_M1M30.asp");
    EXPECT_EQ(unit.calls.size(), 1u);
    EXPECT_EQ(statistics, 7);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(f.Connections, 1);  // kept alive
    // The fault knobs in turn: "Error! ", a bad CRC, a wrong echo; each is a
    // data error and the same batch goes again. Then an answer naming a unit
    // that is not loaded is accepted and the unit skipped.
    ws.WebServicesError = [&](const std::string& e) {
      errors.push_back(e);
      server.ErrorText = false;
      server.BadCrc = errors.size() == 1;
      server.WrongEcho = errors.size() == 2;
      if (errors.size() == 3)
        server.Data = [](const ByteString&) { return CoerceWordToBytes(30) + Record(999, 30, 'q'); };
      ws.ForceAccess();  // no back-off wait in the test
    };
    server.ErrorText = true;
    unit.local = "NEW";
    const std::size_t before = server.Received.size();
    manager.SynchronizeClients();
    ASSERT_TRUE(test::RunUntil([&] { return !manager.WebServicesRequested() && errors.size() == 3; }, 60000))
        << errors.size();
    EXPECT_EQ(errors, std::vector<std::string>(3, "Data error."));
    EXPECT_EQ(manager.HTTPServerErrors(), 3);
    ASSERT_EQ(server.Received.size(), before + 4);
    for (std::size_t i = before; i < server.Received.size(); ++i)
      EXPECT_EQ(server.Received[i], "\x01" + kInstallation + Bytes({0, 3}) + "NEW");
    EXPECT_EQ(unit.calls.size(), 1u);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("ABB-M1M30-00000999"), std::string::npos);
    ws.Terminate();
  }
  SocketManagerTerminate();
}

}  // namespace
}  // namespace vexor
