/*
 * Drives a graph control that shows one graph of a bound unit at a time. ShowGraph is the centre:
 * it hands the graph code to the case table, whose cases call back into the axis, fetch and plot
 * methods here, and then adds notices, the interval in progress, signals and the summary. State is
 * shared through g_, where VarsLoaded decides whether FetchVars reads the unit again, so code that
 * moves the dates must clear it before drawing. Drawing goes to a surface built on image_, or to a
 * print surface in PrintMode. Unit events and resizes lead back into the same drawing path.
 */
#include "views/graph/xGraph.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <algorithm>
#include <cmath>

#include "common/DaySerial.h"
#include "common/Intervals.h"
#include "units/framework/Unit_.h"
#include "units/framework/UnreadReadings.h"
#include "units/framework/VarsGraphPars.h"
#include "views/graph/GraphCatalogue.h"
#include "views/graph/GraphFrame.h"
#include "views/graph/GraphMath.h"
#include "views/graph/GraphNavigation.h"
#include "views/graph/GraphPicture.h"
#include "views/graph/GraphPlot.h"

namespace vexor::graph {
namespace {

// 15 twips to the pixel.
constexpr int Px(int twips) { return (twips + 7) / 15; }

// Add and remove must name the same group, so both take it from here.
constexpr std::uint8_t kGroupData = EventGroupData;

// The thirty persisted properties in their order of writing.
struct PropertyRow {
  // Exactly one of the three member pointers is set in a row; Get and Put test them in turn and
  // take number when the other two are null.
  const char* name;
  Colour GraphProperties::*colour = nullptr;
  bool GraphProperties::*flag = nullptr;
  std::int32_t GraphProperties::*number = nullptr;
};
// The initialisers are positional: a flag needs one nullptr before it and a number two. The names
// are the storage keys, so renaming one loses the value stored under it.
const PropertyRow kPropertyRows[] = {
    {"AxesColor", &GraphProperties::AxesColor},
    {"BackColor", &GraphProperties::BackColor},
    {"BarExceededColor", &GraphProperties::BarExceededColor},
    {"BarMissingColor", &GraphProperties::BarMissingColor},
    {"BarOutPeakColor", &GraphProperties::BarOutPeakColor},
    {"BarPeakColor", &GraphProperties::BarPeakColor},
    {"BarReservedColor", &GraphProperties::BarReservedColor},
    {"BarSelectedColor", &GraphProperties::BarSelectedColor},
    {"DynamicMousePointer", nullptr, &GraphProperties::DynamicMousePointer},
    {"Graph", nullptr, nullptr, &GraphProperties::Graph},
    {"Line1Color", &GraphProperties::Line1Color},
    {"Line2Color", &GraphProperties::Line2Color},
    {"Line3Color", &GraphProperties::Line3Color},
    {"LineBillingDemandColor", &GraphProperties::LineBillingDemandColor},
    {"LineFase0Color", &GraphProperties::LineFase0Color},
    {"LineFase1Color", &GraphProperties::LineFase1Color},
    {"LineFase2Color", &GraphProperties::LineFase2Color},
    {"LineFase3Color", &GraphProperties::LineFase3Color},
    {"LineValAveColor", &GraphProperties::LineValAveColor},
    {"LineValMaxColor", &GraphProperties::LineValMaxColor},
    {"LineValMinColor", &GraphProperties::LineValMinColor},
    {"LinePf092Color", &GraphProperties::LinePf092Color},
    {"LinePf1Color", &GraphProperties::LinePf1Color},
    {"LinePf2Color", &GraphProperties::LinePf2Color},
    {"OrthogonalMode", nullptr, &GraphProperties::OrthogonalMode},
    {"ShowCurBar", nullptr, &GraphProperties::ShowCurBar},
    {"ShowFrame", nullptr, &GraphProperties::ShowFrame},
    {"ShowNavBar", nullptr, &GraphProperties::ShowNavBar},
    {"ShowTitle", nullptr, &GraphProperties::ShowTitle},
    {"ShowYValues", nullptr, &GraphProperties::ShowYValues},
};

// Widens the three kinds of property to one integer type, so that the property bag and SetProperty
// need no cases of their own. A flag reads as 0 or 1.
std::int64_t Get(const GraphProperties& p, const PropertyRow& r) {
  if (r.colour) return p.*(r.colour);
  if (r.flag) return (p.*(r.flag)) ? 1 : 0;
  return p.*(r.number);
}

void Put(GraphProperties& p, const PropertyRow& r, std::int64_t v) {
  // A colour keeps its low 24 bits: 0x01FF0000 is stored as 0xFF0000. For a flag, a value other
  // than 0 counts as true.
  if (r.colour)
    p.*(r.colour) = static_cast<Colour>(v) & 0xFFFFFFu;
  else if (r.flag)
    p.*(r.flag) = v != 0;
  else
    p.*(r.number) = static_cast<std::int32_t>(v);
}

// The match is exact, including case. The pointer returned is into the static table and stays
// valid; null means an unknown name.
const PropertyRow* FindRow(const std::string& name) {
  for (const auto& r : kPropertyRows)
    if (name == r.name) return &r;
  return nullptr;
}

QString Css(Colour c) { return ToQColor(c).name(); }

}  // namespace

// The order matters: LoadGraphData fills AbstractVarPos in step with this list, so entry 0 belongs
// to id 610 and entry 10 to id 625. Inserting an id shifts the index of those after it.
const std::vector<std::int32_t>& SummaryVarIds() {
  static const std::vector<std::int32_t> ids = [] {
    std::vector<std::int32_t> v;
    // Both ends are included: range(641, 643) adds three ids.
    auto range = [&](std::int32_t a, std::int32_t b) {
      for (std::int32_t i = a; i <= b; ++i) v.push_back(i);
    };
    range(610, 619);
    range(625, 629);
    range(635, 639);
    range(641, 643);
    range(653, 655);
    range(665, 667);
    range(689, 691);
    range(701, 703);
    range(713, 715);
    range(725, 727);
    range(736, 740);
    range(742, 744);
    range(747, 749);
    v.push_back(901);
    range(906, 908);
    range(915, 924);
    return v;
  }();
  return ids;
}

// Builds the child widgets first and applies the default properties last, because ApplyProperty
// reaches into the navigation bar, the picture and the frame lines without testing for null.
xGraph::xGraph(QWidget* parent) : QWidget(parent), caseTable_(ShowGraphCatalogue) {
  // The handler captures this, so the unit must let go of it before the control is destroyed; the
  // destructor and SetUnit see to that.
  mEventHandler_ = std::make_unique<EventHandler>(
      [this](ObjectEventSource& s, std::int32_t code, const EventArgs& a) { ObjectEvent(s, code, a); });
  setFocusPolicy(Qt::StrongFocus);
  setAutoFillBackground(true);

  picGraph_ = new GraphPicture(*this, this);
  // Design sizes are in twips: Px(7500) gives 500 pixels. resizeEvent replaces this geometry once
  // the control gets its real size.
  picGraph_->setGeometry(Px(150), Px(120), Px(7500), Px(3000));
  for (int i = 0; i < 2; ++i) {
    // The limit editors are children of the picture, so their coordinates are relative to it and
    // they move with it. They stay hidden until opened for editing.
    auto* e = new QLineEdit(picGraph_);
    e->setFrame(false);
    e->setFont(PainterSurface::MapFont("Tahoma", 8.25, false, 96));
    e->setAlignment(i == 0 ? Qt::AlignRight : Qt::AlignLeft);
    e->setGeometry(0, i == 0 ? 0 : Px(300), Px(495), Px(255));
    e->hide();
    e->setFocusPolicy(Qt::ClickFocus);
    e->installEventFilter(this);
    txtLabelY_[static_cast<std::size_t>(i)] = e;
  }

  picNavBar_ = new QWidget(this);
  picNavBar_->setAutoFillBackground(true);
  picNavBar_->setGeometry(Px(270), Px(3480), Px(7260), Px(345));
  static const char* const kCaptions[] = {"<<<", "<<", "<", ">", ">>", ">>>"};
  static const char* const kTips[] = {" Recua um mês ",  " Recua uma semana ",  " Recua um dia ",
                                      " Avança um dia ", " Avança uma semana ", " Avança um mês "};
  static const int kLeft[] = {0, 390, 780, 4950, 5340, 5730};
  for (int i = 0; i < 6; ++i) {
    auto* b = new QPushButton(QString::fromUtf8(kCaptions[i]), picNavBar_);
    b->setToolTip(QString::fromUtf8(kTips[i]));
    b->setFont(PainterSurface::MapFont("MS Serif", 6.75, false, 96));
    b->setGeometry(Px(kLeft[i]), 0, Px(380), Px(315));
    // A click on a button must not take the keyboard from the control, which handles the keys
    // itself.
    b->setFocusPolicy(Qt::NoFocus);
    // The index is captured by value, and it is the only thing that tells NavButtonClick which
    // step is meant: 0 to 5 from left to right, and 6 for the button made after the loop.
    connect(b, &QPushButton::clicked, this, [this, i] { NavButtonClick(i); });
    cmdNavBar_[static_cast<std::size_t>(i)] = b;
  }
  auto* today = new QPushButton(picNavBar_);
  today->setFont(PainterSurface::MapFont("Tahoma", 8.25, false, 96));
  today->setGeometry(Px(6300), 0, Px(945), Px(315));
  today->setFocusPolicy(Qt::NoFocus);
  connect(today, &QPushButton::clicked, this, [this] { NavButtonClick(6); });
  cmdNavBar_[6] = today;
  txtNavBar_ = new QLineEdit(picNavBar_);
  txtNavBar_->setFrame(false);
  txtNavBar_->setAlignment(Qt::AlignCenter);
  txtNavBar_->setFont(PainterSurface::MapFont("Tahoma", 9, false, 96));
  txtNavBar_->setGeometry(Px(1140), Px(60), Px(3795), Px(225));
  txtNavBar_->installEventFilter(this);
  // The box's design place runs under the edge of the "<" button; the
  // button stays whole on top of it.
  txtNavBar_->lower();
  // The control keeps the keyboard; the boxes take it only when clicked.
  txtNavBar_->setFocusPolicy(Qt::ClickFocus);

  for (int i = 0; i < 2; ++i) {
    auto* f = new QFrame(this);
    f->setFrameShape(i == 0 ? QFrame::HLine : QFrame::VLine);
    f->setStyleSheet("background-color: " + Css(Rgb(192, 192, 192)) + "; border: none;");
    linGeneral_[static_cast<std::size_t>(i)] = f;
  }
  // Gives 520 by 260 pixels. Qt holds back the resize event of a widget that is not yet visible,
  // so the image is made explicitly at the end of the constructor instead of waiting for
  // resizeEvent.
  resize(Px(7800), Px(3900));
  for (const auto& r : kPropertyRows) ApplyProperty(r.name);
  propertiesChanged_ = false;
  RecreateImage();
}

xGraph::~xGraph() {
  // The unit can outlive the control and would otherwise call a handler whose captured this is
  // gone. After a Terminate event unit_ is already null and there is nothing to remove.
  if (unit_ != nullptr) unit_->EventHandlerRemove(*mEventHandler_, kGroupData);
  surface_.reset();
}

QWidget* xGraph::picGraph() const { return picGraph_; }

void xGraph::RecreateImage() {
  // The surface is built on image_, so it has to go before image_ is replaced.
  surface_.reset();
  // A picture squeezed to zero width or height still gets one pixel, because a QImage of empty
  // size is null and cannot be painted on.
  const QSize size = picGraph_->size().expandedTo(QSize(1, 1));
  image_ = QImage(size, QImage::Format_RGB32);
  image_.fill(ToQColor(g_.Props.BackColor));
  surface_ = std::make_unique<PainterSurface>(image_, false);
  // The saved background belongs to the old image; restored onto the new one it would paint stale
  // pixels at a stale column.
  curBarBackground_ = BitmapArea{};
}

// --- properties -----------------------------------------------------------

void xGraph::ReadProperties(const GraphPropertyBag& bag) {
  const GraphProperties defaults;
  // Values are stored before the first one is applied, so ApplyProperty sees a complete set. A
  // default-constructed GraphProperties supplies the fallback for a missing name. Unlike
  // SetProperty, reading does not mark the properties as changed.
  for (const auto& r : kPropertyRows) Put(g_.Props, r, bag.ReadProperty(r.name, Get(defaults, r)));
  for (const auto& r : kPropertyRows) ApplyProperty(r.name);
}

void xGraph::WriteProperties(GraphPropertyBag& bag) const {
  const GraphProperties defaults;
  for (const auto& r : kPropertyRows) bag.WriteProperty(r.name, Get(g_.Props, r), Get(defaults, r));
}

// Stores the value and updates the widgets, but does not redraw the graph; a new graph code shows
// at the next ShowGraph.
bool xGraph::SetProperty(const std::string& name, std::int64_t value) {
  const PropertyRow* r = FindRow(name);
  if (r == nullptr) return false;
  // Code 0 means "keep the present graph" to ShowGraph and LoadGraph, so it is accepted here
  // without being stored.
  if (name == "Graph" && value == 0) return true;
  Put(g_.Props, *r, value);
  propertiesChanged_ = true;
  ApplyProperty(name);
  return true;
}

std::optional<std::int64_t> xGraph::Property(const std::string& name) const {
  const PropertyRow* r = FindRow(name);
  if (r == nullptr) return std::nullopt;
  return Get(g_.Props, *r);
}

void xGraph::SetGraph(std::int32_t code) { SetProperty("Graph", code); }

// Handles the properties that a child widget or palette mirrors. Names without a branch need
// nothing here, since their values are read from g_.Props.
void xGraph::ApplyProperty(const std::string& name) {
  const GraphProperties& p = g_.Props;
  if (name == "BackColor") {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(p.BackColor));
    setPalette(pal);
    picNavBar_->setPalette(pal);
    picGraph_->update();
  } else if (name == "AxesColor") {
    QPalette pal = txtNavBar_->palette();
    pal.setColor(QPalette::Text, ToQColor(p.AxesColor));
    txtNavBar_->setPalette(pal);
  } else if (name == "ShowFrame") {
    for (auto* f : linGeneral_) f->setVisible(p.ShowFrame);
  } else if (name == "ShowNavBar") {
    picNavBar_->setVisible(p.ShowNavBar);
  }
}

// The control keeps a plain pointer and does not take ownership. Passing null turns the summary
// off in ShowGraph and leaves the layout as it was.
void xGraph::SetAbstractPicture(QWidget* picture) {
  abstractPicture_ = picture;
  if (picture == nullptr) return;
  const QSize want(Px(2400), Px(5610));
  if (picture->size() != want) picture->resize(want);
  picture->setFont(PainterSurface::MapFont("Tahoma", 8, false, 96));
  const int p = 15;
  // Back from pixels to twips at 15 to the pixel. The picture is 160 pixels wide, so width is 2400
  // and the columns lie at 75, 180, 1200, 1875 and 1950.
  const int width = picture->width() * p;
  // Caption, title, percentage's right edge, figure's right edge, unit.
  abstractLayout_ = {5 * p, 12 * p, 80 * p, width - 35 * p, width - 30 * p};
}

void xGraph::SetImage(const QImage& picture) {
  // Drawing still pending on the surface is completed first, so that it cannot land on top of the
  // new picture.
  surface_->Flush();
  {
    QPainter painter(&image_);
    painter.drawImage(0, 0, picture);
  }
  picGraph_->update();
}

void xGraph::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Guards against re-entry while the children are laid out and the graph is redrawn.
  if (resizing_) return;
  resizing_ = true;
  const int W = width(), H = height();
  linGeneral_[0]->setGeometry(Px(45), H - 1, std::max(1, W - 1 - Px(45)), 1);
  linGeneral_[1]->setGeometry(W - 1, Px(45), 1, std::max(1, H - 1 - Px(45)));
  // The picture keeps 60 pixels of height free for the navigation bar. At a height of 260 it runs
  // from 8 to 208, and the bar starts at 232. The lower bound of 1 keeps sizes positive in a very
  // small window.
  picGraph_->setGeometry(Px(150), Px(120), std::max(1, W - Px(300)), std::max(1, H - Px(900)));
  picNavBar_->move((W - picNavBar_->width()) / 2, H - Px(420));
  RecreateImage();
  // The new picture is blank. A host's first drawing may come before the
  // control has its size (the size arrives when the window is first shown),
  // so what was drawn is drawn again at the new size.
  if (g_.ReadyToPrint && unit_ != nullptr) Redraw();
  resizing_ = false;
}

// --- unit binding and events ----------------------------------------------

VarsSetView xGraph::UnitVars(std::int32_t set) const {
  if (unit_ == nullptr) return {};
  return unit_->Vars(set);
}

// Stamp of the unit's current record, taken from set -1 at the position SetUnit resolved for var
// id 2. It returns 0 when there is no plottable value, and ObjectEvent treats 0 as "no record".
double xGraph::CurrentRecordDate() const {
  const VarsSetView cur = UnitVars(-1);
  const auto t = PlotValue(cur.At(-1, static_cast<std::size_t>(g_.CurRecordDatePos)));
  return t ? *t : 0;
}

void xGraph::SetUnit(Unit_* unit) {
  // The old unit is released before unit_ is overwritten; afterwards there would be no pointer
  // left to remove the handler from.
  if (unit_ != nullptr) unit_->EventHandlerRemove(*mEventHandler_, kGroupData);
  unit_ = unit;
  if (unit == nullptr) return;
  unit->EventHandlerAdd(*mEventHandler_, kGroupData);
  const VarsSetView cur = UnitVars(-1);
  g_.CurVarsMap.assign(cur.Map().begin(), cur.Map().end());
  if (const auto pos = cur.Position(2)) g_.CurRecordDatePos = static_cast<std::int32_t>(*pos);
  // The opening dates are chosen once, while CurrentDay is still 0. Binding another unit later
  // keeps the day and ranges on show.
  if (g_.CurrentDay == 0) {
    double d = unit->MemMassEndDate();
    const double now = Now();
    // An end date in the future is brought back to now, so the control does not open on a day
    // still to come.
    if (d > now) d = now;
    const double day = WholeDay(d);
    g_.CurrentDay = g_.GraphDate = static_cast<std::int32_t>(day);
    // Index 0 is the month range and index 1 the longer one; the ends are exclusive. For a day in
    // year Y the long range ends on 1 January of Y+1 and starts 30 months earlier, on 1 July of
    // Y-2.
    g_.GraphStartDate[0] = FirstOfMonth(day);
    g_.GraphEndDate[0] = AddMonths(g_.GraphStartDate[0], 1);
    g_.GraphEndDate[1] = DateSerial(SplitDate(day).year + 1, 1, 1);
    g_.GraphStartDate[1] = AddMonths(g_.GraphEndDate[1], -30);
    g_.FollowCurrent = true;
  }
  // Records held from the previous unit must not be taken for those of the new one.
  g_.VarsLoaded = false;
}

// Current values at most redraw the bar in progress, while stored records can move the dates and
// redraw the whole graph. Terminate drops the unit, after which ShowGraph does nothing.
void xGraph::ObjectEvent(ObjectEventSource&, std::int32_t code, const EventArgs& args) {
  if (code == ObjectEventCode::Terminate) {
    if (unit_ != nullptr) unit_->EventHandlerRemove(*mEventHandler_, kGroupData);
    unit_ = nullptr;
    return;
  }
  if (code == ObjectEventCode::CurrentValuesUpdated) {
    if (g_.RangeKind != 0 || !g_.Props.ShowCurBar || g_.GraphDate != g_.CurrentDay) return;
    const double t = CurrentRecordDate();
    // Compared with the stamp of the last bar drawn, so repeated updates of the same record cost
    // no drawing.
    if (t != 0 && t != g_.CurBarDate) DrawCurrentInterval();
    return;
  }
  if (code != ObjectEventCode::RecordsStored) return;
  const double t = CurrentRecordDate();
  if (t == 0) return;
  const std::int32_t T = static_cast<std::int32_t>(WholeDay(t));
  // An event without a date pair gets an empty span at 0, which touches no present-day period; the
  // graph is then redrawn only if the current day moved it.
  const DatePair span = std::holds_alternative<DatePair>(args) ? std::get<DatePair>(args) : DatePair{0, 0};
  bool redraw = false;
  if (g_.RangeKind == 0) {
    if (T != g_.CurrentDay) {
      // The graph moves along to the new day only while it follows the current one. Otherwise the
      // date on show stays, but the caption is still marked for renewal.
      if (g_.FollowCurrent) {
        g_.GraphDate = T;
        g_.GraphStartDate[0] = FirstOfMonth(T);
        g_.GraphEndDate[0] = AddMonths(g_.GraphStartDate[0], 1);
        redraw = true;
      }
      g_.NavCaptionValid = false;
      g_.CurrentDay = T;
    }
    // Half-open overlap test. With GraphDate 45000, a span from 45000 to 45000.25 touches the day,
    // while one ending exactly at 45000 belongs to the day before and does not.
    const bool touches = !(span[0] >= g_.GraphDate + 1 || span[1] <= g_.GraphDate);
    if (touches || redraw) {
      g_.VarsLoaded = false;
      ShowGraph(0);
    }
  } else if (g_.RangeKind == 1 || g_.RangeKind == 2) {
    // RangeKind 1 and 2 map to index 0 and 1 of the range dates.
    const std::size_t k = static_cast<std::size_t>(g_.RangeKind - 1);
    if (T != g_.CurrentDay) {
      const DateParts a = SplitDate(T), b = SplitDate(g_.CurrentDay);
      // A new day within the same month leaves both ranges where they are; only a change of month
      // or year can move them.
      if (a.year != b.year || a.month != b.month) {
        if (g_.FollowCurrent) {
          g_.GraphDate = T;
          g_.GraphStartDate[0] = FirstOfMonth(T);
          g_.GraphEndDate[0] = AddMonths(g_.GraphStartDate[0], 1);
          g_.GraphStartDate[1] = DateSerial(a.year, 1, 1);
          g_.GraphEndDate[1] = DateSerial(a.year + 1, 1, 1);
          redraw = true;
        }
        g_.NavCaptionValid = false;
      }
      g_.CurrentDay = T;
    }
    const bool touches = !(span[0] >= g_.GraphEndDate[k] || span[1] <= g_.GraphStartDate[k]);
    if (touches || redraw) {
      g_.VarsLoaded = false;
      ShowGraph(0);
    }
  }
  if (!g_.NavCaptionValid) UpdateNavCaption();
}

// A zero argument keeps the present value. Codes up to 24 take the single day and codes 25 to 74
// the range in index 0; for higher codes the dates passed are ignored. The fetch is forced even if
// nothing changed.
void xGraph::LoadGraph(std::int32_t Graph, double GraphDate, double StartDate, double EndDate) {
  const std::int32_t c = Graph != 0 ? Graph : g_.Props.Graph;
  if (c <= 24) {
    if (GraphDate != 0) g_.GraphDate = RoundEven(GraphDate);
  } else if (c <= 74) {
    if (StartDate != 0) g_.GraphStartDate[0] = StartDate;
    if (EndDate != 0) g_.GraphEndDate[0] = EndDate;
  }
  g_.VarsLoaded = false;
  ShowGraph(Graph);
}

// --- drawing spine --------------------------------------------------------

GraphSurface& xGraph::Device() {
  if (g_.PrintMode && printSurface_ != nullptr) return *printSurface_;
  return *surface_;
}

void xGraph::ShowGraph(std::int32_t Graph) {
  // Without a unit there is nothing to draw from.
  if (unit_ == nullptr) return;
  g_.ReadyToPrint = true;
  const std::int32_t previous = g_.Props.Graph;
  bool changed = false;
  // Printing ignores the Graph argument and leaves the hit rectangles and the saved bar background
  // alone, because those describe the picture on screen.
  if (!g_.PrintMode) {
    if (Graph != 0 && Graph != g_.Props.Graph) {
      g_.Props.Graph = Graph;
      propertiesChanged_ = true;
      changed = true;
    }
    // The whole picture is about to be redrawn, so the pixels saved under the last bar are out of
    // date.
    curBarBackground_.Pixels.clear();
    g_.BarHitRects.assign(1, HitRect{});
    g_.LineHitRects.assign(1, HitRect{});
  }
  g_.Unread.clear();
  g_.LostNote.clear();
  // The case calls back into FetchVars, which sets RangeKind, Unread and LostNote; the tests below
  // depend on those values.
  if (caseTable_) caseTable_(*this, g_.Props.Graph);
  // The printer gets the graph alone: no notice, bar in progress, signals or summary from here on.
  if (g_.PrintMode) return;
  if (!g_.Unread.empty())
    DrawNotice(g_.Unread);
  else if (!g_.LostNote.empty())
    DrawNotice(g_.LostNote);
  if (g_.RangeKind == 0 && g_.Props.ShowNavBar && g_.GraphDate == g_.CurrentDay) DrawCurrentInterval();
  surface_->Flush();
  picGraph_->update();
  if (changed) {
    // Another code can bring another summary set with its own map, so the positions are looked up
    // again in LoadGraphData.
    g_.AbstractPosResolved = false;
    Q_EMIT GraphChanged(g_.Props.Graph, previous);
  }
  UpdateNavCaption();
  // A redraw for the selection alone changes neither period nor records, so the summary and the
  // date signal are skipped.
  if (g_.SelectionRedraw) return;
  if (abstractPicture_ != nullptr) {
    // The hook reads the summary copy in g_, so this has to run first.
    LoadGraphData();
    if (summaryHook_) summaryHook_(*this);
  }
  if (g_.RangeKind == 1)
    Q_EMIT GraphDateChanged(g_.Props.Graph, g_.GraphDate, g_.GraphStartDate[0], g_.GraphEndDate[0]);
  else if (g_.RangeKind == 2)
    Q_EMIT GraphDateChanged(g_.Props.Graph, g_.GraphDate, g_.GraphStartDate[1], g_.GraphEndDate[1]);
}

void xGraph::SetAxisFromPars(std::int32_t axis, std::int32_t parsIndex) {
  if (unit_ == nullptr || axis < 0 || axis > 1) return;
  VarsGraphPars& pars = unit_->VarsGraphPars();
  const std::size_t a = static_cast<std::size_t>(axis);
  // UBound is itself a valid index. An index out of range marks the axis with -1 but leaves its
  // earlier limits and prefix in place.
  if (parsIndex < 0 || parsIndex > pars.UBound()) {
    g_.AxisParsIndex[a] = -1;
    return;
  }
  g_.AxisParsIndex[a] = parsIndex;
  g_.AxisYmin[a] = pars.Ymin(parsIndex);
  g_.AxisYmax[a] = pars.Ymax(parsIndex);
  g_.AxisPrefixFactor[a] = pars.PrefixFactor(parsIndex);
  g_.AxisPrefix[a] = pars.Prefix(parsIndex);
}

// Loads a set for the period on show and copies it into g_.Vars. The set number also fixes the
// kind of range: 0 is a day, 1 to 5 use the dates in index 0, and 6 those in index 1.
void xGraph::FetchVars(std::int32_t VarsSet) {
  if (VarsSet != g_.LoadedVarsSet) {
    g_.LoadedVarsSet = VarsSet;
    if (VarsSet == 0)
      g_.RangeKind = 0;
    else if (VarsSet == 6)
      g_.RangeKind = 2;
    else if (VarsSet >= 1 && VarsSet <= 5)
      g_.RangeKind = 1;
    g_.VarsLoaded = false;
  }
  // ShowGraph clears both texts before each drawing, so a drawing that reuses the loaded records
  // has to get its notice back from the copies kept at the fetch.
  if (g_.VarsLoaded) {
    g_.Unread = g_.FetchedUnread;
    g_.LostNote = g_.FetchedLostNote;
  }
  if (g_.VarsLoaded || unit_ == nullptr) return;
  std::array<double, 2> period{};
  switch (g_.RangeKind) {
    case 0: period = {static_cast<double>(g_.GraphDate), g_.GraphDate + 1.0}; break;
    case 1: period = {g_.GraphStartDate[0], g_.GraphEndDate[0]}; break;
    default: period = {g_.GraphStartDate[1], g_.GraphEndDate[1]}; break;
  }
  unit_->GetVars(VarsSet, period[0], period[1]);
  g_.Unread = UnreadVarsText(*unit_, VarsSet, period[0], period[1]);
  if (g_.Unread.empty() && UnitVars(VarsSet).Loaded()) {
    // A day a loss took in part would draw as nothing consumed while the
    // server's copy can still come back: named instead. The intervals tell
    // which days: a day's own records, the intervals under a month's or a
    // year's sums; those a record of the file stands for, never the ones a
    // unit fills in across a gap.
    MissingReadings missing =
        LostReadingsOf(*unit_, period[0], period[1], [&]() -> std::optional<std::vector<double>> {
          // Month and year graphs have fetched sums, so the intervals beneath them are read as
          // well; for a day graph set 0 has just been loaded.
          if (g_.RangeKind != 0) unit_->GetVars(0, period[0], period[1]);
          if (!UnitVars(0).Loaded() || !unit_->VarsStatus(0).ok()) return std::nullopt;
          return unit_->RecordedIntervalEnds();
        });
    g_.Unread = std::move(missing.Refusal);
    g_.LostNote = std::move(missing.Note);
  }
  const VarsSetView v = UnitVars(VarsSet);
  g_.Vars.CopyFrom(v);
  // Only a load that succeeded spares the next drawing a fetch.
  g_.VarsLoaded = v.Loaded();
  g_.FetchedUnread = g_.Unread;
  g_.FetchedLostNote = g_.LostNote;
}

void xGraph::DrawNotice(const std::string& text) {
  GraphSurface& s = Device();
  // Colour is put back at the end, while bold is simply switched off.
  const Colour kept = s.ForeColor();
  s.SetForeColor(0xFF);
  s.SetFontBold(true);
  const double h = s.TextHeight("0");
  const double width = s.DeviceWidthUnits();
  // Across the middle of the plot (y 0 to 1000 upward): inside the drawing
  // whatever the window's height, never clipped above it; in as many lines
  // as the window's width needs, so that every word of it is read.
  const std::vector<std::string> lines = s.WrapText(text, width);
  // The y axis runs upward, so the block starts above 500 and steps down. Two lines of height 60
  // start at 560 and 500 and fill 560 to 440, centred on the plot.
  double top = 500 + h * static_cast<double>(lines.size()) / 2;
  for (const std::string& line : lines) {
    // A line wider than the surface starts at the left edge instead of to the left of it.
    s.SetCurrentX(s.ScaleLeft() + std::max(0.0, (width - s.TextWidth(line)) / 2));
    s.SetCurrentY(top);
    s.Print(line, true);
    top -= h;
  }
  s.SetFontBold(false);
  s.SetForeColor(kept);
}

// Reads the summary for the graph's period into g_.Abstract, apart from the records being plotted.
// If the period is named as unread, the copy keeps its map but loses its values, so the panel
// shows no figures.
void xGraph::LoadGraphData() {
  if (unit_ == nullptr) return;
  const std::int32_t code = g_.Props.Graph;
  std::int32_t set;
  std::array<double, 2> period{};
  if (code <= 24) {
    set = 1;
    period = {static_cast<double>(g_.GraphDate), g_.GraphDate + 1.0};
  } else if (code <= 74) {
    set = 2;
    period = {g_.GraphStartDate[0], g_.GraphEndDate[0]};
  } else if (code <= 76) {
    // Codes 75 and 76 use what the unit already holds in set 5; no period is set and nothing is
    // fetched for them. Codes above 174 leave the previous summary untouched.
    set = 5;
  } else if (code <= 174) {
    set = 2;
    period = {g_.GraphStartDate[1], g_.GraphEndDate[1]};
  } else {
    return;
  }
  if (set != 5) {
    unit_->GetVars(set, period[0], period[1]);
    // The summary of a period it could not read is left blank and named on
    // the graph, unless the graph's own read named it already.
    if (g_.Unread.empty() && !g_.PrintMode) {
      g_.Unread = UnreadVarsText(*unit_, set, period[0], period[1]);
      if (!g_.Unread.empty()) {
        DrawNotice(g_.Unread);
        surface_->Flush();
        picGraph_->update();
      }
    }
  }
  g_.Abstract.CopyFrom(UnitVars(set));
  if (!g_.AbstractPosResolved) {
    g_.AbstractPosResolved = true;
    const VarsSetView v = g_.Abstract.View();
    g_.AbstractVarPos.clear();
    for (std::int32_t id : SummaryVarIds()) {
      const auto pos = v.LastPosition(id);
      // A missing id still gets an entry, -1, to keep the positions in step with SummaryVarIds.
      g_.AbstractVarPos.push_back(pos ? static_cast<std::int32_t>(*pos) : -1);
    }
  }
  // A period the graph names as missing shows no figures of the part read.
  if (!g_.Unread.empty()) g_.Abstract = VarsCopy{g_.Abstract.Map, {}, g_.Abstract.RecordLength, false};
}

// The graph:: prefix is needed in these wrappers: inside the class the member of the same name
// hides the free function.
void xGraph::CalcYAxisWidth() { graph::CalcYAxisWidth(Device(), g_); }
void xGraph::CalcPeriodYAxisWidth(std::int32_t RangeIndex) { graph::CalcPeriodYAxisWidth(Device(), g_, RangeIndex); }
void xGraph::PlotIntervalSeries(std::int32_t VarId) { graph::PlotIntervalSeries(Device(), g_, VarId); }
void xGraph::PlotPeriodBars(std::int32_t RangeIndex, std::int32_t VarId) {
  graph::PlotPeriodBars(Device(), g_, RangeIndex, VarId);
}
void xGraph::PlotLineSeries(std::int32_t VarId, std::int32_t AxisIndex, Colour color) {
  graph::PlotLineSeries(Device(), g_, VarId, AxisIndex, color);
}
void xGraph::PlotPeriodLine(std::int32_t RangeIndex, std::int32_t VarId, std::int32_t AxisIndex, Colour color) {
  graph::PlotPeriodLine(Device(), g_, RangeIndex, VarId, AxisIndex, color);
}
void xGraph::DrawPf092Line(std::int32_t AxisIndex) { graph::DrawPf092Line(Device(), g_, AxisIndex); }
void xGraph::DrawGraphFrame(std::int32_t FrameKind, const std::string& GraphTitle, const std::string& AxisCaption) {
  graph::DrawGraphFrame(Device(), g_, FrameKind, GraphTitle, AxisCaption);
}

// --- interval in progress -------------------------------------------------

void xGraph::DrawCurrentInterval() {
  // Recorded even when the code has no bar, as with 14 to 16, so that ObjectEvent does not come
  // back for the same stamp.
  g_.CurBarDate = CurrentRecordDate();
  const std::int32_t code = g_.Props.Graph;
  std::int32_t var = 0;
  if (code >= 1 && code <= 5)
    var = 184;
  else if (code >= 6 && code <= 9)
    var = 188;
  else if (code >= 10 && code <= 13)
    var = 192;
  else if (code >= 17 && code <= 20)
    var = 208;
  if (var != 0) DrawCurrentBar(var);
}

// Draws the running interval as an outline directly on the screen image, without redrawing the
// graph. The pixels beneath are saved first, so the next call can take the old outline away.
void xGraph::DrawCurrentBar(std::int32_t VarId) {
  if (g_.PrintMode) return;
  const VarsSetView cur = UnitVars(-1);
  const auto stamp = PlotValue(cur.Value(-1, 2));
  const auto value = PlotValue(cur.Value(-1, VarId));
  if (!stamp || !value) return;
  // An axis whose limits coincide gives no scale to place the value on.
  if (g_.AxisYmax[0] == g_.AxisYmin[0]) return;
  const double w = g_.PixelWidth + g_.PlotLayout[3];
  const double t = RoundDateToInterval(*stamp, 5);
  // The stamp marks the end of a quarter, so 15 minutes are taken off to find its start. A rounded
  // time of 10:30 gives m = 615: ten steps of PlotLayout[1] plus one of PlotLayout[2].
  const std::int32_t m = RoundEven((t - WholeDay(*stamp)) * 1440 - 15);
  const double x = (m / 60) * g_.PlotLayout[1] + g_.PlotLayout[0] + (m % 60) * g_.PlotLayout[2] / 15;
  const auto h = ValueHeight(g_, 0, value);
  if (!h) return;
  Colour colour = g_.Props.SegmentColors()[0];
  if (const auto seg = PlotValue(cur.Value(-1, 8))) {
    // Brings the value into 0 to 3 before it is used as an index: 5 becomes 1, and -1, whose
    // remainder in C++ is negative, becomes 3.
    std::int32_t k = RoundEven(*seg) % 4;
    if (k < 0) k += 4;
    colour = g_.Props.SegmentColors()[static_cast<std::size_t>(k)];
  }
  if (VarId == 184) {
    const auto limit = PlotValue(cur.Value(-1, 11));
    const auto tol = PlotValue(cur.Value(-1, 12));
    // The tolerance is a fraction: with a limit of 100 and a tolerance of 0.1 the colour changes
    // above 110. A limit of zero or less switches the test off.
    if (limit && tol && *limit > 0 && *value > (*tol + 1) * *limit) colour = g_.Props.BarExceededColor;
  }
  // Less than half a pixel high, the bar would not be visible.
  if (*h < g_.PixelHeight / 2) return;
  GraphSurface& s = *surface_;
  // Pending drawing must reach image_ before its pixels are restored or captured.
  surface_->Flush();
  const std::int32_t column = RoundEven(s.PixelX(x));
  // In the same column the restored background is kept and reused. In a new column it is dropped
  // and captured afresh, after the old outline has been removed.
  if (!curBarBackground_.Pixels.empty()) {
    BitmapRestore(curBarBackground_);
    // An interval that moved on needs the background of its new column.
    if (curBarBackground_.X != column) curBarBackground_.Pixels.clear();
  }
  if (curBarBackground_.Pixels.empty()) {
    curBarBackground_.hDC = &image_;
    curBarBackground_.X = column;
    curBarBackground_.Y = 0;
    // One pixel wider than the bar, so that the right-hand side line is saved too.
    curBarBackground_.Width = RoundEven(s.XToPixels(w) + 1);
    curBarBackground_.Height = image_.height();
    BitmapCapture(curBarBackground_);
  }
  s.SetForeColor(colour);
  PlotAreaLine(s, x, g_.PixelHeight, x, *h);
  PlotAreaLine(s, x + w, g_.PixelHeight, x + w, *h);
  PlotAreaLine(s, x, *h, x + w + 1, *h);
  surface_->Flush();
  picGraph_->update();
}

// --- selection, hit test, copy --------------------------------------------

std::int32_t xGraph::HitTestBar(bool CheckY) const { return graph::HitTestBar(g_, CheckY); }

bool xGraph::ClearSelection() { return graph::ClearSelection(g_); }

// Flushes first, because image_ may not yet hold the latest drawing.
void xGraph::CopyGraph(QPainter& dc, int X, int Y) {
  surface_->Flush();
  dc.drawImage(X, Y, image_);
}

}  // namespace vexor::graph
