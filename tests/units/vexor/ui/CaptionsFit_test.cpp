// Every fixed caption of the registrar window, its panels and the summary
// beside the graph, drawn in the fonts of the design, fits the box it was
// laid out in and runs into no other text.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QRectF>
#include <map>
#include <string>
#include <vector>

#include "../../../views/graph/catalogue_units_fixture.h"
#include "support/DesignFonts.h"
#include "support/PeerSkip.h"
#include "units/vexor/ui/frmUnit_Vexor.h"
#include "views/graph/PainterSurface.h"
#include "views/graph/SummaryPanel.h"
#include "views/graph/xGraph.h"
#include "views/panels/xPanelConnection.h"

namespace vexor {
namespace {

using graph::test::RegistrarUnit;

// A registrar meter: its Id gives the window every page.
struct WindowUnit : RegistrarUnit {
  std::string Id(bool = false) const override { return "00000101"; }
  std::string Identification() const override { return "Subestação 1"; }
};

// The hooks keep a pointer to this object, so it must not move and must outlive the window. The
// tests declare it before the window, which is therefore destroyed first.
struct Hosted {
  WindowUnit unit;
  UnitWindowHooks Hooks() {
    UnitWindowHooks h;
    h.UnitAt = [this](std::int32_t i) -> Unit_* { return i == 0 ? &unit : nullptr; };
    h.ShowIdEnabled = [] { return true; };
    return h;
  }
};

// The summary picture's texts as drawn, in its pixels.
class MeasuringSurface : public graph::PainterSurface {
 public:
  using PainterSurface::PainterSurface;
  struct Drawn {
    QRectF box;
    std::string text;
  };
  std::vector<Drawn> drawn;

 protected:
  // The box is noted before the text is drawn. It grows right and down from the point given, by
  // the size this surface measures for the text; the base class still paints it.
  void OnText(double x, double y, std::string_view text) override {
    const graph::TextSizePx size = MeasurePx(text);
    drawn.push_back({QRectF(PixelX(x), PixelY(y), size.width, size.height), std::string(text)});
    PainterSurface::OnText(x, y, text);
  }
};

// One summary record as the user met it: demands of 127 to 157 kW against
// contracts of 100 kW, every post present.
VarsSetView SummaryOf(std::vector<std::int32_t>& map, std::vector<double>& values) {
  // Ordered by id, so map and values come out in ascending order with each value at its id's
  // index. Both vectors must be empty on entry, and the caller keeps them for as long as it uses
  // the view.
  std::map<std::int32_t, double> v = {{610, 96}, {611, 12}, {612, 60}, {613, 24}};
  // In each triple of ids the remainders by 3 are 2, 0 and 1, giving 157000, 127000 and 142000.
  for (std::int32_t id : {641, 642, 643, 653, 654, 655, 665, 666, 667, 713, 714, 715, 725, 726, 727})
    v[id] = 127000 + 15000 * (id % 3);
  for (std::int32_t id : {689, 690, 691, 701, 702, 703}) v[id] = 0.87;
  for (std::int32_t id : {616, 617, 618, 615, 626, 627, 628, 625, 636, 637, 638, 635}) v[id] = 3456789;
  for (std::int32_t id : {737, 738, 739, 736}) v[id] = 0.612;
  for (std::int32_t id : {742, 743, 744}) v[id] = 100000;
  for (std::int32_t id : {747, 748, 749}) v[id] = 0.05;
  const std::map<std::int32_t, double> market = {
      {901, 1.5},      {906, 0.03},   {907, 0.7},  {908, 1.2},  {915, 744},  {916, 1116e6}, {917, 781.2e6},
      {918, 1339.2e6}, {919, 1200e6}, {920, 15e6}, {921, 36e6}, {922, 12e6}, {923, 1500e6}, {924, 1.344}};
  v.insert(market.begin(), market.end());
  for (const auto& [id, value] : v) {
    map.push_back(id);
    values.push_back(value);
  }
  return VarsSetView(map, values, map.size(), true);
}

TEST(CaptionsFit, TheWindowsLabelsAndButtonsFitTheirBoxes) {
  if (!test::DesignFontsInstalled()) VEXOR_SKIP_WITHOUT_PEER() << "fonts-liberation2 is not installed";
  Hosted h;
  frmUnit_Vexor w(0, h.Hooks());
  w.ShowPage(8);
  w.ShowPage(1);
  int checked = 0;
  // findChildren goes down the whole tree and returns hidden labels too, so pages that are not on
  // top are also measured. The width is that of the text set as one line.
  for (const QLabel* l : w.findChildren<QLabel*>()) {
    if (l->text().isEmpty()) continue;
    const QFontMetrics fm(l->font());
    EXPECT_LE(fm.horizontalAdvance(l->text()), l->contentsRect().width()) << l->text().toStdString();
    EXPECT_LE(fm.height(), l->contentsRect().height()) << l->text().toStdString();
    // Nor does the box itself leave its container.
    EXPECT_LE(l->geometry().right(), l->parentWidget()->width() - 1) << l->text().toStdString();
    ++checked;
  }
  // Buttons are looked for only inside the graph, and only their width is checked.
  for (const QAbstractButton* b : w.Graph()->findChildren<QAbstractButton*>()) {
    if (b->text().isEmpty()) continue;
    EXPECT_LE(QFontMetrics(b->font()).horizontalAdvance(b->text()), b->contentsRect().width())
        << b->text().toStdString();
    ++checked;
  }
  // Guards against a pass in which no caption was found.
  EXPECT_GT(checked, 0);
}

TEST(CaptionsFit, TheSummaryOfEveryGraphStaysInItsPictureAndClearOfItself) {
  if (!test::DesignFontsInstalled()) VEXOR_SKIP_WITHOUT_PEER() << "fonts-liberation2 is not installed";
  Hosted h;
  frmUnit_Vexor w(0, h.Hooks());
  // The size used below is taken from this picture, so it must be the one the graph draws its
  // summary in.
  ASSERT_EQ(w.Graph()->AbstractPicture(), w.SummaryPicture());
  VarsGraphPars& pars = h.unit.VarsGraphPars();
  // The factor turns the record's 127000 W into 127, to be shown with the prefix k.
  pars.PrefixFactor(0, 0.001);
  pars.Prefix(0, "k");
  pars.PrefixFactor(2, 0.001);
  std::vector<std::int32_t> map;
  std::vector<double> values;
  const VarsSetView summary = SummaryOf(map, values);
  const QSize size = w.SummaryPicture()->size();
  std::vector<std::int32_t> codes;
  for (std::int32_t c = 1; c <= 76; ++c) codes.push_back(c);
  for (const std::int32_t code : codes) {
    QImage picture(size, QImage::Format_RGB32);
    // A new surface for each code, so that texts of one graph are not compared with those of
    // another.
    MeasuringSurface s(picture, false);
    graph::DrawAbstract(s, code, summary, pars, w.Graph()->AbstractLayout(), w.Graph()->width() * 15.0);
    ASSERT_FALSE(s.drawn.empty()) << code;
    for (std::size_t i = 0; i < s.drawn.size(); ++i) {
      const auto& a = s.drawn[i];
      // A QRectF's right edge is x plus width, so a text may end exactly at the picture's width.
      EXPECT_LE(a.box.right(), size.width()) << code << " \"" << a.text << "\"";
      // Starting at i + 1 takes each pair once: three texts give (0,1), (0,2) and (1,2). Boxes
      // that only touch at an edge do not intersect.
      for (std::size_t j = i + 1; j < s.drawn.size(); ++j) {
        const auto& b = s.drawn[j];
        EXPECT_FALSE(a.box.intersects(b.box)) << code << " \"" << a.text << "\" and \"" << b.text << "\"";
      }
    }
  }
}

}  // namespace
}  // namespace vexor
