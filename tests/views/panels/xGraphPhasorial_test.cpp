#include "views/panels/xGraphPhasorial.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "panel_unit_fixture.h"
#include "platform/TextMeasure.h"
#include "support/WindowShot.h"

namespace vexor {
namespace {

using panels::test::PanelUnit;

constexpr std::uint32_t kWhite = 0xFFFFFF;

PhasorValues One(std::size_t i, double mag, double ang) {
  PhasorValues v{};
  v[i] = {mag, ang};
  return v;
}

class Phasorial : public ::testing::Test {
 protected:
  void SetUp() override {
    images = DefaultPhasorImageList();
    d.SetImageList(images);
  }
  PhasorImageList images;
  xGraphPhasorial d;
};

TEST_F(Phasorial, OnePerUnitAtZeroReachesEightyTwoPixels) {
  d.SetPU(230, 5);
  d.DrawDiagram(One(0, 230, 0));
  const PhasorPixels& px = d.DiagramPixels();
  // Along the centre row: the red arrow from the centre to its tip.
  EXPECT_NE(px.At(104 + 82, 103), images.Background.At(104 + 82, 103));
  EXPECT_EQ(px.At(104 + 84, 103), images.Background.At(104 + 84, 103));
  EXPECT_EQ(px.At(104 + 40, 103), 0xFF0000u);
  EXPECT_EQ(px.At(104 - 2, 103), images.Background.At(104 - 2, 103));
  // Nothing is drawn outside the arrow's band of nine rows.
  EXPECT_EQ(px.At(104 + 40, 103 + 8), images.Background.At(104 + 40, 103 + 8));
}

TEST_F(Phasorial, AnglesTurnCounterClockwiseAndWrap) {
  d.DrawDiagram(One(1, 1, 120));
  const PhasorPixels at120 = d.DiagramPixels();
  // Up and to the left: blue at 50 pixels along 120 degrees.
  EXPECT_EQ(at120.At(104 - 25, 103 + 43), 0x0000FFu);
  d.DrawDiagram(One(1, 1, 240));
  const PhasorPixels at240 = d.DiagramPixels();
  d.DrawDiagram(One(1, 1, -120));
  EXPECT_EQ(d.DiagramPixels(), at240);
  EXPECT_NE(at240, at120);
}

TEST_F(Phasorial, ChangesWithinTheHundredthRedrawCaptionsOnly) {
  d.DrawDiagram(One(0, 1.231, 10.2));
  ASSERT_EQ(d.ArrowDrawings(), 1);
  ASSERT_EQ(d.CaptionDrawings(), 1);
  d.DrawDiagram(One(0, 1.239, 10.9));
  EXPECT_EQ(d.ArrowDrawings(), 1);
  EXPECT_EQ(d.CaptionDrawings(), 2);
  d.DrawDiagram(One(0, 1.239, 10.9));
  EXPECT_EQ(d.CaptionDrawings(), 2);
  d.DrawDiagram(One(0, 1.241, 10.9));
  EXPECT_EQ(d.ArrowDrawings(), 2);
}

TEST_F(Phasorial, VoltageThreeIsGreenInArrowAndCaption) {
  d.DrawDiagram(One(2, 1, 0));
  EXPECT_EQ(d.DiagramPixels().At(104 + 40, 103), 0x00FF00u);
  EXPECT_EQ(d.CaptionImage().pixel(3, 72 + 6) & 0xFFFFFFu, 0x00FF00u);
  EXPECT_EQ(d.CaptionImage().pixel(3, 16 + 6) & 0xFFFFFFu, 0xA00000u);  // current 1, dark red
}

TEST_F(Phasorial, SmallMissingAndBrokenValuesDrawNoArrow) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double mag, ang;
  };
  const Case cases[] = {{0.004, 0}, {-1, 0}, {std::nan(""), 0}, {inf, 0}, {1, std::nan("")}, {1, inf}, {1, -inf}};
  for (const Case& c : cases) {
    xGraphPhasorial fresh;
    fresh.SetImageList(images);
    PhasorValues v{};
    v[0] = {c.mag, c.ang};
    v[3] = {1e300, 1e17};  // huge: drawn at 1 p.u. at 280 degrees, inside the buffer
    v[5] = {-1e300, -3e299};
    v[4] = {1e300, 200};
    fresh.DrawDiagram(v);
    EXPECT_EQ(fresh.DiagramPixels().At(104 + 40, 103), images.Background.At(104 + 40, 103)) << c.mag << " " << c.ang;
    if (!std::isfinite(c.mag)) {
      EXPECT_EQ(fresh.CaptionTexts()[0][0], "");
    }
  }
}

TEST_F(Phasorial, AWideMagnitudeShowsHashesAndNoAngle) {
  d.SetFormatString("0", "0");
  PhasorValues v{};
  v[0] = {123456789, 15};
  v[3] = {5, 30};
  d.DrawDiagram(v);
  const QImage& cap = d.CaptionImage();
  // MaxWidth is held at 35: the angle mark of current 1 at x 76, none for
  // voltage 1 (its foot, under the hashes' baseline, is where the hashes
  // leave the row white whatever their font's width).
  EXPECT_NE(cap.pixel(76, 16 + 8) & 0xFFFFFFu, kWhite);
  for (int x = 77; x <= 96; ++x) {
    EXPECT_NE(cap.pixel(x, 16 + 13) & 0xFFFFFFu, kWhite) << x;
    EXPECT_EQ(cap.pixel(x, 0 + 13) & 0xFFFFFFu, kWhite) << x;
  }
  bool hashes = false;
  for (int x = 39; x < 100; ++x) hashes = hashes || (cap.pixel(x, 5) & 0xFFFFFFu) != kWhite;
  EXPECT_TRUE(hashes);
}

// A five-digit voltage takes a smaller size, as the value boxes do: its
// angle is drawn beside it, no overflow sign.
TEST_F(Phasorial, AFiveDigitVoltageTakesASmallerSizeBeforeTheOverflowSign) {
  d.SetFormatString("#,##0.0", "0");
  PhasorValues v{};
  v[0] = {13800.4, 15};
  d.DrawDiagram(v);
  EXPECT_EQ(d.CaptionTexts()[0][0], "13.800,4");
  const QImage& cap = d.CaptionImage();
  // The angle's corner under voltage 1, wherever the narrower column puts it.
  for (int x = 80; x <= 88; ++x) EXPECT_NE(cap.pixel(x, 0 + 13) & 0xFFFFFFu, kWhite) << x;
  test::WindowShot(d, "phasor-five-digit-voltage");
}

// Ink of the angle column of the row at `top`: right of the angle mark (the
// grey upright after the magnitudes) to the legend's edge, above the mark's foot.
int AngleInk(const QImage& cap, int top, int* left) {
  *left = -1;
  for (int x = 40; x < cap.width() && *left < 0; ++x)
    if ((cap.pixel(x, top + 8) & 0xFFFFFFu) == 0xA0A0A0u && (cap.pixel(x, top + 4) & 0xFFFFFFu) == 0xA0A0A0u)
      *left = x + 4;
  int ink = 0;
  for (int y = top; y < top + 13; ++y)
    for (int x = std::max(*left, 0); x < cap.width(); ++x) ink += (cap.pixel(x, y) & 0xFFFFFFu) != kWhite ? 1 : 0;
  return ink;
}

// The same text drawn whole, as the legend draws an angle.
int WholeInk(const QString& text) {
  QImage img(200, 20, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setFont(DesignFont("Tahoma", 8));
  p.drawText(QRect(0, 0, 200, 20), Qt::AlignLeft | Qt::AlignTop, text);
  p.end();
  int ink = 0;
  for (int y = 0; y < 13; ++y)
    for (int x = 0; x < img.width(); ++x) ink += (img.pixel(x, y) & 0xFFFFFFu) != kWhite ? 1 : 0;
  return ink;
}

// Voltages of 13,8 kV widen the magnitudes' column to its full room: the
// angles after it still end inside the legend, degree sign and all, the
// magnitudes taking a smaller size to leave them room.
TEST_F(Phasorial, TheAnglesKeepTheirWholeTextInsideTheLegend) {
  d.SetFormatString("#,##0.0", "0");
  PhasorValues v{};
  v[0] = {13800.4, 0};
  v[1] = {13799.1, -120};
  v[2] = {13801.8, 120};
  v[3] = {150.2, -17};
  v[4] = {151.7, -137};
  v[5] = {149.9, 103};
  d.DrawDiagram(v);
  ASSERT_EQ(d.CaptionTexts()[0][0], "13.800,4");
  const QImage& cap = d.CaptionImage();
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const QString angle = QString::fromStdString(d.CaptionTexts()[i][1]) + QChar(0x00B0);
    int left = 0;
    const int ink = AngleInk(cap, xGraphPhasorial::kPhasors[i].CaptionTop, &left);
    ASSERT_GT(left, 39);
    EXPECT_EQ(ink, WholeInk(angle)) << angle.toStdString() << " from x " << left;
  }
  test::WindowShot(d, "phasor-13-8-kV");
}

TEST(PhasorialUnit, RefreshWithoutUnitDrawsNothingAndUnitsAreReadByVarId) {
  xGraphPhasorial d;
  d.SetImageList(DefaultPhasorImageList());
  const PhasorPixels before = d.DiagramPixels();
  d.Refresh();
  EXPECT_EQ(d.ArrowDrawings(), 0);
  EXPECT_EQ(d.CaptionDrawings(), 0);
  EXPECT_EQ(d.DiagramPixels(), before);

  PanelUnit a, b;
  d.SetPU(100, 10);
  d.SetUnit(&a);
  a.SetCurrent({{68, 100}, {71, 0}, {79, 10}, {82, 90}});
  EXPECT_EQ(d.ArrowDrawings(), 1);
  EXPECT_EQ(d.CaptionTexts()[0][0], "100");
  EXPECT_EQ(d.CaptionTexts()[3][1], "90");
  EXPECT_EQ(d.CaptionTexts()[1][0], "0");  // voltage 2 absent: 0
  // Another unit with other vars before: its own places are read.
  d.SetUnit(&b);
  b.SetCurrent({{2, 1}, {8, 2}, {68, 50}, {69, 60}, {71, 0}, {72, 120}});
  EXPECT_EQ(d.CaptionTexts()[0][0], "50");
  EXPECT_EQ(d.CaptionTexts()[1][0], "60");
  EXPECT_EQ(d.CaptionTexts()[1][1], "120");
  EXPECT_EQ(d.CaptionTexts()[3][0], "0");
  if (const char* dir = std::getenv("VEXOR_SHOTS")) {
    d.SetCaption("Diagrama fasorial");
    b.SetCurrent({{68, 100}, {69, 98}, {70, 101}, {71, 0}, {72, 240}, {73, 120},
                  {79, 9}, {80, 8.5}, {81, 9.5}, {82, -25}, {83, 215}, {84, 95}});
    d.show();
    d.grab().save(QString::fromUtf8(dir) + "/i19r-phasorial.png");
  }
}

}  // namespace
}  // namespace vexor
