#include "views/panels/xCaption.h"

#include <QFontMetrics>
#include <QPainter>

#include "common/Intervals.h"
#include "common/LocaleFormat.h"
#include "platform/TextMeasure.h"
#include "ui/Controls.h"
#include "units/framework/Unit_.h"
#include "views/panels/FittingFont.h"

namespace vexor {

namespace {

const QColor kGrey(0xC0, 0xC0, 0xC0);
const QSize kCaptionSize(TwipsToPx(2040), TwipsToPx(630));
constexpr double kValuePoints = 14.25;
// Below this a value is no longer read at a glance: the box shows the
// overflow sign instead.
constexpr double kValueFloorPoints = 8.25;
constexpr double kValueStepPoints = 0.75;

}  // namespace

// The var is found by its id in the record at every update, so a unit bound
// later (whose record may be laid out otherwise) is never read at a place
// found in another's, and the first var of a record shows like any other.
std::string CaptionValueText(const VarsSetView& current, std::int32_t varId, double prefixFactor,
                             const std::string& pattern) {
  const auto v = current.Value(-1, varId);
  if (!v || IsNaNOrInf(*v)) return {};
  const double shown = *v * prefixFactor;
  if (IsNaNOrInf(shown)) return {};
  return FormatNumberPattern(shown, pattern);
}

xCaption::xCaption(QWidget* parent) : QWidget(parent) {
  setFixedSize(kCaptionSize);
  setAttribute(Qt::WA_OpaquePaintEvent);
  captionLabel_ = new QLabel(this);
  captionLabel_->setGeometry(0, TwipsToPx(45), TwipsToPx(1965), TwipsToPx(165));
  captionLabel_->setAlignment(Qt::AlignRight | Qt::AlignTop);
  captionLabel_->setFont(DesignFont("Tahoma", 6.75));
  QPalette pal = captionLabel_->palette();
  pal.setColor(QPalette::WindowText, kGrey);
  captionLabel_->setPalette(pal);

  valueLabel_ = new QLabel(this);
  valueLabel_->setGeometry(0, TwipsToPx(240), TwipsToPx(1950), TwipsToPx(345));
  valueLabel_->setAlignment(Qt::AlignRight | Qt::AlignTop);
  valueLabel_->setFont(DesignFont("Tahoma", kValuePoints, true));
  pal = valueLabel_->palette();
  pal.setColor(QPalette::WindowText, Qt::black);
  valueLabel_->setPalette(pal);

  mEventHandler_ = std::make_unique<EventHandler>([this](ObjectEventSource&, std::int32_t code, const EventArgs&) {
    if (code == ObjectEventCode::CurrentValuesUpdated) {
      ShowUnitValue();
    } else if (code == ObjectEventCode::Terminate) {
      Withdraw();
    }
  });
}

xCaption::~xCaption() { Withdraw(); }

void xCaption::Withdraw() {
  if (unit_ != nullptr) unit_->EventHandlerRemove(*mEventHandler_, EventGroupData);
  unit_ = nullptr;
}

void xCaption::SetCaption(const std::string& text) {
  caption_ = text;
  captionLabel_->setText(QString::fromStdString(text));
}

void xCaption::SetVar(std::int32_t varId) {
  var_ = varId;
  varSet_ = true;
}

void xCaption::SetValue(const std::string& text) {
  value_ = text;
  const auto number = ReadLocaleNumber(text);
  ShowValueText(QString::fromStdString(number ? FormatNumberPattern(*number, format_) : text));
}

// The box is right-aligned and clipped: a text wider than it would lose its
// leading digits and read as another number. It gets a smaller size down to
// the floor, and past that the overflow sign.
void xCaption::ShowValueText(const QString& text) {
  const std::optional<QFont> fitted =
      FontToFit(text, valueLabel_->width(), "Tahoma", {kValuePoints, kValueFloorPoints, kValueStepPoints}, true);
  valueLabel_->setFont(fitted ? *fitted : DesignFont("Tahoma", kValuePoints, true));
  valueLabel_->setText(fitted ? text : QStringLiteral("###"));
}

void xCaption::SetUnit(Unit_* unit) {
  Withdraw();
  unit_ = unit;
  if (unit_ != nullptr) unit_->EventHandlerAdd(*mEventHandler_, EventGroupData);
}

void xCaption::Refresh() {
  if (unit_ == nullptr) {
    valueLabel_->clear();
    return;
  }
  ShowUnitValue();
}

void xCaption::ShowUnitValue() {
  if (unit_ == nullptr) return;
  value_ = varSet_ ? CaptionValueText(unit_->Vars(-1), var_, prefixFactor_, format_) : std::string();
  ShowValueText(QString::fromStdString(value_));
}

void xCaption::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  p.setPen(kGrey);
  const int w = width(), h = height();
  p.drawLine(3, h - 1, w, h - 1);
  p.drawLine(w - 1, 3, w - 1, h);
}

}  // namespace vexor
