/*
 * Fills a retained image with the figures behind a pressed graph bar and shows it as a frameless
 * tool-tip window at the mouse. ShowBarInfo looks the unit type up in a routine table, and the
 * routine found goes through Run, which gathers the input from the graph control, lets a drawing
 * function fill a canvas and, if it succeeds, places and shows the window. Canvas sizes are in
 * twips, image and window sizes in pixels of 15 twips. A unit type must have its row in the table
 * before a bar of that type is pressed.
 */
#include "views/barinfo/frmBarInfo.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <map>

#include "common/LocaleInfo.h"
#include "platform/WindowHelpers.h"
#include "units/framework/Unit_.h"
#include "units/framework/VarsGraphPars.h"
#include "views/graph/GraphMath.h"
#include "views/graph/PainterSurface.h"
#include "views/graph/xGraph.h"

namespace vexor::barinfo {
namespace {

// Large enough for the widest (5700) and the tallest detail.
constexpr int kPictureWidthPx = 400;
constexpr int kPictureHeightPx = 640;

QPointer<frmBarInfo>& TheWindow() {
  // QPointer clears itself when the window is deleted, so after Unload Existing gives null and
  // Instance makes a new popup.
  static QPointer<frmBarInfo> window;
  return window;
}

std::map<std::int32_t, frmBarInfo::DetailRoutine>& Routines() {
  static std::map<std::int32_t, frmBarInfo::DetailRoutine> table = [] {
    std::map<std::int32_t, frmBarInfo::DetailRoutine> t;
    const auto energy = [](frmBarInfo& f, double X, double Y, std::int32_t i, graph::xGraph& g) {
      return f.ShowBarInfo_Energy(X, Y, i, g);
    };
    for (std::int32_t type : {-3, -1, 0, 1, 2, 3}) t[type] = energy;
    t[4] = [](frmBarInfo& f, double X, double Y, std::int32_t i, graph::xGraph& g) {
      return f.ShowBarInfo_Flow(X, Y, i, g);
    };
    t[5] = [](frmBarInfo& f, double X, double Y, std::int32_t i, graph::xGraph& g) {
      return f.ShowBarInfo_Temperature(X, Y, i, g);
    };
    return t;
  }();
  return table;
}

}  // namespace

frmBarInfo& frmBarInfo::Instance() {
  QPointer<frmBarInfo>& w = TheWindow();
  if (w.isNull()) w = new frmBarInfo;
  return *w;
}

frmBarInfo* frmBarInfo::Existing() { return TheWindow().data(); }

void frmBarInfo::Unload() { delete TheWindow().data(); }

void frmBarInfo::RegisterDetail(std::int32_t unitType, DetailRoutine routine) {
  // Assignment replaces a row that is already there, so registering type 0 would displace the
  // built-in energy detail.
  Routines()[unitType] = std::move(routine);
}

frmBarInfo::frmBarInfo() : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint) {
  // A tool-tip window takes no focus and has no taskbar entry, so the graph
  // under the mouse keeps the button and sees its release.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  setObjectName("frmBarInfo");
  image_ = QImage(kPictureWidthPx, kPictureHeightPx, QImage::Format_RGB32);
  image_.fill(Qt::white);
  surface_ = std::make_unique<graph::PainterSurface>(image_, false);
  surface_->SetFontName("Tahoma");
  surface_->SetFontSize(8.25);
  surface_->SetForeColor(0);
  // The canvas holds a reference to the surface, so surface_ must stay declared before canvas_ to
  // be destroyed after it.
  canvas_ = std::make_unique<BarInfoCanvas>(*surface_);
  // The canvas's starting size in pixels: 3600 / 15 = 240 and 5400 / 15 = 360.
  resize(240, 360);
}

// Defaulted here because unique_ptr needs the complete PainterSurface to delete it, and the header
// only declares that class.
frmBarInfo::~frmBarInfo() = default;

// The recorder is not owned: it must stay alive until another one, or null, is set.
void frmBarInfo::SetRecorder(GraphSurface* recorder) {
  recorder_ = recorder;
  recorderCanvas_.reset();
  if (recorder != nullptr) {
    recorder->SetFontName("Tahoma");
    recorder->SetFontSize(surface_->FontSize());
    recorder->SetForeColor(0);
    recorderCanvas_ = std::make_unique<BarInfoCanvas>(*recorder);
  }
}

bool frmBarInfo::ShowBarInfo(std::int32_t UnitType, double X, double Y, std::int32_t BarIndex,
                             graph::xGraph& objxGraph) {
  const auto it = Routines().find(UnitType);
  if (it == Routines().end()) {
    // A window whose unit has no detail shows none rather than an error box
    // at every press on its bars.
    qWarning("frmBarInfo: no bar detail for unit type %d", UnitType);
    return false;
  }
  return it->second(*this, X, Y, BarIndex, objxGraph);
}

bool frmBarInfo::ShowBarInfo_Energy(double X, double Y, std::int32_t BarIndex, graph::xGraph& objxGraph) {
  return Run(DrawEnergyDetail, X, Y, BarIndex, objxGraph);
}

bool frmBarInfo::ShowBarInfo_Flow(double X, double Y, std::int32_t BarIndex, graph::xGraph& objxGraph) {
  return Run(DrawFlowDetail, X, Y, BarIndex, objxGraph);
}

bool frmBarInfo::ShowBarInfo_Temperature(double X, double Y, std::int32_t BarIndex, graph::xGraph& objxGraph) {
  return Run(DrawTemperatureDetail, X, Y, BarIndex, objxGraph);
}

// The callbacks capture this and the unit by pointer and Pars points into the unit, so the result
// is meant for the draw call at hand and must not be kept.
BarInfoInput frmBarInfo::InputOf(std::int32_t BarIndex, graph::xGraph& objxGraph) {
  BarInfoInput in;
  in.Graph = objxGraph.Graph();
  in.BarIndex = BarIndex;
  in.Records = objxGraph.VarsView();
  Unit_* unit = objxGraph.Unit();
  in.Pars = unit != nullptr ? &unit->VarsGraphPars() : nullptr;
  in.PeriodStart = objxGraph.State().GraphStartDate[0];
  in.Locale = &CurrentLocale();
  in.LoadDetailGraph = [this, unit](std::int32_t code, double day, double start, double end) {
    if (detailGraph_ == nullptr) {
      // Made at the first detail that asks for it, then reused; as a Qt child it is deleted with
      // the popup.
      detailGraph_ = new graph::xGraph(this);
      detailGraph_->setObjectName("xGraph");
      detailGraph_->setGeometry(60 / 15, 60 / 15, 3690 / 15, 2805 / 15);
      for (const char* p : {"ShowTitle", "ShowCurBar", "ShowNavBar", "ShowYValues"}) detailGraph_->SetProperty(p, 0);
      detailGraph_->hide();
      // A hidden widget gets its resize only when shown; this one never is,
      // yet its picture must have the size it draws at.
      QResizeEvent resized(detailGraph_->size(), QSize());
      QCoreApplication::sendEvent(detailGraph_, &resized);
    }
    // Bound only while it loads: it follows no unit while the popup shows.
    detailGraph_->SetUnit(unit);
    detailGraph_->LoadGraph(code, day, start, end);
    detailGraph_->SetUnit(nullptr);
  };
  in.CopyDetailGraph = [this](BarInfoCanvas& c) {
    // A recorder's canvas is not backed by image_, so the graph is copied only when the detail is
    // drawn on the popup's own canvas.
    if (detailGraph_ == nullptr || &c != canvas_.get()) return;
    // Qt allows one active painter on an image at a time, so the surface is flushed before a
    // second one opens on it.
    surface_->Flush();
    QPainter p(&image_);
    detailGraph_->CopyGraph(p, 5, 4);
  };
  return in;
}

bool frmBarInfo::ShowBarInfo_Meter(const MeterDetailLayout& layout, double X, double Y, std::int32_t BarIndex,
                                   graph::xGraph& objxGraph) {
  return Run([&layout](BarInfoCanvas& c, const BarInfoInput& in,
                       const BarInfoColours& colours) { return DrawMeterDetail(c, in, colours, layout); },
             X, Y, BarIndex, objxGraph);
}

void RegisterMeterBarDetails() {
  const auto meter = [](const MeterDetailLayout& layout) {
    // The stored routine keeps a reference to the layout, so only objects that live as long as the
    // table may be passed, as the namespace-scope layouts below do.
    return [&layout](frmBarInfo& f, double X, double Y, std::int32_t i, graph::xGraph& g) {
      return f.ShowBarInfo_Meter(layout, X, Y, i, g);
    };
  };
  for (std::int32_t type : {62, 32, 81, 201, 202}) frmBarInfo::RegisterDetail(type, meter(kMeterVars0Detail));
  frmBarInfo::RegisterDetail(61, meter(kIDM96Vars0Detail));
  frmBarInfo::RegisterDetail(90, meter(kE34AVars0Detail));
}

bool frmBarInfo::Run(const Draw& draw, double X, double Y, std::int32_t BarIndex, graph::xGraph& objxGraph) {
  BarInfoCanvas& canvas = recorderCanvas_ ? *recorderCanvas_ : *canvas_;
  const BarInfoInput in = InputOf(BarIndex, objxGraph);
  // A detail that cannot show the bar ends here, leaving the window's size, place and visibility
  // as they were.
  if (!draw(canvas, in, colours_)) return false;
  // Present and DetailWidth read the popup's own canvas, so it takes over the size measured on the
  // recorder's.
  if (&canvas != canvas_.get()) canvas_->SetSize(canvas.Width(), canvas.Height());
  Present(X, Y);
  return true;
}

void frmBarInfo::Present(double X, double Y) {
  surface_->Flush();
  const double W = canvas_->Width(), H = canvas_->Height();
  const BarInfoPlace place = PlaceAtMouse(X, Y, W, H);
  setGeometry(graph::RoundEven(place.Left / kTwipsPerPixel), graph::RoundEven(place.Top / kTwipsPerPixel),
              graph::RoundEven(W / kTwipsPerPixel), graph::RoundEven(H / kTwipsPerPixel));
  update();
  show();
  raise();
  // windowHandle() is null until the native window exists, so the shadow has to come after show().
  AddDropShadow(windowHandle());
}

void frmBarInfo::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, image_, 0, 0, width(), height());
}

}  // namespace vexor::barinfo
