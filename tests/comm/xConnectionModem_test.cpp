// The modem transport against the Hayes modem simulator on a pseudo-terminal.
#include "comm/xConnectionModem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "comm/AnswerBound.h"
#include "comm/SerialPortPath.h"
#include "common/DaySerial.h"
#include "fake_unit_fixture.h"
#include "modem_sim_fixture.h"
#include "platform/moduleRegistry.h"
#include "socket_fixture.h"
#include "support/ConfigHome.h"
#include "support/DataHome.h"
#include "support/PeerSkip.h"
#include "support/TempDir.h"
#include "support/UnitTypesRegistered.h"

namespace vexor {
namespace {

using test::FakeUnit;
using test::RunFor;
using test::RunUntil;

// Plays calls between the modem transport and a simulated modem that logs the commands it gets. A
// test scripts how a dialled number ends, queues units with AddClient and runs the event loop
// until AccessEnded or some other sign shows that the call got far enough. The outcome is then
// read from three sides: the unit's statuses and access fields, the rows caught from
// ConnLogWriter, and the simulator's log. Dates come from a fixed clock, while the waits run in
// real time. A test skips itself when the simulator gives a reason for it.
constexpr std::int32_t kPort = 11;

class ModemTest : public ::testing::Test {
 protected:
  ModemTest() : t(nullptr, [this] { return now; }) {
    // Waits that a loaded machine meets; tests of a silent modem shorten the one they wait out.
    t.SetSetupWaits(5000, 10000);
    t.CommPort(kPort);
    // The row is the unit's LastAccessResult at the moment of writing, so the transport must set
    // the result before it calls the writer.
    t.ConnLogWriter = [this](Unit_& u) { logged.push_back(static_cast<FakeUnit*>(&u)->pars.LastAccessResult); };
    QObject::connect(&t, &xConnectionModem::AccessEnded, [this](Unit_&, bool recorded) { ended.push_back(recorded); });
  }
  ~ModemTest() override { t.Terminate(); }
  // The daily access time equals the fixture's clock, 6:00 on 2 March 2026, so a recorded access
  // must move NextAccess to 6:00 on 3 March and not leave it on the same day.
  void Prepare(FakeUnit& u, const std::string& number) {
    u.pars.ConnType = ConnTypeModem;
    u.pars.Port = kPort;
    u.pars.Baudrate = 9600;
    u.pars.StopBit = 1;
    u.pars.PhoneNumber = number;
    u.pars.AccessMode = 1;  // daily
    u.pars.AccessTime = TimeSerial(6, 0, 0);
    u.pars.Timeout = 5000;
    u.next.Message = "PING";
    // Four bytes is the length of "PING", which a connected call echoes, so one echo completes the
    // answer.
    u.next.ResponseLength = 4;
  }
  std::unique_ptr<test::ModemSim> Sim(const std::vector<std::string>& scripts,
                                      const std::vector<std::string>& extra = {}) {
    auto sim = std::make_unique<test::ModemSim>(dir.path(), kPort, scripts, extra);
    return sim;
  }

  test::TempDir dir;
  double now = DateTimeSerial(2026, 3, 2, 6, 0, 0);
  std::vector<std::string> logged;
  // One entry for each AccessEnded: true when the access was recorded, false when it left no row
  // and no new date.
  std::vector<bool> ended;
  FakeUnit a, b;
  // Declared last, so destroyed first: its clock and its handlers use now, logged and ended above.
  xConnectionModem t;
};

TEST_F(ModemTest, EachDialResultLeadsToItsStatusAndLogRow) {
  struct Case {
    std::string action;
    std::int32_t status;   // the status the call ended with
    const char* row;       // nullptr: no row, NextAccess unchanged
    bool endless = false;  // the unit's pass never finishes
  };
  // BUSY and NO DIALTONE leave neither row nor date, so the access is still due. NO ANSWER and NO
  // CARRIER are recorded as accesses made, though they failed.
  const Case cases[] = {
      {"CONNECT", 2, "Ok!"},
      {"NOISY", 2, "Ok!"},
      {"SPLIT", 2, "Ok!"},
      {"BUSY", -3, nullptr},
      {"NO DIALTONE", -2, nullptr},
      {"NO ANSWER", -4, "Erro \"NO ANSWER\"!"},
      {"NO CARRIER", -5, "Erro \"NO CARRIER\"!"},
      {"DROP:6", -5, "Erro \"NO CARRIER\"!", true},
      // The reply's two pieces fall into two arrivals, an answer between them.
      {"DROPSPLIT:6", -5, "Erro \"NO CARRIER\"!", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    auto sim = Sim({"5551234=" + c.action});
    if (!sim->SkipReason().empty()) VEXOR_SKIP_WITHOUT_PEER() << sim->SkipReason();
    ASSERT_EQ(sim->Failure(), "");
    FakeUnit u;
    Prepare(u, "555-1234");
    // A unit that finished would leave and end the call before the simulator drops it. One that
    // never finishes keeps the line up until NO CARRIER arrives.
    if (c.endless) u.decide = [](const FakeUnit::Answer&) { return ResponseOutcome{}; };
    logged.clear();
    ended.clear();
    t.AddClient(u, true, true, false);
    ASSERT_TRUE(RunUntil([&] { return !ended.empty(); }, 60000));
    EXPECT_EQ(u.ConnStatus(), 0);
    // Also guards the index size() - 2 used below.
    ASSERT_GE(u.statusHistory.size(), 2u);
    EXPECT_EQ(u.statusHistory[0], 1);  // dialling
    // The last status is the 0 of the unit leaving, so the one before it is the call's result:
    // BUSY ends the history with -3, 0.
    EXPECT_EQ(u.statusHistory[u.statusHistory.size() - 2], c.status);
    // The number was given as 555-1234: the hyphen is dropped before dialling, and one dial is
    // enough for each result.
    EXPECT_EQ(sim->Lines("cmd ATD"), std::vector<std::string>{"cmd ATD 5551234"});
    if (c.row != nullptr) {
      EXPECT_EQ(logged, std::vector<std::string>{c.row});
      EXPECT_EQ(ended, std::vector<bool>{true});
      EXPECT_EQ(u.pars.LastAccessDate, now);
      EXPECT_EQ(u.pars.NextAccess, DateTimeSerial(2026, 3, 3, 6, 0, 0));
      EXPECT_EQ(u.pars.LastAccessMode, 0);  // a manual access
    } else {
      EXPECT_TRUE(logged.empty());
      EXPECT_EQ(ended, std::vector<bool>{false});
      EXPECT_EQ(u.pars.NextAccess, 0);
    }
    if (c.status == 2) {
      ASSERT_FALSE(u.answers.empty());
      EXPECT_EQ(u.answers[0].bytes, "PING");  // the call echoes
    }
    // The unit is local to this pass, so it must be off the transport before it is destroyed. The
    // short run lets pending events be delivered while the unit and the simulator still exist.
    t.Terminate();
    t.CommPort(kPort);
    RunFor(50);
  }
}

// On a failure the transport hands over the text and a callback, and keeps the unit queued until
// the callback runs. The test stores the callback to hold the notice open, looks at the unit
// meanwhile, and then calls it.
TEST_F(ModemTest, AManualFailureWaitsForTheNoticeToBeClosed) {
  auto sim = Sim({"5551234=BUSY"});
  if (!sim->SkipReason().empty()) VEXOR_SKIP_WITHOUT_PEER() << sim->SkipReason();
  ASSERT_EQ(sim->Failure(), "");
  std::string shown;
  std::function<void()> close;
  t.FailureNotice = [&](const std::string& text, std::function<void()> closed) {
    shown = text;
    close = std::move(closed);
  };
  t.CommPort(kPort);
  Prepare(a, "5551234");
  t.AddClient(a, true, true, false);
  ASSERT_TRUE(RunUntil([&] { return close != nullptr; }, 60000));
  // The notice says LINE BUSY although the modem's own reply was BUSY.
  EXPECT_EQ(shown, "Não foi possível estabelecer a conexão com o modem remoto.\r\n(\"LINE BUSY\")");
  RunFor(100);
  EXPECT_EQ(a.ConnStatus(), -3);  // still queued: nothing happens until the user answers
  close();
  ASSERT_TRUE(RunUntil([&] { return a.ConnStatus() == 0; }));
  EXPECT_FALSE(t.IsPortOpen());
}

TEST_F(ModemTest, AnAutomaticAccessRecordsItsModeAndAMissingPortWritesNoRow) {
  auto sim = Sim({"5551234=NO ANSWER"});
  if (!sim->SkipReason().empty()) VEXOR_SKIP_WITHOUT_PEER() << sim->SkipReason();
  ASSERT_EQ(sim->Failure(), "");
  t.CommPort(kPort);
  Prepare(a, "5551234");
  t.AddClient(a, false, true, true);
  ASSERT_TRUE(RunUntil([&] { return !ended.empty(); }, 60000));
  EXPECT_EQ(a.pars.LastAccessMode, 1);
  EXPECT_EQ(a.pars.LastAccessResult, "Erro \"NO ANSWER\"!");
  // No connection came about, so the whole access was setup and the two durations must agree.
  EXPECT_EQ(a.pars.LastAccessSetupDuration, a.pars.LastAccessTotalDuration);

  ended.clear();
  xConnectionModem missing;
  missing.CommPort(kPort + 1);  // no device behind this number
  Prepare(b, "5551234");
  b.pars.Port = kPort + 1;
  // The fixture's constructor wired only its own transport, so this second one needs its own
  // connection to the shared list.
  QObject::connect(&missing, &xConnectionModem::AccessEnded, [&](Unit_&, bool r) { ended.push_back(r); });
  missing.AddClient(b, false, true, true);
  ASSERT_TRUE(RunUntil([&] { return !ended.empty(); }, 60000));
  EXPECT_EQ(ended, std::vector<bool>{false});
  // Searched for in the whole history, because the unit has moved on to other statuses by the time
  // the access ends.
  EXPECT_NE(std::find(b.statusHistory.begin(), b.statusHistory.end(), -1), b.statusHistory.end());
  missing.Terminate();
}

// A device stored for the port outside /dev is never opened; one chosen
// under /dev while the transport runs is taken at the next open.
TEST_F(ModemTest, AStoredDeviceIsCheckedAndReadAtEachOpen) {
  auto sim = Sim({"5551234=CONNECT"});
  if (!sim->SkipReason().empty()) VEXOR_SKIP_WITHOUT_PEER() << sim->SkipReason();
  ASSERT_EQ(sim->Failure(), "");
  test::ConfigHome home;
  // This name lies in the test's temporary directory, outside /dev, even though it leads to the
  // simulator's terminal. The first half of the test relies on that.
  const std::string link = (dir.path() / "modem").string();
  SetSerialPortPath(kPort, {});
  // Written straight to the registry, so that the check made when the port is opened is what
  // refuses the path.
  ASSERT_TRUE(RegistrySetValue(RegRoot::CurrentUser, "SerialPort" + std::to_string(kPort), link));
  Prepare(a, "5551234");
  t.AddClient(a, false, true, true);
  ASSERT_TRUE(RunUntil([&] { return !ended.empty(); }, 60000));
  EXPECT_EQ(ended, std::vector<bool>{false});
  EXPECT_TRUE(sim->Lines("cmd").empty());
  EXPECT_NE(std::find(a.statusHistory.begin(), a.statusHistory.end(), -1), a.statusHistory.end());

  ended.clear();
  // The canonical path follows the link to the terminal device itself. A false result means that
  // the path was stored.
  ASSERT_FALSE(StoreSerialPortPath(kPort, std::filesystem::canonical(link).string()));
  t.AddClient(a, false, true, true);
  // The first command reaching the simulator is proof enough that the new path was opened; the
  // call itself need not end.
  ASSERT_TRUE(RunUntil([&] { return !sim->Lines("cmd").empty(); }, 60000));
}

// The second unit has the same number, so it is served on the line the first one opened. Each
// still gets its own AccessEnded and its own row.
TEST_F(ModemTest, TwoUnitsOfOneNumberShareOneCall) {
  auto sim = Sim({"5551234=CONNECT"});
  if (!sim->SkipReason().empty()) VEXOR_SKIP_WITHOUT_PEER() << sim->SkipReason();
  ASSERT_EQ(sim->Failure(), "");
  t.CommPort(kPort);
  Prepare(a, "5551234");
  Prepare(b, "5551234");
  t.AddClient(a, true, true, false);
  t.AddClient(b, false, true, false);
  ASSERT_TRUE(RunUntil([&] { return ended.size() == 2; }, 60000));
  EXPECT_EQ(sim->Lines("cmd ATD").size(), 1u);
  EXPECT_EQ(logged, (std::vector<std::string>{"Ok!", "Ok!"}));
  // The second unit passes through dialling and connected like the first, though no dial is made
  // for it; hence its setup duration of 0.
  EXPECT_EQ(b.statusHistory[0], 1);
  EXPECT_EQ(b.statusHistory[1], 2);
  EXPECT_EQ(b.pars.LastAccessSetupDuration, 0);
  EXPECT_FALSE(t.IsPortOpen());  // hung up after the last unit
}

TEST_F(ModemTest, AnotherNumberHangsUpAndDialsAgainThreeSecondsLater) {
  auto sim = Sim({"5551234=CONNECT", "5559876=CONNECT"});
  if (!sim->SkipReason().empty()) VEXOR_SKIP_WITHOUT_PEER() << sim->SkipReason();
  ASSERT_EQ(sim->Failure(), "");
  Prepare(a, "5551234");
  Prepare(b, "5559876");
  t.AddClient(a, true, true, false);
  t.AddClient(b, false, true, false);
  ASSERT_TRUE(RunUntil([&] { return !a.answers.empty(); }, 60000));
  const auto first = a.answers[0].at;
  ASSERT_TRUE(RunUntil([&] { return !b.answers.empty(); }, 60000));
  // Both times are taken at an answer, so the gap also holds the second call's setup. Only a lower
  // bound can be checked.
  EXPECT_GE(b.answers[0].at - first, std::chrono::milliseconds(xConnectionModem::kHangUpPauseMs));
  EXPECT_EQ(sim->Lines("cmd ATD"), (std::vector<std::string>{"cmd ATD 5551234", "cmd ATD 5559876"}));
  // One hang-up between the two calls; the line hangs up again once the
  // last unit has left, which may already have happened.
  std::vector<std::string> calls;
  // Reduces the log to dials and hang-ups in the order they happened, leaving out the setup
  // commands.
  for (const std::string& l : sim->Lines("")) {
    if (l.rfind("cmd ATD", 0) == 0) calls.push_back(l);
    if (l.rfind("hangup", 0) == 0) calls.emplace_back("hangup");
  }
  // The three-element range below needs at least this many entries.
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 3),
            (std::vector<std::string>{"cmd ATD 5551234", "hangup", "cmd ATD 5559876"}));
}

TEST_F(ModemTest, ASilentModemOrDialEndsAfterBoundedAttempts) {
  struct Case {
    std::vector<std::string> extra;
    std::string script;
    // Only the wait that is meant to run out is short: 150 ms for the OK in the first case, 600 ms
    // for the dial in the second. The other stays long, so a loaded machine does not end the
    // attempt for the wrong reason.
    int okWaitMs, dialWaitMs;
    std::int32_t status;
    // Without an OK the transport never gets as far as dialling, hence 0 dials. With a silent dial
    // the setup is repeated before each one, so both counts are the same.
    std::size_t ate0, atd;
  };
  const Case cases[] = {
      {{"--mute-ok", "99"}, "5551234=CONNECT", 150, 10000, -1, xConnectionModem::kMaxInitAttempts, 0},
      {{}, "5551234=SILENT", 5000, 600, -4, xConnectionModem::kMaxDialAttempts, xConnectionModem::kMaxDialAttempts},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    auto sim = Sim({c.script}, c.extra);
    if (!sim->SkipReason().empty()) VEXOR_SKIP_WITHOUT_PEER() << sim->SkipReason();
    ASSERT_EQ(sim->Failure(), "");
    FakeUnit u;
    Prepare(u, "5551234");
    t.CommPort(kPort);
    t.SetSetupWaits(c.okWaitMs, c.dialWaitMs);
    ended.clear();
    t.AddClient(u, true, true, false);
    ASSERT_TRUE(RunUntil([&] { return !ended.empty(); }, 60000));
    EXPECT_NE(std::find(u.statusHistory.begin(), u.statusHistory.end(), c.status), u.statusHistory.end());
    // The simulator may log its last command after the transport gave up.
    RunUntil([&] { return sim->Lines("cmd ATE0").size() >= c.ate0 && sim->Lines("cmd ATD").size() >= c.atd; });
    // The wait above is not asserted. Equality here catches too few commands as well as too many.
    EXPECT_EQ(sim->Lines("cmd ATE0").size(), c.ate0);
    EXPECT_EQ(sim->Lines("cmd ATD").size(), c.atd);
    t.Terminate();
  }
}

TEST_F(ModemTest, ANumberWithCommandsInItIsNeverDialled) {
  auto sim = Sim({"5551234=CONNECT"});
  if (!sim->SkipReason().empty()) VEXOR_SKIP_WITHOUT_PEER() << sim->SkipReason();
  ASSERT_EQ(sim->Failure(), "");
  std::string shown;
  t.FailureNotice = [&](const std::string& text, std::function<void()> closed) {
    shown = text;
    // Closed from inside the notice itself, so the transport must cope with the callback running
    // before FailureNotice returns.
    closed();
  };
  t.CommPort(kPort);
  Prepare(a, "5551234;ATH\r");
  t.AddClient(a, true, true, false);
  ASSERT_TRUE(RunUntil([&] { return !ended.empty(); }, 60000));
  EXPECT_EQ(shown, kInvalidPhoneNumberText);
  // Not even a setup command was sent: the number is refused before the modem is spoken to.
  EXPECT_TRUE(sim->Lines("cmd").empty());
}

TEST_F(ModemTest, RemovingAUnitWhileDiallingAbandonsTheCall) {
  auto sim = Sim({"5551234=SILENT"});
  if (!sim->SkipReason().empty()) VEXOR_SKIP_WITHOUT_PEER() << sim->SkipReason();
  ASSERT_EQ(sim->Failure(), "");
  // The dial wait is 60 s and the removal below must be done within 30 s, so a pass shows that the
  // call was abandoned and not waited out.
  t.SetSetupWaits(5000, 60000);
  Prepare(a, "5551234");
  t.AddClient(a, true, false, false);
  ASSERT_TRUE(RunUntil([&] { return a.ConnStatus() == 1; }, 60000));
  t.RemoveClient(a);
  ASSERT_TRUE(
      RunUntil([&] { return a.ConnStatus() == 0 && t.ClientCount() == 0; }, 30000));  // well before the dial wait
  EXPECT_FALSE(t.IsPortOpen());
  EXPECT_EQ(ended, std::vector<bool>{false});  // a call never made: no record
}

// Noise without end on a call, and a unit that always wants one byte more:
// the answer is cut at its bounds as on any other line, one failed exchange,
// logged, and the unit's end of pass ends the call.
TEST_F(ModemTest, AnEndlessAnswerOnACallEndsAtItsBounds) {
  test::DataHome home{dir.path()};
  (void)std::filesystem::remove(DataFolder() + "Log.txt");
  auto sim = Sim({"5551234=STREAM"});
  if (!sim->SkipReason().empty()) VEXOR_SKIP_WITHOUT_PEER() << sim->SkipReason();
  ASSERT_EQ(sim->Failure(), "");
  Prepare(a, "5551234");
  a.pars.Timeout = 300;
  a.decide = FakeUnit::MoreUntilTimeout;
  t.AddClient(a, true, true, false);
  ASSERT_TRUE(RunUntil([&] { return !ended.empty(); }, 60000));
  ASSERT_FALSE(a.answers.empty());
  const FakeUnit::Answer& last = a.answers.back();
  EXPECT_TRUE(last.timeout);
  // The longest answer allowed is the 4 bytes asked for plus the default margin.
  const std::int32_t limit = a.next.ResponseLength + AnswerBound::kDefaultMargin;
  EXPECT_LE(last.length, limit);
  // Two time-outs and the line time of the longest answer at 9600 baud, with
  // room for a loaded machine.
  const auto window = std::chrono::milliseconds(2 * 300 + (limit * 10 * 1000 + 9599) / 9600 + 2000);
  // A byte takes 10 bits on the line, and adding 9599 rounds the division up. A limit of 96 bytes
  // would need 100 ms, giving a window of 600 + 100 + 2000 = 2700 ms.
  EXPECT_LT(last.at - a.asked[0], window);
  // However many pieces arrived, the whole stream counts as one exchange.
  EXPECT_EQ(a.ConnStats().Attempts, 1);
  EXPECT_EQ(a.ConnStats().Errors, 1);
  EXPECT_EQ(ended, std::vector<bool>{true});
  std::ifstream log(DataFolder() + "Log.txt");
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("resposta sem fim"), std::string::npos) << text;
}

// Zero does not mean no wait: it gives the same 3000 ms as a negative value, while a positive
// value is taken as it is.
TEST(ModemAnswerTimeout, ZeroCountsLikeANegativeValue) {
  EXPECT_EQ(xConnectionModem::AnswerTimeoutMs(-1), 3000);
  EXPECT_EQ(xConnectionModem::AnswerTimeoutMs(0), 3000);
  EXPECT_EQ(xConnectionModem::AnswerTimeoutMs(700), 700);
}

// A unit's event ends the transport during the call: the call is hung up
// and nothing more is asked.
TEST_F(ModemTest, TerminateFromInsideAUnitEvent) {
  auto sim = Sim({"5551234=CONNECT"});
  if (!sim->SkipReason().empty()) VEXOR_SKIP_WITHOUT_PEER() << sim->SkipReason();
  ASSERT_EQ(sim->Failure(), "");
  Prepare(a, "5551234");
  Prepare(b, "5551234");
  a.decide = [&](const FakeUnit::Answer&) {
    // Runs while the transport is still handing over this answer, so control returns into a
    // transport whose list has just been emptied.
    t.Terminate();
    ResponseOutcome o;
    o.Finished = true;
    return o;
  };
  t.AddClient(a, true, true, false);
  t.AddClient(b, false, true, false);
  ASSERT_TRUE(RunUntil([&] { return !a.answers.empty(); }, 60000));
  // Gives anything still queued the chance to run; the second unit has the same number and would
  // have been next on this call.
  RunFor(50);
  EXPECT_EQ(t.ClientCount(), 0u);
  EXPECT_TRUE(b.asked.empty());
  EXPECT_FALSE(t.IsPortOpen());
}

}  // namespace
}  // namespace vexor
