// The dialog's texts fit in the font the desktop uses, which is wider than
// the one the window was first drawn for.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <deque>

#include "comm/fake_unit_fixture.h"
#include "comm/ui/frmModemConnectionOptions.h"

namespace vexor {
namespace {

TEST(ModemOptionsLayout, NoTextIsClipped) {
  std::deque<test::FakeUnit> units(2);
  std::vector<Unit_*> list;
  for (auto& u : units) {
    u.pars.ConnType = ConnTypeModem;
    u.pars.Port = 3;
    u.pars.PhoneNumber = "5551234";
    list.push_back(&u);
  }
  frmModemConnectionOptions f(units[0], list, [](Unit_&, bool, bool) {});
  f.show();
  for (int i = 0; i < 3; ++i) {
    EXPECT_GE(f.optGeneral(i)->width(), f.optGeneral(i)->sizeHint().width()) << i;
    EXPECT_GE(f.cmdGeneral(i)->width(), f.cmdGeneral(i)->sizeHint().width()) << i;
  }
  EXPECT_GE(f.chkGeneral()->width(), f.chkGeneral()->sizeHint().width());
}

}  // namespace
}  // namespace vexor
