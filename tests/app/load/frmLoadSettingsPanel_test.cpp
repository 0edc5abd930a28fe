/*
 * Shows the load panel and checks its size, its window kind and the colours in a grabbed image.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <cstdlib>

#include "app/load/ui/frmLoadSettingsPanel.h"

namespace vexor {
namespace {

TEST(frmLoadSettingsPanel, WhiteWithAGreyFrameAndTheCentredText) {
  frmLoadSettingsPanel panel;
  panel.ShowNow();
  EXPECT_EQ(panel.size(), QSize(186, 34));
  EXPECT_TRUE(panel.windowFlags() & Qt::FramelessWindowHint);
  // A tool window stays off the taskbar.
  EXPECT_EQ(panel.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
  const QImage shot = panel.grab().toImage();
  if (const char* dir = std::getenv("VEXOR_SHOTS")) shot.save(QString::fromUtf8(dir) + "/frmLoadSettings.png");
  EXPECT_EQ(shot.pixelColor(0, 0), QColor(0xC0, 0xC0, 0xC0));
  EXPECT_EQ(shot.pixelColor(185, 33), QColor(0xC0, 0xC0, 0xC0));
  EXPECT_EQ(shot.pixelColor(4, 4), QColor(Qt::white));
  // Glyph shapes vary with the font, so the test only asks for more than 50 dark pixels in the
  // middle area.
  int dark = 0;
  for (int x = 20; x < 166; ++x) {
    for (int y = 8; y < 26; ++y) dark += shot.pixelColor(x, y).lightness() < 100 ? 1 : 0;
  }
  EXPECT_GT(dark, 50);
  // The frame's grey has a lightness of 192, so it passes too; only text reaching this column
  // would fail.
  for (int y = 0; y < 34; ++y) EXPECT_GT(shot.pixelColor(5, y).lightness(), 150);
}

}  // namespace
}  // namespace vexor
