/*
 * Shows the running figures of one meter and follows it through a single event handler. Binding a
 * unit first reloads the billing start, display slots and k, then fills the labels; afterwards,
 * settings and billing events repeat the reload, while new current values repeat only the fill.
 * The billing start has two sources that share the same fields: the stored records, and a change
 * of the live billing flag noticed during a fill. The unit is not owned, so the panel withdraws
 * its handler when the unit terminates, is replaced or the panel is destroyed.
 */
#include "units/vexor/ui/VexorInfoPanel.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QtGlobal>
#include <algorithm>
#include <cmath>

#include "common/DaySerial.h"
#include "common/Intervals.h"
#include "common/LocaleFormat.h"
#include "platform/TextMeasure.h"
#include "ui/Controls.h"
#include "units/framework/VarsSetView.h"
#include "units/vexor/Unit_Vexor.h"
#include "units/vexor/simulation/SimulationPars.h"
#include "units/vexor/simulation/SimulationPeriodStart.h"

namespace vexor {

namespace {

// Adding and removing the handler use the same groups, so that a withdrawal covers all that was
// registered.
constexpr std::uint8_t kGroupDataAndUnit = EventGroupData | EventGroupUnit;

// The layout is laid out in twips, 15 to a pixel.

QColor FromBgr(std::int32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

QString Text(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

VexorInfoPanel::VexorInfoPanel(QWidget* parent) : QWidget(parent) {
  // The handler captures this panel, so it must be withdrawn from the unit before the panel goes;
  // the destructor does that while the handler still exists.
  mEventHandler_ = std::make_unique<EventHandler>(
      [this](ObjectEventSource&, std::int32_t code, const EventArgs&) { ObjectEvent(code); });
  // Starting formats for power, power factor and energy, used until a reload or SetVarsGraph
  // replaces them. The factor 0.001 goes with the prefix k: 1500 shows as 1.5 k.
  slots_[0] = {"k", 0.001, "#,###,##0.0"};
  slots_[1] = {"", 1, "0.000"};
  slots_[2] = {"k", 0.001, "#,###,##0.0"};
  resize(TwipsToPx(8055), TwipsToPx(1455));
  setFont(DesignFont("MS Sans Serif", 8));
  setAutoFillBackground(true);

  const auto caption = [this](const char* text, int x, int y, int w) {
    auto* l = new QLabel(QString::fromUtf8(text), this);
    l->setGeometry(TwipsToPx(x), TwipsToPx(y), TwipsToPx(w), TwipsToPx(255));
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    captions_.push_back(l);
  };
  const auto value = [this](std::size_t i, int x, int y, int w) {
    auto* l = new QLabel(QStringLiteral("- - -"), this);
    l->setGeometry(TwipsToPx(x), TwipsToPx(y), TwipsToPx(w), TwipsToPx(255));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    values_[i] = l;
  };
  // A caption may run under its (right-aligned) value instead of being cut,
  // and the period start reads on from its caption to the panel's edge.
  caption("Demanda", 0, 0, 2625);
  caption("Fator de potência", 3360, 0, 2625);
  caption("Consumo ativo", 0, 330, 2625);
  caption("Consumo reativo", 3360, 330, 2625);
  caption("Fim do intervalo", 0, 660, 2625);
  caption("Data", 3360, 660, 435);
  caption("Início do período de faturamento", 0, 1140, 2880);
  value(0, 1320, 0, 1305);
  value(1, 4680, 0, 1305);
  value(2, 1320, 330, 1305);
  value(3, 4680, 330, 1305);
  value(4, 1320, 660, 1305);
  value(5, 3810, 660, 2175);
  value(6, 2880, 1140, 8055 - 2880);
  values_[6]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Must follow the creation of the labels, because it dereferences every entry of values_.
  ApplyColors();
}

VexorInfoPanel::~VexorInfoPanel() { Withdraw(); }

void VexorInfoPanel::Withdraw() {
  if (unit_ != nullptr) unit_->EventHandlerRemove(*mEventHandler_, kGroupDataAndUnit);
  unit_ = nullptr;
}

void VexorInfoPanel::SetUnit(Unit_Vexor* unit) {
  Withdraw();
  unit_ = unit;
  // Unbinding leaves the last texts on the labels.
  if (unit == nullptr) return;
  unit->EventHandlerAdd(*mEventHandler_, kGroupDataAndUnit);
  // The reload comes first because the fill uses its formats and compares the live flag with its
  // billing flag.
  xxx();
  RefreshValues();
}

void VexorInfoPanel::xxx() {
  if (unit_ == nullptr) return;
  // Three outcomes are kept apart: a failed read, a start found, and a successful read that found
  // none. The last two differ from the first in the text shown when no date is known.
  const auto start = MemMassGetCurPeriodStart(*unit_);
  billingStartUnread_ = false;
  if (!start.ok()) {
    // The panel stays usable: the start is left blank until a flag change shows one.
    if (!readFailureLogged_) {
      // Logged once per panel, since every settings or billing event tries the read again.
      qWarning("VexorInfoPanel: billing period start not read: %s", start.status().description().c_str());
      readFailureLogged_ = true;
    }
    billingStartDate_ = 0;
    billingBitStatus_ = false;
    billingStartKnown_ = false;
    billingStartUnread_ = true;
  } else if (*start) {
    billingStartDate_ = (*start)->Start;
    billingBitStatus_ = (*start)->Flag;
    billingStartKnown_ = true;
  } else {
    billingStartDate_ = 0;
    billingBitStatus_ = false;
    billingStartKnown_ = false;
  }
  VarsGraphPars& g = unit_->VarsGraphPars();
  for (std::int32_t i = 0; i < 3; ++i)
    slots_[static_cast<std::size_t>(i)] = {g.Prefix(i), g.PrefixFactor(i), g.Format(i)};
  // Passing the present moment as both bounds asks for the settings of now. If that fails or gives
  // no record, k_ keeps its former value.
  const double now = Now();
  std::vector<SimulationPars> pars;
  if (SimulationGetPars(*unit_, 0, now, now, pars).ok() && !pars.empty()) k_ = static_cast<float>(pars.front().K);
}

void VexorInfoPanel::SetVarsGraph(const std::vector<std::string>& Prefix, const std::vector<double>& PrefixFactor,
                                  const std::vector<std::string>& FormatString) {
  for (std::size_t i = 0; i < 3; ++i) {
    // Vectors shorter than three leave the remaining slots as they were, and the labels change
    // only at the next fill.
    if (i < Prefix.size()) slots_[i].Prefix = Prefix[i];
    if (i < PrefixFactor.size()) slots_[i].PrefixFactor = PrefixFactor[i];
    if (i < FormatString.size()) slots_[i].Format = FormatString[i];
  }
}

void VexorInfoPanel::ObjectEvent(std::int32_t code) {
  switch (code) {
    case ObjectEventCode::SettingsLoaded:
    // Reloads without redrawing; the labels follow with the next CurrentValuesUpdated.
    case ObjectEventCode::BillingStored: xxx(); break;
    case ObjectEventCode::CurrentValuesUpdated: RefreshValues(); break;
    // Dropping the pointer here keeps later calls, the destructor's included, from reaching a unit
    // that has ended.
    case ObjectEventCode::Terminate: Withdraw(); break;
    default: break;
  }
}

void VexorInfoPanel::RefreshValues() {
  if (unit_ == nullptr) return;
  const VarsSetView cur = unit_->Vars(-1);
  // A missing value reads as 0, so an absent date takes the branch for no data below.
  const auto get = [&cur](std::int32_t id) { return cur.Value(-1, id).value_or(0); };
  const double date = get(2);
  // Returns before the billing flag is looked at, so a missing flag is not mistaken for a change
  // to 0.
  if (date == 0) {
    for (QLabel* l : values_) l->setText(QStringLiteral("-"));
    return;
  }
  const Slot& s0 = slots_[0];
  const Slot& s1 = slots_[1];
  const Slot& s2 = slots_[2];
  values_[0]->setText(Text(FormatNumberPattern(get(184) * s0.PrefixFactor, s0.Format) + "  " + s0.Prefix + "W  "));
  values_[1]->setText(Text(FormatNumberPattern(get(200), s1.Format)));
  values_[2]->setText(Text(FormatNumberPattern(get(19) * s2.PrefixFactor, s2.Format) + "  " + s2.Prefix + "Wh"));
  values_[3]->setText(Text(FormatNumberPattern(get(22) * s2.PrefixFactor, s2.Format) + "  " + s2.Prefix + "varh"));
  // An interval lasts 900 s and the value is the time already elapsed: 640 shows 260 s left.
  values_[4]->setText(Text(FormatNumberPattern(900 - get(5), "0") + "  s    "));
  values_[5]->setText(Text(FormatDatePattern(date, LocaleDateFormat() + " - hh:mm:ss")));

  const bool live = get(9) != 0;
  // With no stored flag to compare with, the live one is adopted without setting a date. From then
  // on a difference means the flag has flipped, and the rounded date of the current reading
  // becomes the new start.
  if (!billingStartKnown_) {
    billingBitStatus_ = live;
    billingStartKnown_ = true;
  } else if (live != billingBitStatus_) {
    billingBitStatus_ = live;
    billingStartDate_ = RoundDateToInterval(date, 4);
  }
  // No start found says so, as the setup window does, rather than a blank
  // the user takes for a fault; one not read says that.
  if (billingStartDate_ != 0) {
    values_[6]->setText(Text(FormatDatePattern(billingStartDate_, LocaleDateFormat() + "  (dddd)   à\\s  hh:mm:ss")));
  } else {
    values_[6]->setText(billingStartUnread_ ? QStringLiteral("<não foi possível ler os registros>")
                                            : QStringLiteral("<nenhum>"));
  }
}

// The Window colour fills the panel itself, while captions and values each get their own text
// colour. The stored numbers hold red in the low byte, so 0x800000 gives values in blue 128 with
// no red or green.
void VexorInfoPanel::ApplyColors() {
  QPalette p = palette();
  p.setColor(QPalette::Window, FromBgr(backColor_));
  setPalette(p);
  for (QLabel* l : captions_) {
    QPalette lp = l->palette();
    lp.setColor(QPalette::WindowText, FromBgr(textColor_));
    l->setPalette(lp);
  }
  for (QLabel* l : values_) {
    QPalette lp = l->palette();
    lp.setColor(QPalette::WindowText, FromBgr(valueColor_));
    l->setPalette(lp);
  }
}

void VexorInfoPanel::SetBackColor(std::int32_t value) {
  backColor_ = value;
  ApplyColors();
}

void VexorInfoPanel::SetTextColor(std::int32_t value) {
  textColor_ = value;
  ApplyColors();
}

void VexorInfoPanel::SetValueColor(std::int32_t value) {
  valueColor_ = value;
  ApplyColors();
}

void VexorInfoPanel::SetDesignMode(bool value) {
  designMode_ = value;
  if (value) ApplyColors();
}

}  // namespace vexor
