#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include "setup/ui/frmSetupUnits_ConnSettings.h"
#include "support/EventLoopWait.h"

namespace vexor {
namespace {

struct Opened {
  Opened() {
    d.Model().ConnType = 1;
    d.Open();
    d.show();
    QApplication::setActiveWindow(&d);
    EXPECT_TRUE(test::RunUntil([&] { return d.isActiveWindow(); }, 5000));
  }
  frmSetupUnits_ConnSettings d;
};

// Enter with the time-out list still focused commits it.
TEST(frmSetupUnits_ConnSettings, EnterCommitsTheFocusedList) {
  Opened o;
  QSignalSpy unload(&o.d, &frmSetupUnits_ConnSettings::Unload);
  EXPECT_TRUE(o.d.List(2)->isVisible());
  EXPECT_FALSE(o.d.List(1)->isVisible());
  o.d.List(2)->setFocus();
  o.d.List(2)->setCurrentIndex(1);
  QTest::keyClick(o.d.List(2), Qt::Key_Return);
  ASSERT_EQ(unload.count(), 1);
  EXPECT_TRUE(o.d.Model().SettingsChanged);
  EXPECT_EQ(o.d.Model().TimeoutOut(), 5000);
}

TEST(frmSetupUnits_ConnSettings, EscapeLeavesItUnconfirmed) {
  Opened o;
  QSignalSpy unload(&o.d, &frmSetupUnits_ConnSettings::Unload);
  o.d.Option(2)->click();
  QTest::keyClick(&o.d, Qt::Key_Escape);
  ASSERT_EQ(unload.count(), 1);
  EXPECT_FALSE(o.d.Model().SettingsChanged);
}

TEST(frmSetupUnits_ConnSettings, PortOutOfRangeKeepsTheDialogOpen) {
  Opened o;
  QSignalSpy unload(&o.d, &frmSetupUnits_ConnSettings::Unload);
  o.d.Box(2)->setFocus();
  o.d.Box(2)->selectAll();
  QTest::keyClicks(o.d.Box(2), "99999");
  o.d.Connect()->click();
  EXPECT_EQ(unload.count(), 0);
  EXPECT_TRUE(o.d.isVisible());
  EXPECT_FALSE(o.d.Model().SettingsChanged);
  // VEXOR_SHOTS=dir keeps a picture of the dialog.
  if (const char* dir = std::getenv("VEXOR_SHOTS")) {
    o.d.grab().save(QString::fromUtf8(dir) + QStringLiteral("/i17-connsettings.png"));
  }
}

}  // namespace
}  // namespace vexor
