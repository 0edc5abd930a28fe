#include <gtest/gtest.h>

#include <QFontInfo>
#include <QImage>
#include <QWidget>
#include <stdexcept>

#include "reports/moduleReport.h"
#include "reports/ui/HostFormTextMeter.h"
#include "reports/ui/ReportAssemblyScope.h"
#include "reports/ui/SurfaceReportTextMeter.h"
#include "support/DesignFonts.h"
#include "support/PeerSkip.h"
#include "views/graph/PainterSurface.h"

namespace vexor {
namespace {

// A report area in twips: 15 units a pixel.
struct ScreenArea {
  QImage image{400, 200, QImage::Format_RGB32};
  graph::PainterSurface surface{image, false};
  SurfaceReportTextMeter meter{surface, kTwipsPerMm};
  ScreenArea() { surface.SetScale(-120, -120, 400 * 15, 200 * 15); }
};

// A page at 600 dots per inch, twice the twips of the screen per unit.
struct PaperPage {
  QImage image{800, 400, QImage::Format_RGB32};
  graph::PainterSurface surface{image, true, 600};
  SurfaceReportTextMeter meter{surface, 2 * kTwipsPerMm};
  PaperPage() { surface.SetScale(0, 0, 800 * 1440.0 / 600 * 2, 400 * 1440.0 / 600 * 2); }
};

TEST(PainterSurface, ArialIsLiberationSans) {
  if (!test::DesignFontsInstalled()) VEXOR_SKIP_WITHOUT_PEER() << "fonts-liberation2 is not installed";
  EXPECT_EQ(QFontInfo(graph::PainterSurface::MapFont("Arial", 9, false, 96)).family(), "Liberation Sans");
  EXPECT_EQ(QFontInfo(graph::PainterSurface::MapFont("arial", 9, true, 96)).family(), "Liberation Sans");
}

TEST(SurfaceReportTextMeter, EllipsesOfScreenAndPaperOnFonts) {
  if (!test::DesignFontsInstalled()) VEXOR_SKIP_WITHOUT_PEER() << "fonts-liberation2 is not installed";
  ScreenArea screen;
  PaperPage paper;
  const std::string text = "Consumo no horário de ponta";
  for (const ReportTextMeter* m :
       {static_cast<const ReportTextMeter*>(&screen.meter), static_cast<const ReportTextMeter*>(&paper.meter)}) {
    SCOPED_TRACE(m->IsPrinter() ? "paper" : "screen");
    const std::int32_t whole = MeasureText(*m, "Arial", text, 9, false).Width;
    const std::int32_t ellipsis = MeasureText(*m, "Arial", m->IsPrinter() ? " ... " : " ...", 9, false).Width;
    // MeasureText rounds; the text itself is compared unrounded.
    EXPECT_EQ(FitTextToWidth(*m, "Arial", text, whole + 1, 9, false, 1), text);
    const std::string end = FitTextToWidth(*m, "Arial", text, whole / 2, 9, false, 0);
    const std::string start = FitTextToWidth(*m, "Arial", text, whole / 2, 9, false, 1);
    if (m->IsPrinter()) {
      EXPECT_EQ(end.substr(0, 5), " ... ") << end;
      EXPECT_EQ(start.substr(start.size() - 5), " ... ") << start;
    } else {
      EXPECT_EQ(end.substr(0, 4), "... ") << end;
      EXPECT_EQ(start.substr(start.size() - 4), " ...") << start;
    }
    // The kept piece is the longest that fits beside the reserved ellipsis.
    const std::string kept = start.substr(0, start.size() - (m->IsPrinter() ? 5 : 4));
    EXPECT_LE(MeasureText(*m, "Arial", kept, 9, false).Width, whole / 2 - ellipsis + 1);
    EXPECT_GT(MeasureText(*m, "Arial", text.substr(0, kept.size() + 1), 9, false).Width, whole / 2 - ellipsis - 1);
    // Narrower than the ellipsis: nothing in mode 1, the last character in mode 0.
    EXPECT_EQ(FitTextToWidth(*m, "Arial", text, ellipsis - 1, 9, false, 1), "");
    EXPECT_EQ(FitTextToWidth(*m, "Arial", text, ellipsis - 1, 9, false, 0), "a");
  }
}

TEST(SurfaceReportTextMeter, MeasuresInTheReportsFaceAndLeavesItSet) {
  if (!test::DesignFontsInstalled()) VEXOR_SKIP_WITHOUT_PEER() << "fonts-liberation2 is not installed";
  ScreenArea screen;
  // The device was drawing in another face last.
  screen.surface.SetFontName("Verdana");
  const TextExtent arial = MeasureText(screen.meter, "Arial", "0000000000", 9, false);
  const TextExtent verdana = MeasureText(screen.meter, "Verdana", "0000000000", 9, false);
  EXPECT_LT(arial.Width, verdana.Width);
  EXPECT_EQ(MeasureText(screen.meter, "Arial", "0000000000", 9, false), arial);
  EXPECT_EQ(screen.surface.FontName(), "Arial");
  EXPECT_EQ(screen.surface.FontSize(), 9);
  // One digit at 9 points (12 pixels): about 7 pixels wide, a line near 14 high.
  EXPECT_NEAR(arial.Width / 10.0, 7 * 15, 15);
  EXPECT_NEAR(arial.Height, 13.5 * 15, 15);
  EXPECT_GT(MeasureText(screen.meter, "Arial", "abcdefghij", 9, true).Width,
            MeasureText(screen.meter, "Arial", "abcdefghij", 9, false).Width);
  PaperPage paper;
  // The page's units are the screen's twips halved: twice as many per text.
  EXPECT_NEAR(MeasureText(paper.meter, "Arial", "0000000000", 9, false).Width, 2.0 * arial.Width, 0.1 * arial.Width);
}

TEST(SurfaceReportTextMeter, ATextMeasuredAgainFollowsTheSurfacesScaleAndSlant) {
  ScreenArea screen;
  const TextExtent twips = MeasureText(screen.meter, "Arial", "Total da fatura", 9, true);
  EXPECT_EQ(MeasureText(screen.meter, "Arial", "Total da fatura", 9, true), twips);
  // Cleared, the surface draws in pixels: the same text measures a fifteenth.
  screen.surface.Clear(graph::Colour{0xFFFFFF});
  const TextExtent pixels = MeasureText(screen.meter, "Arial", "Total da fatura", 9, true);
  EXPECT_NEAR(pixels.Width * 15, twips.Width, 15);
  screen.surface.SetScale(-120, -120, 400 * 15, 200 * 15);
  EXPECT_EQ(MeasureText(screen.meter, "Arial", "Total da fatura", 9, true), twips);
  // Left slanted by a drawing, the face measures as it now draws.
  screen.surface.SetFontItalic(true);
  QImage image(400, 200, QImage::Format_RGB32);
  graph::PainterSurface fresh(image, false);
  fresh.SetScale(-120, -120, 400 * 15, 200 * 15);
  fresh.SetFontItalic(true);
  EXPECT_EQ(MeasureText(screen.meter, "Arial", "Total da fatura", 9, true),
            MeasureText(SurfaceReportTextMeter(fresh, kTwipsPerMm), "Arial", "Total da fatura", 9, true));
}

TEST(HostFormTextMeter, MeasuresWithTheWindowsFamilyInTwips) {
  if (!test::DesignFontsInstalled()) VEXOR_SKIP_WITHOUT_PEER() << "fonts-liberation2 is not installed";
  QWidget form;
  form.setFont(QFont("DejaVu Sans"));
  const HostFormTextMeter meter(form);
  ScreenArea screen;
  const std::int32_t own = MeasureText(meter, "", "0000000000", 9, false).Width;
  const std::int32_t arial = MeasureText(meter, "Arial", "0000000000", 9, false).Width;
  EXPECT_GT(own, arial);  // DejaVu Sans runs wider
  // Unhinted, as a label draws it: within a few per cent of the area's.
  EXPECT_NEAR(arial, MeasureText(screen.meter, "Arial", "0000000000", 9, false).Width, 80);
  EXPECT_FALSE(meter.IsPrinter());
  EXPECT_EQ(FitTextToWidth(meter, "Arial", "abcdefghij", 400, 9, false, 1).substr(0, 1), "a");
}

TEST(ReportAssemblyScope, NamesTheDeviceForTheScopeOnEveryPath) {
  const FixedReportTextMeter screen;
  const FixedReportTextMeter paper(true);
  const FixedReportTextMeter host;
  EXPECT_EQ(&ReportTextDevice(false, host), &host);
  {
    const ReportAssemblyScope scope(screen);
    EXPECT_EQ(ReportAssemblyScope::ReportPictureBox(), &screen);
    EXPECT_EQ(ReportAssemblyScope::ReportPrinter(), nullptr);
    EXPECT_EQ(&ReportTextDevice(false, host), &screen);
    {
      const ReportAssemblyScope inner(paper);
      EXPECT_EQ(&ReportTextDevice(true, host), &paper);
    }
    EXPECT_EQ(ReportAssemblyScope::ReportPrinter(), nullptr);
  }
  EXPECT_EQ(ReportAssemblyScope::ReportPictureBox(), nullptr);
  try {
    const ReportAssemblyScope scope(paper);
    throw std::runtime_error("assembly failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(ReportAssemblyScope::ReportPrinter(), nullptr);
  EXPECT_EQ(&ReportTextDevice(true, host), &host);
}

}  // namespace
}  // namespace vexor
