/*
 * Runs the session driver against a scripted central server held in SessionRig. Access starts a
 * session access and then calls Exchange until the driver has nothing more to ask; Exchange takes
 * the driver's next request, records its code and address, and returns an answer built from
 * payload or actions. What the driver does outside itself arrives in hooks that count or store it.
 * Tests either run whole accesses or set ServerDate and RequestQueue by hand to try a single
 * request.
 */
#include "app/session/WebSessionDriver.h"

#include <gtest/gtest.h>

#include <map>

#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "common/moduleCRC16.h"
#include "session_answers.h"

namespace vexor::session {
namespace {

const std::string kHttps = "https://srv.example/";

// The result is dereferenced unchecked, so the text must be one that EncodeText accepts.
std::string Text(std::string_view t) { return *EncodeText(t); }
std::string Date(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return CoerceDateTimeToBytes(DateTimeSerial(y, mo, d, h, mi, s));
}
// Each number becomes the seconds of a date of its own, so changing one number changes one mark
// and leaves the others equal.
std::string Marks(int a, int s, int p) {
  return Date(2026, 12, 14) + Date(2026, 1, 1, 0, 0, a) + Date(2026, 1, 1, 0, 0, s) + Date(2026, 1, 1, 0, 0, p);
}
// The bytes are written unchecked, so a test can also send times no clock shows, such as 30 hours.
std::string Time(int h, int m, int s) { return {static_cast<char>(h), static_cast<char>(m), static_cast<char>(s)}; }
// The order on the wire is address, interval, timeout, offer. An empty offer still takes its
// length byte.
std::string Settings(std::string_view url, std::string interval, std::string timeout, std::string_view offer = "") {
  return Text(url) + interval + timeout + Text(offer);
}
std::string ActionRecord(std::int32_t code, std::string_view argument = "") {
  return Date(2026, 12, 1) + CoerceLongToBytes(code) + Text(argument);
}

// A scripted central server and everything the driver reaches outside itself.
struct SessionRig {
  AppSettingsValues settings;
  std::vector<std::uint8_t> sent;
  std::vector<std::string> urls, logs;
  std::vector<std::string> offers;  // "version url forced"
  // The starting values let offers through: updates are on and 0.0.0 is the version last declined.
  // Tests overwrite them to block an offer.
  std::map<std::string, std::string> stored{{"AutoUpdateEnabled", "True"}, {"AutoUpdateLastVersion", "0.0.0"}};
  std::vector<ResolvedPermission> applied;
  std::map<std::string, std::string> classes;
  int syncs = 0, restarts = 0, readAll = 0, resyncs = 0, raisedTimeout = 0;
  std::string storedUrl;
  // Payload per request code; a missing code answers an empty payload.
  std::map<std::uint8_t, std::string> payload;
  // Each request for pending actions takes the front entry; once the list is used up the answer is
  // empty, which means no more actions.
  std::vector<std::string> actions;  // answers to request 3, in turn
  // Changes an answer after its CRC was made. Left empty, answers pass unchanged.
  std::function<std::string(std::uint8_t, const std::string&)> corrupt;
  // Declared last: its constructor receives settings and hooks that refer to the members above,
  // which must exist by then.
  WebSessionDriver driver;

  SessionRig() : driver(Settings0(settings), Hooks()) {
    // 0.0.162 becomes part of the session address and is the version that offers are compared
    // with.
    driver.Identity({test::kId, {"Empresa", "Nome", "e@x", "1"}, "0.0.162"});
  }
  // Called within the initialiser list, so the address is already in settings when the driver is
  // constructed.
  static AppSettingsValues& Settings0(AppSettingsValues& s) {
    s.ServerUrl = kHttps;
    return s;
  }
  SessionHooks Hooks() {
    SessionHooks h;
    // Both clocks stand still, so tests can compare exact values: the 1000 ms returns in the time
    // offset and 46000.5 in the reset statistics.
    h.ElapsedMs = [] { return 1000.0; };
    h.Now = [] { return 46000.5; };
    // The explicit length of 5 keeps the leading zero byte, at which a plain literal would end.
    h.UnitEntries = [] { return std::vector<UnitWebEntry>{{0, std::string("\x00\x03\x20\x10\x02", 5), true, 1}}; };
    h.ClassOfKey = [this](const std::string& k) -> std::optional<std::string> {
      auto it = classes.find(k);
      if (it == classes.end()) return std::nullopt;
      return it->second;
    };
    h.ApplyPermission = [this](const ResolvedPermission& p) { applied.push_back(p); };
    h.TimeoutRaised = [this](int s) { raisedTimeout = s; };
    h.StoreServerUrl = [this](const std::string& u) {
      storedUrl = u;
      return true;
    };
    h.ReadSetting = [this](const std::string& n, const std::string& f) {
      auto it = stored.find(n);
      // A name that is not stored gives the caller's fallback.
      return it == stored.end() ? f : it->second;
    };
    h.OfferUpdate = [this](const std::string& v, const std::string& u, bool forced) {
      offers.push_back(v + " " + u + (forced ? " forced" : ""));
    };
    h.RestartProgram = [this] { ++restarts; };
    h.ReadAllMemMass = [this] { ++readAll; };
    h.Resynchronize = [this] { ++resyncs; };
    // Fixed totals, which the statistics reset is expected to store with their signs turned.
    h.CurrentTotals = [] { return WebTotals{10, 2, 300, 400}; };
    h.SynchronizeClients = [this] { ++syncs; };
    h.Log = [this](const std::string& l) { logs.push_back(l); };
    return h;
  }

  // One exchange; false when the driver refused the answer.
  bool Exchange() {
    ByteString request;
    std::string url, status;
    std::int32_t op = 0;
    driver.WebGetNextRequest(request, url, status, op);
    // An empty request means the driver had nothing to send; callers see that as a failed
    // exchange.
    if (request.empty()) return false;
    const auto code = static_cast<std::uint8_t>(request[0]);
    sent.push_back(code);
    urls.push_back(url);
    // A code the test did not script gets an empty entry here, and so an empty payload.
    std::string p = payload[code];
    if (code == kPendingActions) {
      p = actions.empty() ? "" : actions.front();
      if (!actions.empty()) actions.erase(actions.begin());
    }
    // Each answer carries the count 3, so seven answers add 21 to the server count.
    std::string answer = test::Answer(code, p, 3);
    if (corrupt) answer = corrupt(code, answer);
    bool error = false;
    driver.WebProcessResponse(answer, error);
    return !error;
  }
  // The countdown expires and the control serves the queue until it empties
  // or an answer fails (at most `limit` exchanges).
  bool Access(int limit = 40) {
    driver.WebSessionAccess();
    // The limit ends a queue that never empties. Reaching it still returns true, so tests compare
    // the codes sent as well.
    while (driver.WebServicesRequested() && limit-- > 0) {
      if (!Exchange()) return false;
    }
    return true;
  }
};

// The ints are narrowed one by one through the iterator-pair constructor; the vector itself could
// not be braced from ints.
std::vector<std::uint8_t> Codes(std::initializer_list<int> l) { return {l.begin(), l.end()}; }

TEST(WebSessionDriver, FirstAccessRunsTheWholeSessionThenTheBatchLaterOnlyMarks) {
  SessionRig r;
  r.payload[kSessionStart] = Date(2020, 10, 12, 14, 15, 0);
  r.payload[kSyncMarks] = Marks(1, 1, 1);
  r.payload[kSettings] = Settings(kHttps, Time(0, 5, 0), Time(0, 1, 0));
  r.payload[kPermissions] = std::string(1, '\0');
  // One action, so request 3 is sent twice: once to get it and, after request 4 has run it, once
  // more to learn that there are no others.
  r.actions = {ActionRecord(99)};
  ASSERT_TRUE(r.Access());
  // Start, marks, pending actions, run action, pending actions again, settings, permissions. The
  // batch runs after the last of them, hence one sync.
  EXPECT_EQ(r.sent, Codes({1, 2, 3, 4, 3, 5, 7}));
  EXPECT_EQ(r.syncs, 1);
  EXPECT_EQ(r.urls[0], kHttps + "0.0.162/VexorMondrel.asp");
  // The server's date in days is turned into milliseconds, less the 1000 ms that the local clock
  // shows.
  EXPECT_DOUBLE_EQ(r.driver.ServerTimeOffset, DateTimeSerial(2020, 10, 12, 14, 15, 0) * 86400000.0 - 1000.0);
  EXPECT_DOUBLE_EQ(r.settings.WebStats.ServerCount, 7 * 3);
  // The session stays open: the next expiry asks for the marks only, and
  // equal marks go straight to the batch.
  r.sent.clear();
  ASSERT_TRUE(r.Access());
  EXPECT_EQ(r.sent, Codes({2}));
  // An access that asks for the marks alone still ends in the batch.
  EXPECT_EQ(r.syncs, 2);
  // A changed settings mark asks for the settings alone.
  r.sent.clear();
  r.payload[kSyncMarks] = Marks(1, 2, 1);
  ASSERT_TRUE(r.Access());
  EXPECT_EQ(r.sent, Codes({2, 5}));
  // The connections restart: a new session.
  r.sent.clear();
  r.driver.ForgetSession();
  ASSERT_TRUE(r.Access());
  // There is no 4 this time, because the scripted action was used up in the first session.
  EXPECT_EQ(r.sent, Codes({1, 2, 3, 5, 7}));
}

TEST(WebSessionDriver, StartCycleUsesTheDefaultAddressFromTheFourthAttempt) {
  SessionRig r;
  // Each answer fails the envelope check, so no session start ever succeeds.
  r.corrupt = [](std::uint8_t, const std::string&) { return std::string("Error! down"); };
  std::vector<std::string> used;
  // Six attempts show both halves of the cycle: the first three use the configured address and the
  // next three the default one.
  for (int i = 0; i < 6; ++i) {
    EXPECT_FALSE(r.Access());
    used.push_back(r.driver.CurrentServerUrl);
  }
  EXPECT_EQ(used, (std::vector<std::string>{kHttps, kHttps, kHttps, std::string(DefaultServerUrl),
                                            std::string(DefaultServerUrl), std::string(DefaultServerUrl)}));
  EXPECT_EQ(r.driver.SessionStartAttempts, 6);
  // The batch does not run without a session.
  EXPECT_EQ(r.syncs, 0);
}

TEST(WebSessionDriver, GoodSessionStartsEndTheStartCycle) {
  SessionRig r;
  r.payload[kSessionStart] = Date(2020, 10, 12);
  r.payload[kSyncMarks] = Marks(1, 1, 1);
  r.payload[kSettings] = Settings(kHttps, Time(0, 5, 0), Time(0, 1, 0));
  r.payload[kPermissions] = std::string(1, '\0');
  // Each restart of the connections opens a new session at the configured address.
  for (int i = 0; i < 5; ++i) {
    r.driver.ForgetSession();
    // Emptied so that urls[0] is this round's session start.
    r.urls.clear();
    ASSERT_TRUE(r.Access());
    ASSERT_FALSE(r.urls.empty());
    EXPECT_EQ(r.urls[0], kHttps + "0.0.162/VexorMondrel.asp") << i;
    EXPECT_EQ(r.driver.SessionStartAttempts, 0);
  }
  // Two failed starts after a good one are attempts 1 and 2 of a new cycle.
  r.driver.ForgetSession();
  r.corrupt = [](std::uint8_t, const std::string&) { return std::string("Error! down"); };
  EXPECT_FALSE(r.Access());
  EXPECT_FALSE(r.Access());
  EXPECT_EQ(r.driver.SessionStartAttempts, 2);
  // Two attempts are still below the fourth, where the default address would take over.
  EXPECT_EQ(r.driver.CurrentServerUrl, kHttps);
}

TEST(WebSessionDriver, AFailedEnvelopeChangesNothing) {
  SessionRig r;
  r.payload[kSessionStart] = Date(2020, 10, 12);
  r.payload[kSyncMarks] = Marks(1, 1, 1);
  r.payload[kSettings] = Settings("https://other.example/", Time(1, 0, 0), Time(0, 30, 0));
  r.corrupt = [](std::uint8_t code, const std::string& a) {
    std::string out = a;
    // The last two bytes are the CRC, so size - 3 is the last byte of the payload.
    if (code == kSettings) out[out.size() - 3] ^= 1;  // CRC fails
    return out;
  };
  EXPECT_FALSE(r.Access());
  // The refused request stays at the front with permissions behind it, so a later access can ask
  // for it again.
  EXPECT_EQ(r.driver.RequestQueue, std::string{kSettings} + std::string{kPermissions});
  // The payload named another address, an hour and 30 minutes; the old address, 5 minutes and 60
  // seconds must all stand.
  EXPECT_EQ(r.settings.ServerUrl, kHttps);
  EXPECT_EQ(r.settings.HTTPServerUpdateInterval, 5);
  EXPECT_EQ(r.settings.HTTPServerTimeout, 60);
  EXPECT_TRUE(r.storedUrl.empty());
}

TEST(WebSessionDriver, ServerIntervalAndTimeoutOnlyRaise) {
  struct Case {
    std::string interval, timeout;
    // raised is what the TimeoutRaised hook received; 0 means it was not called, as when the
    // offered time is lower than the present one or out of range.
    int minutes, seconds, raised;
  } cases[] = {
      {Time(0, 10, 0), Time(0, 2, 0), 10, 120, 120},
      {Time(0, 2, 0), Time(0, 0, 30), 5, 60, 0},
      {Time(1, 30, 0), Time(1, 0, 0), 90, 3600, 3600},  // 90 stays 90
      {Time(30, 0, 0), Time(2, 0, 0), 5, 60, 0},        // beyond a day, beyond an hour: ignored
  };
  for (const auto& c : cases) {
    SessionRig r;
    // A ServerDate other than 0 stands for an open session, and the queue is set by hand, so the
    // test can start at the settings request.
    r.driver.ServerDate = 1;
    r.driver.RequestQueue = std::string{kSettings};
    r.payload[kSettings] = Settings(kHttps, c.interval, c.timeout);
    ASSERT_TRUE(r.Exchange());
    EXPECT_EQ(r.settings.HTTPServerUpdateInterval, c.minutes);
    EXPECT_EQ(r.settings.HTTPServerTimeout, c.seconds);
    EXPECT_EQ(r.raisedTimeout, c.raised);
  }
}

TEST(WebSessionDriver, NewAddressRestartsOnlyFromASecureSession) {
  {
    SessionRig r;
    r.driver.ServerDate = 1;
    r.driver.RequestQueue = std::string{kSettings} + std::string{kPermissions};
    r.payload[kSettings] = Settings("https://new.example/", Time(0, 5, 0), Time(0, 1, 0));
    ASSERT_TRUE(r.Exchange());
    // Taking the new address drops the permissions request that was still waiting and opens a
    // session at the new server.
    EXPECT_EQ(r.driver.RequestQueue, std::string{kSessionStart});
    EXPECT_EQ(r.settings.ServerUrl, "https://new.example/");
    EXPECT_EQ(r.driver.CurrentServerUrl, "https://new.example/");
    EXPECT_EQ(r.storedUrl, "https://new.example/");
    EXPECT_EQ(r.driver.ServerDate, 0);
    // The restart itself already counts as the first attempt of a start cycle.
    EXPECT_EQ(r.driver.SessionStartAttempts, 1);
    // There the server names yet another address: the one now configured is reported.
    r.driver.ServerDate = 1;
    r.driver.RequestQueue = std::string{kSettings};
    r.payload[kSettings] = Settings("https://third.example/", Time(0, 5, 0), Time(0, 1, 0));
    ASSERT_TRUE(r.Exchange());
    EXPECT_EQ(r.driver.RequestQueue, std::string{kSendAddress});
    EXPECT_EQ(r.settings.ServerUrl, "https://new.example/");
    // An empty answer to the reported address is enough to finish that request.
    ASSERT_TRUE(r.Exchange());
    EXPECT_TRUE(r.driver.RequestQueue.empty());
  }
  for (const std::string& session : {std::string("http://srv.example/"), kHttps}) {
    SessionRig r;
    r.settings.ServerUrl = session;
    // The rig was built with kHttps, so the address in use must be replaced along with the
    // configured one.
    r.driver.CurrentServerUrl = session;
    r.driver.ServerDate = 1;
    r.driver.RequestQueue = std::string{kSettings};
    // From plain HTTP, or to a plain address: reported back, never taken.
    const std::string offered = session == kHttps ? "http://new.example/" : "https://new.example/";
    r.payload[kSettings] = Settings(offered, Time(0, 5, 0), Time(0, 1, 0));
    ASSERT_TRUE(r.Exchange());
    EXPECT_EQ(r.driver.RequestQueue, std::string{kSendAddress}) << session;
    EXPECT_EQ(r.settings.ServerUrl, session);
    EXPECT_TRUE(r.storedUrl.empty());
  }
}

TEST(SettingsOffer, SplitAgainstDeclinedAndRunningVersions) {
  using K = SettingsOffer::Kind;
  // The declined version is checked before the missing address: "0.0.163" alone is Malformed, but
  // Nothing once 0.0.163 was declined. Versions that are not newer, or cannot be read, and
  // addresses other than http or https also give Nothing, so they do not fail the answer.
  struct Case {
    const char* offer;
    const char* declined;
    K kind;
  } cases[] = {
      {"", "0.0.0", K::Nothing},
      {"0.0.163,https://u.example/p", "0.0.0", K::Offer},
      {" 0.0.163 , http://u.example/p ", "0.0.0", K::Offer},
      {"0.0.163,https://u.example/p", "0.0.163", K::Nothing},  // declined already
      {"0.0.163", "0.0.0", K::Malformed},
      {"0.0.163", "0.0.163", K::Nothing},
      {"0.0.99,https://u.example/p", "0.0.0", K::Nothing},  // older, numerically
      {"0.0.162,https://u.example/p", "0.0.0", K::Nothing},
      {"0.0.163,file:///tmp/x", "0.0.0", K::Nothing},
      {"0.0.163,ftp://u.example/p", "0.0.0", K::Nothing},
      {"x.y,https://u.example/p", "0.0.0", K::Nothing},
  };
  for (const auto& c : cases) {
    const SettingsOffer o = ReadSettingsOffer(c.offer, c.declined, "0.0.162");
    EXPECT_EQ(o.What, c.kind) << c.offer;
    if (c.kind == K::Offer) {
      // The offer with spaces around its items must give the same bare version.
      EXPECT_EQ(o.Version, "0.0.163");
    }
  }
}

TEST(WebSessionDriver, SettingsOfferIsCheckedBeforeAnythingApplies) {
  SessionRig r;
  r.driver.ServerDate = 1;
  r.driver.RequestQueue = std::string{kSettings};
  // A newer version without an address is malformed and refuses the whole answer, so the 9 minutes
  // beside it must not apply and the request stays queued.
  r.payload[kSettings] = Settings(kHttps, Time(0, 9, 0), Time(0, 1, 0), "0.0.200");
  EXPECT_FALSE(r.Exchange());
  EXPECT_EQ(r.settings.HTTPServerUpdateInterval, 5);
  EXPECT_EQ(r.driver.RequestQueue, std::string{kSettings});
  r.payload[kSettings] = Settings(kHttps, Time(0, 9, 0), Time(0, 1, 0), "0.0.200,https://u.example/f");
  EXPECT_TRUE(r.Exchange());
  EXPECT_EQ(r.offers, std::vector<std::string>{"0.0.200 https://u.example/f"});
  // With updates switched off, the offer that was refused before no longer fails the answer.
  r.stored["AutoUpdateEnabled"] = "False";
  r.driver.RequestQueue = std::string{kSettings};
  r.payload[kSettings] = Settings(kHttps, Time(0, 9, 0), Time(0, 1, 0), "0.0.200");  // not even read
  EXPECT_TRUE(r.Exchange());
  EXPECT_EQ(r.offers.size(), 1u);
}

TEST(WebSessionDriver, PendingActions) {
  // Each record is paired with the effects it should have. An argument that cannot be used offers
  // nothing, yet the action still counts as done and the session goes on.
  struct Case {
    std::string record;
    std::vector<std::string> offers;
    int restarts, readAll, resyncs;
  } cases[] = {
      {ActionRecord(3, "0.0.163 , False , https://u.example/f"), {"0.0.163 https://u.example/f"}, 0, 0, 0},
      {ActionRecord(3, "0.0.163,True,https://u.example/f"), {"0.0.163 https://u.example/f forced"}, 0, 0, 0},
      {ActionRecord(3, "0.0.99,True,https://u.example/f"), {}, 0, 0, 0},  // older numerically
      {ActionRecord(3, "0.0.163,True"), {}, 0, 0, 0},                     // fewer than three items
      {ActionRecord(3, "0.0.163,True,file:///x"), {}, 0, 0, 0},
      {ActionRecord(3, "0.0.170,False,https://u.example/f"), {}, 0, 0, 0},  // declined before
      {ActionRecord(2), {}, 1, 0, 0},
      {ActionRecord(5, "ignored"), {}, 0, 1, 0},
      {ActionRecord(6), {}, 0, 0, 1},
      {ActionRecord(0), {}, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SessionRig r;
    // Only the declined version itself is held back: 0.0.170 is not offered, while the lower
    // 0.0.163 still is.
    r.stored["AutoUpdateLastVersion"] = "0.0.170";
    r.driver.ServerDate = 1;
    r.driver.RequestQueue = std::string{kPendingActions};
    r.actions = {c.record};
    ASSERT_TRUE(r.Exchange());
    // The first exchange merely reads the record and queues its execution; the effects are checked
    // after the second.
    EXPECT_EQ(r.driver.RequestQueue, std::string{kRunAction});
    ASSERT_TRUE(r.Exchange());
    // The action ran; the next request asks for further actions.
    EXPECT_EQ(r.driver.RequestQueue, std::string{kPendingActions});
    EXPECT_EQ(r.offers, c.offers);
    EXPECT_EQ(r.restarts, c.restarts);
    EXPECT_EQ(r.readAll, c.readAll);
    EXPECT_EQ(r.resyncs, c.resyncs);
    ASSERT_TRUE(r.Exchange());  // no more actions
    EXPECT_TRUE(r.driver.RequestQueue.empty());
    // The batch runs once, when the queue has emptied after the last answer.
    EXPECT_EQ(r.syncs, 1);
  }
}

TEST(WebSessionDriver, RestartSessionActionAndStatisticsReset) {
  SessionRig r;
  r.driver.ServerDate = 1;
  // Filled with text so that clearing them can be seen.
  r.driver.SyncMarks = {"a", "b", "c"};
  r.driver.RequestQueue = std::string{kPendingActions};
  r.actions = {ActionRecord(1)};
  ASSERT_TRUE(r.Exchange());
  ASSERT_TRUE(r.Exchange());
  // This action leads to a new session start, where the others go on to ask for further actions.
  EXPECT_EQ(r.driver.RequestQueue, std::string{kSessionStart});
  EXPECT_EQ(r.driver.ServerDate, 0);
  EXPECT_EQ(r.driver.SyncMarks[0], "");

  SessionRig s;
  // Every field starts with a value other than the one expected after the reset, so a field left
  // untouched would show.
  s.settings.WebStats = {1, 100, 5, 1000, 2000, 9};
  s.driver.ServerDate = 1;
  s.driver.RequestQueue = std::string{kPendingActions};
  s.actions = {ActionRecord(4)};
  ASSERT_TRUE(s.Exchange());
  ASSERT_TRUE(s.Exchange());
  // The save at shutdown adds the control's totals (10, 2, 300, 400): only what follows counts.
  EXPECT_EQ(s.settings.WebStats, (WebStatisticsRecord{46000.5, -10, -2, -300, -400, 0}));
  // Resetting the statistics also restarts the program.
  EXPECT_EQ(s.restarts, 1);
}

TEST(WebSessionDriver, PermissionRecordsSkipTheBadAndApplyTheRest) {
  SessionRig r;
  // The number is padded to six digits in the first key and to eight in the second. The second key
  // exists but has a class that does not fit type 62, so its record must be skipped.
  r.classes = {{"Vexor-000800-2", "Unit_Vexor"}, {"ABB-M1M30-00000077", "Unit_Vexor"}};
  // Braces matter here: std::string{1, 0} is the two bytes 1 and 0, while std::string(16, '\0') is
  // sixteen zeros.
  const auto rec = [](int type, int n, int m, int index) {
    return std::string{static_cast<char>(type)} + CoerceLongToBytes(n) + static_cast<char>(m) +
           static_cast<char>(index) + std::string(16, '\0') + std::string{1, 0};
  };
  r.driver.ServerDate = 1;
  r.driver.RequestQueue = std::string{kPermissions};
  // The leading byte says that one address follows, so only index 0 is valid. Of the five records,
  // the first applies; the others have a wrong class, an unknown key, index 5 and an unknown type.
  r.payload[kPermissions] = std::string{1} + Text(kHttps + "u/") + rec(0, 800, 2, 0) + rec(62, 77, 0, 0) +
                            rec(0, 801, 1, 0) + rec(0, 800, 2, 5) + rec(99, 1, 0, 0);
  ASSERT_TRUE(r.Exchange());
  ASSERT_EQ(r.applied.size(), 1u);
  EXPECT_EQ(r.applied[0].Key, "Vexor-000800-2");
  EXPECT_EQ(r.applied[0].Url, kHttps + "u/");
  // One log line for each skipped record.
  EXPECT_EQ(r.logs.size(), 4u);
  EXPECT_TRUE(r.driver.RequestQueue.empty());
  for (const auto& l : r.logs) {
    // Log lines must not reveal the identifier the program signs on with.
    EXPECT_EQ(l.find(test::kId), std::string::npos);
  }
}

TEST(WebSessionDriver, RequestBodies) {
  SessionRig r;
  const auto body = [&](std::uint8_t code) {
    // The queue is replaced by the one request wanted, and no answer is given back, so each call
    // stands on its own.
    r.driver.RequestQueue = std::string{static_cast<char>(code)};
    ByteString request;
    std::string url, status;
    std::int32_t op = 0;
    r.driver.WebGetNextRequest(request, url, status, op);
    return std::make_pair(request, op);
  };
  // The eight bytes after the head are the unit from the UnitEntries hook: type 0, five key bytes,
  // on line, and 1.
  EXPECT_EQ(body(kPermissions).first,
            RequestHead(kPermissions, test::kId) + std::string("\x00\x00\x03\x20\x10\x02\x01\x01", 8));
  EXPECT_EQ(body(kSendAddress).first, RequestHead(kSendAddress, test::kId) + Text(kHttps));
  EXPECT_EQ(body(kSyncMarks), std::make_pair(RequestHead(kSyncMarks, test::kId), 3));
  const auto start = body(kSessionStart).first;
  EXPECT_EQ(start.substr(0, 17), RequestHead(kSessionStart, test::kId));
  // Revision 162 is 0xA2, sent with three zero bytes before it.
  EXPECT_NE(start.find(std::string("\x00\x00\x00\xA2", 4)), std::string::npos);
  // A configured address that a Text cannot carry is never sent.
  r.settings.ServerUrl = "https://" + std::string(300, 'a') + "/";
  EXPECT_TRUE(body(kSendAddress).first.empty());
  // The request is dropped as well, so it cannot block the queue.
  EXPECT_TRUE(r.driver.RequestQueue.empty());
}

}  // namespace
}  // namespace vexor::session
