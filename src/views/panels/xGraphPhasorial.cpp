#include "views/panels/xGraphPhasorial.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include "common/LocaleFormat.h"
#include "platform/TextMeasure.h"
#include "ui/Controls.h"
#include "units/framework/MeterVarIds.h"
#include "units/framework/Unit_.h"
#include "views/panels/FittingFont.h"

namespace vexor {

namespace {

constexpr int kDiagram = PhasorPixels::kSize;
const QColor kXGraphPhasorialGrey(0xC0, 0xC0, 0xC0);
const QColor kCaptionGrey(0xA0, 0xA0, 0xA0);
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

QFont CaptionFont(int points) { return DesignFont("Tahoma", points); }
// The caption table's width; the magnitude column at most, and the sizes a
// magnitude may take in it; where an angle starts past the magnitudes.
constexpr int kCaptionsWidth = 104;
constexpr int kMagnitudeRoom = 35;
constexpr int kAngleAfterMagnitudes = 45;
constexpr FontSteps kMagnitudeSteps{8, 6, 0.5};

// Equal, a missing value (NaN) matching only another missing one.
bool Same(double a, double b) { return std::isnan(a) ? std::isnan(b) : a == b; }
// The same whole hundredths (magnitudes) or whole units (angles).
bool SameStep(double a, double b, double scale) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::floor(a * scale) == std::floor(b * scale);
}

std::string Formatted(double v, const std::string& pattern) {
  return std::isfinite(v) ? FormatNumberPattern(v, pattern) : std::string();
}

// The scale: a grey circle of radius 90 about (104, 104) from the top left,
// light bands from radius 81 to 89 over 23 degrees on either side of 0, 120
// and 240 degrees, a tick on the circle at each and its label outside.
QImage DrawBackground() {
  QImage img(kDiagram, kDiagram, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF c(104.5, 104.5);
  for (int a : {0, 120, 240}) {
    QPainterPath band;
    const QRectF outer(c.x() - 89, c.y() - 89, 178, 178), inner(c.x() - 81, c.y() - 81, 162, 162);
    band.arcMoveTo(outer, a - 23);
    band.arcTo(outer, a - 23, 46);
    band.arcTo(inner, a + 23, -46);
    band.closeSubpath();
    p.fillPath(band, QColor(0xF2, 0xF2, 0xF2));
  }
  p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(c, 90, 90);
  p.setFont(CaptionFont(7));
  for (int a : {0, 120, 240}) {
    const double t = a * M_PI / 180;
    const QPointF dir(std::cos(t), -std::sin(t));
    p.setPen(QPen(QColor(0x50, 0x50, 0x50), 2));
    p.drawLine(c + dir * 90, c + dir * 85);
    // The label runs along the circle, just outside it.
    p.save();
    p.translate(c);
    p.rotate(-a);
    // Read from outside the circle; the lower label is turned to stay upright.
    const bool lower = a > 180;
    p.translate(lower ? 92 : 94, 0);
    p.rotate(lower ? -90 : 90);
    p.setPen(QColor(0x60, 0x60, 0x60));
    const QString text = QString::number(a) + QChar(0x00B0);
    const QFontMetrics fm(p.font());
    p.drawText(QPointF(-fm.horizontalAdvance(text) / 2.0, lower ? fm.ascent() : 0), text);
    p.restore();
  }
  return img;
}

PhasorPixels ToPixels(const QImage& img) {
  PhasorPixels px;
  for (int y = 0; y < kDiagram; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(kDiagram - 1 - y));
    for (int x = 0; x < kDiagram; ++x) px.Set(x, y, line[x] & 0x00FFFFFFu);
  }
  return px;
}

}  // namespace

const std::array<xGraphPhasorial::Phasor, 6> xGraphPhasorial::kPhasors{{
    {meter_vars::PhaseVoltage(1), meter_vars::PhaseVoltageAngle(1), 0x0000FF, 0},
    {meter_vars::PhaseVoltage(2), meter_vars::PhaseVoltageAngle(2), 0xFF0000, 36},
    {meter_vars::PhaseVoltage(3), meter_vars::PhaseVoltageAngle(3), 0x00FF00, 72},
    {meter_vars::Current(1), meter_vars::CurrentAngle(1), 0x0000A0, 16},
    {meter_vars::Current(2), meter_vars::CurrentAngle(2), 0xA00000, 52},
    {meter_vars::Current(3), meter_vars::CurrentAngle(3), 0x00A000, 88},
}};

PhasorImageList DefaultPhasorImageList() {
  PhasorImageList list;
  list.Arrow = DefaultArrowTemplate();
  list.Background = ToPixels(DrawBackground());
  return list;
}

// Read by var id at every update: a unit bound later is never read at the
// places found in another unit's record.
PhasorValues ReadPhasorValues(const VarsSetView& view) {
  PhasorValues out{};
  for (std::size_t i = 0; i < 6; ++i) {
    const auto& ph = xGraphPhasorial::kPhasors[i];
    const auto pm = view.Position(ph.MagnitudeVar), pa = view.Position(ph.AngleVar);
    if (!pm || !pa) continue;
    const auto m = view.At(-1, *pm), a = view.At(-1, *pa);
    if (!m || !a) continue;
    out[i][0] = std::isfinite(*m) ? *m : kNaN;
    out[i][1] = std::isfinite(*a) ? *a : kNaN;
  }
  return out;
}

xGraphPhasorial::xGraphPhasorial(QWidget* parent) : QWidget(parent) {
  setFixedSize(320, 210);
  setAttribute(Qt::WA_OpaquePaintEvent);
  diagram_ = QImage(kDiagram, kDiagram, QImage::Format_RGB32);
  diagram_.fill(Qt::white);
  captions_ = QImage(kCaptionsWidth, 110, QImage::Format_RGB32);
  captions_.fill(Qt::white);
  title_ = new QLabel(this);
  title_->setFont(DesignFont("Tahoma", 6.75));
  QPalette pal = title_->palette();
  pal.setColor(QPalette::WindowText, kXGraphPhasorialGrey);
  title_->setPalette(pal);
  title_->move(243, 3);
  mEventHandler_ = std::make_unique<EventHandler>([this](ObjectEventSource&, std::int32_t code, const EventArgs&) {
    if (code == ObjectEventCode::CurrentValuesUpdated) {
      if (unit_ != nullptr) DrawDiagram(ReadPhasorValues(unit_->Vars(-1)));
    } else if (code == ObjectEventCode::Terminate) {
      Withdraw();
    }
  });
}

xGraphPhasorial::~xGraphPhasorial() { Withdraw(); }

void xGraphPhasorial::Withdraw() {
  if (unit_ != nullptr) unit_->EventHandlerRemove(*mEventHandler_, EventGroupData);
  unit_ = nullptr;
}

void xGraphPhasorial::SetCaption(const std::string& text) {
  caption_ = text;
  title_->setText(QString::fromStdString(text));
  title_->adjustSize();
  // Right-aligned: the label grows to the left of the control's right edge.
  title_->move(std::min(243, 316 - title_->width()), 3);
}

void xGraphPhasorial::SetFormatString(const std::string& amp, const std::string& ang) {
  formatAmp_ = amp;
  formatAng_ = ang;
}

void xGraphPhasorial::SetPrefixFactor(double voltage, double current) {
  prefixV_ = voltage;
  prefixI_ = current;
}

void xGraphPhasorial::SetPU(double baseV, double baseI) {
  baseV_ = baseV == 0 ? 1 : baseV;
  baseI_ = baseI == 0 ? 1 : baseI;
}

void xGraphPhasorial::SetImageList(std::optional<PhasorImageList> images) {
  images_ = std::move(images);
  if (!images_) return;
  pixels_ = images_->Background;
  for (int y = 0; y < kDiagram; ++y) {
    auto* line = reinterpret_cast<QRgb*>(diagram_.scanLine(kDiagram - 1 - y));
    for (int x = 0; x < kDiagram; ++x) line[x] = 0xFF000000u | pixels_.At(x, y);
  }
  update();
}

void xGraphPhasorial::SetUnit(Unit_* unit) {
  Withdraw();
  unit_ = unit;
  if (unit_ != nullptr) unit_->EventHandlerAdd(*mEventHandler_, EventGroupData);
}

void xGraphPhasorial::Refresh() { DrawDiagram(unit_ != nullptr ? ReadPhasorValues(unit_->Vars(-1)) : PhasorValues{}); }

void xGraphPhasorial::DrawDiagram(const PhasorValues& values) {
  if (!images_) return;
  bool arrows = false, captions = false;
  for (std::size_t i = 0; i < 6; ++i) {
    if (!SameStep(values[i][0], last_[i][0], 100) || !SameStep(values[i][1], last_[i][1], 1)) arrows = true;
    if (!Same(values[i][0], last_[i][0]) || !Same(values[i][1], last_[i][1])) captions = true;
  }
  last_ = values;
  if (arrows) {
    pixels_ = images_->Background;
    for (std::size_t i = 0; i < 6; ++i) {
      const double base = i < 3 ? baseV_ : baseI_;
      DrawPhasorArrow(pixels_, images_->Arrow, last_[i][0] / base, last_[i][1], kPhasors[i].Color);
    }
    for (int y = 0; y < kDiagram; ++y) {
      auto* line = reinterpret_cast<QRgb*>(diagram_.scanLine(kDiagram - 1 - y));
      for (int x = 0; x < kDiagram; ++x) line[x] = 0xFF000000u | pixels_.At(x, y);
    }
    ++arrowDrawings_;
  }
  if (captions) DrawCaptions();
  update();
}

void xGraphPhasorial::DrawCaptions() {
  ++captionDrawings_;
  const QFont f8 = CaptionFont(8), f7 = CaptionFont(7);
  // A magnitude wider than its column takes a smaller size, as the value
  // boxes do, before the overflow sign.
  std::array<std::optional<QFont>, 6> magnitudeFonts;
  std::array<QString, 6> angles;
  int widestAngle = 0;
  for (std::size_t i = 0; i < 6; ++i) {
    captionTexts_[i][0] = Formatted(last_[i][0] * (i < 3 ? prefixV_ : prefixI_), formatAmp_);
    captionTexts_[i][1] = Formatted(last_[i][1], formatAng_);
    if (!captionTexts_[i][1].empty()) angles[i] = QString::fromStdString(captionTexts_[i][1]) + QChar(0x00B0);
    widestAngle = std::max(widestAngle, QFontMetrics(f8).horizontalAdvance(angles[i]));
  }
  // The angles end inside the table, degree sign and all: the magnitudes
  // give up the room they need and take a smaller size in what is left.
  const int room = std::clamp(kCaptionsWidth - kAngleAfterMagnitudes - widestAngle, 0, kMagnitudeRoom);
  int maxWidth = 0;
  for (std::size_t i = 0; i < 6; ++i) {
    const QString mag = QString::fromStdString(captionTexts_[i][0]);
    magnitudeFonts[i] = FontToFit(mag, room, "Tahoma", kMagnitudeSteps);
    // One that does not fit even so holds the column at its full width.
    maxWidth = std::max(maxWidth, magnitudeFonts[i] ? QFontMetrics(*magnitudeFonts[i]).horizontalAdvance(mag) : room);
  }
  captions_.fill(Qt::white);
  QPainter p(&captions_);
  const auto text = [&p](int x, int y, const QString& s) {
    p.drawText(QRect(x, y, 200, 20), Qt::AlignLeft | Qt::AlignTop, s);
  };
  for (std::size_t i : {0u, 3u, 1u, 4u, 2u, 5u}) {
    const int x0 = 0, y0 = kPhasors[i].CaptionTop;
    const bool voltage = i < 3;
    p.fillRect(x0, y0 + 3, 8, 8, ColorFromBgr(kPhasors[i].Color));
    p.setPen(kCaptionGrey);
    p.setFont(f8);
    text(x0 + (voltage ? 16 : 17), y0, voltage ? "V" : "I");
    p.drawPoint(x0 + 18, y0);
    p.setFont(f7);
    text(x0 + 22, y0 + 7, QString::number(i % 3 + 1));
    p.drawLine(x0 + 30, y0 + 6, x0 + 33, y0 + 6);
    p.drawLine(x0 + 30, y0 + 8, x0 + 33, y0 + 8);
    p.setFont(f8);
    if (!magnitudeFonts[i]) {
      text(x0 + 39, y0, QStringLiteral("#######"));
      continue;
    }
    const QString mag = QString::fromStdString(captionTexts_[i][0]);
    p.setFont(*magnitudeFonts[i]);
    const int w = QFontMetrics(*magnitudeFonts[i]).horizontalAdvance(mag);
    p.setPen(Qt::black);
    // Smaller text sits on the row's baseline.
    text(x0 + maxWidth - w + 39, y0 + QFontMetrics(f8).ascent() - QFontMetrics(*magnitudeFonts[i]).ascent(), mag);
    p.setFont(f8);
    p.setPen(kCaptionGrey);
    p.drawLine(x0 + maxWidth + 41, y0 + 3, x0 + maxWidth + 41, y0 + 13);
    p.drawLine(x0 + maxWidth + 41, y0 + 13, x0 + maxWidth + 61, y0 + 13);
    p.setPen(Qt::black);
    if (!angles[i].isEmpty()) text(x0 + maxWidth + kAngleAfterMagnitudes, y0, angles[i]);
  }
}

void xGraphPhasorial::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  p.drawImage(1, 1, diagram_);
  p.drawImage(215, 99, captions_);
  p.setPen(kXGraphPhasorialGrey);
  p.drawLine(3, 209, width(), 209);
  p.drawLine(319, 3, 319, height());
}

}  // namespace vexor
