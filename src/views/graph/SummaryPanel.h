// The summary panel beside the graph: per tariff post the figures that count
// for the bill of the day or range on show, drawn on a surface in twips, and
// the picture that keeps the drawing.
#pragma once

#include <QImage>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "units/framework/VarsSetView.h"
#include "views/graph/GraphSurface.h"

namespace vexor {
class VarsGraphPars;
}

namespace vexor::graph {

class xGraph;
class PainterSurface;

struct AbstractRows {
  std::vector<std::int32_t> Kinds;
  // Enabled columns: bit 0 P, 1 FPI, 2 FPC, 3 the fourth.
  std::int32_t Enabled = 0;
};
AbstractRows AbstractRowsOf(std::int32_t code);

// Draws the panel. X holds the caption, title, percentage, figure and unit
// columns; bandWidth is the width of the row bands, all in twips.
void DrawAbstract(GraphSurface& s, std::int32_t code, const VarsSetView& summary, const VarsGraphPars& pars,
                  const std::array<std::int32_t, 5>& X, double bandWidth);

// The retained picture of the panel (2400 x 5610 twips).
class AbstractPicture : public QWidget {
 public:
  explicit AbstractPicture(QWidget* parent = nullptr);
  ~AbstractPicture() override;
  const QImage& Image() const { return image_; }
  // Redraws from the control's last summary.
  void Draw(xGraph& graph);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QImage image_;
};

// Gives the control the picture and draws the panel after each drawing.
void InstallSummaryPanel(xGraph& graph, AbstractPicture& picture);

}  // namespace vexor::graph
