/*
 * Measures text with the program's functions and compares the results with Qt's own font metrics
 * on the same image, so that no pixel count is fixed in the tests. Two shortening functions are
 * covered: one for controls, in pixels, that keeps the end of the text, and one for devices, here
 * in twips, that cuts at either end by mode. Drawing the progress text over a copied background
 * and the mapping of design font names to installed families follow.
 */
#include "platform/TextMeasure.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPoint>
#include <QString>

#include "support/DesignFonts.h"
#include "support/PeerSkip.h"

namespace vexor {
namespace {

// A 96-dpi paper and the program's sans font.
class TextMeasureTest : public ::testing::Test {
 protected:
  // 3780 dots per metre are 96 dpi (3780 * 0.0254 = 96.01). An inch has 1440 twips, which makes
  // 1440 / 96 = 15 twips a pixel, the factor used throughout.
  TextMeasureTest() : device_(10, 10, QImage::Format_RGB32), font_(QStringLiteral("DejaVu Sans"), 10) {
    device_.setDotsPerMeterX(3780);
    device_.setDotsPerMeterY(3780);
  }
  // The reference width in pixels, measured on the same device as the tested calls; another device
  // could round differently.
  int Px(std::string_view s) const {
    return QFontMetrics(font_, &device_)
        .horizontalAdvance(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())));
  }
  QImage device_;
  QFont font_;
};

TEST_F(TextMeasureTest, TwipsAreFifteenPerPixelAt96Dpi) {
  const TextSize px = GetTextExtent(font_, &device_, "Memórias", 0);
  const TextSize tw = GetTextExtent(font_, &device_, "Memórias", 1);
  EXPECT_EQ(px.Width, Px("Memórias"));
  EXPECT_GT(px.Height, 0);
  EXPECT_EQ(tw.Width, px.Width * 15);
  EXPECT_EQ(tw.Height, px.Height * 15);
}

TEST_F(TextMeasureTest, ControlWidthKeepsTheEndOfTheText) {
  const QFontMetrics fm(font_, &device_);
  const std::string path = "/home/usuário/Vexor/Mondrel/Memórias/Exportados/Unidade 1";
  // One pixel is added because a text counts as fitting only when it is narrower than the control,
  // not when it is just as wide.
  EXPECT_EQ(FitTextToControlWidth(fm, path, Px(path) + 1), path);

  const int width = Px(path) / 2;
  const std::string fitted = FitTextToControlWidth(fm, path, width);
  ASSERT_EQ(fitted.rfind(" ... ", 0), 0u) << fitted;
  const std::string tail = fitted.substr(5);
  EXPECT_EQ(path.compare(path.size() - tail.size(), tail.size(), tail), 0);
  // As long as the longest end that fitted (characters, not bytes).
  const QString q = QString::fromStdString(path);
  // Finds the longest end narrower than the control. The result has as many characters in all, so
  // the ellipsis takes the place of the first five: an end of 30 characters would become the
  // ellipsis and the last 25.
  qsizetype n = q.size();
  while (fm.horizontalAdvance(q.right(n)) >= width) --n;
  EXPECT_EQ(QString::fromStdString(fitted).size(), n);
}

TEST_F(TextMeasureTest, ControlWidthTooNarrowForFiveCharactersStillAnswers) {
  const QFontMetrics fm(font_, &device_);
  const std::string text = "WWWWWWWWWW";
  const int ellipsis = Px(" ... ");
  // The case needs a width where fewer than five letters fit but the ellipsis does, which holds
  // only while five W are wider than it.
  ASSERT_LT(ellipsis, Px("WWWWW"));
  EXPECT_EQ(FitTextToControlWidth(fm, text, ellipsis + 1), " ... ");
  const std::string tiny = FitTextToControlWidth(fm, text, Px("W") + 1);  // narrower than the ellipsis
  EXPECT_LE(Px(tiny), Px("W"));
  EXPECT_EQ(FitTextToControlWidth(fm, text, 0), "");
}

TEST_F(TextMeasureTest, DeviceWidthCutsAtEitherEnd) {
  const std::string text = "Relatório de consumo mensal";
  const int fullTwips = Px(text) * 15;
  // An exact fit is kept whole here, unlike in the control version.
  EXPECT_EQ(FitTextToDeviceWidth(font_, &device_, text, fullTwips, 1), text);

  // Mode 1 cuts the end and puts the ellipsis last; mode 0 cuts the start and puts it first.
  const int half = fullTwips / 2;
  const std::string end = FitTextToDeviceWidth(font_, &device_, text, half, 1);
  ASSERT_GE(end.size(), 5u);
  EXPECT_EQ(end.substr(end.size() - 5), " ... ");
  EXPECT_EQ(text.rfind(end.substr(0, end.size() - 5), 0), 0u);
  // Back from twips to pixels, with one pixel allowed for rounding.
  EXPECT_LE(Px(end), half / 15 + 1);

  const std::string start = FitTextToDeviceWidth(font_, &device_, text, half, 0);
  ASSERT_EQ(start.rfind(" ... ", 0), 0u);
  const std::string kept = start.substr(5);
  EXPECT_EQ(text.compare(text.size() - kept.size(), kept.size(), kept), 0);

  // Just short of the whole width: mode 1 keeps at most length - 2, mode 0 length - 1.
  EXPECT_LE(QString::fromStdString(FitTextToDeviceWidth(font_, &device_, text, fullTwips - 15, 1)).size() - 5,
            static_cast<qsizetype>(text.size()) - 2);
  // One pixel short of the full width. The text has 27 characters, so without the five of the
  // ellipsis at most 26 may remain.
  EXPECT_LE(QString::fromStdString(FitTextToDeviceWidth(font_, &device_, text, fullTwips - 15, 0)).size() - 5,
            static_cast<qsizetype>(QString::fromStdString(text).size()) - 1);

  // Nothing fits: no ellipsis.
  EXPECT_EQ(FitTextToDeviceWidth(font_, &device_, text, 15, 1), "");
  // With one pixel, mode 0 still returns the last letter of "mensal", while mode 1 returns
  // nothing.
  EXPECT_EQ(FitTextToDeviceWidth(font_, &device_, text, 15, 0), "l");
  EXPECT_EQ(FitTextToDeviceWidth(font_, &device_, text, 15, 5), "");
}

TEST_F(TextMeasureTest, ProgressTextSitsOnTheContainersPicture) {
  QImage container(200, 100, QImage::Format_RGB32);
  for (int y = 0; y < 100; ++y) {
    // Every pixel gets a colour of its own, so a background copied from the wrong place would
    // show.
    for (int x = 0; x < 200; ++x) container.setPixel(x, y, qRgb(x, y, 128));
  }
  QImage box(150, 30, QImage::Format_RGB32);
  // Red occurs nowhere in the container; any left over would mean that the box was not fully
  // repainted.
  box.fill(Qt::red);
  DrawProgressText(box, container, QPoint(20, 40), font_, Qt::black, "");
  EXPECT_EQ(box, container.copy(20, 40, 150, 30));

  DrawProgressText(box, container, QPoint(20, 40), font_, Qt::black, "Abrindo");
  int changed = 0;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 150; ++x) changed += box.pixel(x, y) != container.pixel(x + 20, y + 40);
  }
  EXPECT_GT(changed, 20);
  const int right = Px("Abrindo") + 2;  // beyond the text the background is untouched
  for (int y = 0; y < 30; ++y) EXPECT_EQ(box.pixel(right, y), container.pixel(right + 20, y + 40));
}

}  // namespace
}  // namespace vexor

namespace vexor {
namespace {

// Names match whatever their case, and names without an entry of their own, such as "Courier" or
// an empty one, end at DejaVu Sans.
TEST(DesignFonts, EveryNameOfTheDesignHasItsFamily) {
  const struct {
    const char* name;
    const char* family;
  } cases[] = {{"Tahoma", "Liberation Sans"},        {"tahoma", "Liberation Sans"},
               {"MS Sans Serif", "Liberation Sans"}, {"Arial", "Liberation Sans"},
               {"Symbol", "Liberation Sans"},        {"MS Serif", "Liberation Serif"},
               {"ms serif", "Liberation Serif"},     {"Verdana", "DejaVu Sans"},
               {"Courier", "DejaVu Sans"},           {"", "DejaVu Sans"}};
  for (const auto& c : cases) EXPECT_EQ(FontFamilyFor(c.name).toStdString(), c.family) << c.name;
  const QFont f = DesignFont("Tahoma", 8.25, true);
  EXPECT_EQ(f.family(), QStringLiteral("Liberation Sans"));
  EXPECT_DOUBLE_EQ(f.pointSizeF(), 8.25);
  EXPECT_TRUE(f.bold());
}

TEST(DesignFonts, TheMappedFamiliesAreTheOnesDrawn) {
  if (!test::DesignFontsInstalled()) VEXOR_SKIP_WITHOUT_PEER() << "fonts-liberation2 is not installed";
  for (const char* name : {"Tahoma", "MS Sans Serif", "MS Serif", "Verdana"}) {
    const QFont f = DesignFont(name, 8);
    // QFontInfo tells which family was really matched, whereas QFont::family only repeats the
    // request, so this needs the fonts installed.
    EXPECT_EQ(QFontInfo(f).family(), FontFamilyFor(name)) << name;
  }
}

}  // namespace
}  // namespace vexor
