// The modem failure box opens without blocking and reports its closing.
#include "comm/ui/ModemFailureNotice.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QWidget>

namespace vexor {
namespace {

// Opens the failure box over a shown owner window, finds it among the owner's children and checks
// its title, icon and text ending. The flag set by the callback must stay false until Ok is
// clicked.
TEST(ModemFailureNotice, OpensWithoutBlockingAndCallsBackOnClose) {
  QWidget owner;
  owner.show();
  bool closed = false;
  ModemFailureNotice (&owner)("Não foi possível estabelecer a conexão com o modem remoto.\r\n(\"LINE BUSY\")",
                              [&] { closed = true; });
  auto* box = owner.findChild<QMessageBox*>();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->windowTitle(), QStringLiteral("Mondrel"));
  EXPECT_EQ(box->icon(), QMessageBox::Critical);
  EXPECT_TRUE(box->text().endsWith(QStringLiteral("(\"LINE BUSY\")")));
  EXPECT_FALSE(closed);
  // The click is handled before it returns, so the flag can be checked without running an event
  // loop.
  box->button(QMessageBox::Ok)->click();
  EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace vexor
