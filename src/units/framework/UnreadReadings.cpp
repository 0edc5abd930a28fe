// The texts that name a period of a unit's readings that cannot be shown.
#include "units/framework/UnreadReadings.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include "common/DaySerial.h"
#include "common/LocaleFormat.h"
#include "units/framework/DatabaseWork.h"
#include "units/framework/Unit_.h"

namespace vexor {

namespace {

// Turns gaps in a unit's stored quarter-hour readings into Portuguese sentences for the user. The
// LostReadingsOf overloads all end in Missing, which reads the losses kept for the unit, asks for
// the presence flags only when a loss touches the period, lets MissingDays reduce the lost
// intervals to days, and words them as either a Refusal or a Note. Dates are day serials with the
// time as a fraction, so one interval is 1/96 of a day. That fraction is not exact in binary,
// which is why the comparisons carry a small tolerance.
constexpr double kInterval = 1.0 / 96;

// The days of the intervals without a record, up to `until`, that `keep`
// (given an interval's start) keeps.
template <typename Keep>
std::vector<double> MissingDays(double StartDate, const std::vector<bool>& present, double until, Keep&& keep) {
  std::vector<double> days;
  for (std::size_t k = 0; k < present.size(); ++k) {
    const double start = StartDate + static_cast<double>(k) * kInterval;
    // Intervals still running at `until` are not missing yet: at 10:10 the one from 10:00 to 10:15
    // ends the loop. The 1e-9 of a day, under 0.1 ms, keeps an interval that ends exactly at
    // `until`.
    if (start + kInterval > until + 1e-9) break;
    if (present[k] || !keep(start)) continue;
    // The interval's own day: a hair inside it, whatever the rounding of its start.
    const double day = std::floor(start + 1e-7);
    // Starts only grow with k, so equal days are adjacent and comparing with the last entry is
    // enough to keep the list ascending and without repeats. DayListText relies on that order.
    if (days.empty() || days.back() != day) days.push_back(day);
  }
  return days;
}

std::vector<bool> PresentOf(double StartDate, double EndDate, const std::vector<double>& intervalEnds) {
  // One whole day gives 96 flags; an end before the start gives none.
  const std::int64_t count = std::max<std::int64_t>(0, std::llround((EndDate - StartDate) * 96));
  std::vector<bool> present(static_cast<std::size_t>(count), false);
  for (double end : intervalEnds) {
    // A record is stamped with the end of its interval, hence the -1: the stamp 00:15 after
    // StartDate rounds to 1 and marks interval 0. A stamp equal to StartDate gives -1, an interval
    // of the time before, and is skipped below.
    const std::int64_t k = std::llround((end - StartDate) * 96) - 1;
    if (k >= 0 && k < count) present[static_cast<std::size_t>(k)] = true;
  }
  return present;
}

// The intervals of a period's readings that a record stands for. A meter's
// readings interpolate from its first record in the period to its last: what
// lies before the first or after the last holds none, however it was filled.
std::vector<bool> ReadPresent(double StartDate, const PeriodReadings& readings) {
  std::vector<bool> present = readings.IntervalPresent;
  present.resize(std::min(present.size(), readings.IntervalEnergy.size()));
  for (std::size_t k = 0; k < present.size(); ++k) {
    const double start = StartDate + static_cast<double>(k) * kInterval;
    // With readings from 06:00 to 12:00, the intervals 05:45 to 06:00 and 12:00 to 12:15 are
    // cleared, while 06:00 to 06:15 keeps its flag. An interval that only partly lies outside
    // keeps it too.
    if (start + kInterval <= readings.StartDate + 1e-9 || start >= readings.EndDate - 1e-9) present[k] = false;
  }
  return present;
}

// Joins runs of consecutive days: the serials 10, 11, 12 and 15 become "10 a 12, 15", each written
// as a date. Needs ascending whole serials, as a run is found by exact comparison with the day
// before plus 1.
std::string DayListText(const std::vector<double>& days) {
  std::string list;
  for (std::size_t k = 0; k < days.size();) {
    std::size_t last = k;
    while (last + 1 < days.size() && days[last + 1] == days[last] + 1) ++last;
    if (!list.empty()) list += ", ";
    list += FormatGeneralDate(days[k]);
    if (last > k) list += " a " + FormatGeneralDate(days[last]);
    k = last + 1;
  }
  return list;
}

// present: which intervals of the period hold a record, asked only when a
// loss the file keeps touches the period (nullopt: not known, nothing named).
MissingReadings Missing(const Unit_& unit, const std::string& unitName, double StartDate, double EndDate,
                        const std::function<std::optional<std::vector<bool>>()>& present) {
  MissingReadings out;
  ReadingsLoss loss;
  if (DaoStatus s = unit.ReadReadingsLoss(loss); !s) {
    // Not knowing what the loss took, nothing of the period is shown as read.
    out.Refusal = UnreadPeriodText(unitName, StartDate, EndDate, s);
    return out;
  }
  // The future cannot be lost, so a period that reaches past the present is judged only up to now.
  const double until = std::min(EndDate, Now());
  // Checked before present() because a caller may do its reading inside that function. The
  // comparison is strict: a loss that ends exactly at StartDate or starts at `until` does not
  // touch the period.
  if (std::none_of(loss.Lost.begin(), loss.Lost.end(),
                   [&](const LostSpan& l) { return l.Start < until && l.End > StartDate; }))
    return out;
  const std::optional<std::vector<bool>> held = present();
  if (!held) return out;
  // Set by the lambda below when it first keeps an interval. MissingDays adds a day only after
  // that, so with days not empty this is never null.
  const LostSpan* first = nullptr;
  const std::vector<double> days = MissingDays(StartDate, *held, until, [&](double start) {
    // A loss of everything starts at serial 0, which is no day a reading was
    // taken on: the graph of a unit that stores nothing yet opens on it.
    if (start < 1) return false;
    // An interval counts when a loss covers part of it; merely sharing an edge is not enough,
    // which the tolerance guards against rounding.
    for (const LostSpan& l : loss.Lost)
      if (start < l.End - 1e-9 && start + kInterval > l.Start + 1e-9) {
        if (first == nullptr) first = &l;
        return true;
      }
    return false;
  });
  // A loss can touch the period while the intervals it took hold records again; both texts then
  // stay empty.
  if (days.empty()) return out;
  if (loss.Awaited)
    out.Refusal = AwaitingRestoreText(unitName, days, loss.Unreached);
  else
    out.Note = LostDaysNoteText(unitName, days, first->Cause, first->At);
  return out;
}

}  // namespace

std::string UnitShownName(const Unit_& unit) { return UnitShownName(unit.Identification(), unit.Id()); }

std::string UnitShownName(const std::string& identification, const std::string& id) {
  return identification.empty() ? id : identification;
}

std::string UnreadPeriodText(const std::string& unitName, double StartDate, double EndDate, const DaoStatus& status) {
  std::string text = Quoted(unitName) + ": as medições de " + FormatGeneralDate(StartDate) + " a " +
                     FormatGeneralDate(EndDate) + " não puderam ser lidas";
  if (!status.ok()) {
    // The sentence closes with its own ")." so the description's trailing periods and spaces go:
    // "Falha. " is shown as "Falha".
    std::string why = status.description();
    while (!why.empty() && (why.back() == '.' || why.back() == ' ')) why.pop_back();
    text += " (Erro " + std::to_string(status.number()) + ": " + why + ")";
  }
  return text + ".";
}

std::string UnreadVarsText(const Unit_& unit, std::int32_t VarsSet, double StartDate, double EndDate) {
  const DaoStatus& status = unit.VarsStatus(VarsSet);
  if (status.ok()) return {};
  return UnreadPeriodText(UnitShownName(unit), StartDate, EndDate, status);
}

// Every gap counts here, whatever its reason, unlike Missing, which keeps only those a loss
// covers.
std::vector<double> DaysWithoutReadings(double StartDate, const std::vector<bool>& present, double until) {
  return MissingDays(StartDate, present, until, [](double) { return true; });
}

std::vector<double> DaysWithoutReadings(double StartDate, double EndDate, const std::vector<double>& intervalEnds,
                                        double until) {
  return DaysWithoutReadings(StartDate, PresentOf(StartDate, EndDate, intervalEnds), until);
}

std::string AwaitingRestoreText(const std::string& unitName, const std::vector<double>& days, bool unreached) {
  return Quoted(unitName) + ": faltam as medições de " + DayListText(days) +
         ", que a restauração em andamento traz de volta do servidor." +
         (unreached ? " O servidor não foi alcançado desde a perda." : "");
}

std::string LostDaysNoteText(const std::string& unitName, const std::vector<double>& days, RestoreCause cause,
                             double lostAt) {
  // Any cause other than UpgradeLoss is worded as a repair.
  std::string by = cause == RestoreCause::UpgradeLoss ? "na atualização do banco de dados" : "no reparo";
  // A time of 0 or less leaves the date out. The floor drops the time of day: 45000.75 is shown as
  // the day 45000.
  if (lostAt > 0) by += " de " + FormatGeneralDate(std::floor(lostAt));
  return Quoted(unitName) + ": sem medições de " + DayListText(days) + " (perdidas " + by + ").";
}

MissingReadings LostReadingsOf(const Unit_& unit, double StartDate, double EndDate,
                               const std::vector<double>& intervalEnds) {
  return Missing(unit, UnitShownName(unit), StartDate, EndDate,
                 [&] { return std::optional(PresentOf(StartDate, EndDate, intervalEnds)); });
}

MissingReadings LostReadingsOf(const Unit_& unit, double StartDate, double EndDate,
                               const std::function<std::optional<std::vector<double>>()>& intervalEnds) {
  return Missing(unit, UnitShownName(unit), StartDate, EndDate, [&]() -> std::optional<std::vector<bool>> {
    const std::optional<std::vector<double>> ends = intervalEnds();
    if (!ends) return std::nullopt;
    return PresentOf(StartDate, EndDate, *ends);
  });
}

MissingReadings LostReadingsOf(const Unit_& unit, const std::string& unitName, double StartDate,
                               const PeriodReadings& readings, double EndDate) {
  return Missing(unit, unitName, StartDate, EndDate, [&] { return std::optional(ReadPresent(StartDate, readings)); });
}

std::string AwaitedDaysText(const Unit_& unit, double StartDate, double EndDate,
                            const std::vector<double>& intervalEnds) {
  return LostReadingsOf(unit, StartDate, EndDate, intervalEnds).Refusal;
}

std::string UnreadOrAwaitedText(const Unit_& unit, double StartDate, double EndDate, const DaoStatus& read,
                                const std::vector<double>& intervalEnds) {
  // A failed read takes precedence, and intervalEnds is then not looked at.
  return read.ok() ? AwaitedDaysText(unit, StartDate, EndDate, intervalEnds)
                   : UnreadPeriodText(UnitShownName(unit), StartDate, EndDate, read);
}

std::string NotNumberText(const std::string& unitName, double StartDate, const std::vector<double>& values,
                          const std::vector<bool>& present) {
  std::vector<bool> numbers(values.size(), true);
  bool any = false;
  for (std::size_t k = 0; k < values.size(); ++k) {
    // An index beyond the end of `present` is taken as having a record, so a short or empty flag
    // list still gets its values checked. Both NaN and infinities count as no number.
    if ((k >= present.size() || present[k]) && !std::isfinite(values[k])) {
      numbers[k] = false;
      any = true;
    }
  }
  if (!any) return {};
  // `numbers` plays the part of the presence flags, false marking a bad value. A NaN at k = 100
  // lies 100/96 days after a StartDate at midnight and so names the second day. The limit 1e9 is
  // far beyond real date serials, so nothing is cut off.
  const std::vector<double> days = MissingDays(StartDate, numbers, 1e9, [](double) { return true; });
  return Quoted(unitName) + ": as medições de " + DayListText(days) +
         " não puderam ser lidas (o arquivo guarda um valor que não é um número).";
}

}  // namespace vexor
