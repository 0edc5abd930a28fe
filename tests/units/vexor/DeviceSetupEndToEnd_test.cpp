// The device setup window against the registrar simulator through the real
// transports, on a pseudo-terminal pair and over loopback TCP; what the
// window wrote is read back afterwards by pymodbus's own client.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QUrl>
#include <fstream>
#include <sstream>

#include "comm/SerialPortPath.h"
#include "comm/modSocketManager.h"
#include "comm/xConnection.h"
#include "common/DaySerial.h"
#include "support/EventLoopWait.h"
#include "support/PeerSkip.h"
#include "support/TempDir.h"
#include "units/vexor/device_setup/ui/frmSetupUnits_Vexor.h"
#include "units/vexor/pty_tcp_bridge_fixture.h"
#include "units/vexor/registrar_fixture.h"

namespace vexor {
namespace {

using test::ClockBytes;
using test::RegistrarSim;

// A port number of the program's own, which OpenOnPty ties to the path of the pseudo-terminal
// through SetSerialPortPath.
constexpr std::int32_t kPort = 11;
// The window shows this serial padded to six digits, 004711, and the dump file is named after it.
constexpr std::int64_t kSerial = 4711;

// Catches what the desktop would open.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  std::vector<QUrl> urls;
 public Q_SLOTS:
  // Qt calls this slot by its name, given as a string to setUrlHandler. Renaming it, or dropping
  // Q_OBJECT, would still compile there but no URL would arrive.
  void Open(const QUrl& url) { urls.push_back(url); }
};

// Members are destroyed in reverse order: the window first, then the connection it uses, then the
// simulator, and last the folder the simulator was given.
class DeviceSetupEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    SocketManagerInit();
    // The skip is tested before the failure: a peer that cannot run here skips the test, while one
    // that ran into trouble fails it.
    if (!sim.SkipReason().empty()) VEXOR_SKIP_WITHOUT_PEER() << sim.SkipReason();
    ASSERT_EQ(sim.Failure(), "");
    // Qt then treats the window and its children as visible, which Boxes() relies on, without
    // putting the window on a screen.
    w.setAttribute(Qt::WA_DontShowOnScreen);
    w.setTransport(&conn);
  }
  // gtest runs this even when SetUp skipped or failed. The window closes before its connection
  // ends, and the port path is cleared so that the next test does not inherit the path of a
  // pseudo-terminal that is gone.
  void TearDown() override {
    w.close();
    conn.Terminate();
    SetSerialPortPath(kPort, {});
    SocketManagerTerminate();
  }

  // A unit of `type` with its settings, clock and some mass memory.
  void Prepare(int type) {
    auto& m = sim.Map();
    m.SetInfo(type, kSerial);
    m.SetInstant(type, kSerial, 100, ClockBytes{24, 5, 17, 10, 3, 0}, ClockBytes{24, 5, 17, 10, 0, 0},
                 ClockBytes{24, 5, 17, 9, 59, 50});
    // Each of these registers packs two settings. The high byte of 0x0030 is the address, here 1;
    // after a move to address 7 it reads 0x0701. 0x0B0B holds 11 in both bytes, and the window
    // shows it as index 11.
    m[0x0030] = 0x0101;
    m[0x0031] = 0x0B0B;
    m[0x0032] = 0x0100;
    // With this value the window reports 160 records and 1,00%, the text that
    // IdentifiesAndPollsOverThePty expects.
    m[0x0010] = 15839;
    // The 128 values run from 9856 to 10745, none of them 0, so an erased memory can be told from
    // an untouched one.
    for (std::size_t r = 0x0580; r < 0x0600; ++r) m[r] = static_cast<std::uint16_t>(r * 7);
    // The 1024 registers hold four outputs of 256 registers each. The pattern runs from 0 to 4, so
    // the first output starts with 256 % 5 = 1.
    for (std::size_t r = 0x0100; r < 0x0500; ++r) m[r] = static_cast<std::uint16_t>(r % 5);
    // Publishing comes last, so that the simulator gets the registers set above as one finished
    // state.
    sim.Publish();
  }
  void OpenOnPty() {
    // The path and the connection parameters have to be in place before ShowForm, which starts the
    // talk with the unit.
    SetSerialPortPath(kPort, sim.A());
    cConnPars& p = w.ConnPars();
    p.ConnType = ConnTypeSerial;
    p.Port = kPort;
    p.Timeout = 400;
    w.setId("004711");
    w.ShowForm(nullptr, false);
  }
  bool Identified() {
    // Both labels are awaited, since the heading alone does not prove that the memory usage has
    // been filled in as well.
    return test::RunUntil([&] { return w.lblGeneral(0)->text() == "Conectado à unidade 004711" && !w.lblValue(5)->text().isEmpty(); },
                          30000);
  }
  std::vector<QMessageBox*> Boxes() {
    std::vector<QMessageBox*> out;
    // findChildren also returns boxes that have been closed but not yet deleted, so the visible
    // ones are picked out.
    for (QMessageBox* b : w.findChildren<QMessageBox*>())
      if (b->isVisible()) out.push_back(b);
    return out;
  }
  bool BoxSays(const QString& text) {
    for (QMessageBox* b : Boxes())
      if (b->text() == text) return true;
    return false;
  }
  bool Logged(const std::string& line) {
    for (const auto& l : sim.Lines())
      if (l == line) return true;
    return false;
  }
  int Count(const std::string& line) {
    int n = 0;
    // The comparison is a bool and adds 1 for each line that matches in full.
    for (const auto& l : sim.Lines()) n += l == line;
    return n;
  }
  // The window leaves the line; the next client may open it.
  void Leave() {
    // The event loop runs on for 100 ms after the close, so that pending work can finish and the
    // port be released.
    w.close();
    test::RunFor(100);
  }

  test::TempDir dir;
  RegistrarSim sim{dir.path(), 1};
  xConnection conn;
  frmSetupUnits_Vexor w;
};

TEST_F(DeviceSetupEndToEnd, IdentifiesAndPollsOverThePty) {
  Prepare(0);
  OpenOnPty();
  ASSERT_TRUE(Identified());
  EXPECT_EQ(w.lblValue(5)->text(), "     160 registros  -  1,00%  (1,6 dias)");
  EXPECT_EQ(w.cboGeneral(1)->currentIndex(), 11);
  ASSERT_TRUE(test::RunUntil([&] { return w.lblValue(3)->text().contains("2024"); }, 10000))
      << w.lblValue(3)->text().toStdString();
  // A request is logged as unit, first register and count: 1280 is 0x0500, the block of the idle
  // poll, and the 11 registers from 0 are the identification.
  EXPECT_TRUE(Logged("req 1 1280 6"));
  EXPECT_TRUE(Logged("req 1 0 11"));
}

// "&Aplicar" on an energy manager: the unit moves to its new RS232 address,
// and every output register holds what the window had.
TEST_F(DeviceSetupEndToEnd, ApplyIsReadBackByAnotherClient) {
  Prepare(3);
  OpenOnPty();
  ASSERT_TRUE(Identified());
  ASSERT_EQ(w.tabGeneral(0)->count(), 5);
  // An empty queue means that the outputs have been read from the unit. Editing earlier could let
  // a late answer overwrite the edits.
  ASSERT_TRUE(test::RunUntil([&] { return w.Exchange().CommandQueue().empty(); }, 30000));
  // The outputs the unit held, then a demand table and delays of our own.
  EXPECT_EQ(w.Exchange().Outputs[0].Service, 256 % 5);
  w.tabGeneral(0)->setCurrentIndex(3);
  w.optGeneral(4)->click();
  w.txtGeneral(2)->setText("0,5");
  w.txtGeneral(3)->setText("120");
  w.cmdGeneral(8)->click();
  w.txtGeneral(0)->setText("30");
  // setText does not emit editingFinished as typing and leaving the field would, so the signal is
  // sent by hand for the window to take the 30.
  Q_EMIT w.txtGeneral(0)->editingFinished();
  w.tabGeneral(0)->setCurrentIndex(0);
  // The index is the address itself. The other two boxes end up in register 0x0032, the first of
  // them (0) in the high byte and the second (3) in the low byte.
  w.cboGeneral(0)->setCurrentIndex(7);
  w.cboGeneral(5)->setCurrentIndex(0);
  w.cboGeneral(4)->setCurrentIndex(3);
  // Taken before Apply, so that the registers are compared with what the window held at that
  // moment and not with a later re-read.
  const auto outputs = w.Exchange().Outputs;
  w.Apply();
  ASSERT_NE(w.ActivePortDialog(), nullptr);
  // The port dialog has to be answered before the writing starts; choosing RS232 selects the port
  // whose address moves.
  w.ActivePortDialog()->Rs232()->click();
  ASSERT_TRUE(test::RunUntil([&] { return Logged("address 7"); }, 60000));
  // Identified again at the new address once the queue is done.
  ASSERT_TRUE(test::RunUntil([&] { return w.UserEnabled() && Count("req 7 0 11") >= 1; }, 60000));
  EXPECT_EQ(w.ConnPars().Address, 7);
  EXPECT_TRUE(Boxes().empty());
  Leave();

  // The read goes to address 7, so an answer alone already proves the move. 11 in both bytes of
  // 0x0031 is the value the unit had before.
  const std::vector<int> port = RegistrarSim::ReadIndependently(sim.A(), 7, 0x0030, 3);
  ASSERT_EQ(port, (std::vector<int>{(7 << 8) | 1, (11 << 8) | 11, (0 << 8) | 3}));
  const std::vector<int> regs = RegistrarSim::ReadIndependently(sim.A(), 7, 0x0100, 1024);
  ASSERT_EQ(regs.size(), 1024u);
  for (int n = 0; n < 4; ++n) {
    const OutputSettings& o = outputs[static_cast<std::size_t>(n)];
    // Turns an offset within output n into its place in the block. Offset 5 of output 2 is index
    // 517, which is register 0x0305 of the unit.
    auto at = [&](int off) { return regs[static_cast<std::size_t>(256 * n + off)]; };
    EXPECT_EQ(at(0), o.Service) << n;
    EXPECT_EQ(at(1), o.ActuationMode) << n;
    EXPECT_EQ(at(2), o.ActuationDelay) << n;
    EXPECT_EQ(at(3), o.RearmMode) << n;
    EXPECT_EQ(at(4), o.RearmDelay) << n;
    // Four tables of 30 pairs start at offset 5, minimum before maximum. The last pair (t = 3, r =
    // 29) lies at 5 + 180 + 58 = 243 and 244.
    for (std::size_t t = 0; t < 4; ++t)
      for (std::size_t r = 0; r < 30; ++r) {
        EXPECT_EQ(at(static_cast<int>(5 + 60 * t + 2 * r)), o.PulseMin[t][r]) << n << " " << t << " " << r;
        EXPECT_EQ(at(static_cast<int>(6 + 60 * t + 2 * r)), o.PulseMax[t][r]) << n << " " << t << " " << r;
      }
    // The rest of the 256 registers must be 0. Prepare had filled it with its pattern, so these
    // zeros were written by Apply.
    for (int off = 245; off <= 255; ++off) EXPECT_EQ(at(off), 0) << n << " " << off;
  }
  // These two pin the edits themselves: the loop above would also pass if the window had ignored
  // the input and written back the old values.
  EXPECT_EQ(outputs[2].PulseMin[0][0], 59);
  EXPECT_EQ(outputs[2].ActuationDelay, 30);
}

TEST_F(DeviceSetupEndToEnd, ClockFromTheSystemArrivesWithinASecond) {
  Prepare(0);
  OpenOnPty();
  ASSERT_TRUE(Identified());
  w.cmdGeneral(3)->click();
  ASSERT_NE(w.ClockDialog(), nullptr);
  w.ClockDialog()->Apply()->click();
  // 0x0505 is the last of the three clock registers, so once it has been written the whole time is
  // there. The system time is read right after, to keep the delay small.
  ASSERT_TRUE(test::RunUntil([&] { return !sim.Writes().empty() && sim.Writes().back()[1] == 0x0505; }, 10000));
  const double seen = vexor::Now();
  std::map<int, int> v;
  // Of several writes to one register the last one counts.
  for (const auto& wr : sim.Writes()) v[wr[1]] = wr[2];
  // The high byte comes first: year and month, day and hour, minute and second. May 2024 is 24 *
  // 256 + 5 = 0x1805.
  const double unit = DateTimeSerial(2000 + (v[0x0503] >> 8), v[0x0503] & 0xFF, v[0x0504] >> 8, v[0x0504] & 0xFF,
                                     v[0x0505] >> 8, v[0x0505] & 0xFF);
  // The unit is set one second ahead, for the second that begins as it arrives.
  const double ahead = (unit - seen) * 86400.0;
  // The range is two seconds wide around the intended lead, because whole seconds are sent and the
  // transfer and the wait loop take time.
  EXPECT_GE(ahead, -0.5);
  EXPECT_LE(ahead, 1.5);
  // The idle poll shows the new time.
  ASSERT_TRUE(test::RunUntil([&] { return w.lblValue(3)->text().contains(QString::number(SplitDate(unit).year)); },
                             10000));
}

TEST_F(DeviceSetupEndToEnd, EraseOnlyAfterAFreshSerialRead) {
  Prepare(0);
  OpenOnPty();
  ASSERT_TRUE(Identified());
  w.cmdGeneral(6)->click();
  ASSERT_NE(w.WarningDialog(), nullptr);
  w.WarningDialog()->Yes()->click();
  ASSERT_TRUE(test::RunUntil([&] { return Logged("clear"); }, 30000));
  // The line before the erase is the serial read that allowed it.
  std::vector<std::string> lines = sim.Lines();
  // Register 34 is the one whose write erases the memory.
  const auto erase = std::find(lines.begin(), lines.end(), "wr 1 34 0");
  ASSERT_NE(erase, lines.end());
  // Steps back over the answer lines and stops at the first line that is something else, or at the
  // start of the log.
  auto before = erase;
  while (before != lines.begin() && (--before)->rfind("ans ", 0) == 0) {
  }
  // Registers 9 and 10 carry the serial in the identification block.
  EXPECT_EQ(*before, "req 1 9 2");
  // Re-read: the memory is empty.
  ASSERT_TRUE(test::RunUntil([&] { return w.lblValue(5)->text() == "         0 registros  -  0,00%  (0,0 dias)"; },
                             30000))
      << w.lblValue(5)->text().toStdString();
  Leave();
  // Prepare left no zero in this range, so the zeros come from the erase.
  const std::vector<int> memory = RegistrarSim::ReadIndependently(sim.A(), 1, 0x0580, 128);
  EXPECT_EQ(memory, std::vector<int>(128, 0));
}

// The serial is changed after the identification, so the window still believes in unit 4711 and
// can learn of the change just from the fresh read before the erase.
TEST_F(DeviceSetupEndToEnd, AnotherSerialBeforeTheEraseSendsNoErase) {
  Prepare(0);
  OpenOnPty();
  ASSERT_TRUE(Identified());
  // Another unit answers now at the identification block (the poll block still says 4711).
  sim.Map()[0x0009] = 999;
  sim.Publish();
  w.cmdGeneral(6)->click();
  w.WarningDialog()->Yes()->click();
  ASSERT_TRUE(test::RunUntil([&] { return BoxSays("Outra unidade respondeu; o comando não foi enviado."); }, 30000));
  // The loop runs on after the message, so that an erase sent late would still be logged.
  test::RunFor(300);
  EXPECT_EQ(Count("wr 1 34 0"), 0);
  EXPECT_FALSE(Logged("clear"));
}

TEST_F(DeviceSetupEndToEnd, SilentEraseIsReportedNotRepeated) {
  Prepare(0);
  // Modbus function 6 writes a single register; the simulator logs the write to register 34 but
  // leaves it unanswered.
  sim.Control("mute 6 34");
  OpenOnPty();
  ASSERT_TRUE(Identified());
  w.cmdGeneral(6)->click();
  w.WarningDialog()->Yes()->click();
  ASSERT_TRUE(test::RunUntil([&] { return BoxSays("A unidade remota não confirmou o comando."); }, 30000));
  ASSERT_TRUE(Identified());
  // 600 ms is longer than the 400 ms timeout of the connection, so a repeat after a timeout would
  // fall within the wait.
  test::RunFor(600);
  EXPECT_EQ(Count("wr 1 34 0"), 1);
}

TEST_F(DeviceSetupEndToEnd, DestinationZeroNeverReachesTheLine) {
  Prepare(0);
  OpenOnPty();
  ASSERT_TRUE(Identified());
  // "&Aplicar" refuses 0; answering No to 248 applies nothing.
  w.cboGeneral(0)->setCurrentIndex(0);
  w.Apply();
  w.cboGeneral(0)->setCurrentIndex(248);
  w.Apply();
  // Works on a list taken beforehand, since a click closes its box. The refusal of 0 has no No
  // button and is left alone.
  for (QMessageBox* b : Boxes())
    if (b->button(QMessageBox::No) != nullptr) b->button(QMessageBox::No)->click();
  // A connection to address 0 sends nothing at all.
  SetConnSettingsDialog([](QWidget*, const cConnPars& now, std::function<void(std::optional<cConnPars>)> done) {
    // Stands in for the settings dialog and answers at once with the present parameters, changed
    // just in the address.
    cConnPars p = now;
    p.Address = 0;
    done(p);
  });
  w.cmdGeneral(1)->click();
  // The replacement is not part of the window and would otherwise stay in force for later tests.
  SetConnSettingsDialog({});
  const std::size_t before = sim.Lines().size();
  test::RunFor(800);
  EXPECT_TRUE(sim.Writes().empty());
  // rfind with position 0 tests for a prefix. Lines logged before the change are skipped.
  for (std::size_t i = before; i < sim.Lines().size(); ++i)
    EXPECT_EQ(sim.Lines()[i].rfind("other 0", 0), std::string::npos) << sim.Lines()[i];
  EXPECT_FALSE(w.Exchange().ConnPollable());
}

// The refused register is 0x0031, which is 49 in the log, and 2827 is its value 0x0B0B. One write
// is expected: an exception is a definite answer and is not retried.
TEST_F(DeviceSetupEndToEnd, ExceptionToAWriteIsShownAndEndsTheConfiguration) {
  Prepare(0);
  sim.Control("except 6 0x0031 2");
  OpenOnPty();
  ASSERT_TRUE(Identified());
  w.cboGeneral(5)->setCurrentIndex(0);
  w.Apply();
  ASSERT_TRUE(test::RunUntil([&] { return BoxSays("A unidade remota recusou o registro 0031h (exceção 2)."); }, 30000));
  ASSERT_TRUE(test::RunUntil([&] { return w.UserEnabled(); }, 10000));
  test::RunFor(300);
  EXPECT_EQ(Count("wr 1 49 2827"), 1);
  // 0x0032 comes after 0x0031 in the configuration, so a write to it would mean that the window
  // had gone on after the refusal.
  for (const auto& wr : sim.Writes()) EXPECT_NE(wr[1], 0x0032);
}

TEST_F(DeviceSetupEndToEnd, SilencePastTheBoundEndsTheConfiguration) {
  Prepare(0);
  sim.Control("mute 6 0x0032");
  OpenOnPty();
  ASSERT_TRUE(Identified());
  w.cboGeneral(5)->setCurrentIndex(0);
  w.Apply();
  ASSERT_TRUE(test::RunUntil([&] { return BoxSays("A unidade remota não respondeu ao registro 0032h."); }, 30000));
  EXPECT_TRUE(w.UserEnabled());
  // Unlike an exception, silence is retried, and the simulator logs each attempt. Register 50 is
  // 0x0032, and its value 0 has both bytes 0.
  EXPECT_EQ(Count("wr 1 50 0"), DeviceSetupExchange::kFailureBound);
}

TEST_F(DeviceSetupEndToEnd, DownloadDumpsEveryRegisterAndOpensTheFile) {
  Prepare(0);
  UrlCatcher catcher;
  QDesktopServices::setUrlHandler("file", &catcher, "Open");
  w.setDataFolder(dir.path());
  // Fixes the date in the file name, so that the expected path does not depend on the day of the
  // run.
  w.Exchange().DumpDateOverride = UnitClock{2020, 10, 20, 0, 0, 0};
  OpenOnPty();
  ASSERT_TRUE(Identified());
  const std::size_t before = sim.Requests().size();
  w.cmdGeneral(4)->click();
  const QString saved = QString::fromStdString("A memória de massa foi salva com sucesso.\r\n\r\nArquivo: \"" +
                                               (dir.path() / "004711 - 2020.10.20.txt").string() + "\"");
  ASSERT_TRUE(test::RunUntil([&] { return BoxSays(saved); }, 120000));
  // The 529 blocks in order between the two identification reads (idle
  // polls may come before, and the identification after).
  const auto requests = sim.Requests();
  std::vector<std::array<int, 3>> blocks;
  // Identification reads ask for 11 registers and idle polls for 6. Filtering by these counts
  // leaves the download blocks.
  for (std::size_t i = before; i < requests.size(); ++i)
    if (requests[i][2] != 11 && requests[i][2] != 6) blocks.push_back(requests[i]);
  ASSERT_EQ(blocks.size(), 529u);
  for (int s = 1; s <= 529; ++s) {
    // Steps count from 1, the vector from 0.
    const DeviceCommand c = DeviceSetupExchange::DownloadCommand(0, s);
    ASSERT_EQ(blocks[static_cast<std::size_t>(s - 1)], (std::array<int, 3>{1, c.Register, c.Value})) << s;
  }
  EXPECT_TRUE(catcher.urls.empty());
  // The file is opened just after the message has been confirmed: no URL before the click, exactly
  // one after it.
  for (QMessageBox* b : Boxes()) b->button(QMessageBox::Ok)->click();
  // The catcher is local to this test, so the handler must not outlive it.
  QDesktopServices::unsetUrlHandler("file");
  const std::filesystem::path dump = dir.path() / "004711 - 2020.10.20.txt";
  ASSERT_EQ(catcher.urls.size(), 1u);
  EXPECT_EQ(catcher.urls[0].toLocalFile().toStdString(), dump.string());
  // Line k holds registers 4k to 4k + 3 of the unit, high byte first.
  std::ifstream in(dump, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::vector<std::uint8_t> image;
  // The image is rebuilt from the simulator's registers, 0xFF80 of them with two bytes each,
  // 130816 bytes in all, and put through the same formatter as the dump.
  for (std::size_t r = 0; r < 0xFF80; ++r) {
    image.push_back(static_cast<std::uint8_t>(sim.Map()[r] >> 8));
    image.push_back(static_cast<std::uint8_t>(sim.Map()[r] & 0xFF));
  }
  EXPECT_EQ(text.str(), DeviceSetupExchange::FormatMemMassDump(image));
}

// The window speaks TCP to a bridge that passes the bytes on to the pseudo-terminal, so the
// simulator and its log are the same as in the serial tests.
TEST_F(DeviceSetupEndToEnd, ConfiguresOverLoopbackTcp) {
  Prepare(0);
  auto bridge = test::PtyTcpBridge::Serve(sim.A());
  ASSERT_TRUE(bridge->IsOpen());
  cConnPars& p = w.ConnPars();
  p.ConnType = ConnTypeTcpClient;
  p.IpAddress = "127.0.0.1";
  p.Port = bridge->Port();
  p.Timeout = 2000;
  w.setId("004711");
  w.ShowForm(nullptr, false);
  ASSERT_TRUE(Identified());
  ASSERT_TRUE(test::RunUntil([&] { return Logged("req 1 1280 6"); }, 10000));
  w.cboGeneral(4)->setCurrentIndex(2);
  w.cboGeneral(3)->setCurrentIndex(9);
  w.cboGeneral(1)->setCurrentIndex(9);
  w.Apply();
  // 258 is 0x0102: the low byte is the new index 2, the high byte the 1 that Prepare had set and
  // that nobody changed here.
  ASSERT_TRUE(test::RunUntil([&] { return Count("wr 1 50 258") == 1 && w.UserEnabled(); }, 30000));
  Leave();
  // The bridge holds the pseudo-terminal and has to let go of it before the other client opens it.
  bridge.reset();
  const std::vector<int> port = RegistrarSim::ReadIndependently(sim.A(), 1, 0x0030, 3);
  EXPECT_EQ(port, (std::vector<int>{0x0101, 0x0909, 0x0102}));
}

}  // namespace
}  // namespace vexor

#include "DeviceSetupEndToEnd_test.moc"
