/*
 * Paints one unit's row into the image picInfo_, which paintEvent copies to the widget.
 * DrawOperationPanel redraws the whole row on unit events, while RefreshTick, driven by a timer
 * handed in from outside, renews only the last-update text and the LED. The tick relies on the
 * time, rectangle and LED state that the full drawing left behind. Drawing uses twips on a scaled
 * painter, and none of it happens until both a unit of an accepted type and a tab array are set.
 */
#include "views/panels/xPanelOperation.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "common/DaySerial.h"
#include "common/Timing.h"
#include "platform/TextMeasure.h"
#include "ui/Controls.h"
#include "units/framework/Unit_.h"
#include "units/framework/VarsGraphPars.h"

namespace vexor {

namespace {

constexpr std::uint8_t kGroups = EventGroupData | EventGroupUnit;
// Twips per pixel at 96 dpi (1440 / 96). Painters scaled by 1 / kTpp take twips and draw pixels.
constexpr int kTpp = 15;
// Places are in twips; a text's size is held in twips too ("Verdana" 8 is
// 160 twips high), so that measuring and drawing share one unit.
constexpr double kPointTwips = 20;

QColor FromRgb(const Rgb& c) { return QColor(c.r, c.g, c.b); }

// The pixel size is set in twips because the painter scales it down: 8 points become 160 units,
// drawn about 10.7 pixels high.
QFont RowFont(double points) {
  QFont f = DesignFont("Verdana", points);
  f.setPixelSize(static_cast<int>(std::lround(points * kPointTwips)));
  return f;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The text boxes are made far wider than a row, so that they do not clip the text; only the
// aligned edge matters.
constexpr double kWide = 100000;
void TextAt(QPainter& p, double x, double y, const QString& s) {
  p.drawText(QRectF(x, y, kWide, 1000), Qt::AlignLeft | Qt::AlignTop, s);
}
void TextRightAt(QPainter& p, double right, double y, const QString& s) {
  p.drawText(QRectF(right - kWide, y, kWide, 1000), Qt::AlignRight | Qt::AlignTop, s);
}

// For a type outside this range Paints() is false and the row stays undrawn.
bool UnitTypePainted(const Unit_& unit) { return unit.UnitType() >= -1 && unit.UnitType() <= 3; }

// A round LED of 13 x 13 pixels: lit with a highlight, or dull.
QImage Led(const QColor& lit, bool on) {
  QImage img(13, 13, QImage::Format_ARGB32);
  // A new QImage has undefined pixels, so it is cleared before painting; the corners stay
  // transparent.
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // Dull means the brightness divided by 2.6, so a value of 200 falls to about 77.
  const QColor body = on ? lit : lit.darker(260);
  p.setPen(QPen(body.darker(150), 1));
  QRadialGradient g(QPointF(5, 5), 7);
  g.setColorAt(0, on ? body.lighter(170) : body.lighter(120));
  g.setColorAt(1, body);
  p.setBrush(g);
  // The half-pixel inset puts the one-pixel outline on pixel centres: 12 plus the pen width fills
  // the 13 pixels exactly.
  p.drawEllipse(QRectF(0.5, 0.5, 12, 12));
  return img;
}

// Two plugs, joined or apart.
QImage Connection(bool on) {
  QImage img(13, 13, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor c = on ? QColor(200, 40, 40) : QColor(120, 120, 120);
  p.setPen(QPen(c, 1.5));
  p.setBrush(c);
  const double gap = on ? 3 : 0;
  p.drawLine(QPointF(0, 6.5), QPointF(3, 6.5));
  p.drawRect(QRectF(3, 4, 3 - gap / 3, 5));
  p.drawRect(QRectF(7 + gap / 3, 4, 3 - gap / 3, 5));
  p.drawLine(QPointF(10, 6.5), QPointF(13, 6.5));
  return img;
}

// Six frames of three dots, the brightest moving on.
QImage Dots(int phase) {
  QImage img(13, 13, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  for (int k = 0; k < 3; ++k) {
    // Phases 3 to 5 repeat 0 to 2, so phase 4 lights the middle dot just as phase 1 does.
    const int lit = phase % 3;
    p.setBrush(k == lit ? QColor(60, 140, 60) : QColor(200, 200, 200));
    p.drawEllipse(QRectF(0.5 + k * 4.2, 5, 3.5, 3.5));
  }
  return img;
}

}  // namespace

// DrawLed looks these names up with the key from LedPictureKey, and a name not in the list leaves
// the LED undrawn. The six dot frames match the phase count there.
LedImageList OperationLedImages() {
  LedImageList list;
  for (int k = 0; k < 6; ++k) list["Dots" + std::to_string(k)] = Dots(k);
  list["GreenOn"] = Led(QColor(40, 200, 40), true);
  list["GreenOff"] = Led(QColor(40, 200, 40), false);
  list["YellowOn"] = Led(QColor(250, 210, 0), true);
  list["YellowOff"] = Led(QColor(250, 210, 0), false);
  list["RedOn"] = Led(QColor(230, 30, 30), true);
  list["RedOff"] = Led(QColor(230, 30, 30), false);
  list["ConnectionOn"] = Connection(true);
  list["ConnectionOff"] = Connection(false);
  return list;
}

// Right edges of the columns in twips. Extra width goes to the second column, the others keep
// their size. Widths under 9000 count as 9000, giving 900, 2400, 6540, 8400 and 9000, so the edges
// stay in rising order.
OperationTabs OperationTabsFor(std::int32_t w) {
  w = std::max(w, 9000);
  return {900, w - 6600, w - 2460, w - 600, w};
}

xPanelOperation::xPanelOperation(QWidget* parent) : QWidget(parent) {
  mEventHandler_ = std::make_unique<EventHandler>([this](ObjectEventSource&, std::int32_t code, const EventArgs&) {
    switch (code) {
      case ObjectEventCode::SettingsLoaded:
      case ObjectEventCode::BillingStored:
      case ObjectEventCode::CurrentValuesUpdated: DrawOperationPanel(); break;
      case ObjectEventCode::Terminate:
        Withdraw();
        SetRefreshTimer(nullptr);
        break;
      default: break;
    }
  });
  now_ = [] { return Now(); };
  nowMs_ = [] { return ElapsedMilliseconds(); };
  // Without tracking, move events come only while a button is held, and hovering would not
  // highlight the row.
  setMouseTracking(true);
  // Qt then does not erase the background, so paintEvent has to cover the whole widget itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(TwipsToPx(3000), TwipsToPx(kRowTwips));
  picInfo_ = QImage(1, TwipsToPx(kRowTwips), QImage::Format_RGB32);
  picInfo_.fill(Qt::white);
}

xPanelOperation::~xPanelOperation() {
  Withdraw();
  SetRefreshTimer(nullptr);
}

void xPanelOperation::Withdraw() {
  if (unit_ != nullptr) unit_->EventHandlerRemove(*mEventHandler_, kGroups);
  unit_ = nullptr;
}

// Nothing is redrawn here. The LED state returns to Waiting and keeps it until figures with an LED
// state arrive.
void xPanelOperation::SetUnit(Unit_* unit) {
  Withdraw();
  unit_ = unit;
  if (unit_ != nullptr) unit_->EventHandlerAdd(*mEventHandler_, kGroups);
  ledState_ = LedState::Waiting;
  dotsPhase_ = 0;
}

void xPanelOperation::SetRefreshTimer(QTimer* timer) {
  // Only this panel's own connection is cut, since other receivers may use the same timer. The
  // timer is neither started nor stopped here.
  if (tick_) disconnect(tick_);
  tick_ = {};
  timer_ = timer;
  if (timer != nullptr) tick_ = connect(timer, &QTimer::timeout, this, &xPanelOperation::RefreshTick);
}

void xPanelOperation::SetTabArray(const OperationTabs* tabs, bool tabsUpdated) {
  // The pointer is kept, not a copy, so the array must live as long as the panel uses it. With
  // tabsUpdated set, the next resizeEvent redraws the row.
  tabs_ = tabs;
  tabsUpdated_ = tabsUpdated;
}

void xPanelOperation::SetBackColor(std::int32_t bgr) { backColor_ = bgr; }

void xPanelOperation::SetClocks(std::function<double()> now, std::function<double()> nowMs) {
  now_ = std::move(now);
  nowMs_ = std::move(nowMs);
}

bool xPanelOperation::Paints() const { return unit_ != nullptr && tabs_ != nullptr && UnitTypePainted(*unit_); }

// Fits the picture to the widget, keeping the old content at the top left. It is one pixel
// narrower than the widget but at least one pixel wide, as an image of width 0 cannot be painted
// on. Once the row has been expanded the height stays tall, even after it is collapsed.
void xPanelOperation::EnsurePicture() {
  const int w = std::max(1, width() - 1);
  const int h = picInfoTall_ ? TwipsToPx(kExpandedTwips) : TwipsToPx(kRowTwips);
  if (picInfo_.width() != w || picInfo_.height() != h) {
    QImage grown(w, h, QImage::Format_RGB32);
    grown.fill(ColorFromBgr(backColor_));
    {
      QPainter p(&grown);
      p.drawImage(0, 0, picInfo_);
    }
    // Taken over only after painting ended: an image still painted on is
    // copied whole by an assignment.
    picInfo_ = std::move(grown);
  }
}

// Expects a painter scaled to twips and a tab array; both callers check Paints() first.
void xPanelOperation::DrawLed(QPainter& p) {
  if (images_ == nullptr) return;
  const std::string key = LedPictureKey(ledState_, now_(), dotsPhase_);
  // The phase moves on with each drawing while waiting, whether a tick or an event caused it, and
  // wraps from 5 to 0.
  if (ledState_ == LedState::Waiting) dotsPhase_ = (dotsPhase_ + 1) % 6;
  const auto it = images_->find(key);
  if (it == images_->end()) return;
  const QImage& img = it->second;
  const OperationTabs& t = *tabs_;
  // Centres the picture in the first column. With t[0] = 900 and 13 pixels, the left edge is 450 -
  // 6 * 15 = 360 twips, which is the whole pixel 24.
  ledRect_ = {static_cast<int>(std::lround(t[0] / 2.0 - (img.width() / 2) * kTpp)), 30, img.width() * kTpp,
              img.height() * kTpp};
  // The pictures are partly transparent, so the previous one is wiped first.
  p.fillRect(QRectF(ledRect_[0], ledRect_[1], ledRect_[2], ledRect_[3]), ColorFromBgr(backColor_));
  p.drawImage(QRectF(ledRect_[0], ledRect_[1], ledRect_[2], ledRect_[3]), img);
}

void xPanelOperation::DrawOperationPanel() {
  if (!Paints()) return;
  EnsurePicture();
  const OperationTabs& t = *tabs_;
  const double now = now_();
  OperationDisplay display;
  VarsGraphPars& gp = unit_->VarsGraphPars();
  display = {gp.PrefixFactor(0), gp.Format(0), gp.Prefix(0), gp.PrefixFactor(1), gp.Format(1), gp.Prefix(1)};
  const OperationValues values = ReadOperationValues(unit_->Vars(-1));
  figures_ = ComputeOperationFigures(values, display, now, nowMs_());
  const OperationFigures& f = figures_;

  QPainter p(&picInfo_);
  p.scale(1.0 / kTpp, 1.0 / kTpp);
  const QColor back = ColorFromBgr(backColor_);
  const QColor grey(128, 128, 128), rule(192, 192, 192);
  const int rowH = expanded_ ? kExpandedTwips : kRowTwips;
  // Leaves out the pixel lines at the top and bottom where DrawHighlight draws its frame.
  p.fillRect(QRectF(-15, 15, picInfo_.width() * kTpp + 15, rowH - 45), back);
  // A collapsed row in a tall picture still holds the expanded part, which is cleared here.
  if (!expanded_ && picInfoTall_) p.fillRect(QRectF(-15, rowH - 30, picInfo_.width() * kTpp + 15, 3000), back);

  const QFont f8 = RowFont(8), f7 = RowFont(7), f6 = RowFont(6);
  p.setFont(f8);
  p.setPen(Qt::black);
  const QFont measured = DesignFont("Verdana", 8);
  TextAt(p, t[0] + 150, 60,
         Q(FitTextToDeviceWidth(measured, &picInfo_, unit_->Identification(), t[1] - t[0] - 150, 1)));

  // Left edge of the gauge. Bands, bar and progress line are offsets in twips from it; with t[2] =
  // 6540 it lies at 2640, right of the name column's edge at 2400.
  const int x0 = t[2] - 3900;
  if (f.HasDate) {
    for (const GaugeBand& b : f.Bands) p.fillRect(QRectF(x0 + b.Left, 75, b.Width, 150), FromRgb(b.Color));
    if (f.Bar) p.fillRect(QRectF(x0 + f.Bar->Left, 75, f.Bar->Width, 150), FromRgb(f.Bar->Color));
    // Without a new state the former one stays, as it also does when there is no date.
    if (f.Led) ledState_ = *f.Led;
    // Width 0 is a cosmetic pen, one pixel at any scale; a width of 1 would shrink to a fifteenth
    // of a pixel.
    p.setPen(QPen(rule, 0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(x0 - 15, 60, 1515, 180));
    p.drawPoint(QPointF(x0 - 15, 270));
    if (f.ProgressTwips > 0) p.drawLine(QPointF(x0, 270), QPointF(x0 + f.ProgressTwips, 270));
    p.setPen(Qt::black);
    TextRightAt(p, t[2] - 1500, 60, Q(f.DemandText));
    p.setFont(f7);
    p.setPen(grey);
    TextAt(p, t[2] - 1440, 75, Q(f.UnitText));
    p.setFont(f6);
    TextAt(p, t[2] - 990, 105, QStringLiteral("cos φ"));
    p.setFont(f8);
    p.setPen(f.PfRed ? QColor(255, 0, 0) : QColor(Qt::black));
    TextRightAt(p, t[2] - 105, 60, Q(f.PfText));
    p.setFont(f7);
    p.setPen(grey);
    TextRightAt(p, t[3] - 105, 75, Q(f.DateText));
  } else {
    p.setPen(grey);
    p.setFont(f8);
    TextAt(p, (t[1] + t[2]) / 2.0, 60, QStringLiteral("-"));
    p.setFont(f7);
    TextAt(p, (t[2] + t[3]) / 2.0, 60, QStringLiteral("-"));
  }

  // The details are drawn for a collapsed row too, and what lies outside the picture or the widget
  // is clipped. RefreshTick thus finds a valid text rectangle in both states.
  p.setFont(f8);
  p.setPen(Qt::black);
  TextAt(p, t[0] + 300, 330, QStringLiteral("Conexão"));
  TextAt(p, t[0] + 450, 630, QStringLiteral("Status"));
  TextAt(p, t[0] + 3600, 630, Q(f.StatusText));
  TextAt(p, t[0] + 450, 930, QStringLiteral("Última atualização"));
  lastUpdateTime_ = f.LastUpdateTime;
  // The font is sized in twips, so its metrics are twips as well and fit the painter's
  // coordinates.
  const QFontMetrics m8(f8);
  lastUpdateShown_ = Q(f.LastUpdateText);
  lastUpdateRect_ = {t[0] + 3600, 930, m8.horizontalAdvance(lastUpdateShown_), m8.height()};
  TextAt(p, t[0] + 3600, 930, lastUpdateShown_);
  TextAt(p, t[0] + 300, 1260, QStringLiteral("Período de faturamento atual"));
  TextAt(p, t[0] + 450, 1560, QStringLiteral("Demanda contratada"));
  TextAt(p, t[0] + 3600, 1560, Q(f.ContractedText));
  p.fillRect(QRectF(t[0] + 165, 360, 15, 1470), rule);

  DrawLed(p);
  // DrawHighlight opens its own painter on the same image, and an image can have only one active
  // painter.
  p.end();
  if (highlighted_) DrawHighlight(true);
  update();
}

void xPanelOperation::RefreshTick() {
  if (!Paints()) return;
  EnsurePicture();
  const double now = now_();
  QPainter p(&picInfo_);
  p.scale(1.0 / kTpp, 1.0 / kTpp);
  const QFont f8 = RowFont(8);
  p.setFont(f8);
  lastUpdateShown_ = Q(LastUpdateText(lastUpdateTime_, now));
  // Erases with the rectangle of the old text before the new one is written and measured.
  // Measuring first could leave the end of a longer old text standing.
  p.fillRect(QRectF(lastUpdateRect_[0], lastUpdateRect_[1], lastUpdateRect_[2], lastUpdateRect_[3]),
             ColorFromBgr(backColor_));
  p.setPen(Qt::black);
  TextAt(p, lastUpdateRect_[0], lastUpdateRect_[1], lastUpdateShown_);
  const QFontMetrics m8(f8);
  lastUpdateRect_[2] = m8.horizontalAdvance(lastUpdateShown_);
  lastUpdateRect_[3] = m8.height();
  const bool lit =
      ledState_ == LedState::Normal || ledState_ == LedState::AboveContract || ledState_ == LedState::AboveTolerance;
  // The times are in days, so 86400 turns the difference into seconds: 0.005 days is 432 s and
  // stays lit, 0.006 days is 518 s and counts as disconnected. Other states are left alone.
  if (lit && (now - lastUpdateTime_) * 86400 > 449) ledState_ = LedState::Disconnected;
  DrawLed(p);
  p.end();
  update();
}

// Switching off paints the same frame in the background colour, so the row need not be redrawn. On
// a picture fitted to the widget, the left and right sides fall just outside it and only the top
// and bottom lines show.
void xPanelOperation::DrawHighlight(bool on) {
  QPainter p(&picInfo_);
  p.scale(1.0 / kTpp, 1.0 / kTpp);
  p.setPen(QPen(on ? QColor(255, 192, 0) : ColorFromBgr(backColor_), 0));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(-15, 0, width() * kTpp + 15 - kTpp, height() * kTpp - 15 - kTpp));
  p.end();
  update();
}

void xPanelOperation::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The picture is narrower than the widget and may be shorter, so the rest is filled first.
  p.fillRect(rect(), ColorFromBgr(backColor_));
  p.drawImage(0, 0, picInfo_);
}

void xPanelOperation::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Redraws once per announced tab change. Any other resize shows the picture as it is until the
  // next drawing.
  if (unit_ != nullptr && tabsUpdated_) {
    tabsUpdated_ = false;
    EnsurePicture();
    DrawOperationPanel();
  }
}

void xPanelOperation::mouseDoubleClickEvent(QMouseEvent*) {
  expanded_ = !expanded_;
  // Set before the resize, so that the next EnsurePicture already makes room for the expanded row.
  if (expanded_) picInfoTall_ = true;
  resize(width(), TwipsToPx(expanded_ ? kExpandedTwips : kRowTwips));
  DrawOperationPanel();
  Q_EMIT HeightChanged();
}

void xPanelOperation::mouseMoveEvent(QMouseEvent* event) {
  // The flag draws the frame once per entry. With a button held, moves outside the widget arrive
  // too, hence the test of the position.
  if (!highlighted_ && rect().contains(event->position().toPoint())) {
    highlighted_ = true;
    DrawHighlight(true);
  }
}

void xPanelOperation::leaveEvent(QEvent*) {
  if (highlighted_) {
    highlighted_ = false;
    DrawHighlight(false);
  }
}

}  // namespace vexor
