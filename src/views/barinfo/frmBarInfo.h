// The bar-detail popup: while the left button is held on a bar of a graph
// control, the figures behind that bar, drawn into a retained picture and
// shown with the bottom-right corner at the mouse. One popup serves the
// whole program; the detail routine is chosen by unit type.
#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

#include "views/barinfo/BarInfoDetails.h"

namespace vexor::graph {
class PainterSurface;
class xGraph;
}  // namespace vexor::graph

namespace vexor::barinfo {

class frmBarInfo : public QWidget {
  Q_OBJECT

 public:
  // X, Y: the mouse on the screen in twips. True when the popup was filled
  // and shown.
  using DetailRoutine = std::function<bool(frmBarInfo&, double X, double Y, std::int32_t BarIndex, graph::xGraph&)>;

  // The program's popup, created on first use.
  static frmBarInfo& Instance();
  // Whether it has been created, without creating it.
  static frmBarInfo* Existing();
  // At shutdown, with the main window.
  static void Unload();

  // Other makers' meters add their routines by unit type.
  static void RegisterDetail(std::int32_t unitType, DetailRoutine routine);

  frmBarInfo();
  ~frmBarInfo() override;

  Colour ValueColor() const { return colours_.Value; }
  void SetValueColor(Colour c) { colours_.Value = c; }
  Colour WarningColor() const { return colours_.Warning; }
  void SetWarningColor(Colour c) { colours_.Warning = c; }

  bool ShowBarInfo(std::int32_t UnitType, double X, double Y, std::int32_t BarIndex, graph::xGraph& objxGraph);
  bool ShowBarInfo_Energy(double X, double Y, std::int32_t BarIndex, graph::xGraph& objxGraph);
  bool ShowBarInfo_Flow(double X, double Y, std::int32_t BarIndex, graph::xGraph& objxGraph);
  bool ShowBarInfo_Temperature(double X, double Y, std::int32_t BarIndex, graph::xGraph& objxGraph);
  // The meters' interval detail over their record layout.
  bool ShowBarInfo_Meter(const MeterDetailLayout& layout, double X, double Y, std::int32_t BarIndex,
                         graph::xGraph& objxGraph);

  // The retained picture (the popup shows its top-left corner).
  const QImage& Picture() const { return image_; }
  // Size of the last detail in twips.
  double DetailWidth() const { return canvas_->Width(); }
  double DetailHeight() const { return canvas_->Height(); }
  // The hidden graph of the period and monthly details (null before the first).
  graph::xGraph* DetailGraph() const { return detailGraph_; }
  // Draws the next details on another surface as well as being measured
  // there (a recorder of the operations); null returns to the picture.
  void SetRecorder(GraphSurface* recorder);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  using Draw = std::function<std::optional<BarInfoDrawn>(BarInfoCanvas&, const BarInfoInput&, const BarInfoColours&)>;
  bool Run(const Draw& draw, double X, double Y, std::int32_t BarIndex, graph::xGraph& objxGraph);
  BarInfoInput InputOf(std::int32_t BarIndex, graph::xGraph& objxGraph);
  void Present(double X, double Y);

  BarInfoColours colours_;
  QImage image_;
  std::unique_ptr<graph::PainterSurface> surface_;
  std::unique_ptr<BarInfoCanvas> canvas_;
  GraphSurface* recorder_ = nullptr;
  std::unique_ptr<BarInfoCanvas> recorderCanvas_;
  graph::xGraph* detailGraph_ = nullptr;
};

// Registers the meters' detail for unit types 62, 32, 81, 201, 202 (four
// totalisers), 61 (three) and 90 (the E34A's records).
void RegisterMeterBarDetails();

}  // namespace vexor::barinfo
