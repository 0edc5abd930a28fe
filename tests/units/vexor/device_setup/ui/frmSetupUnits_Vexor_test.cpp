/*
 * Drives the real setup window against the FakeUnit in memory. Window owns both: Connect fills the
 * registers and shows the form, Pump carries frames between the window's exchange and the unit,
 * and the tests then look at labels, lists, buttons, message boxes and the command queue. Requests
 * go out when a test calls Pump or Exchange, and effects that the window posts for later need a
 * turn of the event loop before they can be checked. The connection dialog hook, the screen area
 * and the locale belong to the whole process, so a test that replaces one resets it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <cstdlib>
#include <fstream>

#include "comm/xConnection.h"
#include "common/DaySerial.h"
#include "common/LocaleFormat.h"
#include "platform/SystemLocale.h"
#include "support/EventLoopWait.h"
#include "support/TempDir.h"
#include "support/WindowShot.h"
#include "ui/IconAnimation.h"
#include "units/vexor/device_setup/device_setup_fixture.h"
#include "units/vexor/device_setup/ui/frmSetupUnits_Vexor.h"
#include "ui/ScreenFit.h"

namespace vexor::test {
namespace {

// The window with an in-memory unit at the other end of its exchange.
struct Window {
  frmSetupUnits_Vexor w;
  FakeUnit unit;

  // Qt treats the window as shown, so isVisible() and the layout work, but nothing appears on the
  // desktop.
  Window() { w.setAttribute(Qt::WA_DontShowOnScreen); }
  // Requests and answers until the queue holds nothing but the idle poll.
  void Pump(int limit = 2000) {
    DeviceSetupExchange& ex = w.Exchange();
    for (int i = 0; i < limit; ++i) {
      // Checked before the exchange, so the idle poll itself is not sent and a test can make that
      // one by hand. The second break covers an exchange that refuses to be polled, as while the
      // identity question is open; without it the loop would go on asking for frames.
      if (ex.CommandQueue().empty() && ex.ExchangeMode == 0 && ex.ConnPollable()) break;
      if (!ex.ConnPollable()) break;
      Exchange(ex, unit);
    }
    QCoreApplication::processEvents();
  }
  // Type -1 means a legacy unit, whose serial is cut to 16 bits. The id is the unit the window
  // expects to find; left empty, no expectation is set and any serial is accepted without a
  // question. ShowForm with false connects at once instead of asking for the connection first.
  void Connect(int type, std::uint32_t serial, const std::string& id = "") {
    if (type == -1)
      unit.MakeLegacy(static_cast<std::uint16_t>(serial));
    else
      unit.MakeModern(type, serial);
    if (!id.empty()) w.setId(id);
    w.ShowForm(nullptr, false);
    Pump();
  }
  // The message boxes open over the window and its dialogs.
  std::vector<QMessageBox*> Boxes() {
    std::vector<QMessageBox*> out;
    // A box that has been answered may still be a child of the window, so hidden ones are passed
    // over.
    for (QMessageBox* b : w.findChildren<QMessageBox*>())
      if (b->isVisible()) out.push_back(b);
    return out;
  }
  QString LastBoxText() {
    const auto boxes = Boxes();
    return boxes.empty() ? QString() : boxes.back()->text();
  }
  void Answer(QMessageBox::StandardButton which) {
    auto boxes = Boxes();
    // The assertion leaves just this helper, not the calling test, but it keeps back() from being
    // called on an empty list.
    ASSERT_FALSE(boxes.empty());
    boxes.back()->button(which)->click();
    QCoreApplication::processEvents();
  }
  // Compares function and register and ignores the value and the position; tests that care about
  // those look at the queue directly.
  bool QueueHas(std::uint8_t fn, std::uint16_t reg) {
    for (const DeviceCommand& c : w.Exchange().CommandQueue())
      if (c.Function == fn && c.Register == reg) return true;
    return false;
  }
  static void Shot(QWidget* widget, const char* name) {
    // Without VEXOR_SHOTS in the environment this does nothing, so no test depends on the
    // pictures.
    if (const char* dir = std::getenv("VEXOR_SHOTS")) {
      QCoreApplication::processEvents();  // the layout settles first
      widget->grab().save(QString::fromUtf8(dir) + "/" + name);
    }
  }
};

QString Text(QLabel* l) { return l->text(); }

TEST(frmSetupUnits_Vexor, OpenedFromTheMenuAndLeftUnconnected) {
  int asked = 0;
  SetConnSettingsDialog([&](QWidget*, const cConnPars& current, std::function<void(std::optional<cConnPars>)> done) {
    ++asked;
    EXPECT_EQ(current.Address, 1);
    EXPECT_EQ(current.Baudrate, 115200);
    EXPECT_EQ(current.IpAddress, "192.168.0.100");
    // Answers as a cancelled dialog. The three values checked above are the window's defaults,
    // since no unit or parameters were given to it.
    done(std::nullopt);
  });
  Window t;
  t.w.ShowForm(nullptr, true);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(t.w.windowTitle(), "Configurações da unidade remota");
  EXPECT_EQ(Text(t.w.lblGeneral(0)), "Desconectado");
  // Button 1 opens the connection dialog and button 2 leaves the window, so both must work without
  // a unit; the ones listed below need an identified unit or an output page.
  EXPECT_TRUE(t.w.cmdGeneral(1)->isEnabled());
  EXPECT_TRUE(t.w.cmdGeneral(2)->isEnabled());
  for (int i : {0, 3, 4, 5, 6, 7, 9}) EXPECT_FALSE(t.w.cmdGeneral(i)->isEnabled()) << i;
  SetConnSettingsDialog({});
}

TEST(frmSetupUnits_Vexor, ListsAreExact) {
  Window t;
  // One entry for 0 to 255, so the index of lists 0 and 2 is the address itself. The leading
  // spaces are part of the item text and shrink as the number grows longer.
  EXPECT_EQ(t.w.cboGeneral(0)->count(), 256);
  EXPECT_EQ(t.w.cboGeneral(0)->itemText(0), "           0");
  EXPECT_EQ(t.w.cboGeneral(2)->itemText(255), "         255");
  EXPECT_EQ(t.w.cboGeneral(1)->itemText(0), "         300");
  EXPECT_EQ(t.w.cboGeneral(1)->itemText(2), "       1200");
  EXPECT_EQ(t.w.cboGeneral(3)->itemText(6), "     14400");
  EXPECT_EQ(t.w.cboGeneral(3)->itemText(11), "   115200");
  EXPECT_EQ(t.w.cboGeneral(4)->itemText(1), " Entrada  1");
  EXPECT_EQ(t.w.cboGeneral(5)->itemText(0), "       5 min");
  EXPECT_EQ(t.w.cboGeneral(5)->itemText(1), "     15 min");
  EXPECT_EQ(t.w.cboGeneral(6)->itemText(8), "alternado em 1/8 Hz");
  EXPECT_EQ(t.w.cboGeneral(7)->itemText(3), "intervalo de demanda");
  EXPECT_EQ(t.w.tabGeneral(1)->tabText(1), " FPU");
  // The labels of the table cells start at index 30: cell 0 is label 30 and cell 29 is label 59.
  EXPECT_EQ(Text(t.w.lblGeneral(30)), "00:14:00");
  EXPECT_EQ(Text(t.w.lblGeneral(59)), "00:00:15");
}

TEST(frmSetupUnits_Vexor, ShowsTheIdentifiedUnit) {
  Window t;
  // The signal's name is overloaded; qOverload picks the one that carries the window.
  QSignalSpy read(&t.w, qOverload<frmSetupUnits_Vexor*>(&frmSetupUnits_Vexor::SettingsRead));
  t.unit.Regs[0x0010] = 15839;  // 160 records used
  t.Connect(0, 4711);
  EXPECT_EQ(Text(t.w.lblGeneral(0)), "Conectado à unidade 004711");
  EXPECT_EQ(Text(t.w.lblValue(0)), "MW7 - registrador de 4 canais");
  EXPECT_EQ(Text(t.w.lblValue(1)), "Hardware  01.02  /  Firmware  03.04  (03.04.2001)");
  EXPECT_EQ(Text(t.w.lblValue(2)), "004711");
  EXPECT_EQ(Text(t.w.lblValue(4)), "16.000 registros");
  EXPECT_EQ(Text(t.w.lblValue(5)), "     160 registros  -  1,00%  (1,6 dias)");
  // These follow from MakeModern. 0x0030 holds 0x0101, an address of 1 for both ports; 0x0031
  // holds 0x0B0B, index 11 in both speed lists, which is 115200; 0x0032 holds 0x0100, interval
  // index 1 (15 min) in the high byte and input index 0 in the low one.
  EXPECT_EQ(t.w.cboGeneral(0)->currentIndex(), 1);
  EXPECT_EQ(t.w.cboGeneral(3)->currentIndex(), 11);
  EXPECT_EQ(t.w.cboGeneral(5)->currentIndex(), 1);
  EXPECT_EQ(t.w.cboGeneral(4)->currentIndex(), 0);
  EXPECT_EQ(read.count(), 1);
  EXPECT_EQ(t.w.Id(), "004711");
  EXPECT_EQ(t.w.AsUnit().Id(), "004711");
  EXPECT_EQ(t.w.AsUnit().ConnPars().Address, 1);
  EXPECT_EQ(t.w.tabGeneral(0)->count(), 1);
  for (int i : {0, 3, 4, 5, 6, 7}) EXPECT_TRUE(t.w.cmdGeneral(i)->isEnabled()) << i;

  // The idle poll brings the clock; the display empties when another unit answers.
  t.unit.Regs[0x0503] = (26 << 8) | 12;
  // A clock register packs two fields, the first in the high byte: year since 2000 and month, day
  // and hour, minute and second. The three together read 2026-12-14 10:20:30.
  t.unit.Regs[0x0504] = (14 << 8) | 10;
  t.unit.Regs[0x0505] = (20 << 8) | 30;
  Exchange(t.w.Exchange(), t.unit);
  EXPECT_TRUE(Text(t.w.lblValue(3)).contains("2026")) << Text(t.w.lblValue(3)).toStdString();
  EXPECT_TRUE(Text(t.w.lblValue(3)).contains("10:20:30")) << Text(t.w.lblValue(3)).toStdString();
  EXPECT_TRUE(Text(t.w.lblValue(3))[0].isUpper());
  // SetSerial changes both copies of the serial, so the very next poll meets 999 in place of 4711.
  // That single answer must empty the labels and lists and disable the buttons again.
  t.unit.SetSerial(999);
  Exchange(t.w.Exchange(), t.unit);
  EXPECT_EQ(Text(t.w.lblValue(2)), "");
  EXPECT_EQ(t.w.cboGeneral(0)->currentIndex(), -1);
  EXPECT_FALSE(t.w.cmdGeneral(0)->isEnabled());
}

TEST(frmSetupUnits_Vexor, LegacyAndEnergyManagerPages) {
  {
    // The inner block destroys the legacy window before the next one is built, so the two never
    // share the event loop.
    Window t;
    t.Connect(-1, 321);
    EXPECT_EQ(Text(t.w.lblValue(0)), "MW7L / MW3L / TZK");
    EXPECT_EQ(Text(t.w.lblValue(4)), "16.320 registros");
    EXPECT_FALSE(t.w.cmdGeneral(5)->isEnabled());
    EXPECT_FALSE(t.w.cmdGeneral(7)->isEnabled());
    EXPECT_TRUE(t.w.cmdGeneral(6)->isEnabled());
    EXPECT_EQ(t.w.tabGeneral(0)->count(), 1);
  }
  Window t;
  t.Connect(3, 4711);
  // The general page plus one tab for each of the four outputs.
  ASSERT_EQ(t.w.tabGeneral(0)->count(), 5);
  EXPECT_EQ(t.w.tabGeneral(0)->tabText(4), "Saída 4");
  // Read twice in a row: still five tabs.
  t.w.Exchange().QueueReadCommands(true, true);
  t.Pump();
  EXPECT_EQ(t.w.tabGeneral(0)->count(), 5);
  // Types 4 and 5 fix the interval and input; the output tabs go.
  t.unit.Regs[0x0005] = 4;
  t.w.Exchange().QueueReadCommands(true, true);
  t.Pump();
  EXPECT_EQ(t.w.tabGeneral(0)->count(), 1);
  EXPECT_FALSE(t.w.cboGeneral(4)->isEnabled());
  EXPECT_EQ(t.w.cboGeneral(5)->currentIndex(), 1);
}

TEST(frmSetupUnits_Vexor, ApplyChecksTheListsAndAddresses) {
  Window t;
  t.Connect(0, 4711);
  // An index of -1 is a list with nothing chosen, which Apply must report before it queues
  // anything.
  t.w.cboGeneral(4)->setCurrentIndex(-1);
  t.w.Apply();
  EXPECT_EQ(t.LastBoxText(), "Todos os parâmetros de configuração devem ser fornecidos.\r\nPor favor, tente novamente.");
  t.Answer(QMessageBox::Ok);
  t.w.cboGeneral(4)->setCurrentIndex(2);

  // Address 0 is refused outright: a write to 0 would reach every unit.
  t.w.cboGeneral(0)->setCurrentIndex(0);
  t.w.Apply();
  EXPECT_EQ(t.LastBoxText(),
            "O endereço selecionado (0) não é compatível com o Protocolo Modbus, que limita o enderço de unidades "
            "remotas ao intervalo entre 1 e 247.");
  t.Answer(QMessageBox::Ok);
  EXPECT_FALSE(t.QueueHas(6, 0x0030));

  // 248 asks; No applies nothing.
  t.w.cboGeneral(0)->setCurrentIndex(248);
  t.w.Apply();
  EXPECT_TRUE(t.LastBoxText().startsWith("O endereço selecionado (248) não é compatível"));
  EXPECT_TRUE(t.LastBoxText().endsWith(
      "\n\rNo entanto, as unidades Vexor não possuem essa limitação, aceitando qualquer endereço entre 0 e "
      "255.\r\n\r\nVocê tem certeza que deseja continuar com esta configuração?"));
  t.Answer(QMessageBox::No);
  EXPECT_FALSE(t.QueueHas(6, 0x0030));

  // Yes: the ports now differ, so the active port is asked; closing that dialog means RS232.
  t.w.Apply();
  t.Answer(QMessageBox::Yes);
  ASSERT_NE(t.w.ActivePortDialog(), nullptr);
  EXPECT_EQ(t.w.ActivePortDialog()->windowTitle(), "Conexão com a unidade remota");
  Window::Shot(t.w.ActivePortDialog(), "i24r-activeport.png");
  t.w.ActivePortDialog()->close();
  QCoreApplication::processEvents();
  EXPECT_EQ(t.w.Exchange().ActivePort, 1);
  const auto& q = t.w.Exchange().CommandQueue();
  ASSERT_EQ(q.size(), 4u);
  // The high byte is the address from list 0, now 248, and the low byte the untouched 1 from list
  // 2. The entry at 0x0032 is built the same way from interval index 1 and the input index 2
  // chosen above. The last command reads the 11 identification registers again once the writes are
  // through.
  EXPECT_EQ(q[0], (DeviceCommand{6, 0x0030, (248 << 8) | 1}));
  EXPECT_EQ(q[2], (DeviceCommand{6, 0x0032, (1 << 8) | 2}));
  EXPECT_EQ(q[3], (DeviceCommand{3, 0x0000, 11}));
  EXPECT_FALSE(t.w.UserEnabled());

  // The configuration runs; the unit then answers at 248 on RS232, and the window comes back.
  t.Pump(3);
  EXPECT_EQ(t.w.Exchange().ConnPars().Address, 248);
  // Three exchanges sent exactly the three writes, still to address 1. From here the exchange
  // speaks to 248, and the fake unit, which ignores other addresses, has to be moved by hand or
  // the identification would get no answer.
  t.unit.Address = 248;
  t.Pump();
  // Pump stops short of the idle poll, so one more exchange is made here before the window is
  // checked.
  Exchange(t.w.Exchange(), t.unit);  // the queue is empty at this request
  EXPECT_TRUE(t.w.UserEnabled());
  EXPECT_EQ(t.unit.Regs[0x0030], (248 << 8) | 1);
}

TEST(frmSetupUnits_Vexor, ApplyShowsProgressThatTheUserCanClose) {
  Window t;
  t.Connect(3, 4711);
  t.w.Apply();
  ASSERT_FALSE(t.w.UserEnabled());
  Exchange(t.w.Exchange(), t.unit);
  // Waits in the event loop for up to three seconds, because the progress window need not exist as
  // soon as the first answer is in.
  ASSERT_TRUE(RunUntil([&] { return t.w.Progress() != nullptr; }, 3000));
  EXPECT_EQ(t.w.Progress()->Caption(), "Configurando a unidade remota . . .");
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // sendEvent delivers the key before it returns, so the closed progress window can be checked on
  // the next line without running the event loop.
  QApplication::sendEvent(t.w.Progress(), &esc);
  EXPECT_EQ(t.w.Progress(), nullptr);
  EXPECT_TRUE(t.w.UserEnabled());
  // Closing the progress drops the writes not yet sent. What stays is the identification read, so
  // the window can still find out how the unit ended up.
  ASSERT_EQ(t.w.Exchange().CommandQueue().size(), 1u);
  EXPECT_EQ(t.w.Exchange().CommandQueue().front(), (DeviceCommand{3, 0x0000, 11}));
}

TEST(frmSetupUnits_Vexor, WarningDialogQueuesOnlyOnYes) {
  struct Case {
    int button;  // cmdGeneral index
    const char* click;
    std::int32_t response;
    bool queued;
  };
  // One way of leaving the dialog per case: Yes, No, Escape and the window's own close. Buttons 5
  // and 7 open the same kind of dialog with another message and are used here for the two ways
  // that must not confirm.
  for (const Case& c : {Case{6, "yes", 6, true}, Case{6, "no", 7, false}, Case{5, "esc", 7, false},
                        Case{7, "close", 0, false}}) {
    Window t;
    t.Connect(0, 4711);
    t.w.cmdGeneral(c.button)->click();
    auto* d = t.w.WarningDialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Atenção!");
    // Its icon turns whether or not it is the active window.
    if (c.button == 6) {
      auto* turn = d->findChild<IconAnimation*>();
      ASSERT_NE(turn, nullptr);
      // Steps the animation by hand instead of waiting for its timer; one tick moves the icon from
      // its first frame to frame 1.
      turn->Tick();
      EXPECT_EQ(turn->IconFrame(), 1);
    }
    if (c.button == 6) {  // erase
      EXPECT_EQ(d->Text(), "Esta operação irá APAGAR toda a memória de massa da unidade de forma irreversível.\r\n\n"
                           "Você tem certeza que deseja continuar com esta operação?");
      EXPECT_EQ(d->IconKey(), "WarningIcon");
      Window::Shot(d, "i24r-warning.png");
    }
    if (c.button == 5) {
      EXPECT_EQ(d->IconKey(), "ExclamationIcon");
    }
    // Unload must come exactly once whichever way the dialog is left, since a second one would
    // make its owner handle the same answer twice.
    QSignalSpy unload(d, &SetupDialogBase::Unload);
    const std::int32_t message = d->WarningMessage();
    if (std::string(c.click) == "yes") d->Yes()->click();
    if (std::string(c.click) == "no") d->No()->click();
    if (std::string(c.click) == "esc") QTest::keyClick(d, Qt::Key_Escape);
    if (std::string(c.click) == "close") d->close();
    EXPECT_EQ(unload.count(), 1) << c.click;
    (void)message;
    QCoreApplication::processEvents();
    EXPECT_EQ(t.w.WarningDialog(), nullptr);
    // Function 6 on register 0x0022 is the erase command, and just the first case may queue it.
    EXPECT_EQ(t.QueueHas(6, 0x0022), c.queued) << c.click;
    // The erase goes behind a fresh serial read.
    if (c.queued) {
      // The read covers 0x0009 and 0x000A, the two halves of the serial.
      EXPECT_EQ(t.w.Exchange().CommandQueue().front(), (DeviceCommand{3, 0x0009, 2, true, false}));
    }
  }
}

TEST(frmSetupUnits_Vexor, ClockDialogSetsTheClockAtItsPhase) {
  Window t;
  t.Connect(0, 4711);
  // A counter fixed at 400 makes the wait predictable: a type 0 unit is written to at 600 ms of
  // the second, so the delay is 200 ms.
  t.w.MillisecondCounter = [] { return std::int64_t{400}; };
  t.w.SystemNow = [] { return DateTimeSerial(2026, 12, 31, 23, 59, 59); };
  t.w.cmdGeneral(3)->click();
  auto* d = t.w.ClockDialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->windowTitle(), "Ajuste do relógio");
  EXPECT_TRUE(d->SystemDate()->isChecked());
  EXPECT_FALSE(d->NewDateField()->isEnabled());
  // A clock answer reaches the dialog within a tick.
  t.unit.Regs[0x0503] = (26 << 8) | 12;
  t.unit.Regs[0x0504] = (14 << 8) | 10;
  t.unit.Regs[0x0505] = (20 << 8) | 30;
  Exchange(t.w.Exchange(), t.unit);
  // Called by hand so the test need not wait for the dialog's own timer to copy the clock over.
  d->Tick();
  EXPECT_EQ(d->UnitDate()->text(), t.w.lblValue(3)->text());
  Window::Shot(d, "i24r-clock.png");

  QSignalSpy set(d, &frmSetupUnits_Vexor_SetupClock::SetDate);
  d->Apply()->click();
  ASSERT_EQ(set.count(), 1);
  // The value 0 stands for the system time; a typed date travels as its own date value.
  EXPECT_EQ(set.at(0).at(0).toDouble(), 0.0);
  EXPECT_EQ(d->UnitDate()->text(), "");
  EXPECT_FALSE(t.QueueHas(6, 0x0503));  // waits for the phase: 200 ms on
  // 0x0505 is the last of the three clock registers to be queued, so once it is there the whole
  // set can be checked.
  ASSERT_TRUE(RunUntil([&] { return t.QueueHas(6, 0x0505); }, 3000));
  const auto& q = t.w.Exchange().CommandQueue();
  ASSERT_EQ(q.size(), 3u);
  // One second on from the system time: the new year.
  EXPECT_EQ(q[0], (DeviceCommand{6, 0x0503, (27 << 8) | 1}));
  // 23:59:59 on 31 December plus one second rolls over every field: year 27 and month 1 above, day
  // 1 and hour 0 here, minute and second 0 below.
  EXPECT_EQ(q[1], (DeviceCommand{6, 0x0504, (1 << 8) | 0}));
  EXPECT_EQ(q[2], (DeviceCommand{6, 0x0505, 0}));

  // A typed date outside 2000 to 2099 is refused; nothing goes out.
  t.Pump();
  d->SystemDate()->click();
  EXPECT_TRUE(d->NewDateField()->isEnabled());
  d->NewDateField()->setText("31/12/1999 10:00:00");
  d->Apply()->click();
  EXPECT_EQ(set.count(), 1);
  EXPECT_EQ(t.LastBoxText(), "A data fornecida não é válida. Por favor, tente novamente.");
  t.Answer(QMessageBox::Ok);
  d->NewDateField()->setText("15/03/2030 08:09:10");
  d->Apply()->click();
  ASSERT_EQ(set.count(), 2);
  // The typed date is in the queue as soon as the click returns, with no wait for the phase. Its
  // seconds go out unchanged: 08:09:10 gives (9 << 8) | 10, with no second added as for the system
  // time.
  EXPECT_TRUE(t.QueueHas(6, 0x0503));
  EXPECT_EQ(t.w.Exchange().CommandQueue()[2], (DeviceCommand{6, 0x0505, (9 << 8) | 10}));
  d->Close()->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(t.w.ClockDialog(), nullptr);
}

TEST(frmSetupUnits_Vexor, OutputsPageCalculatesAndEditsTheTable) {
  Window t;
  t.Connect(3, 4711);
  t.w.tabGeneral(0)->setCurrentIndex(2);  // "Saída 2"
  // Outputs count from 0 and the general page takes tab 0, so tab 2 is output 1.
  EXPECT_EQ(t.w.CurrentOutput(), 1);
  EXPECT_FALSE(t.w.GeneralPage()->isVisibleTo(&t.w));
  EXPECT_TRUE(t.w.OutputsPage()->isVisibleTo(&t.w));
  t.w.optGeneral(4)->click();
  EXPECT_EQ(t.w.Exchange().Outputs[1].Service, 4);
  EXPECT_EQ(t.w.chkGeneral(0)->checkState(), Qt::Checked);
  // Box 0 leaves the first minutes of the interval empty and box 1 spreads the result over all the
  // tables; both are cleared to get a full single table first.
  t.w.chkGeneral(0)->setCheckState(Qt::Unchecked);
  t.w.chkGeneral(1)->setCheckState(Qt::Unchecked);
  t.w.txtGeneral(2)->setText("0,5");
  t.w.txtGeneral(3)->setText("120");
  t.w.cmdGeneral(8)->click();
  // With 0.5 kWh a pulse and 120 kW, 15 minutes hold 120 / 4 / 0.5 = 60 pulses, 4 a minute. Cell 0
  // lies one minute in and cell 29 lies 14 minutes 45 seconds in, hence 4 and 59. The stored rows
  // run the other way, so cell 29 is row 0.
  EXPECT_EQ(t.w.txtTableValue(0)->text(), "4");
  EXPECT_EQ(t.w.txtTableValue(26)->text(), "56");
  EXPECT_EQ(t.w.txtTableValue(29)->text(), "59");
  EXPECT_EQ(t.w.Exchange().Outputs[1].PulseMin[0][0], 59);
  EXPECT_EQ(t.w.Exchange().Outputs[1].PulseMin[1][0], 0);  // only the table shown
  EXPECT_EQ(t.w.Exchange().Outputs[0].PulseMin[0][0], 0);  // only the output shown

  t.w.chkGeneral(0)->setCheckState(Qt::Checked);
  t.w.cmdGeneral(8)->click();
  // Cell 9 is 5.5 minutes into the interval and still blank; cell 10, at 6 minutes, is the first
  // with a value, 6 x 4 = 24.
  EXPECT_EQ(t.w.txtTableValue(9)->text(), "0 - 0");
  EXPECT_EQ(t.w.txtTableValue(10)->text(), "24");

  t.w.txtTableValue(5)->setText("40");
  // setText does not raise editingFinished, so the handler is called directly. Cell 5 goes to row
  // 29 - 5 = 24, and the lone 40 gets the open upper limit 65535.
  t.w.CellEdited(5);
  EXPECT_EQ(t.w.Exchange().Outputs[1].PulseMin[0][24], 40);
  EXPECT_EQ(t.w.Exchange().Outputs[1].PulseMax[0][24], 65535);
  EXPECT_EQ(t.w.txtTableValue(5)->text(), "40");
  t.w.txtTableValue(27)->setText("0");
  t.w.CellEdited(27);
  EXPECT_EQ(t.w.txtTableValue(27)->text(), "0 - 0");
  // Cell 27 is row 29 - 27 = 2.
  EXPECT_EQ(t.w.Exchange().Outputs[1].PulseMax[0][2], 0);

  t.w.tabGeneral(1)->setCurrentIndex(3);
  EXPECT_EQ(Text(t.w.lblGeneral(29)), "Atuação no horário fora de ponta seca: Pmin - Pmax [pulsos]");
  // The fourth table was never calculated, as box 1 was clear, so its cells show the empty range.
  EXPECT_EQ(t.w.txtTableValue(0)->text(), "0 - 0");
  // A manual service greys the demand controls.
  t.w.optGeneral(0)->click();
  EXPECT_TRUE(t.w.txtTableValue(0)->styleSheet().contains("240"));
  EXPECT_EQ(t.w.chkGeneral(1)->checkState(), Qt::PartiallyChecked);
  t.w.tabGeneral(1)->setCurrentIndex(0);
  t.w.optGeneral(4)->click();
  Window::Shot(&t.w, "i24r-outputs.png");
  t.w.tabGeneral(0)->setCurrentIndex(0);
  Window::Shot(&t.w, "i24r-general.png");

  // A delay beyond 16 bits is refused before anything is queued.
  t.w.txtGeneral(0)->setText("70000");
  t.w.tabGeneral(0)->setCurrentIndex(2);
  t.w.txtGeneral(0)->setText("70000");
  // The delay is stored when editing finishes, and setText alone does not signal that. The
  // exchange keeps 70000 as typed; the limit of 65535 is enforced later, by Apply.
  Q_EMIT t.w.txtGeneral(0)->editingFinished();
  EXPECT_EQ(t.w.Exchange().Outputs[1].ActuationDelay, 70000);
  t.w.tabGeneral(0)->setCurrentIndex(0);
  t.w.Apply();
  EXPECT_TRUE(t.LastBoxText().startsWith("Os retardos e as contagens de pulsos devem estar entre 0 e 65535."));
  // The refusal must come before the first write, or the unit would be left with half of a
  // configuration.
  EXPECT_FALSE(t.QueueHas(6, 0x0030));
  EXPECT_TRUE(t.w.UserEnabled());
}

TEST(frmSetupUnits_Vexor, AnotherUnitIsShownOnlyWhenAccepted) {
  for (bool yes : {false, true}) {
    Window t;
    QSignalSpy read(&t.w, qOverload<frmSetupUnits_Vexor*>(&frmSetupUnits_Vexor::SettingsRead));
    t.Connect(0, 999, "004711");
    // The question names the serial found first and the expected one second, both padded to six
    // digits.
    EXPECT_EQ(t.LastBoxText(),
              "O Sistema encontrou a unidade remota \"000999\" onde era esperada a \"004711\". Você deseja continuar "
              "mesmo assim?");
    EXPECT_EQ(Text(t.w.lblValue(2)), "");
    // The exchange stands still while the question is open, which is also what ended Pump inside
    // Connect.
    EXPECT_FALSE(t.w.Exchange().ConnPollable());
    t.Answer(yes ? QMessageBox::Yes : QMessageBox::No);
    RunFor(20);
    EXPECT_EQ(read.count(), yes ? 1 : 0);
    EXPECT_EQ(Text(t.w.lblValue(2)), yes ? "000999" : "");
    // Yes takes over the id of the unit that answered; No keeps the expected one and leaves the
    // display empty. The window stays open either way.
    EXPECT_EQ(t.w.Id(), yes ? "000999" : "004711");
    EXPECT_TRUE(t.w.isVisible());
  }
}

TEST(frmSetupUnits_Vexor, DownloadSavesAndOpensTheDump) {
  TempDir dir;
  Window t;
  t.Connect(0, 4711);
  t.w.setDataFolder(dir.path());
  // Fixes the date that goes into the file name; otherwise the expected path could not be written
  // down in advance.
  t.w.Exchange().DumpDateOverride = UnitClock{2020, 10, 20, 0, 0, 0};
  std::vector<std::filesystem::path> opened;
  t.w.OpenDump = [&](const std::filesystem::path& p) { opened.push_back(p); };
  t.w.cmdGeneral(4)->click();
  ASSERT_NE(t.w.Progress(), nullptr);
  EXPECT_EQ(t.w.Progress()->Caption(), "Lendo a memória de massa . . .");
  EXPECT_FALSE(t.w.UserEnabled());
  // A fixed number of exchanges takes the download to its end. The fake unit answers unset
  // registers with 0, so no memory contents have to be prepared.
  for (int i = 0; i < 531; ++i) Exchange(t.w.Exchange(), t.unit);
  QCoreApplication::processEvents();
  EXPECT_EQ(t.w.Progress(), nullptr);
  EXPECT_TRUE(t.w.UserEnabled());
  const std::filesystem::path dump = dir.path() / "004711 - 2020.10.20.txt";
  EXPECT_EQ(t.LastBoxText().toStdString(),
            "A memória de massa foi salva com sucesso.\r\n\r\nArquivo: \"" + dump.string() + "\"");
  EXPECT_EQ(t.Boxes().back()->icon(), QMessageBox::Information);
  EXPECT_TRUE(opened.empty());  // after the box
  t.Answer(QMessageBox::Ok);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], dump);
  // 16352 x 50 = 817600 bytes: the size does not depend on how much of the memory was in use.
  EXPECT_EQ(std::filesystem::file_size(opened[0]), 16352u * 50u);
}

// A dump that could not be written says so with the warning icon, and
// opens nothing.
TEST(frmSetupUnits_Vexor, ADumpNotSavedIsAWarning) {
  TempDir dir;
  Window t;
  t.Connect(0, 4711);
  // A file where the folder should be: nothing can be written under it.
  { std::ofstream(dir.path() / "dados") << "x"; }
  t.w.setDataFolder(dir.path() / "dados");
  t.w.Exchange().DumpDateOverride = UnitClock{2020, 10, 20, 0, 0, 0};
  std::vector<std::filesystem::path> opened;
  t.w.OpenDump = [&](const std::filesystem::path& p) { opened.push_back(p); };
  t.w.cmdGeneral(4)->click();
  for (int i = 0; i < 531; ++i) Exchange(t.w.Exchange(), t.unit);
  QCoreApplication::processEvents();
  // Stops the test here if no box came up, since back() further down needs at least one.
  ASSERT_FALSE(t.Boxes().empty());
  EXPECT_EQ(t.LastBoxText().toStdString(), "Não foi possível salvar a memória de massa.");
  EXPECT_EQ(t.Boxes().back()->icon(), QMessageBox::Warning);
  t.Answer(QMessageBox::Ok);
  EXPECT_TRUE(opened.empty());
}

TEST(frmSetupUnits_Vexor, StatusLineFollowsTheTransport) {
  Window t;
  struct Case {
    ConnStatusCode status;
    const char* text;
  };
  for (const Case& c : {Case{ConnStatusConnecting, "Conectando . . ."}, Case{ConnStatusConnected, "Conectado"},
                        Case{ConnStatusNoDialTone, "Sem tom de discagem (\"NO DIALTONE\")"},
                        Case{ConnStatusLineBusy, "Linha ocupada (\"LINE BUSY\")"},
                        Case{ConnStatusNoAnswer, "Sem resposta do modem remoto (\"NO ANSWER\")"},
                        Case{ConnStatusIdle, "Desconectado"}}) {
    // The status is passed in directly, so no port or modem is needed. No unit has been
    // identified, so the connected text carries no serial, and the last case shows that an error
    // text is replaced once the line is idle.
    t.w.Exchange().ConnStatus(c.status);
    EXPECT_EQ(Text(t.w.lblGeneral(0)), c.text);
  }
}

// Until the unit setup module gives its own, the built-in connection dialog.
TEST(frmSetupUnits_Vexor, BuiltInConnectionDialogChangesTheConnection) {
  // An empty hook makes the window fall back on its own dialog, whatever an earlier test
  // installed.
  SetConnSettingsDialog({});
  Window t;
  t.Connect(0, 4711);
  t.w.cmdGeneral(1)->click();
  QDialog* d = nullptr;
  // The built-in dialog has no accessor in the window, so it is found by its title among the
  // visible children.
  for (QDialog* c : t.w.findChildren<QDialog*>())
    if (c->isVisible() && c->windowTitle() == "Conexão com a unidade remota") d = c;
  ASSERT_NE(d, nullptr);
  Window::Shot(d, "i24r-connection.png");
  auto combos = d->findChildren<QComboBox*>();
  ASSERT_EQ(combos.size(), 3u);
  // The combo boxes come in the order they were added to the dialog. This list starts at address
  // 1, not 0 like the one on the main page, so index 6 is address 7.
  combos[1]->setCurrentIndex(6);  // address 7
  const auto connect = [&] {
    for (QPushButton* b : d->findChildren<QPushButton*>())
      if (b->text() == "&Conectar") b->click();
    QCoreApplication::processEvents();
  };
  // A device path in the port box of a serial link is refused, not read as 3.
  QLineEdit* port = d->findChildren<QLineEdit*>().at(0);
  // Kept so the valid port can be put back for the second attempt.
  const QString before = port->text();
  port->setText(QStringLiteral("/dev/pts/3"));
  connect();
  EXPECT_TRUE(d->isVisible());
  // The refusal is complete: the address already chosen in the dialog is not taken over either.
  EXPECT_EQ(t.w.ConnPars().Address, 1);
  port->setText(before);
  connect();
  EXPECT_EQ(t.w.ConnPars().Address, 7);
  EXPECT_EQ(t.w.ConnPars().Baudrate, 115200);
  // The unit display waits for the new identification, which is queued behind.
  EXPECT_EQ(Text(t.w.lblValue(2)), "");
  EXPECT_EQ(t.w.Exchange().CommandQueue().back(), (DeviceCommand{3, 0x0000, 11}));
}

// The main window's transports may end first (a quit from the tray).
TEST(frmSetupUnits_Vexor, OutlivesItsTransport) {
  Window t;
  auto conn = std::make_unique<xConnection>();
  t.w.setTransport(conn.get());
  t.w.ConnPars().ConnType = ConnTypeTcpClient;
  t.w.ConnPars().IpAddress = "127.0.0.1";
  t.w.ConnPars().Port = 9;
  t.w.ShowForm(nullptr, false);
  // Proves that the window did register its exchange with the transport; otherwise the steps that
  // follow would test nothing.
  ASSERT_TRUE(conn->FindClient(t.w.Exchange()).has_value());
  conn->Terminate();
  // The transport goes while the window is still open and was last given its address, so the close
  // below must not reach through that pointer.
  conn.reset();
  t.w.close();  // leaves no transport behind: nothing to touch
  EXPECT_FALSE(t.w.isVisible());
}

TEST(frmSetupUnits_Vexor, ClosingRaisesUnload) {
  Window t;
  QSignalSpy unload(&t.w, &frmSetupUnits_Vexor::Unload);
  t.Connect(0, 4711);
  t.w.cmdGeneral(2)->click();
  EXPECT_EQ(unload.count(), 1);
  EXPECT_FALSE(t.w.isVisible());
}

// On a 1366 x 768 screen the window and its frame fit, the status line can
// be scrolled to, and the buttons below the pages are in sight without any
// scrolling.
TEST(frmSetupUnits_Vexor, FitsTheSmallestScreen) {
  // Set before the window is built, as its size is fitted to this area. The block below destroys
  // the window before the area is reset.
  SetAvailableScreenArea(QRect(0, 0, 1366, 768));
  {
    frmSetupUnits_Vexor w;
    w.setAttribute(Qt::WA_DontShowOnScreen);
    QSignalSpy unload(&w, &frmSetupUnits_Vexor::Unload);
    w.show();
    // height() and width() leave out the frame, so its reserve is added before comparing with the
    // screen.
    EXPECT_LE(w.height() + kWindowFrameReserve.height(), 768);
    EXPECT_LE(w.width() + kWindowFrameReserve.width(), 1366);
    auto* scroll = w.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    WindowShot(w, "frmSetupUnits_Vexor_1366x768");
    scroll->ensureWidgetVisible(w.lblGeneral(0), 0, 0);
    // Label position in viewport coordinates, so that containment means it is really in sight
    // after scrolling.
    const QRect status(w.lblGeneral(0)->mapTo(scroll->viewport(), QPoint()), w.lblGeneral(0)->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(status));
    scroll->verticalScrollBar()->setValue(0);
    for (QWidget* button : {w.cmdGeneral(1), w.cmdGeneral(0), w.cmdGeneral(2)}) {
      SCOPED_TRACE(button->property("text").toString().toStdString());
      // A button inside the scroll area could move out of view, so it must be outside it as well
      // as within the window.
      EXPECT_FALSE(scroll->isAncestorOf(button));
      EXPECT_TRUE(w.rect().contains(QRect(button->mapTo(&w, QPoint()), button->size())));
    }
    QTest::mouseClick(w.cmdGeneral(2), Qt::LeftButton);  // "&Sair"
    EXPECT_EQ(unload.count(), 1);
  }
  SetAvailableScreenArea({});
}

// Under the C locale (no locale chosen) the window takes its names and
// separators from the one locale the unit windows use, not from Qt's own.
// QLocale::system() is read once a process, so the check runs in a child
// started under LANG=C.UTF-8.
TEST(frmSetupUnits_Vexor, CLocaleShowsPortugueseLikeTheUnitWindows) {
  // The variable marks the child process. The parent starts its own executable again for this one
  // test and judges it by the result; without the mark the child would start a further child.
  if (qEnvironmentVariable("VEXOR_C_LOCALE_CHILD") != QLatin1String("1")) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    // LC_ALL takes precedence over LANG, so a value inherited from the caller would defeat the
    // line above.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("VEXOR_C_LOCALE_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=frmSetupUnits_Vexor.CLocaleShowsPortugueseLikeTheUnitWindows")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray out = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    // The exit code is also 0 when the filter matches no test, so the output must show that one
    // really ran.
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
    return;
  }
  // Makes sure the child got the C locale; under a Portuguese one the checks below would prove
  // nothing.
  ASSERT_EQ(QLocale::system().language(), QLocale::C);
  const LocaleInfo before = CurrentLocale();
  // Replaces the locale shared by the process; the old one is put back at the end.
  SetCurrentLocale(LocaleFromSystem());
  Window t;
  t.Connect(0, 4711);
  t.unit.Regs[0x0503] = (26 << 8) | 12;
  t.unit.Regs[0x0504] = (14 << 8) | 10;
  t.unit.Regs[0x0505] = (20 << 8) | 30;
  Exchange(t.w.Exchange(), t.unit);
  EXPECT_EQ(Text(t.w.lblValue(3)).toStdString(), "Segunda-feira, 14 de dezembro de 2026  -  10:20:30");
  EXPECT_EQ(Text(t.w.lblValue(4)).toStdString(), "16.000 registros");
  // What a unit window writes for the same day and number.
  const double day = DateSerial(2026, 12, 14);
  // Compares just the date part, since the label goes on with the time after it.
  EXPECT_EQ(Text(t.w.lblValue(3)).toStdString().substr(0, FormatLongDate(day).size()), FormatLongDate(day));
  EXPECT_EQ(FormatNumberPattern(16000, "#,##0"), "16.000");
  SetCurrentLocale(before);
}

}  // namespace
}  // namespace vexor::test
