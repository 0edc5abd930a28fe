/*
 * Renders the progress bar into an image and reads its pixels back, and drives the progress window
 * and the link with events sent straight to them, so no real mouse or keyboard is needed. The bar
 * tests turn the border off and use pure black and white, which makes each pixel predictable.
 * Within a test the steps build on one another: a value or caption set earlier is what a later
 * reset, reload or resize has to change.
 */
#include "ui/Controls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <cmath>
#include <limits>

namespace vexor::test {
namespace {

// The mask drops the alpha byte, so the result compares directly with 0xRRGGBB literals.
QRgb At(const xProgressBar& bar, int x, int y) { return bar.Picture().pixel(x, y) & 0xFFFFFF; }

// The bar's left columns are BarColor on white; the rest stays white, apart
// from the centred text.
// A text across the edge of the bar reads on both halves: black on the
// empty part, white where the bar covers it.
TEST(xProgressBar, TextReadsOnBothSidesOfTheBar) {
  xProgressBar bar;
  bar.resize(256, 15);
  bar.Appearance(0);
  bar.BackColor(0xFFFFFF);
  bar.BarColor(0);
  bar.ShowText(true);
  bar.Text("Lendo a memória de massa . . .");
  // Half of 256 puts the edge at column 128. The counts below skip columns 127 to 129, so rounding
  // at the edge cannot tip them.
  bar.Value(50);
  int light = 0, dark = 0;
  for (int y = 0; y < 15; ++y) {
    for (int x = 0; x < 256; ++x) {
      const int grey = qGray(At(bar, x, y));
      // Greys between 96 and 160, such as smoothed glyph edges, count for neither side.
      if (x < 127 && grey > 160) ++light;  // text on the bar
      if (x > 129 && grey < 96) ++dark;    // text beside it
    }
  }
  EXPECT_GT(light, 20);
  EXPECT_GT(dark, 20);
  // The bar itself is solid where there is no text.
  EXPECT_EQ(At(bar, 1, 0), 0x000000u);
  EXPECT_EQ(At(bar, 254, 0), 0xFFFFFFu);
}

TEST(xProgressBar, ValueDrawsTheXorBarAndThePercentage) {
  xProgressBar bar;
  bar.resize(120, 16);
  bar.Appearance(0);
  bar.BackColor(0xFFFFFF);
  bar.BarColor(0);
  struct Row {
    float value;
    float stored;
    const char* text;
    int barWidth;
  };
  // 42.9 shows as 42%, so the percentage is cut and not rounded, and 0.429 * 120 = 51.48 gives a
  // bar of 51 columns. NaN and -5 are stored as 0, and 150 as 100.
  const Row rows[] = {
      {0, 0, "0%", 0},         {42.9f, 42.9f, "42%", 51},
      {100, 100, "100%", 120}, {std::numeric_limits<float>::quiet_NaN(), 0, "0%", 0},
      {150, 100, "100%", 120}, {-5, 0, "0%", 0},
  };
  for (const Row& r : rows) {
    bar.Value(r.value);
    EXPECT_FLOAT_EQ(bar.Value(), r.stored) << r.value;
    EXPECT_EQ(bar.ShownText(), r.text);
    for (int x : {0, 3}) {
      EXPECT_EQ(At(bar, x, 1), r.barWidth > x ? 0x000000u : 0xFFFFFFu) << r.value << " x=" << x;
    }
    EXPECT_EQ(At(bar, 119, 1), r.barWidth >= 120 ? 0x000000u : 0xFFFFFFu) << r.value;
    // For 42.9 this finds column 50 black and column 52 white; column 51, where the fraction
    // falls, is left open.
    if (r.barWidth > 0 && r.barWidth < 120) {
      EXPECT_EQ(At(bar, r.barWidth - 1, 1), 0x000000u);
      EXPECT_EQ(At(bar, r.barWidth + 1, 1), 0xFFFFFFu);
    }
  }
  // Under a full bar the black text turns white, so some white remains.
  bar.Value(100);
  bool white = false;
  for (int x = 0; x < 120 && !white; ++x) {
    for (int y = 0; y < 16 && !white; ++y) white = At(bar, x, y) == 0xFFFFFFu;
  }
  EXPECT_TRUE(white);
  // With ShowText on, the given text takes the place of the percentage.
  bar.ShowText(true);
  bar.Text("Lendo");
  EXPECT_EQ(bar.ShownText(), "Lendo");
}

TEST(xProgressBar, DesignPropertiesKeepOnlyChangesAndRefuseValuesOutOfRange) {
  xProgressBar bar;
  QVariantMap bag;
  bar.WriteProperties(bag);
  EXPECT_TRUE(bag.isEmpty()) << "defaults are not stored";
  bar.Value(42.5f);
  bar.BarColor(0x0000FF);
  bar.WriteProperties(bag);
  EXPECT_EQ(bag.size(), 2);
  xProgressBar loaded;
  // Appearance was never changed, so the bag lacks it and the loaded bar has to fall back to 1.
  loaded.ReadProperties(bag);
  EXPECT_FLOAT_EQ(loaded.Value(), 42.5f);
  EXPECT_EQ(loaded.BarColor(), 0x0000FFu);
  EXPECT_EQ(loaded.Appearance(), 1);
  // The setter turns 150 into 100, but loading turns it into 0. The bar still holds 42.5 on the
  // first pass, so the 0 also shows that a refused value replaces the old one.
  for (float v : {150.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
    bag[QStringLiteral("Value")] = v;
    loaded.ReadProperties(bag);
    EXPECT_FLOAT_EQ(loaded.Value(), 0) << v << ": loading does not clip to 100";
  }
}

TEST(frmProgress, ShowFormResetsTheBarAndAHolderMayRefuseEsc) {
  QWidget owner;
  frmProgress window;
  window.Label("Copiando ...");
  EXPECT_EQ(window.Caption(), QStringLiteral("Copiando ..."));
  // A value other than 0 beforehand, or the reset in ShowForm could not be told from a fresh bar.
  window.Progress(60);
  window.ShowForm(&owner);
  EXPECT_FLOAT_EQ(window.Bar().Value(), 0);
  EXPECT_TRUE(window.isVisible());
  bool refuse = true;
  int asked = 0;
  // The answer travels back through the bool reference, so the handler must run before the signal
  // returns, as a direct connection does.
  QObject::connect(&window, &frmProgress::Unload, [&](bool& cancel) {
    ++asked;
    cancel = refuse;
  });
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&window, &esc);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(window.isVisible());
  refuse = false;
  QApplication::sendEvent(&window, &esc);
  EXPECT_FALSE(window.isVisible());
}

TEST(xHyperlink, SizeFollowsCaptionAndIcon) {
  xHyperlink link;
  const QFontMetrics fm(xHyperlink::LinkFont());
  EXPECT_EQ(link.Caption(), "Hyperlink");
  EXPECT_EQ(link.width(), fm.horizontalAdvance(QStringLiteral("Hyperlink")));
  link.Caption("");
  link.ShowIcon(true);
  // The icon without a caption has a width of its own, 150 twips; beside a caption it adds 16
  // pixels instead.
  EXPECT_EQ(link.width() * kTwipsPerPixel, 150);
  link.ShowIcon(false);
  EXPECT_EQ(link.width(), 0);
  link.Caption("C:/Exportados");
  EXPECT_EQ(link.width(), fm.horizontalAdvance(QStringLiteral("C:/Exportados")));
  EXPECT_EQ(link.height(), fm.height());
  // An outside resize does not last: the next caption change measures the text again and drops the
  // 300 pixels.
  link.resize(300, 40);
  link.Caption("C:/Dados");
  EXPECT_EQ(link.width(), fm.horizontalAdvance(QStringLiteral("C:/Dados"))) << "a new caption sizes it at once";
  link.Caption("C:/Exportados");
  link.ShowIcon(true);
  EXPECT_EQ(link.width(), fm.horizontalAdvance(QStringLiteral("C:/Exportados")) + 16);
  const QImage withIcon = link.grab().toImage();
  link.ShowIcon(false);
  link.ShowIcon(true);
  EXPECT_EQ(link.grab().toImage(), withIcon) << "the same picture comes back";
  // The text is blue on white.
  bool blue = false;
  // Starts at column 16, right of the icon, so blue in the icon cannot pass for text.
  for (int x = 16; x < withIcon.width() && !blue; ++x) {
    for (int y = 0; y < withIcon.height() && !blue; ++y) blue = (withIcon.pixel(x, y) & 0xFFFFFF) == 0x0000FFu;
  }
  EXPECT_TRUE(blue);
  int clicks = 0;
  QObject::connect(&link, &xHyperlink::Click, [&] { ++clicks; });
  // A left button release alone makes the click; no press is sent first.
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(&link, &release);
  EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace vexor::test
