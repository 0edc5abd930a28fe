// The graph control of the unit windows: one graph at a time of the bound
// unit's interval data, with its navigation bar, limit editors, pointer
// interaction and events. The catalogue fills the case table that turns a
// graph code into its axes, series and frame; the panels fill the summary hook.
#pragma once

#include <QImage>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/EventHandler.h"
#include "platform/WindowHelpers.h"
#include "units/framework/VarsSetView.h"
#include "views/graph/GraphPropertyBag.h"
#include "views/graph/GraphState.h"
#include "views/graph/PainterSurface.h"

class QFrame;
class QLineEdit;
class QPushButton;
class QKeyEvent;
class QPainter;

namespace vexor {
class Unit_;
}

namespace vexor::graph {

class GraphPicture;

// The summary var ids whose positions the summary panel reads.
const std::vector<std::int32_t>& SummaryVarIds();

class xGraph : public QWidget {
  Q_OBJECT

 public:
  // Draws the case of a graph code (the catalogue's selection, including the
  // codes it hands to its fallback).
  using CaseTable = std::function<void(xGraph&, std::int32_t code)>;
  using SummaryHook = std::function<void(xGraph&)>;

  explicit xGraph(QWidget* parent = nullptr);
  ~xGraph() override;

  // Persisted properties.
  void ReadProperties(const GraphPropertyBag& bag);
  void WriteProperties(GraphPropertyBag& bag) const;
  // By storage name; false for a name the control does not have.
  bool SetProperty(const std::string& name, std::int64_t value);
  std::optional<std::int64_t> Property(const std::string& name) const;
  bool PropertiesChanged() const { return propertiesChanged_; }
  const GraphProperties& Props() const { return g_.Props; }
  std::int32_t Graph() const { return g_.Props.Graph; }
  void SetGraph(std::int32_t code);

  // The host's picture of the summary panel (may be null).
  void SetAbstractPicture(QWidget* picture);
  QWidget* AbstractPicture() const { return abstractPicture_; }
  const std::array<std::int32_t, 5>& AbstractLayout() const { return abstractLayout_; }

  // Nothing is printed of a drawing whose records could not be read.
  bool ReadyToPrint() const { return g_.ReadyToPrint && g_.Unread.empty(); }
  // Why the records of the drawing on show could not be read; empty when they were.
  const std::string& Unread() const { return g_.Unread; }
  const std::string& LostNote() const { return g_.LostNote; }
  const QImage& Image() const { return image_; }
  void SetImage(const QImage& picture);
  // Accepted and ignored: the control lays itself out on its own resize.
  void Resize(int, int) {}

  // Binding and the unit's object events.
  void SetUnit(Unit_* unit);
  Unit_* Unit() const { return unit_; }
  void LoadGraph(std::int32_t Graph, double GraphDate, double StartDate, double EndDate);
  // The records of the last drawing.
  VarsSetView VarsView() const { return g_.Vars.View(); }
  VarsSetView AbstractView() const { return g_.Abstract.View(); }

  void SetCaseTable(CaseTable table) { caseTable_ = std::move(table); }
  void SetSummaryHook(SummaryHook hook) { summaryHook_ = std::move(hook); }
  void ShowGraph(std::int32_t Graph = 0);

  // What the catalogue's cases use, in their order.
  void SetAxisFromPars(std::int32_t axis, std::int32_t parsIndex);
  void FetchVars(std::int32_t VarsSet);
  void CalcYAxisWidth();
  void CalcPeriodYAxisWidth(std::int32_t RangeIndex);
  void PlotIntervalSeries(std::int32_t VarId);
  void PlotPeriodBars(std::int32_t RangeIndex, std::int32_t VarId);
  void PlotLineSeries(std::int32_t VarId, std::int32_t AxisIndex, Colour color);
  void PlotPeriodLine(std::int32_t RangeIndex, std::int32_t VarId, std::int32_t AxisIndex, Colour color);
  void DrawPf092Line(std::int32_t AxisIndex);
  void DrawGraphFrame(std::int32_t FrameKind, const std::string& GraphTitle, const std::string& AxisCaption);
  void LoadGraphData();
  // Says across the middle of the plot, in red, why the drawing is not (or
  // not wholly) of the records asked for.
  void DrawNotice(const std::string& text);
  void DrawCurrentInterval();
  void DrawCurrentBar(std::int32_t VarId);
  GraphSurface& Surface() { return *surface_; }
  // The device drawn on while PrintMode is set.
  void SetPrintSurface(GraphSurface* printer) { printSurface_ = printer; }
  GraphSurface* PrintSurface() const { return printSurface_; }

  // Printing. The place is in the print surface's current units; the graph
  // is drawn there and the surface's scale and PrintMode come back as they
  // were, also when the drawing throws.
  void SendCurrentGraphToPrinter(double Left, double Top, double Width, double Height);
  // One page on the current printer; false when nothing could be printed
  // (no printer, or the job failed).
  bool PrintGraph();
  // The page below the header on a surface in page units: the graph, the
  // date line and the summary table.
  void PrintGraphPage(GraphSurface& page);
  // The centred line under the printed graph.
  std::string PrintedDateLine() const;

  // Navigation.
  void StepGraphDate(std::int32_t GraphDate, double StartDate, double EndDate, bool Clamp, bool KeepLength);
  void NavButtonClick(std::int32_t index);
  void UpdateNavCaption();
  void CycleGraph(bool Previous);

  // Selection and hit test.
  std::int32_t HitTestBar(bool CheckY) const;
  bool ClearSelection();
  void CopyGraph(QPainter& dc, int X, int Y);

  // Pointer interaction (0 key down, 1 key up, 2 mouse down, 3 move, 4 up).
  void HandleGraphInput(std::int32_t Action);
  const std::string& PointerKey() const { return pointerKey_; }
  void OpenLimitEditor(std::int32_t axis, bool upper);
  // Enter in a limit editor; the editor closes.
  void ApplyLimitEditor(std::int32_t index);

  GraphState& State() { return g_; }
  const GraphState& State() const { return g_; }

  // Parts, for the host window and the tests.
  QWidget* picGraph() const;
  QLineEdit* txtLabelY(int index) const { return txtLabelY_[static_cast<std::size_t>(index)]; }
  QWidget* picNavBar() const { return picNavBar_; }
  QPushButton* cmdNavBar(int index) const { return cmdNavBar_[static_cast<std::size_t>(index)]; }
  QLineEdit* txtNavBar() const { return txtNavBar_; }
  QFrame* linGeneral(int index) const { return linGeneral_[static_cast<std::size_t>(index)]; }

  // Mouse handlers of the picture, in plot units (also the tests' entry).
  void PictureMouseDown(std::int32_t Button, std::int32_t Shift, float X, float Y);
  void PictureMouseMove(std::int32_t Button, float X, float Y, bool outside);
  void PictureMouseUp(std::int32_t Button, float X, float Y);
  void PictureDblClick();
  // Plot units of a pixel of the picture.
  float PlotXOfPixel(double px) const;
  float PlotYOfPixel(double py) const;

 Q_SIGNALS:
  void GraphDateChanged(std::int32_t Graph, std::int32_t GraphDate, double GraphStartDate, double GraphEndDate);
  void GraphChanged(std::int32_t CurrentenGraph, std::int32_t PreviousenGraph);
  void MouseDown(std::int32_t Button, std::int32_t Shift, float X, float Y, std::int32_t DataArrayElement);
  void MouseUp(std::int32_t Button, std::int32_t Shift, float X, float Y, std::int32_t DataArrayElement);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class GraphPicture;

  void ObjectEvent(ObjectEventSource& source, std::int32_t code, const EventArgs& args);
  VarsSetView UnitVars(std::int32_t set) const;
  double CurrentRecordDate() const;
  GraphSurface& Device();
  void ApplyProperty(const std::string& name);
  void KeyStateChanged(std::int32_t shift, bool down);
  void KeyPreview(const QKeyEvent* e, bool down);
  void ShowPointer(const std::string& key);
  void Redraw();
  void RaiseMouseEvent(bool down, std::int32_t element);
  void NavTextKey(int key);
  void RecreateImage();
  std::int32_t AnyShiftState() const;

  GraphState g_;
  bool propertiesChanged_ = false;
  Unit_* unit_ = nullptr;
  std::unique_ptr<EventHandler> mEventHandler_;
  CaseTable caseTable_;
  SummaryHook summaryHook_;
  QWidget* abstractPicture_ = nullptr;
  std::array<std::int32_t, 5> abstractLayout_{};

  QImage image_;
  std::unique_ptr<PainterSurface> surface_;
  GraphSurface* printSurface_ = nullptr;
  BitmapArea curBarBackground_;

  std::string pointerKey_;
  struct LastDown {
    std::int32_t button = 0, shift = 0;
    float x = 0, y = 0;
  } lastDown_;
  bool captured_ = false;

  GraphPicture* picGraph_ = nullptr;
  std::array<QLineEdit*, 2> txtLabelY_{};
  std::array<std::string, 2> labelTags_;
  QWidget* picNavBar_ = nullptr;
  std::array<QPushButton*, 7> cmdNavBar_{};
  QLineEdit* txtNavBar_ = nullptr;
  std::array<QFrame*, 2> linGeneral_{};
  bool resizing_ = false;
};

}  // namespace vexor::graph
