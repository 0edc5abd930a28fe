// The modem connection options dialog: which options it offers and which
// units it hands to the dispatcher.
#include "comm/ui/frmModemConnectionOptions.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <deque>
#include <tuple>

#include "comm/fake_unit_fixture.h"

namespace vexor {
namespace {

// The override reads the flag at each call, so a test can lock a unit after Add has returned it.
struct ModemUnit : test::FakeUnit {
  bool locked = false;
  bool Locked() const override { return locked; }
};

class ModemOptionsTest : public ::testing::Test {
 protected:
  ModemUnit& Add(std::int32_t port, const std::string& number, std::int32_t type = ConnTypeModem) {
    ModemUnit& u = units.emplace_back();
    u.pars.ConnType = type;
    u.pars.Port = port;
    u.pars.PhoneNumber = number;
    return u;
  }
  // Pointers come out in the order of the Add calls, which the expected hand-over lists below rely
  // on.
  std::vector<Unit_*> List() {
    std::vector<Unit_*> out;
    for (auto& u : units) out.push_back(&u);
    return out;
  }
  // Records the unit's address, so a test can tell two units with equal settings apart. The
  // callback captures the fixture and must not outlive it.
  frmModemConnectionOptions::AddClientFn Recorder() {
    return [this](Unit_& u, bool current, bool remove) { added.emplace_back(&u, current, remove); };
  }
  // A deque, because appending leaves references to earlier elements valid. Tests keep the
  // references from Add while adding more units, and a growing vector would move them.
  std::deque<ModemUnit> units;
  std::vector<std::tuple<Unit_*, bool, bool>> added;
};

TEST_F(ModemOptionsTest, ALoneUnitOffersOnlyItself) {
  ModemUnit& me = Add(3, "5551234");
  // Neither of these two may count as company for the first unit: one has the same number on
  // another port, the other the same port without a modem connection.
  Add(4, "5551234");
  Add(3, "5559999", ConnTypeSerial);
  frmModemConnectionOptions dlg(me, List(), Recorder());
  EXPECT_TRUE(dlg.optGeneral(0)->isChecked());
  EXPECT_FALSE(dlg.optGeneral(1)->isEnabled());
  EXPECT_FALSE(dlg.optGeneral(2)->isEnabled());
  EXPECT_TRUE(dlg.chkGeneral()->isChecked());
  EXPECT_FALSE(dlg.cmdGeneral(2)->isEnabled());
  dlg.cmdGeneral(0)->click();
  EXPECT_FALSE(dlg.Cancelled());
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0], std::make_tuple(static_cast<Unit_*>(&me), true, true));
}

TEST_F(ModemOptionsTest, CountsTelephoneNumbersAndSkipsLockedUnits) {
  ModemUnit& first = Add(3, "5550000");
  ModemUnit& me = Add(3, "5551234");
  ModemUnit& twin = Add(3, "5551234");
  ModemUnit& other1 = Add(3, "5557777");
  ModemUnit& other2 = Add(3, "5557777");
  ModemUnit& locked = Add(3, "5558888");
  // Set before the dialog is built, so that the unit is already locked when the calls are counted.
  locked.locked = true;
  frmModemConnectionOptions dlg(me, List(), Recorder());
  // The twin shares port and number, so the second option is the one preselected here.
  EXPECT_TRUE(dlg.optGeneral(1)->isChecked());
  ASSERT_TRUE(dlg.optGeneral(2)->isEnabled());
  // Numbers 5550000, 5551234 and 5557777: three calls; the locked unit's number is not called.
  EXPECT_EQ(dlg.CallsCount(), 3);
  EXPECT_EQ(dlg.optGeneral(2)->text(),
            QStringLiteral("Estabelecer conexão com todas as unidades do modem local (3 ligações)"));

  dlg.optGeneral(2)->setChecked(true);
  dlg.chkGeneral()->setChecked(false);
  dlg.cmdGeneral(0)->click();
  using T = std::tuple<Unit_*, bool, bool>;
  // Units arrive in list order, not with the current one first; only the dialog's own unit carries
  // true in the second place. The unticked box makes every third value false.
  EXPECT_EQ(added, (std::vector<T>{{&first, false, false},
                                   {&me, true, false},
                                   {&twin, false, false},
                                   {&other1, false, false},
                                   {&other2, false, false}}));
}

TEST_F(ModemOptionsTest, RemoteModemTakesTheSameNumberOnly) {
  Add(3, "5550000");
  ModemUnit& me = Add(3, "5551234");
  ModemUnit& twin = Add(3, "5551234");
  frmModemConnectionOptions dlg(me, List(), Recorder());
  dlg.cmdGeneral(0)->click();
  using T = std::tuple<Unit_*, bool, bool>;
  // The preselected option leaves out 5550000 although it is on the same port. The box stays
  // ticked, hence true in the third place.
  EXPECT_EQ(added, (std::vector<T>{{&me, true, true}, {&twin, false, true}}));
}

TEST_F(ModemOptionsTest, CancelAddsNothing) {
  ModemUnit& me = Add(3, "5551234");
  frmModemConnectionOptions dlg(me, List(), Recorder());
  dlg.cmdGeneral(1)->click();
  EXPECT_TRUE(dlg.Cancelled());
  EXPECT_TRUE(added.empty());
}

TEST_F(ModemOptionsTest, ANumberThatIsNotADialStringIsRefusedWithoutBlocking) {
  // A carriage return ends a modem command, so the text after it would be read as a command of its
  // own.
  ModemUnit& me = Add(3, "5551234\rATZ");
  frmModemConnectionOptions dlg(me, List(), Recorder());
  // Shown first, since the visibility check below could not hold for a dialog that was never
  // opened.
  dlg.show();
  dlg.cmdGeneral(0)->click();  // returns: the message box does not block
  EXPECT_TRUE(added.empty());
  EXPECT_TRUE(dlg.isVisible());
  auto* box = dlg.findChild<QMessageBox*>();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->text().startsWith(QStringLiteral("Número de telefone inválido")));
  box->close();
}

}  // namespace
}  // namespace vexor
