/*
 * Tests the connection panel in two layers: first the plain functions that turn link settings,
 * status, counters and access dates into Portuguese texts, then the panel itself, bound to a fake
 * unit. A change of the unit's status or counters reaches the panel as an event, on which it
 * rewrites its lines; fields that the tests set directly raise nothing, so they are set before the
 * event that makes the panel read them. Time comes from two members of the fixture instead of the
 * system clock. The date format and the serial port faults are global, so the tests that set them
 * clear them at their end.
 */
#include "views/panels/xPanelConnection.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "common/AppSettings.h"
#include "common/DaySerial.h"
#include "panel_unit_fixture.h"
#include "platform/SystemFolders.h"
#include "support/DataHome.h"
#include "support/TempDir.h"
#include "units/framework/SerialPortFaults.h"
#include "units/framework/UnitTypes.h"
#include "views/panels/ConnectionPanelTexts.h"

namespace vexor {
namespace {

using panels::test::PanelUnit;

cConnPars Pars(std::int32_t type, std::int32_t port, const std::string& ip = {}, const std::string& phone = {}) {
  cConnPars p;
  p.ConnType = type;
  p.Port = port;
  p.IpAddress = ip;
  p.PhoneNumber = phone;
  return p;
}

TEST(ConnectionPanelTexts, LinkKinds) {
  EXPECT_EQ(ConnectionKindText(Pars(0, 3)), "Porta serial local  -  Comm 3");
  EXPECT_EQ(ConnectionKindText(Pars(1, 502, "10.0.0.7")), "Porta Ethernet local  -  10.0.0.7:502");
  EXPECT_EQ(ConnectionKindText(Pars(2, 0)), "Servidor HTTP");
  EXPECT_EQ(ConnectionKindText(Pars(4, 2, {}, "0113333")), "Modem  -  Comm 2  -  Tel. 0113333");
  // Kinds 3 and 5 have no text, so an unlisted kind gives an empty line rather than an error.
  EXPECT_EQ(ConnectionKindText(Pars(3, 0)), "");
  EXPECT_EQ(ConnectionKindText(Pars(5, 0)), "");
}

TEST(ConnectionPanelTexts, StatusLines) {
  struct Case {
    std::int32_t status;
    bool locked, onLine;
    const char* text;
  };
  // With status 0 the lock and the off-line flag choose the text: the same 0 reads as locked,
  // disconnected or deactivated. Codes outside -5 to 2 give an empty text.
  const Case cases[] = {
      {0, true, true, "Bloqueado (Id discrepante)"},
      {0, false, true, "Desconectado"},
      {0, false, false, "Desativado (\"Off-line\")"},
      {1, false, true, "Conectando ..."},
      {2, false, true, "Conectado"},
      {-1, false, true, "Erro na porta serial (\"COMM ERROR\")"},
      {-2, false, true, "Sem tom de discagem (\"NO DIALTONE\")"},
      {-3, false, true, "Linha ocupada (\"LINE BUSY\")"},
      {-4, false, true, "Sem resposta do modem remoto (\"NO ANSWER\")"},
      {-5, false, true, "Sem portadora (\"NO CARRIER\")"},
      {3, false, true, ""},
      {-6, false, true, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ConnectionStatusText(c.status, c.locked, c.onLine), c.text) << c.status;
  EXPECT_EQ(ConnectionProgressText(2, "Lendo"), "Lendo");
  EXPECT_EQ(ConnectionProgressText(1, "Lendo"), "-");
}

TEST(ConnectionPanelTexts, Performance) {
  ConnStats s;
  s.Attempts = 1000;
  s.Errors = 20;
  s.StartTimestamp = 5000;
  // 980 answers in 9.8 s.
  EXPECT_EQ(ConnectionPerformanceText(s, false, true, 0, 5000 + 9800 - 1),
            "1.000 solicitações,  100,0 respostas/s,  20 erros (2%)");
  // Counters with no attempts must give zeros for the rate and the percentage, not the result of a
  // division by zero.
  EXPECT_EQ(ConnectionPerformanceText(ConnStats{}, false, true, 1, 0),
            "0 solicitações,  0,0 respostas/s,  0 erros (0%)");
  s.Attempts = 1234567;
  s.Errors = 1;
  // 1234566 answers in about 1000 s make 1234,6 per second. The count is grouped by thousands but
  // the rate is not, and one error in 1234567 rounds to 0%.
  EXPECT_EQ(ConnectionPerformanceText(s, false, true, 0, 5000 + 999999),
            "1.234.567 solicitações,  1234,6 respostas/s,  1 erros (0%)");
  EXPECT_EQ(ConnectionPerformanceText(s, true, true, 0, 0), "-");
  EXPECT_EQ(ConnectionPerformanceText(s, false, false, 0, 0), "-");
  EXPECT_EQ(ConnectionPerformanceText(s, false, true, 2, 0), "-");
}

TEST(ConnectionPanelTexts, Accesses) {
  // The format is global and decides how the dates below are written; it is cleared at the end so
  // that later tests don't inherit it.
  DateFormatLong = "dd.mm.yyyy";
  cConnPars p;
  EXPECT_EQ(LastAccessText(p), "-");
  p.LastAccessDate = DateTimeSerial(2026, 12, 14, 9, 5, 0);
  // Durations are fractions of a day: 125.4 s is 125.4 / 86400 and reads 2'05", the tenths
  // dropped.
  p.LastAccessTotalDuration = 125.4 / 86400;
  p.LastAccessResult = "OK";
  EXPECT_EQ(LastAccessText(p), "14.12.2026  09:05,  duração 2'05\" (OK)");
  EXPECT_EQ(AccessLineText(0, p, 0), "-");
  p.NextAccess = DateTimeSerial(2026, 12, 15, 3, 0, 0);
  // Idle and failed states show the next planned access. Status 2 shows a dash until CurrAccess is
  // set, and from then on the time elapsed since it.
  EXPECT_EQ(AccessLineText(0, p, 0), "15.12.2026  03:00");
  EXPECT_EQ(AccessLineText(-3, p, 0), "15.12.2026  03:00");
  EXPECT_EQ(AccessLineText(2, p, 0), "-");
  p.CurrAccess = DateTimeSerial(2026, 12, 14, 10, 0, 0);
  EXPECT_EQ(AccessLineText(1, p, p.CurrAccess + 125.0 / 86400), "Em andamento ... 2'05\"");
  // Minutes don't roll over into hours, so 3600 s reads 60'00".
  EXPECT_EQ(AccessLineText(2, p, p.CurrAccess + 3600.0 / 86400), "Em andamento ... 60'00\"");
  DateFormatLong.clear();
}

TEST(ConnectionPanelTexts, ButtonFollowsTheStatus) {
  struct Case {
    std::int32_t status;
    // Unchanged means that ConnectionButtonFor returns no value, so the button keeps its last
    // caption, while ConnectionButtonAction gives None for the same status.
    int reads;  // 0 unchanged, 1 "&Conectar", 2 "&Desconectar"
    ConnectionAction action;
  };
  // The failures -1 to -5 still offer to disconnect, as a running call does; only status 0 offers
  // to connect.
  const Case cases[] = {{0, 1, ConnectionAction::Connect},     {1, 2, ConnectionAction::Disconnect},
                        {2, 2, ConnectionAction::Disconnect},  {-1, 2, ConnectionAction::Disconnect},
                        {-5, 2, ConnectionAction::Disconnect}, {-6, 0, ConnectionAction::None},
                        {3, 0, ConnectionAction::None}};
  for (const Case& c : cases) {
    const auto b = ConnectionButtonFor(c.status);
    EXPECT_EQ(b ? (b->Disconnect ? 2 : 1) : 0, c.reads) << c.status;
    EXPECT_EQ(ConnectionButtonAction(c.status), c.action) << c.status;
  }
}

class ConnectionPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lambdas read the fixture's members at each call, so a test moves time by assigning to
    // now, a day serial, or to nowMs, in milliseconds.
    panel.SetClocks([this] { return now; }, [this] { return nowMs; });
  }
  double now = DateTimeSerial(2026, 12, 14, 12, 0, 0);
  double nowMs = 0;
  // Declared before the panel, so it is destroyed after it: the panel never outlives the unit it
  // is bound to.
  PanelUnit unit;
  xPanelConnection panel;
};

TEST_F(ConnectionPanel, ASerialUnitShowsItsPortAndNoDialUpPart) {
  unit.ConnPars() = Pars(0, 3);
  unit.onLine = false;
  // Shown before binding, so SetUnit fills the texts at once; the next test takes the opposite
  // order.
  panel.show();
  panel.SetUnit(&unit);
  EXPECT_EQ(panel.KindText(), "Porta serial local  -  Comm 3");
  EXPECT_EQ(panel.StatusText(), "Desativado (\"Off-line\")");
  EXPECT_EQ(panel.ProgressText(), "-");
  EXPECT_EQ(panel.PerformanceText(), "-");
  EXPECT_FALSE(panel.DialUpShown());
  EXPECT_EQ(panel.size(), QSize(800, 600));
}

TEST_F(ConnectionPanel, BoundWhileHiddenFillsOnFirstShow) {
  unit.ConnPars() = Pars(1, 502, "10.0.0.7");
  panel.SetUnit(&unit);
  EXPECT_FALSE(panel.TextsFilled());
  EXPECT_EQ(panel.KindText(), "");
  panel.show();
  EXPECT_TRUE(panel.TextsFilled());
  EXPECT_EQ(panel.KindText(), "Porta Ethernet local  -  10.0.0.7:502");
  EXPECT_EQ(panel.StatusText(), "Desconectado");
}

TEST_F(ConnectionPanel, FollowsTheUnitsConnectionEvents) {
  unit.ConnPars() = Pars(0, 1);
  panel.show();
  panel.SetUnit(&unit);
  unit.ConnStatus(ConnStatusConnected);
  EXPECT_EQ(panel.StatusText(), "Conectado");
  EXPECT_EQ(panel.ProgressText(), "Lendo memória de massa");
  nowMs = 10000;
  // 20 errors in 1000 attempts are 2%. Only the end of the line is compared, which leaves the rate
  // out of the check.
  unit.ConnStats(ConnStats{1000, 20, 0, 0, -1}, false);
  EXPECT_TRUE(panel.PerformanceText().endsWith(" erros (2%)")) << panel.PerformanceText().toStdString();
  unit.progress = "Lendo data e hora";
  // Assigning progress notifies nobody; the panel reads the new text on this event.
  unit.Raise(ObjectEventCode::ConnProgress);
  EXPECT_EQ(panel.ProgressText(), "Lendo data e hora");
  // Going away: the panel lets go of the unit and keeps its texts.
  unit.Terminate();
  EXPECT_EQ(panel.Unit(), nullptr);
  EXPECT_EQ(panel.StatusText(), "Conectado");
}

// A store failing pass after pass: the page says why while it lasts, and
// the log holds one line when it begins and one with its count when it ends.
TEST_F(ConnectionPanel, AStoreFailingPassAfterPassIsShownAndLoggedTwice) {
  test::TempDir dir;
  test::DataHome home(dir.path());
  ASSERT_TRUE(home.ready);
  unit.ConnPars() = Pars(1, 502, "10.0.0.7");
  panel.show();
  panel.SetUnit(&unit);
  unit.ConnStatus(ConnStatusConnected);
  const DaoStatus held(kDaoErrLocked, "database is locked");
  // A first failure is shown without a count; the number appears once failures follow one another.
  unit.StoreFailed("memória de massa não gravada", held);
  unit.Raise(ObjectEventCode::ConnProgress);
  EXPECT_EQ(panel.StatusText(), "Dados não armazenados");
  EXPECT_EQ(panel.ProgressText(), "memória de massa não gravada: o arquivo está bloqueado por outra conexão");
  for (int pass = 0; pass < 5; ++pass) unit.StoreFailed("memória de massa não gravada", held);
  // The seventh failure in a row, 1 + 5 + 1, has another cause. The count runs on across the
  // change and the page gives the latest reason.
  unit.StoreFailed("memória de massa não gravada", DaoStatus(kDaoErrDiskFull, "disk full"));
  unit.Raise(ObjectEventCode::ConnProgress);
  EXPECT_EQ(panel.ProgressText(), "memória de massa não gravada 7 vezes seguidas: o disco está cheio");
  // The first success ends the run and logs its count; the second must add no line, as the
  // comparison of the whole list below proves.
  unit.StoreDone();
  unit.StoreDone();
  unit.Raise(ObjectEventCode::ConnProgress);
  EXPECT_EQ(panel.StatusText(), "Conectado");
  EXPECT_EQ(panel.ProgressText(), "Lendo memória de massa");

  std::ifstream in(DataFolder() + "Log.txt", std::ios::binary);
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> lines;
  // Named as the unit list names it.
  const std::string named = UnitNamedText(unit.UnitType(), unit.Id(), unit.Identification()) + ": ";
  // Each entry is cut from the unit's name to the end of its line, which leaves out whatever the
  // log writes before the name. The ++at steps past the match, without which find would return the
  // same place forever.
  for (std::size_t at = 0; (at = log.find(named, at)) != std::string::npos; ++at)
    lines.push_back(log.substr(at, log.find_first_of("\r\n", at) - at));
  // The opening line carries the error of the first failure, 3218, and the later disk error gets
  // no line of its own.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       named + "memória de massa não gravada (erro 3218: database is locked)",
                       named + "dados gravados de novo após 7 falhas seguidas (memória de massa não gravada)"}))
      << log;
}

// A serial port that cannot be opened: the page names the device and the
// system's reason, for a serial link only.
TEST_F(ConnectionPanel, APortErrorNamesTheDeviceAndTheReason) {
  const std::string fault = "COMM 3 (\"/dev/ttyS2\"): Permission denied";
  // Faults are kept by port number outside the panel, so this one must be in place before the
  // status event makes the panel look it up.
  SetSerialPortFault(3, fault);
  unit.ConnPars() = Pars(0, 3);
  panel.SetUnit(&unit);
  unit.ConnStatus(ConnStatusPortError);
  EXPECT_EQ(panel.StatusText(), "Erro na porta serial (\"COMM ERROR\")");
  EXPECT_EQ(panel.ProgressText().toStdString(), fault);
  if (const char* dir = std::getenv("VEXOR_SHOTS")) {
    panel.show();
    panel.grab().save(QString::fromUtf8(dir) + "/connection-port-error.png");
  }
  // Asked while the fault of port 3 is still set, so the empty answer comes from the link kind and
  // not from a missing fault.
  EXPECT_EQ(PortFaultOf(Pars(4, 3)), "");  // a modem's port errors are the modem's
  SetSerialPortFault(3, {});
  EXPECT_EQ(PortFaultOf(Pars(0, 3)), "");
}

// A reason longer than the line: the line shows what fits, keeping its
// start and end, and the whole text is one hover away.
TEST_F(ConnectionPanel, ALongProgressTextFitsItsLineAndIsWholeOnHovering) {
  const std::string fault =
      "COMM 3 (\"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0\"): "
      "Device or resource busy, held by another program since the last pass and at every pass after it, "
      "until that program lets the port go";
  SetSerialPortFault(3, fault);
  unit.ConnPars() = Pars(0, 3);
  panel.show();
  panel.SetUnit(&unit);
  unit.ConnStatus(ConnStatusPortError);
  // The label is found by its object name, since ProgressText returns the whole text and not the
  // shortened one on the line.
  const auto* line = panel.findChild<QLabel*>(QStringLiteral("progress"));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(panel.ProgressText().toStdString(), fault);
  EXPECT_EQ(line->toolTip().toStdString(), fault);
  EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->width());
  EXPECT_TRUE(line->text().startsWith(QStringLiteral("COMM 3"))) << line->text().toStdString();
  EXPECT_TRUE(line->text().endsWith(QStringLiteral("port go"))) << line->text().toStdString();
  // A text that fits is shown whole, without a hover text.
  SetSerialPortFault(3, {});
  // With the fault cleared and the status connected, the line goes back to the unit's own progress
  // text, and the hover text of the long one must go too.
  unit.progress = "Lendo data e hora";
  unit.ConnStatus(ConnStatusConnected);
  EXPECT_EQ(line->text(), "Lendo data e hora");
  EXPECT_TRUE(line->toolTip().isEmpty());
}

TEST_F(ConnectionPanel, DialUpCountsTheRunningCallAndConnectsOrHangsUp) {
  DateFormatLong = "dd.mm.yyyy";
  unit.ConnPars() = Pars(4, 2, {}, "0113333");
  unit.ConnPars().NextAccess = DateTimeSerial(2026, 12, 15, 3, 0, 0);
  panel.show();
  panel.SetUnit(&unit);
  ASSERT_TRUE(panel.DialUpShown());
  EXPECT_EQ(panel.Button()->text(), "&Conectar");
  EXPECT_FALSE(panel.AccessTimerRunning());
  EXPECT_EQ(panel.AccessLineText(), "15.12.2026  03:00");
  EXPECT_EQ(panel.LastAccessText(), "-");

  // The panel only emits signals when its button is pressed, and the spies count them; the unit's
  // status changes solely where the test sets it.
  QSignalSpy connects(&panel, &xPanelConnection::Connect);
  QSignalSpy disconnects(&panel, &xPanelConnection::Disconnect);
  QTest::mouseClick(panel.Button(), Qt::LeftButton);
  EXPECT_EQ(connects.count(), 1);

  // Set before the status event, because the access line needs the start of the call to count
  // from.
  unit.ConnPars().CurrAccess = now;
  unit.ConnStatus(ConnStatusConnecting);
  EXPECT_EQ(panel.Button()->text(), "&Desconectar");
  EXPECT_TRUE(panel.AccessTimerRunning());
  now += 125.0 / 86400;
  // Called directly so that the check doesn't wait for the timer: 125 s after the start reads
  // 2'05", and one second more 2'06".
  panel.RefreshAccessLine();
  EXPECT_EQ(panel.AccessLineText(), "Em andamento ... 2'05\"");
  now += 1.0 / 86400;
  panel.RefreshAccessLine();
  EXPECT_EQ(panel.AccessLineText(), "Em andamento ... 2'06\"");
  QTest::mouseClick(panel.Button(), Qt::LeftButton);
  EXPECT_EQ(disconnects.count(), 1);

  // A failed call reads "&Desconectar" and hangs up when pressed.
  unit.ConnStatus(ConnStatusNoCarrier);
  EXPECT_EQ(panel.StatusText(), "Sem portadora (\"NO CARRIER\")");
  QTest::mouseClick(panel.Button(), Qt::LeftButton);
  EXPECT_EQ(disconnects.count(), 2);

  // The result of the call is stored before the status returns to idle, as that event rewrites the
  // last access line; 65 s reads 1'05".
  unit.ConnPars().LastAccessDate = DateTimeSerial(2026, 12, 14, 12, 0, 0);
  unit.ConnPars().LastAccessTotalDuration = 65.0 / 86400;
  unit.ConnPars().LastAccessResult = "Sucesso";
  unit.ConnStatus(ConnStatusIdle);
  EXPECT_EQ(panel.Button()->text(), "&Conectar");
  EXPECT_FALSE(panel.AccessTimerRunning());
  EXPECT_EQ(panel.LastAccessText(), "14.12.2026  12:00,  duração 1'05\" (Sucesso)");
  if (const char* dir = std::getenv("VEXOR_SHOTS")) panel.grab().save(QString::fromUtf8(dir) + "/i19r-connection.png");
  DateFormatLong.clear();
}

TEST_F(ConnectionPanel, ARealTimerTickRewritesTheAccessLine) {
  unit.ConnPars() = Pars(4, 2, {}, "0113333");
  unit.ConnPars().CurrAccess = now;
  // The unit is already connected when it is bound, so SetUnit itself must start the timer, with
  // no later event to do it.
  unit.ConnStatus(ConnStatusConnected);
  panel.show();
  panel.SetUnit(&unit);
  ASSERT_TRUE(panel.AccessTimerRunning());
  // The clock stands still at 3 s after the start, so whichever tick comes first gives the same
  // text; qWaitFor runs the event loop for up to 3 s to let one arrive.
  now += 3.0 / 86400;
  EXPECT_TRUE(QTest::qWaitFor([&] { return panel.AccessLineText() == "Em andamento ... 0'03\""; }, 3000));
}

}  // namespace
}  // namespace vexor
