#include "views/panels/OperationRowFigures.h"

#include <algorithm>
#include <cmath>

#include "common/AppSettings.h"
#include "common/DaySerial.h"
#include "common/Intervals.h"
#include "common/LocaleFormat.h"

namespace vexor {

namespace {

constexpr double kFifteenMinutes = 15.0 / 1440;
const Rgb kGreen{192, 255, 192}, kYellow{255, 255, 160}, kRed{255, 192, 192};

double Or0(const std::optional<double>& v) { return v.value_or(0); }

// Day serials of the years 100 to 9999, the dates the program can write.
bool WritableDate(double d) { return d >= -657434 && d <= 2958465; }

}  // namespace

// Read by var id at every painting: a record laid out otherwise (another
// unit, a reload) is never read at stale places.
OperationValues ReadOperationValues(const VarsSetView& view) {
  const auto read = [&view](std::int32_t id) -> std::optional<double> {
    const auto v = view.Value(-1, id);
    if (!v || IsNaNOrInf(*v)) return std::nullopt;
    return v;
  };
  return {read(1), read(2), read(5), read(184), read(11), read(12), read(13), read(200)};
}

std::string OperationDateText(double date) {
  std::string pattern = DateFormatShort.empty() ? "dd.mm.yy" : DateFormatShort;
  for (char& c : pattern)
    if (c == '.') c = '/';
  return FormatDatePattern(date, pattern + "  hh:mm:ss");
}

std::string LastUpdateText(double time, double now) {
  const double age = now - time;
  std::string text = OperationDateText(time);
  if (age < 1) return text + "  (há " + FormatDatePattern(age < 0 ? 0 : age, "hh:mm:ss") + ")";
  if (age < 2) return text + "  (há 1 dia)";
  return text + "  (há " + std::to_string(static_cast<long long>(std::floor(age))) + " dias)";
}

std::string LedPictureKey(std::int32_t ledState, double now, std::int32_t dotsPhase) {
  const bool odd = static_cast<long long>(std::nearbyint(TimeOnly(now) * 86400)) % 2 == 1;
  switch (ledState) {
    case LedState::Normal: return "GreenOn";
    case LedState::AboveContract: return odd ? "YellowOn" : "YellowOff";
    case LedState::AboveTolerance: return odd ? "RedOn" : "RedOff";
    case LedState::Disconnected: return odd ? "ConnectionOff" : "ConnectionOn";
    default: return "Dots" + std::to_string(dotsPhase);
  }
}

OperationFigures ComputeOperationFigures(const OperationValues& v, const OperationDisplay& d, double now,
                                         double nowMs) {
  OperationFigures f;
  // A date the record cannot mean (beyond the years a date can be written
  // in) counts as no date.
  const double date = WritableDate(Or0(v.Date)) ? Or0(v.Date) : 0;
  f.HasDate = date != 0;
  f.DateText = f.HasDate ? OperationDateText(date) : "-";

  // The age comes from the update tick alone: it is counted on this
  // program's own clock, so an installation without a central server still
  // learns that its unit stopped answering.
  const double tick = Or0(v.UpdateTick);
  if (tick != 0 && WritableDate(now - (nowMs - tick) / 86400000.0)) f.Age = (nowMs - tick) / 86400000.0;
  const bool old = f.Age && *f.Age > kFifteenMinutes;

  if (f.HasDate) {
    const double demand = Or0(v.Demand), contracted = Or0(v.Contracted), tol = Or0(v.Tolerance);
    f.DemandText = FormatNumberPattern(demand * d.DemandFactor, d.DemandFormat);
    f.UnitText = d.DemandPrefix + "W";
    if (v.PowerFactor) {
      f.PfText = FormatNumberPattern(*v.PowerFactor * d.PfFactor, d.PfFormat) + d.PfPrefix;
      f.PfRed = *v.PowerFactor != 0 && *v.PowerFactor < 0.92;
    }
    if (tol == 0.05) {
      f.Bands = {{0, 1185, {255, 255, 255}}, {1200, 45, {240, 240, 240}}, {1260, 225, {248, 248, 248}}};
    } else if (tol == 0.1) {
      f.Bands = {{0, 1185, {255, 255, 255}}, {1200, 105, {240, 240, 240}}, {1320, 165, {248, 248, 248}}};
    }
    std::int32_t led = LedState::Normal;
    // A contract of 0 is tested first: the share of a demand in it is not a number.
    if (contracted == 0) {
      if (demand > 0) f.Bar = GaugeBand{0, 1185, kGreen};
    } else {
      const double steps = std::nearbyint(demand * 80 / contracted) - 1;
      const int w = static_cast<int>(std::clamp(steps, 0.0, 99.0)) * 15;
      if (demand != 0 && demand <= contracted) {
        f.Bar = GaugeBand{0, w, kGreen};
      } else if (demand > contracted && demand <= contracted * (1 + tol)) {
        f.Bar = GaugeBand{0, w, kYellow};
        led = LedState::AboveContract;
      } else if (demand > contracted * (1 + tol)) {
        f.Bar = GaugeBand{0, std::min(w, 1485), kRed};
        led = LedState::AboveTolerance;
      }
    }
    f.Led = old ? LedState::Disconnected : led;
    const double progress = std::nearbyint(std::clamp(Or0(v.Elapsed), 0.0, 900.0) * 100 / 900);
    f.ProgressTwips = static_cast<int>(progress) * 15;
  }

  if (f.Age) f.StatusText = old ? "Desconectado" : "Conectado";
  f.LastUpdateTime = f.Age ? now - *f.Age : now;
  f.LastUpdateText = f.Age ? LastUpdateText(f.LastUpdateTime, now) : "-";

  const double contracted = Or0(v.Contracted);
  if (contracted > 0) {
    f.ContractedText = FormatNumberPattern(contracted / 1000, "#,##0") +
                       (Or0(v.TestPeriod) != 0 ? " kW (período de teste)" : " kW");
  } else {
    f.ContractedText = "0 kW (faturamento pela demanda registrada)";
  }
  return f;
}

}  // namespace vexor
