/*
 * Checks the two password fields against the two settings in the user's registry, and then the
 * window's turning icon. The first test adds the settings one at a time to the same window, so
 * OkClicked has to read them anew on each call.
 */
#include "ui/frmPassword.h"

#include <gtest/gtest.h>

#include <QImage>

#include "common/Timing.h"
#include "platform/home_fixture.h"
#include "platform/moduleRegistry.h"
#include "ui/IconAnimation.h"

namespace vexor::test {
namespace {

// One common format, so that comparing two images compares their pixels.
QImage ImageOf(const QIcon& icon, int size = 16) {
  return icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
}

using frmPasswordTest = HomeFixture;

TEST_F(frmPasswordTest, AcceptsNothingUntilBothSettingsAreSet) {
  frmPassword window;
  // A setting that is absent must not count as equal to an empty field.
  EXPECT_FALSE(window.OkClicked()) << "empty fields, no settings";
  window.Primary()->setText(QStringLiteral("abcde"));
  window.Secondary()->setText(QStringLiteral("123"));
  EXPECT_FALSE(window.OkClicked());
  RegistrySetValue(RegRoot::CurrentUser, "PasswordPrimary", "abcde");
  EXPECT_FALSE(window.OkClicked()) << "one setting alone";
  RegistrySetValue(RegRoot::CurrentUser, "PasswordSecondary", "124");
  EXPECT_FALSE(window.OkClicked());
  RegistrySetValue(RegRoot::CurrentUser, "PasswordSecondary", "123");
  EXPECT_TRUE(window.OkClicked());
}

TEST(frmPassword, TurnsItsIconWhetherActiveOrNot) {
  GetOSVersion();
  ASSERT_GT(OSVersionIndex(), 0);
  frmPassword dialog;
  ASSERT_NE(dialog.Animation(), nullptr);
  EXPECT_TRUE(dialog.Animation()->Running());
  EXPECT_FALSE(dialog.isActiveWindow());
  // 41 ticks go once round the 40 frames to frame 1, although the window is inactive. No event
  // loop runs here, so the running timer adds no ticks.
  for (int i = 0; i < 41; ++i) const_cast<IconAnimation*>(dialog.Animation())->Tick();
  EXPECT_EQ(dialog.Animation()->IconFrame(), 1);
  EXPECT_EQ(ImageOf(dialog.windowIcon()), ImageOf(IconAnimation::Frame(1)));
}

}  // namespace
}  // namespace vexor::test
