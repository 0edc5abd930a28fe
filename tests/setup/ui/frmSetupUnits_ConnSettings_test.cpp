#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <cstdlib>

#include "comm/SerialPortPath.h"
#include "comm/ui/SerialDevicePicker.h"
#include "setup/ui/frmSetupUnits_ConnSettings.h"
#include "support/ConfigHome.h"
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

// A serial link shows the device its port number opens; a path typed in the
// number box is refused, never read as its digits; a chosen device is
// stored for the port only when it lies under /dev.
TEST(frmSetupUnits_ConnSettings, SerialPortNumberAndItsDevice) {
  test::ConfigHome home;
  frmSetupUnits_ConnSettings d;
  d.Model().ConnType = 0;
  d.Model().Port = 3;
  d.Open();
  d.show();
  QSignalSpy unload(&d, &frmSetupUnits_ConnSettings::Unload);
  ASSERT_TRUE(d.Device()->isVisibleTo(&d));
  // The device's note, wrapped, shows whole: not one line cut at its foot.
  const auto shownWhole = [&] {
    d.layout()->activate();
    const QLabel* note = d.Device()->Note();
    return note->height() >= note->heightForWidth(note->width()) &&
           note->mapTo(&d, QPoint(0, note->height())).y() <= d.Connect()->y();
  };
  EXPECT_TRUE(shownWhole());
  EXPECT_EQ(d.Device()->Device(), "/dev/ttyS2");
  EXPECT_TRUE(d.Device()->Note()->text().contains(QStringLiteral("/dev/ttyS2"))) << d.Device()->Note()->text().toStdString();

  // The focus leaving the box commits it, as the user's move to the list does.
  const auto leave = [&](const QString& text) {
    d.Box(1)->setText(text);
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(d.Box(1), &out);
  };
  leave(QStringLiteral("/dev/pts/3"));
  EXPECT_FALSE(d.Refusal()->isHidden());
  EXPECT_TRUE(shownWhole()) << "with the refusal shown too";
  d.Connect()->click();
  EXPECT_EQ(unload.count(), 0);
  EXPECT_EQ(d.Box(1)->text().left(4), QStringLiteral("/dev"));
  EXPECT_TRUE(d.Refusal()->text().contains(QStringLiteral("Porta COMM"))) << d.Refusal()->text().toStdString();
  EXPECT_FALSE(d.Model().SettingsChanged);

  leave(QStringLiteral("3"));
  EXPECT_TRUE(d.Refusal()->isHidden());
  EXPECT_EQ(d.Device()->Device(), "/dev/ttyS2");
  d.Device()->SetDevice("/home/user/tty");
  d.Connect()->click();
  EXPECT_EQ(unload.count(), 0);
  EXPECT_TRUE(d.Refusal()->text().contains(QStringLiteral("/dev"))) << d.Refusal()->text().toStdString();
  EXPECT_EQ(SerialPortPath(3), "/dev/ttyS2");

  d.Device()->SetDevice("/dev/ttyUSB0");
  if (const char* dir = std::getenv("VEXOR_SHOTS")) {  // a picture for a look by eye
    QCoreApplication::processEvents();
    d.grab().save(QString::fromUtf8(dir) + "/frmSetupUnits_ConnSettings-serial.png");
  }
  d.Connect()->click();
  ASSERT_EQ(unload.count(), 1);
  EXPECT_TRUE(d.Model().SettingsChanged);
  EXPECT_EQ(d.Model().Port, 3);
  EXPECT_EQ(SerialPortPath(3), "/dev/ttyUSB0");
}

}  // namespace
}  // namespace vexor
