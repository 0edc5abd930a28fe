// The report panel's making, its binding to a source, its keys and its
// layout.
#include "reports/ui/xPanelReports.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

#include "common/DaySerial.h"
#include "reports/ui/PanelSourceEvents.h"
#include "reports/ui/PeriodListBox.h"
#include "reports/ui/ReportArea.h"
#include "reports/ui/ReportAssemblyScope.h"
#include "reports/ui/ReportsPicture.h"
#include "reports/ui/SurfaceReportTextMeter.h"
#include "ui/Controls.h"
#include "views/graph/PainterSurface.h"

namespace vexor {

using namespace reports_panel;

namespace {

// Builds the panel's widgets, wires their callbacks to the panel's handlers and keeps the panel
// bound to one report source. A newly bound source passes through SetDataSource to
// LoadReportTitles and PeriodsChanged; when it is bound while the panel is hidden, flags are
// raised instead and showEvent does the loading. Assemble is the one way to the source's reports,
// and it measures them on the area's surface. Resize replaces that surface and its meter, so a
// resize that arrives during an assembly waits until the outermost one ends.
QColor Colour(graph::Colour c) { return graph::ToQColor(c); }

}  // namespace

xPanelReports::xPanelReports(IReportDialogs_& dialogs, QWidget* parent)
    : QWidget(parent),
      dialogs_(dialogs),
      mEventHandler_([this](ObjectEventSource&, std::int32_t code, const EventArgs&) { OnSourceEvent(code); }) {
  ownMessages_ = std::make_unique<QtMessagePresenter>();
  ownMessages_->Owner = this;
  messages_ = ownMessages_.get();
  today_ = [] { return Now(); };
  FillWhiteBackground(*this);
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, Colour(kGreyText));
  setPalette(pal);
  setFont(graph::PainterSurface::MapFont(kPanelFace, kPanelPoints, false, 96));

  picMenu_ = new ReportsPicture(this);
  picMenu_->setGeometry(0, 0, Px(1500), Px(360));
  picToolbar_ = new ReportsPicture(this);
  picToolbar_->setGeometry(Px(180), Px(360), Px(1200), Px(270));
  picToolbar_->setFocusPolicy(Qt::NoFocus);
  picToolbar_->hide();
  picReports_ = new ReportsPicture(this);
  picReports_->setGeometry(Px(1515), Px(15), Px(360), Px(360));

  auto* period = new PeriodListBox(this);
  period->beforePopup = [this] {
    if (periodsStale_) LoadPeriods();
  };
  cboGeneral_ = period;
  // A period can be typed, but NoInsert keeps typed text out of the list, so the items stay the
  // source's own periods, which ListedPeriodGone compares with a fresh set.
  cboGeneral_->setEditable(true);
  cboGeneral_->setInsertPolicy(QComboBox::NoInsert);
  cboGeneral_->setGeometry(Px(1020), Px(2400), Px(3900), Px(315));
  QPalette boxPal = cboGeneral_->palette();
  boxPal.setColor(QPalette::Base, Qt::white);
  boxPal.setColor(QPalette::Text, Colour(0x404040));
  cboGeneral_->setPalette(boxPal);
  // The box stays disabled until FillPeriods gets periods, and PeriodsChanged takes a disabled box
  // as one that may be refilled at once.
  cboGeneral_->setEnabled(false);
  cboGeneral_->installEventFilter(this);
  cboGeneral_->lineEdit()->installEventFilter(this);

  cmdGeneral_ = new QPushButton(QStringLiteral("&Processar"), this);
  cmdGeneral_->setGeometry(Px(5100), Px(2385), Px(1035), Px(345));
  cmdGeneral_->setEnabled(false);
  connect(cmdGeneral_, &QPushButton::clicked, this, [this] { ProcessPeriod(); });
  cmdGeneral_->installEventFilter(this);

  vsbReports_ = new QScrollBar(Qt::Vertical, this);
  vsbReports_->setGeometry(Px(7530), Px(15), Px(kScrollBarWidth), Px(1830));
  vsbReports_->setRange(0, kReportScrollMax);
  // Wheel, keys and dragging only move the bar; the redraw comes from this connection.
  // UpdateScrollBar mutes it with scrollUpdate_ while it sets the bar up.
  connect(vsbReports_, &QScrollBar::valueChanged, this, [this] { UpdateReportsArea(); });

  lblGeneral_ = new QLabel(QStringLiteral("Período"), this);
  QPalette labelPal = lblGeneral_->palette();
  labelPal.setColor(QPalette::WindowText, Colour(0x404040));
  lblGeneral_->setPalette(labelPal);
  lblGeneral_->adjustSize();
  lblGeneral_->move(Px(300), Px(2460));

  lblNoPeriods_ = new QLabel(picReports_);
  lblNoPeriods_->setWordWrap(true);
  lblNoPeriods_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lblNoPeriods_->setPalette(labelPal);
  lblNoPeriods_->hide();

  picMenu_->onMove = [this](double x, double y, bool) { ListMouseMove(x, y); };
  picMenu_->onPress = [this](double x, double y) { ListMouseDown(x, y); };
  picMenu_->onLeave = [this] { ListMouseMove(-1, -1); };
  picMenu_->onKey = [this](int key, bool) { return ListKey(key); };
  picMenu_->onFocus = [this](bool in) { ListFocus(in); };
  picToolbar_->onPress = [this](double x, double y) { ToolbarMouseDown(x, y); };
  picToolbar_->onMove = [this](double x, double y, bool) { ToolbarMouseMove(x, y); };
  picToolbar_->onLeave = [this] { ToolbarMouseMove(-1, -1); };
  picToolbar_->onKey = [this](int key, bool) { return ToolbarKey(key); };
  picToolbar_->onFocus = [this](bool in) { ToolbarFocus(in); };
  picReports_->onPress = [this](double, double y) { AreaMouseDown(y); };
  picReports_->onMove = [this](double x, double y, bool buttons) { AreaMouseMove(x, y, buttons); };
  picReports_->onRelease = [this] { AreaMouseUp(); };
  // The point -1, -1 fails the inside test of AreaMouseMove, so leaving takes the hand cursor off
  // unless a drag is still on.
  picReports_->onLeave = [this] { AreaMouseMove(-1, -1, false); };
  picReports_->onKey = [this](int key, bool ctrl) { return AreaKey(key, ctrl); };
  picReports_->onFocus = [this](bool in) { AreaFocus(in); };
  // The wheel over the text moves it as the wheel over the bar does.
  picReports_->onWheel = [this](QWheelEvent* e) {
    if (!scrollVisible_) return false;
    QCoreApplication::sendEvent(vsbReports_, e);
    return true;
  };

  // The pictures are fitted before a surface is made on their images, and the surface exists
  // before Resize, which reads its font.
  picMenu_->Fit();
  picReports_->Fit();
  areaSurface_ = std::make_unique<graph::PainterSurface>(picReports_->image, false);
  screenMeter_ = std::make_unique<SurfaceReportTextMeter>(*areaSurface_, kTwipsPerMm);
  DrawReportMenu();
  // Resize takes twips: Px gives whole pixels and the factor 15 turns them back, so 7800 becomes
  // 520 pixels and then 7800 again.
  Resize(Px(7800) * 15, Px(2800) * 15);
}

xPanelReports::~xPanelReports() {
  // Qt deletes the child widgets in the base destructor, after this class's members have gone.
  // Their callbacks hold this panel, so they are cut off first.
  for (ReportsPicture* p : {picMenu_, picToolbar_, picReports_}) p->Detach();
  static_cast<PeriodListBox*>(cboGeneral_)->beforePopup = {};
  Unbind();
  // The surface paints on the image of picReports_, which is still alive here.
  areaSurface_->Flush();
}

void xPanelReports::SetMessagePresenter(IMessagePresenter_* messages) {
  // Null brings back the panel's own boxes, so messages_ is never null after the constructor.
  messages_ = messages != nullptr ? messages : ownMessages_.get();
}

QWidget& xPanelReports::List() const { return *picMenu_; }
QWidget& xPanelReports::Toolbar() const { return *picToolbar_; }
QWidget& xPanelReports::Area() const { return *picReports_; }
const QImage& xPanelReports::AreaPicture() const {
  // What is drawn may still be pending in the surface, so it is flushed before the image is handed
  // out.
  areaSurface_->Flush();
  return picReports_->image;
}

const QImage& xPanelReports::ListPicture() const { return picMenu_->image; }
const QImage& xPanelReports::ToolbarPicture() const { return picToolbar_->image; }
std::int32_t xPanelReports::AreaHeight() const { return picReports_->height() * static_cast<std::int32_t>(kTwips); }

void xPanelReports::Unbind() {
  // The handler is removed while the pointer is still known. The source's Id is kept, so that
  // binding a source of the same Id again does not reload the titles.
  if (source_ != nullptr) source_->EventHandlerRemove(mEventHandler_, ReportEventGroup);
  source_ = nullptr;
}

void xPanelReports::SetDataSource(IReport_* source) {
  // The old source is released first, so the handler is registered with one source at a time, also
  // when the same source is set twice.
  Unbind();
  source_ = source;
  if (source_ == nullptr) return;
  source_->EventHandlerAdd(mEventHandler_, ReportEventGroup);
  const std::string id = source_->Id();
  // The flag tells a first binding from a later one, as an Id may itself be empty. With the same
  // Id the titles and any processed reports stay, and just the periods are looked at again.
  if (!sourceIdSet_ || id != sourceId_) {
    sourceId_ = id;
    sourceIdSet_ = true;
    if (isVisible()) {
      LoadReportTitles();
    } else {
      // Both flags are raised for showEvent, so a hidden panel asks the source for nothing beyond
      // its Id.
      titlesLoaded_ = false;
      periodsStale_ = true;
      return;
    }
  } else if (!isVisible()) {
    // Unbound, the panel heard none of the events of its source (a reload
    // binds the new unit's source only when its page is next shown).
    periodsStale_ = true;
    return;
  }
  PeriodsChanged();
}

void xPanelReports::PeriodsChanged() {
  // A period box in use is not refilled under the user: it reloads when next
  // opened or shown. A restricting source's period that went leaves the box
  // on screen and what is drawn of it at once, as "Processar" on it would
  // find nothing (other sources' lists are not asked for here: some search
  // at length).
  if (!cboGeneral_->isEnabled()) {
    LoadPeriods();
    return;
  }
  // Marked before the tests below, so that the box reloads later even when nothing is done now.
  // FillPeriods takes the mark off again.
  periodsStale_ = true;
  if (!restrictPeriods_ || source_ == nullptr || !(readyToPrint_ || isVisible())) return;
  const ReportPeriodDates dates = source_->GetPeriodDates();
  // A visible box is refilled at once, and FillPeriods drops the reports if their period went too.
  // In a hidden panel the box stays stale and at most the reports go.
  if (isVisible() && ListedPeriodGone(dates)) {
    FillPeriods(dates);
  } else if (ProcessedPeriodGone(dates)) {
    DropProcessedReports();
  }
}

void xPanelReports::ReloadPeriods() {
  if (isVisible())
    LoadPeriods();
  else
    periodsStale_ = true;
}

void xPanelReports::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Titles come before periods. Without a source titlesLoaded_ stays false, so the next show tries
  // again.
  if (!titlesLoaded_) LoadReportTitles();
  if (periodsStale_) LoadPeriods();
}

void xPanelReports::OnSourceEvent(std::int32_t code) {
  // The first function answers a change of periods; the second lets go of the source, so that
  // source_ does not point at one that has gone.
  DispatchPanelSourceEvent(
      code, [this] { PeriodsChanged(); }, [this] { Unbind(); });
}

void xPanelReports::ScaleArea() {
  // The origin lies one margin inside the picture, so a report draws from 0, 0. At 15 twips a
  // pixel an image 400 pixels wide is passed as 6000.
  areaSurface_->SetScale(-kReportAreaMargin, -kReportAreaMargin, picReports_->image.width() * kTwips,
                         picReports_->image.height() * kTwips);
}

// The caller must have checked that source_ is not null. The reports are returned and not stored,
// so reports_ stays as it was while the source works.
std::vector<classReport> xPanelReports::Assemble(double start, double end, const ReportAssemblyOptions& options) {
  // Clearing the area leaves its surface in pixels; the reports measure in twips.
  ScaleArea();
  std::vector<classReport> reports;
  {
    // Also when a call comes in while another assembles.
    struct Assembling {
      // The old value is put back instead of false: an inner call leaves the flag true, and the
      // outermost one clears it. The destructor does so on an exception as well.
      explicit Assembling(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
      ~Assembling() { flag_ = was_; }
      bool& flag_;
      bool was_;
    } assembling(assembling_);
    const ReportAssemblyScope scope(*screenMeter_);
    reports = source_->AssemblyReports(start, end, *screenMeter_, options);
  }
  // The inner block has closed, so the flag is down again unless an outer call is still measuring.
  // The size is copied and the request cleared before Resize runs.
  if (!assembling_ && pendingResize_) {
    const auto [w, h] = *pendingResize_;
    pendingResize_.reset();
    Resize(w, h);
  }
  return reports;
}

void xPanelReports::LoadReportTitles() {
  if (source_ == nullptr) return;
  // Set before the source is asked, so a show event that comes in while it assembles does not
  // start a second load.
  titlesLoaded_ = true;
  reports_ = Assemble(0, 0, std::nullopt);
  BuildReportMenu();
  // The new list holds titles for no period, so reports processed earlier may no longer count as
  // ready to print.
  DropProcessedReports();
}

void xPanelReports::DropProcessedReports() {
  if (!readyToPrint_) return;
  readyToPrint_ = false;
  refusal_.clear();
  // No current report makes UpdateReportsArea blank the area. reports_ itself stays, as its titles
  // still fill the list.
  currentReport_ = -1;
  reportHeight_ = 0;
  DrawReportMenu();
  UpdateReportsArea();
  DrawToolbar();
}

bool xPanelReports::eventFilter(QObject* watched, QEvent* event) {
  if (watched == cboGeneral_ || watched == cboGeneral_->lineEdit()) {
    if (event->type() == QEvent::FocusOut) {
      const auto* focus = static_cast<QFocusEvent*>(event);
      // The drop-down list takes the focus without leaving the box.
      if (focus->reason() != Qt::PopupFocusReason) AcceptTypedPeriod();
    }
  } else if (watched == cmdGeneral_ && event->type() == QEvent::FocusIn) {
    keyboardCue_ = true;
  }
  // The filter just watches: the event goes on to the widget it was meant for.
  return QWidget::eventFilter(watched, event);
}

void xPanelReports::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // With the focus on the toolbar Enter runs the focused tool, or does nothing before a period
    // is processed; it does not fall back to processing.
    if (picToolbar_->hasFocus()) {
      if (readyToPrint_) RunTool(tools_.Focused());
    } else if (cmdGeneral_->isEnabled()) {
      ProcessPeriod();
    }
    return;
  }
  QWidget::keyPressEvent(event);
}

void xPanelReports::Resize(std::int32_t lngWidth, std::int32_t lngHeight) {
  if (assembling_) {
    // A later request overwrites an earlier one, so the last size asked for is the one applied.
    pendingResize_ = {lngWidth, lngHeight};
    return;
  }
  const std::int32_t w = std::max(lngWidth, kScrollBarWidth + listWidth_ + 510);
  // The minimum keeps every title row in view: with five reports the last index is 4, and 4 * 300
  // + 1200 gives 2400 twips.
  const std::int32_t h = std::max(lngHeight, lastReportIndex_ * 300 + 1200);
  width_ = w;
  height_ = h;
  resize(Px(w), Px(h));
  const std::int32_t e = listWidth_;
  picReports_->setGeometry(Px(e + 15), Px(15), Px((w - e) - kScrollBarWidth - 30), Px(h - 780));
  picReports_->Fit();
  // The label is a child of the area, so its place counts from the area's corner: 120 twips on
  // each side, 240 off each dimension, and not below zero in a tiny area.
  lblNoPeriods_->setGeometry(Px(120), Px(120), std::max(0, picReports_->width() - Px(240)),
                             std::max(0, picReports_->height() - Px(240)));
  vsbReports_->setGeometry(Px(w - kScrollBarWidth - 15), Px(15), Px(kScrollBarWidth), Px(h - 780));
  toolbarTop_ = h - toolbarHeight_ - 750;
  picToolbar_->move(Px(180), Px(toolbarTop_));
  lblGeneral_->move(Px(e), Px(h - 390));
  cboGeneral_->move(Px(e + 720), Px(h - 450));
  cmdGeneral_->move(Px(e + 4800), Px(h - 465));
  // A new image: the surface starts again on it, in the area's last font.
  const std::string face = areaSurface_->FontName();
  const double points = areaSurface_->FontSize();
  const bool bold = areaSurface_->FontBold();
  // The meter measures on the surface about to be replaced, so it goes first and is made again on
  // the new one. Font name, size and weight were read above, before the old surface went.
  screenMeter_.reset();
  areaSurface_ = std::make_unique<graph::PainterSurface>(picReports_->image, false);
  areaSurface_->SetFontName(face);
  areaSurface_->SetFontSize(points);
  areaSurface_->SetFontBold(bold);
  screenMeter_ = std::make_unique<SurfaceReportTextMeter>(*areaSurface_, kTwipsPerMm);
  // The bar comes first, as the drawing reads its value, its maximum and whether it shows.
  UpdateScrollBar();
  UpdateReportsArea();
  update();
}

void xPanelReports::paintEvent(QPaintEvent*) {
  // The frame of the report area.
  graph::PainterSurface s(*this, false);
  s.SetScale(0, 0, width() * kTwips, height() * kTwips);
  // The frame is darker while the area has the focus; AreaFocus asks for the repaint.
  s.SetForeColor(areaFocus_ ? 0xD0D0D0 : 0xF0F0F0);
  const double e = listWidth_, w = width_, h = height_;
  s.Line(e, 0, w, 0);
  s.Line(w - 15, 0, w - 15, h - 750);
  // The lines run in the gaps the children leave: at a height of 2400 the area covers 15 to 1635,
  // and this line is at 1635.
  s.Line(e, h - 765, w, h - 765);
  s.Line(e, 0, e, h - 750);
}

}  // namespace vexor
