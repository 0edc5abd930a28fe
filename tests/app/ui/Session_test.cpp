// The main window's session with a central-server stand-in over loopback
// HTTP(S): the request order, the start cycle over two addresses, the address
// change, the web-services events and the status bar.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QTest>
#include <cstdlib>
#include <map>
#include <tuple>

#include "../../comm/http_fixture.h"
#include "../../comm/squid_fixture.h"
#include "app/load/AppSettingsLoad.h"
#include "app/shell/ProgramValues.h"
#include "app/ui/ProxyCredentials.h"
#include "comm/ConnTotals.h"
#include "comm/IWebClient_.h"
#include "comm/WebManager.h"
#include "comm/xHttp.h"
#include "common/AppSettings.h"
#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "common/ObjectEventSource.h"
#include "common/ServerTime.h"
#include "common/Timing.h"
#include "platform/SecretStore.h"
#include "platform/moduleRegistry.h"
#include "support/EventLoopWait.h"
#include "support/PeerSkip.h"
#include "ui_fixture.h"
#include "units/framework/Unit_.h"
#include "units/vexor/Unit_Vexor.h"

namespace vexor::test {
namespace {

// Sixteen characters, sent after the code byte in the session requests.
const std::string kId = "0123456789ABCDEF";

// Packs a moment as the date value the server's answers carry.
std::string Date(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return CoerceDateTimeToBytes(DateTimeSerial(y, mo, d, h, mi, s));
}
// One length byte, then the characters: "ana" becomes 3, a, n, a, and an empty text is a single
// zero byte. The length must fit in that byte, so texts stay at 255 characters or fewer.
std::string Text(std::string_view t) { return std::string(1, static_cast<char>(t.size())) + std::string(t); }
// Three raw bytes, so Time(0, 5, 0) is 0, 5, 0. The initializer list keeps the zero bytes, which a
// C string would end at.
std::string Time(int h, int m, int s) { return {static_cast<char>(h), static_cast<char>(m), static_cast<char>(s)}; }

// The central server's session page, scripted per request code.
struct CentralServer {
  // A null configuration serves plain HTTP, any other HTTPS. The handlers set here capture this,
  // so the object must stay where it was built.
  explicit CentralServer(const QSslConfiguration* tls = nullptr) : http(tls), secure(tls != nullptr) {
    // 17 is the code byte plus the 16 characters of kId.
    session.EchoLength = 17;
    // The first byte of a request is its code, logged in order of arrival so that tests can
    // compare whole sequences. Code 3 hands out the scripted actions; the others look up payload,
    // where a code with no entry gives an empty answer.
    session.Data = [this](const ByteString& request) -> ByteString {
      const auto code = static_cast<std::uint8_t>(request[0]);
      codes.push_back(code);
      if (code == 3) {
        if (actions.empty()) return {};
        // Each action is served once, so a client that keeps asking with code 3 ends up with an
        // empty answer.
        ByteString a = actions.front();
        actions.erase(actions.begin());
        return a;
      }
      return payload[code];
    };
    batch.Data = [](const ByteString&) {
      ByteString r = CoerceLongToBytes(77);
      // The leading word counts what follows: four bytes for the number 77, which is BatchClient's
      // Id, and 26 filler bytes make 30.
      return CoerceWordToBytes(30) + r + ByteString(26, 'k');
    };
    http.Handler = [this](const HttpSeen& s) -> HttpReply {
      // Only the end of the target is compared, because the client puts its version in front, as
      // in /0.0.162/VexorMondrel.asp.
      if (s.Target.ends_with("/VexorMondrel.asp")) return session.Answer(s);
      if (s.Target.ends_with("/Units_ABB_M1M30.asp")) {
        ++batches;
        return batch.Answer(s);
      }
      return {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"};
    };
    payload[1] = Date(2020, 10, 12, 14, 15, 0);
    payload[2] = Date(2026, 12, 14) + Date(2026, 1, 1) + Date(2026, 1, 2) + Date(2026, 1, 3);
    // A lone zero byte brings no permissions. The permission tests send a 1 here, followed by an
    // address and the records.
    payload[7] = std::string(1, '\0');
  }
  // The port comes from this server's own fixture, so two servers in one test have different
  // addresses.
  std::string Url(const char* host = "127.0.0.1") const {
    return std::string(secure ? "https://" : "http://") + host + ":" + std::to_string(http.Port()) + "/";
  }
  // Builds the answer to request 5. The address in it steers the session: one equal to the address
  // in use changes nothing, while another makes a secure session move there and a plain one report
  // its own back with request 6.
  void Settings(const std::string& url, std::string interval = Time(0, 5, 0), std::string offer = "") {
    payload[5] = Text(url) + interval + Time(0, 1, 0) + Text(offer);
  }

  HttpFixture http;
  bool secure;
  WebServerFixture session;
  WebServerFixture batch;
  std::map<std::uint8_t, ByteString> payload;
  std::vector<ByteString> actions;
  std::vector<std::uint8_t> codes;
  int batches = 0;
};

// The iterator range narrows each int to a byte, giving the same type as CentralServer::codes.
std::vector<std::uint8_t> Codes(std::initializer_list<int> l) { return {l.begin(), l.end()}; }

// A meter that synchronises through the batch page (type 62).
struct BatchClient : ObjectEventSource, IWebClient_ {
  explicit BatchClient(std::string u) : url(std::move(u)) {}
  bool AccessLocked() override { return false; }
  // The same number that the scripted batch answer carries.
  std::string Id(bool) const override { return CoerceLongToBytes(77); }
  bool HTTPConnType() override { return false; }
  std::string HTTPServerUrl() override { return url; }
  void HTTPServerUrl(const std::string& v) override { url = v; }
  std::int32_t ClientType() override { return 62; }
  void WebAppendCurrentLocalData(ByteString&, std::int32_t&) override {}
  void WebProcessServerRecords(const ByteString&, std::int32_t) override {}
  // Raises pending, which WebServicesRequested reports until WebProcessResponse lowers it; in
  // between the client has a download to ask for.
  void WebProcessServerSyncs(const ByteString&, std::int32_t) override { pending = true; }
  bool WebServicesRequested() override { return pending; }
  void WebGetNextRequest(ByteString& r, std::string& u, std::string&, std::int32_t& op) override {
    r = "unit";
    u = url + "0.0.162/Unit.asp";
    op = WebOperationCode::Download;
  }
  void WebProcessResponse(const ByteString&, bool&) override { pending = false; }
  // Both bases have this function; the override joins them, so a handler added through the
  // web-client interface lands in the event source.
  void EventHandlerAdd(const EventHandler& h, std::uint8_t g) override { ObjectEventSource::EventHandlerAdd(h, g); }
  void EventHandlerRemove(const EventHandler& h, std::uint8_t g) override {
    ObjectEventSource::EventHandlerRemove(h, g);
  }
  std::string url;
  bool pending = false;
};

// Drives the main window's server session by hand: StartAt builds the window with its timers
// stopped, Expire makes an access due, and RunUntil turns the loop until it is over. Settings and
// program objects are globals, so SetUp fills those the expected texts depend on.
class SessionTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    InstallationId = kId;
    OwnerCompany = "Empresa";
    // The status bar texts are compared literally, as in "0,0 respostas/s".
    DecimalSeparator = ',';
    ThousandsSeparator = '.';
  }
  void TearDown() override {
    // The manager refers to client_ and to the main window's xWebServices, so it goes before
    // either of them is destroyed.
    ProgramObjects().GlobalWebManager.reset();
    // The registered dialogs capture locals of their tests and must not be left for the next one.
    RegisterProxyCredentialsDialog(nullptr);
    ShellTest::TearDown();
  }
  // The main window with its connections started against `url`; the
  // countdown is run by hand.
  void StartAt(const std::string& url) {
    // The address and the enabled flag have to be set before ConnectionsInitialize starts the
    // connections with them.
    AppSettings.ServerUrl = url;
    AppSettings.HTTPServerEnabled = true;
    main_ = std::make_unique<MdiFrmMain>(&presenter_);
    main_->ConnectionsInitialize();
    // With both timers stopped, no tick of the clock can start an access or change a text between
    // two checks.
    main_->CountdownTimer().stop();
    main_->StatusTimer().stop();
  }
  // Needs the window from StartAt, because the manager works through its xWebServices. The version
  // given here is the one in the expected request paths.
  void AddBatchClient(const std::string& url) {
    client_ = std::make_unique<BatchClient>(url);
    WebManagerContext ctx;
    ctx.InstallationId = kId;
    ctx.VersionText = "0.0.162";
    ProgramObjects().GlobalWebManager = std::make_unique<WebManager>(ctx);
    ProgramObjects().GlobalWebManager->WebServicesProvider(&main_->xWebServices);
    ProgramObjects().GlobalWebManager->AddClient(*client_);
  }
  // The countdown expires now.
  void Expire() {
    main_->CountdownTimer().stop();
    // One second left, so the single tick below brings the countdown to its end and starts the
    // access.
    main_->CountdownTag(1);
    main_->CountdownTick();
  }
  std::unique_ptr<BatchClient> client_;
};

TEST_F(SessionTest, FirstAccessRunsThroughToTheBatchThenOnlyMarks) {
  CentralServer server;
  server.Settings(server.Url());
  // One pending action of an unknown code: run, then asked for again.
  server.actions = {Date(2026, 12, 1) + CoerceLongToBytes(99) + Text("")};
  StartAt(server.Url());
  AddBatchClient(server.Url());
  Expire();
  EXPECT_TRUE(main_->WebAccessRunning());
  EXPECT_FALSE(main_->CountdownTimer().isActive());
  ASSERT_TRUE(RunUntil([&] { return !main_->WebAccessRunning(); }, 20000)) << server.codes.size();
  // The first 3 returns the scripted action, 4 follows it, and the second 3 finds the list empty,
  // which lets the session go on to 5 and 7.
  EXPECT_EQ(server.codes, Codes({1, 2, 3, 4, 3, 5, 7}));
  EXPECT_EQ(server.batches, 1);
  EXPECT_EQ(server.http.Requests[0].Target, "/0.0.162/VexorMondrel.asp");
  EXPECT_EQ(server.http.Requests[0].Headers["user-agent"], "VexorMondrel 0.0.162 - Empresa");
  // The offset plus the elapsed time must give the server's clock. The serial counts days, hence
  // 86400000 milliseconds each, and the 20 seconds allow for the time the access may take.
  EXPECT_NEAR(ServerTimeOffset + ElapsedMilliseconds(), DateTimeSerial(2020, 10, 12, 14, 15, 0) * 86400000.0, 20000);
  // The queue emptied: the countdown runs the whole interval again.
  EXPECT_TRUE(main_->CountdownTimer().isActive());
  // The five minutes of the server's settings, in seconds.
  EXPECT_EQ(main_->CountdownTag(), 300);
  // Seven session requests and one batch.
  EXPECT_EQ(main_->WebRequestsCount(), 8);
  EXPECT_EQ(main_->WebFieldText(), QStringLiteral("Próximo acesso em  00:05:00"));
  EXPECT_EQ(main_->OperationIconKey(), QStringLiteral("WebOpTimer"));

  server.codes.clear();
  Expire();
  ASSERT_TRUE(RunUntil([&] { return !main_->WebAccessRunning(); }, 20000));
  // The dates in answer 2 have not changed since the last access, so nothing else is asked of the
  // session page; the batch runs again all the same.
  EXPECT_EQ(server.codes, Codes({2}));
  EXPECT_EQ(server.batches, 2);

  // Restarting the connections forgets the session.
  server.codes.clear();
  main_->ConnectionsTerminate();
  main_->ConnectionsInitialize();
  Expire();
  ASSERT_TRUE(RunUntil([&] { return !main_->WebAccessRunning(); }, 20000));
  // A new session starts with 1 again. There is no 4 this time, because the server gave out its
  // only action earlier.
  EXPECT_EQ(server.codes, Codes({1, 2, 3, 5, 7}));
  // The statistics add the queue's totals of the whole run.
  AppSettings.WebStats = {};
  main_->WebStatisticsSave();
  EXPECT_EQ(AppSettings.WebStats.Attempts, static_cast<double>(server.http.Requests.size()));
  EXPECT_EQ(AppSettings.WebStats.Errors, 0);
  std::int64_t sent = 0;
  for (const auto& r : server.http.Requests) sent += static_cast<std::int64_t>(r.Body.size());
  // The bodies alone are the lower bound, as the headers count as sent too.
  EXPECT_GT(AppSettings.WebStats.BytesSent, static_cast<double>(sent));
  EXPECT_GT(AppSettings.WebStats.BytesReceived, 0);
}

TEST_F(SessionTest, StartsFourToSixUseTheDefaultAddressThenTheCycleWaitsAnInterval) {
  CentralServer configured, fallback;
  // With ErrorText set on both servers every start fails, so the cycle can be followed to its end.
  configured.session.ErrorText = true;
  fallback.session.ErrorText = true;
  StartAt(configured.Url());
  main_->Session().DefaultUrl = fallback.Url();
  for (int attempt = 1; attempt <= 6; ++attempt) {
    main_->CountdownTick();  // the tag is 0 after a failed start: this tick starts the next
    // Attempts 1 to 3 go to the configured server and 4 to 6 to the default one, which the two
    // request counts after the loop confirm.
    ASSERT_TRUE(RunUntil([&] { return main_->WebErrorsCount() == attempt; }, 20000)) << attempt;
    EXPECT_TRUE(main_->CountdownTimer().isActive());
    EXPECT_FALSE(main_->WebAccessRunning());
    // After each of the first five failures the tag is 0, so the next tick tries again; the sixth
    // sets the whole 300 seconds.
    EXPECT_EQ(main_->CountdownTag(), attempt < 6 ? 0 : 300) << attempt;
    // Keeps the real timer from starting an attempt besides the one the loop makes.
    main_->CountdownTimer().stop();
  }
  EXPECT_EQ(configured.http.Requests.size(), 3u);
  EXPECT_EQ(fallback.http.Requests.size(), 3u);
  EXPECT_EQ(main_->Session().SessionStartAttempts, 0);
  // After the whole interval the configured address again.
  Expire();
  ASSERT_TRUE(RunUntil([&] { return main_->WebErrorsCount() == 7; }, 20000));
  EXPECT_EQ(configured.http.Requests.size(), 4u);
  // Equal body sizes: the fourth request to this server looks like its first, so the new cycle
  // begins with the same request.
  EXPECT_EQ(configured.http.Requests[3].Body.size(), configured.http.Requests[0].Body.size());
}

TEST_F(SessionTest, ALargerServerIntervalIsTakenASmallerNot) {
  CentralServer server;
  server.Settings(server.Url(), Time(0, 12, 0));
  StartAt(server.Url());
  Expire();
  ASSERT_TRUE(RunUntil([&] { return !main_->WebAccessRunning(); }, 20000));
  // Twelve minutes from the server become 720 seconds and replace the shorter interval in use.
  EXPECT_EQ(main_->CountdownTag(), 720);
  EXPECT_EQ(AppSettings.HTTPServerUpdateInterval, 12);
  std::string stored;
  // The default "none" comes back only when the value is absent, so the interval is held in memory
  // alone.
  RegistryGetValue(RegRoot::CurrentUser, "HTTPServerUpdateInterval", "none", stored);
  EXPECT_EQ(stored, "none") << "never written";
  server.Settings(server.Url(), Time(0, 2, 0));
  // Moves the third date from January to February. With the dates unchanged the session would send
  // only request 2 and never see the new interval.
  server.payload[2] = Date(2026, 12, 14) + Date(2026, 1, 1) + Date(2026, 2, 2) + Date(2026, 1, 3);
  Expire();
  ASSERT_TRUE(RunUntil([&] { return !main_->WebAccessRunning(); }, 20000));
  // Two minutes would be 120 seconds; the 720 taken before stay.
  EXPECT_EQ(main_->CountdownTag(), 720);
}

TEST_F(SessionTest, ANewSecureAddressRestartsThereAPlainOneIsReportedBack) {
  TempDir certDir;
  const auto certs = MakeTestCertificates(certDir.path());
  ASSERT_TRUE(certs.Ok) << certs.Error;
  CentralServer first(&certs.Server), second(&certs.Server);
  // The second server names its own address, so the move ends there instead of going on.
  second.Settings(second.Url("localhost"));
  first.Settings(second.Url("localhost"));
  StartAt(first.Url("localhost"));
  Expire();
  ASSERT_TRUE(RunUntil([&] { return !main_->WebAccessRunning(); }, 30000));
  // The first session breaks off after 5, whose answer names the other server; request 7 is sent
  // only there, after a start from 1.
  EXPECT_EQ(first.codes, Codes({1, 2, 3, 5}));
  EXPECT_EQ(second.codes, Codes({1, 2, 3, 5, 7}));
  EXPECT_EQ(AppSettings.ServerUrl, second.Url("localhost"));
  std::string stored;
  RegistryGetValue(RegRoot::CurrentUser, "HTTPServer", "", stored);
  EXPECT_EQ(stored, second.Url("localhost"));

  // A plain session never takes an address: request 6 reports the configured one.
  CentralServer plain;
  plain.Settings("https://elsewhere.example/");
  main_->ConnectionsTerminate();
  // The old window goes before StartAt changes the settings and builds a new one.
  main_.reset();
  StartAt(plain.Url());
  Expire();
  ASSERT_TRUE(RunUntil([&] { return !main_->WebAccessRunning(); }, 20000));
  EXPECT_EQ(plain.codes, Codes({1, 2, 3, 5, 6, 7}));
  ASSERT_GE(plain.session.Received.size(), 5u);
  // Index 4 is request 6, since 1, 2, 3 and 5 came before it. Its body is the code byte, the id
  // and the address in use with its length in front.
  EXPECT_EQ(plain.session.Received[4], std::string{6} + kId + Text(plain.Url()));
  EXPECT_EQ(AppSettings.ServerUrl, plain.Url());
}

TEST_F(SessionTest, AuthenticationFailureAsksForCredentials) {
  // No server is needed at this address: the errors are handed to xWebServices directly.
  StartAt("http://127.0.0.1:9/");
  std::vector<ProxyCredentials> presets;
  std::optional<ProxyCredentials> reply;
  // reply is captured by reference, so the test can change the dialog's answer between errors;
  // presets keeps what each dialog was opened with.
  RegisterProxyCredentialsDialog([&](QWidget*, const ProxyCredentials& c) {
    presets.push_back(c);
    return reply;
  });
  // Confirmed: the queue starts over and an access follows at the next tick.
  reply = ProxyCredentials{"DOM", "ana", "ws1", "s3cr3t", false};
  main_->xWebServices.WebServicesError("Authentication error.");
  EXPECT_EQ(main_->WebErrorsCount(), 1);
  EXPECT_EQ(main_->CountdownTag(), 0);
  EXPECT_TRUE(main_->CountdownTimer().isActive());
  EXPECT_EQ(AppSettings.ProxyServerUserName, "ana");
  EXPECT_EQ(main_->xWebServices.Http()->ProxyServerUserName(), "ana");
  std::string stored;
  RegistryGetValue(RegRoot::CurrentUser, "ProxyServerUserName", "", stored);
  // The stored name has a trailing space that the one in use does not.
  EXPECT_EQ(stored, "ana ");
  EXPECT_FALSE(SecretRead(kProxyPasswordSecret).has_value()) << "kept only when asked";
  RegistryGetValue(RegRoot::CurrentUser, "ProxyServerPassword", "none", stored);
  // The password does not go into the ordinary settings, whether or not it is to be kept.
  EXPECT_EQ(stored, "none");
  // With this flag the next confirmation writes the password to the secret store.
  reply->SavePassword = true;
  main_->xWebServices.WebServicesError("Authentication error.");
  EXPECT_EQ(SecretRead(kProxyPasswordSecret).value_or(""), "s3cr3t");
  ASSERT_EQ(presets.size(), 2u);
  // The second dialog opens with the name confirmed in the first.
  EXPECT_EQ(presets[1].UserName, "ana");
  EXPECT_TRUE(presenter_.shown.empty());

  // Cancelled and No: the control is left to repeat; cancelled and Yes: halted.
  main_->CountdownTimer().stop();
  // An empty reply stands for a cancelled dialog, after which the user is asked whether to stop
  // using the server.
  reply.reset();
  presenter_.answer = kAnswerNo;
  main_->xWebServices.WebServicesError("Authentication error.");
  EXPECT_FALSE(main_->xWebServices.Halted());
  EXPECT_FALSE(main_->CountdownTimer().isActive());
  presenter_.answer = kAnswerYes;
  main_->xWebServices.WebServicesError("Authentication error.");
  EXPECT_TRUE(main_->xWebServices.Halted());
  // One question for each cancelled dialog and none for the confirmed ones.
  ASSERT_EQ(presenter_.shown.size(), 2u);
  EXPECT_EQ(presenter_.shown[0].Prompt, "Você deseja desabilitar a conexão com o servidor durante esta sessão?");
  EXPECT_EQ(presenter_.shown[0].Title, "Mondrel");
  // The server menu enables the access again and starts it within the tick.
  main_->ServerMenuClick(0);  // disable
  EXPECT_FALSE(AppSettings.HTTPServerEnabled);
  EXPECT_EQ(main_->WebFieldText(), QStringLiteral("Acesso ao servidor desabilitado."));
  EXPECT_EQ(main_->ServerIconKey(), QStringLiteral("ServerDisabled"));
  // The same menu entry now enables: it lifts the halt and begins an access, which shows as one
  // client in the queue.
  main_->ServerMenuClick(0);
  EXPECT_FALSE(main_->xWebServices.Halted());
  EXPECT_TRUE(main_->WebAccessRunning());
  EXPECT_EQ(main_->xWebServices.ClientsCount(), 1);
}

TEST_F(SessionTest, ThroughAProxyARefusedPasswordBringsTheCredentialsDialog) {
  if (!SquidProxy::Installed()) VEXOR_SKIP_WITHOUT_PEER() << "squid or apache2-utils is not installed";
  TempDir squidDir;
  SquidProxy squid;
  ASSERT_EQ(squid.Start(squidDir.path(), "alice", "s3cret"), "");
  CentralServer server;
  server.Settings(server.Url());
  AppSettings.ProxyServerEnabled = true;
  AppSettings.ProxyServerIP = "127.0.0.1";
  AppSettings.ProxyServerPort = squid.Port();
  AppSettings.ProxyServerUserName = "alice";
  // The proxy was started with another password, so the first access is refused before it reaches
  // the server.
  AppSettings.ProxyServerPassword = "wrong";
  AppSettings.HTTPServerAbsoluteURL = true;
  int asked = 0;
  RegisterProxyCredentialsDialog([&](QWidget*, const ProxyCredentials& c) -> std::optional<ProxyCredentials> {
    ++asked;
    // Only the password is changed. The flag to save it stays as the dialog received it, so no
    // secret may be stored at the end.
    ProxyCredentials given = c;
    given.Password = "s3cret";
    return given;
  });
  StartAt(server.Url());
  Expire();
  // Refused at the proxy, asked, confirmed: the next tick of the countdown passes.
  ASSERT_TRUE(RunUntil([&] { return server.codes.size() == 5 && !main_->WebAccessRunning(); }, 60000))
      << asked << " " << server.codes.size();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(main_->WebErrorsCount(), 1);
  // The refused attempt left no code here; all five belong to the access after the dialog.
  EXPECT_EQ(server.codes, Codes({1, 2, 3, 5, 7}));
  EXPECT_EQ(AppSettings.ProxyServerPassword, "s3cret");
  EXPECT_FALSE(SecretRead(kProxyPasswordSecret).has_value());
}

TEST_F(SessionTest, StatusBarFieldsAndServerMenu) {
  StartAt("http://127.0.0.1:9/");
  // No requests yet.
  main_->UpdateStatusBarLocalConnInfo({});
  EXPECT_EQ(main_->LocalFieldText(), QStringLiteral("0 solicitações,  0,0 respostas/s,  0 erros (0%)"));
  // A repaint count taken before the same update is repeated, to show that equal text costs no
  // paint.
  const int paints = main_->FieldPaints(0);
  main_->UpdateStatusBarLocalConnInfo({});
  EXPECT_EQ(main_->FieldPaints(0), paints) << "an unchanged text is not painted again";
  // 10 errors in 200 requests give the expected 5%.
  ConnRequestsTotal = 200;
  ConnErrorsTotal = 10;
  main_->UpdateStatusBarLocalConnInfo({});
  // Only the end is compared, as the rate before it depends on time.
  EXPECT_TRUE(main_->LocalFieldText().endsWith(QStringLiteral(" 10 erros (5%)")))
      << main_->LocalFieldText().toStdString();
  // A double click on the local field clears the local counters only.
  main_->xWebServices.RequestSent("x", 3);
  auto* local = main_->findChild<QLabel*>(QStringLiteral("picStatusBarField0"));
  ASSERT_NE(local, nullptr);
  QTest::mouseDClick(local, Qt::LeftButton);
  EXPECT_EQ(ConnRequestsTotal, 0);
  EXPECT_EQ(main_->LocalFieldText(), QStringLiteral("0 solicitações,  0,0 respostas/s,  0 erros (0%)"));
  EXPECT_EQ(main_->WebRequestsCount(), 1);
  main_->ResetConnectionStatistics();
  EXPECT_EQ(main_->WebRequestsCount(), 0);

  // The countdown text, then the performance figures.
  main_->CountdownTag(300);
  main_->StatusBarTick();
  EXPECT_EQ(main_->WebFieldText(), QStringLiteral("Próximo acesso em  00:05:00"));
  // The web counters were just reset, so these make 40 accesses; with the two errors that follow,
  // 2 of 40 is 5%.
  for (int i = 0; i < 40; ++i) main_->xWebServices.RequestSent("Obtendo sincronismos ...", 3);
  EXPECT_EQ(main_->WebFieldText(), QStringLiteral("Obtendo sincronismos ..."));
  EXPECT_EQ(main_->OperationIconKey(), QStringLiteral("WebOpDownload"));
  main_->Session().RequestQueue.clear();  // failures of requests that are not starts
  main_->xWebServices.WebServicesError("HTTP error.");
  main_->xWebServices.WebServicesError("Data error.");
  main_->SetupServerMenu();
  // The same actions are read again after later SetupServerMenu calls: 3 and 4 choose what the
  // field shows, and 6 changes its text and effect with that choice.
  QList<QAction*> items = main_->ServersMenu()->actions();
  EXPECT_EQ(items[0]->text(), QStringLiteral("Desabilitar acesso ao servidor"));
  EXPECT_EQ(items[6]->text(), QStringLiteral("Antecipar próximo acesso"));
  EXPECT_TRUE(items[4]->isChecked());
  items[3]->trigger();
  EXPECT_EQ(main_->WebFieldText(), QStringLiteral("40 acessos,  2 erros (5%)"));
  main_->SetupServerMenu();
  EXPECT_EQ(items[6]->text(), QStringLiteral("Reiniciar contadores"));
  EXPECT_TRUE(items[3]->isChecked());
  const int webPaints = main_->FieldPaints(1);
  main_->UpdateStatusBarWebInfo();
  EXPECT_EQ(main_->FieldPaints(1), webPaints);
  // In this mode the entry clears the counters instead of bringing the next access forward.
  items[6]->trigger();
  EXPECT_EQ(main_->WebFieldText(), QStringLiteral("0 acessos,  0 erros (0%)"));
  items[4]->trigger();
  EXPECT_EQ(main_->WebStatusMode(), 0);
  // VEXOR_SHOTS=dir keeps a picture of the window with its status bar.
  if (const char* dir = std::getenv("VEXOR_SHOTS")) {
    ConnRequestsTotal = 1234;
    ConnErrorsTotal = 3;
    main_->UpdateStatusBarLocalConnInfo({});
    main_->resize(1100, 500);
    main_->setEnabled(true);
    main_->show();
    RunFor(300);
    main_->grab().save(QString::fromUtf8(dir) + "/MdiFrmMain-statusbar.png");
  }
}

TEST_F(SessionTest, ConnectionsHandEachUnitToItsTransport) {
  SaveThreeMeters();
  Start();
  auto& units = ProgramObjects().Units;
  ASSERT_EQ(units.size(), 3u);
  // The connections are taken down first, as the units' connection types decide their transport
  // when ConnectionsInitialize runs.
  main_->ConnectionsTerminate();
  // A modem without an access mode, a scheduled modem, a serial line.
  units[0]->ConnPars().ConnType = ConnTypeModem;
  units[0]->ConnPars().AccessMode = 0;
  units[1]->ConnPars().ConnType = ConnTypeModem;
  units[1]->ConnPars().AccessMode = 1;
  units[2]->ConnPars().ConnType = ConnTypeSerial;
  units[2]->ConnPars().Port = 250;
  ConnRequestsTotal = 5;
  main_->ConnectionsInitialize();
  // Starting the connections also clears the request total, set to 5 just before.
  EXPECT_EQ(ConnRequestsTotal, 0);
  EXPECT_FALSE(main_->xConnection.FindClient(*units[0]));
  EXPECT_EQ(main_->xDialUpServices.ClientsCount(), 1) << "only the scheduled modem";
  EXPECT_FALSE(main_->xConnection.FindClient(*units[1]));
  const auto serial = main_->xConnection.FindClient(*units[2]);
  ASSERT_TRUE(serial);
  // A serial client stays in the queue between polls, unlike the dialled one below.
  EXPECT_FALSE(serial->RemoveWhenFinished);
  EXPECT_FALSE(main_->CountdownTimer().isActive()) << "server access is off in these tests";
  // The scheduled access falls due: dialled, removed when finished.
  Q_EMIT main_->xDialUpServices.ConnectionRequested(*units[1]);
  const auto modem = main_->xConnection.FindClient(*units[1]);
  ASSERT_TRUE(modem);
  EXPECT_TRUE(modem->RemoveWhenFinished);
  EXPECT_TRUE(modem->AutomaticDialing);
  // Web-fed units get no transport.
  main_->ConnectionsTerminate();
  // Every unit is changed, so one found in the queue afterwards would have been left from the
  // earlier round.
  for (auto& u : units) u->ConnPars().ConnType = ConnTypeWebServer;
  main_->ConnectionsInitialize();
  for (auto& u : units) EXPECT_FALSE(main_->xConnection.FindClient(*u));
  main_->ConnectionsTerminate();
}

TEST_F(SessionTest, PermissionsReachTheirRegistrarsAndSkipTheRest) {
  SaveThreeMeters();
  Start();
  auto& units = ProgramObjects().Units;
  ASSERT_EQ(units.size(), 3u);
  auto* meter = dynamic_cast<Unit_Vexor*>(units[1].get());
  ASSERT_NE(meter, nullptr);
  ASSERT_EQ(meter->Key(), "Vexor-000017-2");
  CentralServer server;
  server.Settings(server.Url());
  // Lays out one permission record: the type, the registrar number, the meter, the index of the
  // address, four consecutive days and two flags. Day 46000 gives 46000 to 46003, so each field
  // read back shows which position it came from.
  const auto record = [](int type, int n, int m, int index, int day) {
    std::string r{static_cast<char>(type)};
    r += CoerceLongToBytes(n);
    r += static_cast<char>(m);
    r += static_cast<char>(index);
    for (int k = 0; k < 4; ++k) r += CoerceLongToBytes(day + k);
    // The first flag forces the settings and the second the data, as the checks on ForcedSettings
    // and ForcedData confirm.
    return r + std::string{1, 0};
  };
  // Meter 2 of registrar 17; a meter that is not loaded; an index outside the list.
  server.payload[7] = std::string(1, '\x01') + Text(server.Url() + "pages/") + record(0, 17, 2, 0, 46000) +
                      record(0, 17, 9, 0, 1) + record(0, 18, 1, 3, 1);
  // The loaded window starts its connections again against the stand-in.
  AppSettings.ServerUrl = server.Url();
  auto context = std::make_shared<WebManagerContext>();
  context->ServerUrl = [] { return AppSettings.ServerUrl; };
  for (auto& u : units) dynamic_cast<Unit_Vexor&>(*u).WebContext(context);
  AppSettings.HTTPServerEnabled = true;
  // The session has to start anew to pick up the changed address and the enabled flag.
  main_->ConnectionsTerminate();
  main_->ConnectionsInitialize();
  Expire();
  ASSERT_TRUE(RunUntil([&] { return !main_->WebAccessRunning(); }, 20000));
  EXPECT_EQ(server.codes, Codes({1, 2, 3, 5, 7}));
  EXPECT_EQ(meter->HTTPServerUrl(), server.Url() + "pages/");
  const web::WebPermissions p = meter->HTTPServerPermissions();
  EXPECT_EQ(p.SettingsRead, 46000);
  // The fourth of the record's days, 46000 + 3.
  EXPECT_EQ(p.DataWrite, 46003);
  EXPECT_EQ(p.ForcedSettings, 1);
  EXPECT_EQ(p.ForcedData, 0);
  // Meter 3 had no record of its own and must not take the address meant for meter 2.
  EXPECT_NE(dynamic_cast<Unit_Vexor*>(units[2].get())->HTTPServerUrl(), server.Url() + "pages/");
  EXPECT_EQ(main_->WebErrorsCount(), 0) << "the bad records are skipped, the answer accepted";
}

// The flow and quantities registrars take their permissions through the
// same web-client member as the registrar meters, without a cast to either.
TEST_F(SessionTest, PermissionsReachTheFlowAndQuantitiesRegistrars) {
  SaveUnits({{"000017-1", 0}, {"000019", 4}, {"000020", 5}});
  Start();
  auto& units = ProgramObjects().Units;
  ASSERT_EQ(units.size(), 3u);
  // Keyed by type, so the checks do not depend on the load order. Looking up a type that is
  // missing adds a null, which the assertions below catch.
  std::map<std::int32_t, IWebClient_*> byType;
  for (auto& u : units) byType[u->UnitType()] = dynamic_cast<IWebClient_*>(u.get());
  ASSERT_NE(byType[4], nullptr);
  ASSERT_NE(byType[5], nullptr);
  CentralServer server;
  server.Settings(server.Url());
  const auto record = [](int type, int n, int index, int day) {
    std::string r{static_cast<char>(type)};
    r += CoerceLongToBytes(n);
    // These registrars have no meter number, so its place holds zero.
    r += static_cast<char>(0);
    r += static_cast<char>(index);
    for (int k = 0; k < 4; ++k) r += CoerceLongToBytes(day + k);
    // Type 4 sets only the first flag and type 5 only the second, so a swapped pair would show.
    return r + std::string{static_cast<char>(type == 4 ? 1 : 0), static_cast<char>(type == 5 ? 1 : 0)};
  };
  // HX 19 and HY 20; an HY record naming the HX's number is another class.
  server.payload[7] = std::string(1, '\x01') + Text(server.Url() + "hx/") + record(4, 19, 0, 46100) +
                      record(5, 20, 0, 46200) + record(5, 19, 0, 1);
  AppSettings.ServerUrl = server.Url();
  auto context = std::make_shared<WebManagerContext>();
  context->ServerUrl = [] { return AppSettings.ServerUrl; };
  for (auto& u : units) dynamic_cast<IWebClient_&>(*u).WebContext(context);
  AppSettings.HTTPServerEnabled = true;
  main_->ConnectionsTerminate();
  main_->ConnectionsInitialize();
  Expire();
  ASSERT_TRUE(RunUntil([&] { return !main_->WebAccessRunning(); }, 20000));
  // The days lie 100 apart, and the stray record uses day 1, so a record applied to the wrong unit
  // would show in these values.
  for (const auto& [type, day, settings, data] : {std::tuple{4, 46100, 1, 0}, std::tuple{5, 46200, 0, 1}}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(byType[type]->HTTPServerUrl(), server.Url() + "hx/");
    const WebPermissions p = byType[type]->HTTPServerPermissions();
    EXPECT_EQ(p.SettingsRead, day);
    EXPECT_EQ(p.SettingsWrite, day + 1);
    EXPECT_EQ(p.DataRead, day + 2);
    EXPECT_EQ(p.DataWrite, day + 3);
    EXPECT_EQ(p.ForcedSettings, settings);
    EXPECT_EQ(p.ForcedData, data);
  }
}

TEST_F(SessionTest, StatisticsSavedAtUnloadReadBackThroughTheLoader) {
  StartAt("http://127.0.0.1:9/");
  // The fields all differ, so two exchanged in writing or reading would be noticed. No access has
  // run, so saving adds no totals to them.
  AppSettings.WebStats = {DateTimeSerial(2026, 1, 2, 3, 4, 5), 10, 1, 1000, 2000, 7};
  main_->WebStatisticsSave();
  std::string stored;
  ASSERT_TRUE(RegistryGetValue(RegRoot::CurrentUser, "WebStatistics", "", stored));
  const auto back = ReadWebStatistics(stored);
  ASSERT_TRUE(back);
  // ReadWebStatistics must restore every field, the moment included, from the text that
  // WebStatisticsSave wrote.
  EXPECT_EQ(*back, AppSettings.WebStats);
}

}  // namespace
}  // namespace vexor::test
