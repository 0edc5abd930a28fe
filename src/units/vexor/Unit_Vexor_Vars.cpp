// The registrar unit's variable sets, billing period dates and current values.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/DaySerial.h"
#include "common/Holidays.h"
#include "common/Intervals.h"
#include "units/vexor/Unit_Vexor.h"
#include "units/vexor/VexorReportSource.h"
#include "units/vexor/simulation/SimulationAggregates.h"
#include "units/vexor/simulation/SimulationPars.h"
#include "units/vexor/simulation/SimulationVars0.h"

namespace vexor {

namespace {

// Lists the fields by hand because their order is the layout of set 0: a reader finds a value by
// its position, so moving, adding or dropping a field here shifts what follows it. The count must
// stay equal to kSimulationVars0Values.
std::vector<double> Flatten(const std::vector<SimulationVars0>& records) {
  std::vector<double> out;
  out.reserve(records.size() * kSimulationVars0Values);
  for (const SimulationVars0& v : records) {
    for (double x : {v.IntervalDate,
                     v.BillingFlag,
                     v.ReactiveIntervalFlag,
                     v.Post,
                     v.ActiveDemand,
                     v.ReactiveDemand,
                     v.ApparentDemand,
                     v.PowerFactor,
                     v.HourlyPowerFactor,
                     v.CapacitiveCorrection,
                     v.HourlyCapacitiveCorrection,
                     v.ActiveEnergy,
                     v.ReactiveEnergy,
                     v.CorrectedDemand,
                     v.ExcessReactiveEnergy,
                     v.DayActiveEnergy,
                     v.DayReactiveEnergy,
                     v.ContractedDemand,
                     v.DemandTolerance,
                     v.TestPeriod,
                     v.ParsValidFrom})
      out.push_back(x);
  }
  return out;
}

std::vector<double> Flatten(const std::vector<SimulationVars1>& records) {
  std::vector<double> out(records.size() * kSimulationVars1Values);
  // The block copy relies on SimulationVars1 being nothing but kSimulationVars1Values doubles in a
  // row; a field of another type would break it. Empty input is kept away from memcpy, as data()
  // may then be null.
  if (!records.empty()) std::memcpy(out.data(), records.data(), out.size() * sizeof(double));
  return out;
}

// Reactive over active power at a power factor of 0.92, about 0.426, worked out once and then
// reused.
double Tangent() {
  static const double t = *PowerFactorToTangent(0.92);
  return t;
}

// The settings record in force at `date`: the last whose start is not after it, else the first.
const SimulationPars& InForce(const std::vector<SimulationPars>& pars, double date) {
  // Runs from the last record down to index 1, so the records must be in ascending order of start.
  // With three records it tests 2, then 1, and record 0 is the untested fallback.
  for (std::size_t k = pars.size(); k-- > 1;)
    if (SimulationParsStart(pars[k]) <= date) return pars[k];
  // The list must not be empty; CurrentVarsCompute checks that before calling.
  return pars[0];
}

}  // namespace

// Members that have gone away are left out, so a position in this list need not match the one in
// subUnits_.
std::vector<SimulationMember> Unit_Vexor::SimulationMembers() const {
  std::vector<SimulationMember> members;
  for (const SubUnit& s : subUnits_)
    if (s.MemberUnit != nullptr) members.push_back({s.MemberUnit, s.K, s.Master});
  return members;
}

// The current values (-1) have no status here: they get the same shared error as any number
// outside 0 to 6.
const DaoStatus& Unit_Vexor::VarsStatus(std::int32_t VarsSet) const {
  static const DaoStatus none(kDaoErrInvalidArgument, "Conjunto de variáveis inexistente.");
  if (VarsSet < 0 || VarsSet > 6) return none;
  return varsStatus_[static_cast<std::size_t>(VarsSet)];
}

// The result is dropped because each loader records its own outcome, which VarsStatus then
// returns. A set number without a loader, -1 included, does nothing and counts as success.
void Unit_Vexor::GetVars(std::int32_t VarsSet, double StartDate, double EndDate) {
  (void)ReadRepairing([&]() -> DaoStatus {
    switch (VarsSet) {
      case 0: return LoadIntervalVars(StartDate, EndDate);
      case 1: return LoadDayVars(StartDate, EndDate);
      case 2: return LoadTotalVars(StartDate, EndDate);
      case 3: return StoreWeekPeriod(StartDate, EndDate);
      case 4: return LoadPeriodReadings(StartDate, EndDate);
      case 5: return LoadContractDays(StartDate, EndDate);
      case 6: return LoadMonthVars(StartDate, EndDate);
      default: return DaoStatus::Ok();
    }
  });
}

// The period must match exactly, to the last bit of both dates. A start of 0 marks a set whose
// period was invalidated or whose load failed, so it is loaded again.
bool Unit_Vexor::KeptSetCurrent(std::size_t set, double StartDate, double EndDate) const {
  return varsLoaded_[set] && loadedPeriod_[set][0] != 0 && loadedPeriod_[set][0] == StartDate &&
         loadedPeriod_[set][1] == EndDate;
}

void Unit_Vexor::KeepSet(std::size_t set, double StartDate, double EndDate, std::vector<double> values) {
  varsSets_[set] = std::move(values);
  varsLoaded_[set] = true;
  varsStatus_[set] = DaoStatus::Ok();
  // Kept only after the load succeeded: a failed one is tried again at the next request.
  loadedPeriod_[set] = {StartDate, EndDate};
}

void Unit_Vexor::VarsCacheInvalidate(const std::array<double, 2>& Period) {
  // Only the start date is zeroed: the old values stay readable until the next GetVars replaces
  // them. Periods that merely touch do not overlap, so a set kept for 10 to 20 survives a change
  // to 20 to 25. Sets 4 and 5 are absent because their loaders run again at each request.
  for (std::size_t set : {0u, 1u, 2u, 3u, 6u}) {
    if (loadedPeriod_[set][0] < Period[1] && loadedPeriod_[set][1] > Period[0]) loadedPeriod_[set][0] = 0;
  }
}

namespace {

// Empties the set and forgets its period, so that neither old values nor a cache hit can outlive a
// failed load. It hands the status back so that a loader can record and return it in one
// statement.
template <class T>
DaoStatus Failed(DaoStatus st, std::array<bool, 7>& loaded, std::array<std::vector<double>, 7>& sets,
                 std::array<DaoStatus, 7>& status, std::array<std::array<double, 2>, 7>& periods, T set) {
  const auto k = static_cast<std::size_t>(set);
  loaded[k] = false;
  sets[k].clear();
  periods[k] = {0, 0};
  status[k] = st;
  return st;
}

}  // namespace

#define VEXOR_SET_FAILED(st, set) Failed(st, varsLoaded_, varsSets_, varsStatus_, loadedPeriod_, set)

// Base of the chain: set 1 is built from these intervals, and sets 2, 5 and 6 from set 1. Both
// reads go into locals, so a failure in the second leaves simulationPars_ and intervalVars_ as the
// matching pair they were.
DaoStatus Unit_Vexor::LoadIntervalVars(double StartDate, double EndDate) {
  if (KeptSetCurrent(0, StartDate, EndDate)) return DaoStatus::Ok();
  std::vector<SimulationPars> pars;
  if (DaoStatus st = SimulationGetPars(*this, 0, StartDate, EndDate, pars); !st) return VEXOR_SET_FAILED(st, 0);
  std::vector<SimulationVars0> vars;
  if (DaoStatus st = SimulationGetVars0(*this, StartDate, EndDate, pars, vars, RegistrarHolidays(StartDate, EndDate), false);
      !st)
    return VEXOR_SET_FAILED(st, 0);
  // Counts completed loads of set 0 alone; the sets derived from it add nothing of their own.
  ++varsLoads_;
  simulationPars_ = std::move(pars);
  intervalVars_ = std::move(vars);
  KeepSet(0, StartDate, EndDate, Flatten(intervalVars_));
  return DaoStatus::Ok();
}

DaoStatus Unit_Vexor::LoadDayVars(double StartDate, double EndDate) {
  if (KeptSetCurrent(1, StartDate, EndDate)) return DaoStatus::Ok();
  // Goes through the cache of set 0, so intervals already kept for this period are not read again.
  // If it has to load, set 0 moves to this period too, and a failure is recorded against both
  // sets.
  if (DaoStatus st = LoadIntervalVars(StartDate, EndDate); !st) return VEXOR_SET_FAILED(st, 1);
  std::vector<SimulationVars1> days;
  if (DaoStatus st = SimulationGetVars1(StartDate, EndDate, intervalVars_, days); !st) return VEXOR_SET_FAILED(st, 1);
  dayVars_ = std::move(days);
  KeepSet(1, StartDate, EndDate, Flatten(dayVars_));
  return DaoStatus::Ok();
}

DaoStatus Unit_Vexor::LoadTotalVars(double StartDate, double EndDate) {
  if (KeptSetCurrent(2, StartDate, EndDate)) return DaoStatus::Ok();
  // After this call dayVars_ is certain to cover the requested period, whether it was loaded now
  // or kept from before; the totals are summed from it.
  if (DaoStatus st = LoadDayVars(StartDate, EndDate); !st) return VEXOR_SET_FAILED(st, 2);
  std::vector<SimulationVars1> total;
  if (DaoStatus st = SimulationGetVars2(StartDate, EndDate, dayVars_, total); !st) return VEXOR_SET_FAILED(st, 2);
  KeepSet(2, StartDate, EndDate, Flatten(total));
  return DaoStatus::Ok();
}

DaoStatus Unit_Vexor::LoadMonthVars(double StartDate, double EndDate) {
  if (KeptSetCurrent(6, StartDate, EndDate)) return DaoStatus::Ok();
  // Needs the day records in step with the period first, like the totals, and then groups the same
  // records by month.
  if (DaoStatus st = LoadDayVars(StartDate, EndDate); !st) return VEXOR_SET_FAILED(st, 6);
  std::vector<SimulationVars1> months;
  if (DaoStatus st = SimulationGetVars_m(StartDate, EndDate, dayVars_, months); !st) return VEXOR_SET_FAILED(st, 6);
  KeepSet(6, StartDate, EndDate, Flatten(months));
  return DaoStatus::Ok();
}

DaoStatus Unit_Vexor::StoreWeekPeriod(double StartDate, double EndDate) {
  // Set 3 has no values of its own: what is kept is the period, with an empty vector.
  KeepSet(3, StartDate, EndDate, {});
  return DaoStatus::Ok();
}

// Reads into locals and skips the cache, so asking for the readings leaves sets 0 and 1, and the
// periods they are kept for, untouched.
DaoStatus Unit_Vexor::LoadPeriodReadings(double StartDate, double EndDate) {
  std::vector<SimulationPars> pars;
  std::vector<SimulationVars0> vars;
  DaoStatus st = SimulationGetPars(*this, 0, StartDate, EndDate, pars);
  if (st) st = SimulationGetVars0(*this, StartDate, EndDate, pars, vars, RegistrarHolidays(StartDate, EndDate), false);
  if (!st) {
    // Without this the readings of an earlier period would still be handed out after a failed
    // load.
    periodReadings_ = PeriodReadings{};
    return VEXOR_SET_FAILED(st, 4);
  }
  PeriodReadings r;
  r.StartDate = StartDate;
  r.EndDate = EndDate;
  // A day has 96 quarter-hours. Rounding absorbs the error of date arithmetic, and a reversed
  // period gives 0 instead of a negative size.
  const auto count = std::max<std::int64_t>(0, std::llround((EndDate - StartDate) * 96));
  r.IntervalEnergy.assign(static_cast<std::size_t>(count), 0.0);
  r.IntervalPresent.assign(static_cast<std::size_t>(count), false);
  double total = 0;
  // Intervals are dated by their end: the one ending a quarter-hour after StartDate gets index 0
  // and the one ending at EndDate gets count - 1. One dated StartDate itself belongs to the time
  // before and comes out as -1.
  for (const SimulationVars0& v : vars) {
    // A period off the quarter-hours can put an interval's index outside the period's.
    const std::int64_t index = std::llround((v.IntervalDate - StartDate) * 96) - 1;
    if (index < 0 || index >= count) continue;
    r.IntervalEnergy[static_cast<std::size_t>(index)] = v.ActiveEnergy;
    r.IntervalPresent[static_cast<std::size_t>(index)] = true;
    total += v.ActiveEnergy;
  }
  // The sum of the intervals found, not a register value of the meter; gaps add nothing to it.
  r.EndReading = total;
  periodReadings_ = std::move(r);
  // The readings live in periodReadings_, so the plain vector of this set stays empty.
  varsSets_[4].clear();
  varsLoaded_[4] = true;
  varsStatus_[4] = DaoStatus::Ok();
  return DaoStatus::Ok();
}

DaoStatus Unit_Vexor::LoadContractDays(double StartDate, double EndDate) {
  // Later divides each day's PROINFA share, so it must be positive; the negated test below also
  // stops a NaN.
  const double periodHours = (EndDate - StartDate) * 24;
  std::vector<double> out;
  // A period without length has no contract days (and nothing to share the PROINFA energy by).
  if (!(periodHours > 0)) {
    KeepSet(5, StartDate, EndDate, {});
    return DaoStatus::Ok();
  }
  std::vector<SimulationPars> pars;
  if (DaoStatus st = SimulationGetPars(*this, 0, StartDate, EndDate, pars); !st) return VEXOR_SET_FAILED(st, 5);
  if (pars.empty()) {
    KeepSet(5, StartDate, EndDate, {});
    return DaoStatus::Ok();
  }
  // One settings record serves the whole period: the last that starts by EndDate, or else the
  // first, even when the settings change midway.
  const SimulationPars* chosen = &pars[0];
  for (std::size_t k = pars.size(); k-- > 1;) {
    if (SimulationParsStart(pars[k]) <= EndDate) {
      chosen = &pars[k];
      break;
    }
  }
  // Days are counted from the midnight nearest to each end. From 100.25 to 103.25, first is 100
  // and n is 2, giving days 100, 101 and 102.
  const double first = std::floor(StartDate + 0.5);
  const auto n = static_cast<std::int64_t>(std::floor(EndDate - first - 1 + 0.5));
  // Reached when the end lies less than half a day after the first midnight, as from 100 to 100.4.
  if (n < 0) {
    KeepSet(5, StartDate, EndDate, {});
    return DaoStatus::Ok();
  }
  struct Day {
    double day, hours, measured = 0, forecast = 0;
  };
  std::vector<Day> days;
  for (std::int64_t d = 0; d <= n; ++d) days.push_back({first + static_cast<double>(d), 24});
  // Signed count of the hour marks between two dates; the small term keeps an hour stored a hair
  // too low from being counted as the one before.
  auto hourBoundaries = [](double from, double to) {
    return std::floor(to * 24 + 1e-7) - std::floor(from * 24 + 1e-7);
  };
  // Moves the hours cut off or gained by rounding to midnight into the end days. From 100.25 to
  // 103.25 the first day gets 24 - 6 = 18 hours and the last 24 + 6 = 30, and the three days add
  // up to the 72 of the period. The last is adjusted in place because a single day can be both.
  days.front().hours = 24 + hourBoundaries(StartDate, first);
  days.back().hours -= hourBoundaries(EndDate, std::floor(EndDate + 0.5));

  // The measured energy must be collected before the forecast below, which loads another period
  // into dayVars_.
  if (DaoStatus st = LoadDayVars(StartDate, EndDate); !st) return VEXOR_SET_FAILED(st, 5);
  std::size_t j = 0;
  for (const SimulationVars1& r : dayVars_) {
    if (j >= days.size()) break;
    // A row whose date differs from the current day is added to it without moving on, so a part
    // day before the first midnight is counted in the first day.
    days[j].measured += r.ActiveEnergy[0];
    if (r.Date == days[j].day) ++j;
  }

  const double storedEnd = MemMassEndDate();
  if (storedEnd > 0 && EndDate > storedEnd) {
    const double d0 = std::floor(storedEnd);
    // The reference is the 28 whole days before the day in which the stored data end. Sets 0, 1
    // and dayVars_ now stand for those days instead of the requested period.
    if (DaoStatus st = LoadDayVars(d0 - 28, d0); !st) return VEXOR_SET_FAILED(st, 5);
    const std::vector<std::int32_t> holidays = RegistrarHolidays(d0 - 28, d0);
    std::array<double, 7> weighted{}, weights{};
    for (std::size_t k = 0; k < 28 && k < dayVars_.size(); ++k) {
      const double day = d0 - 28 + static_cast<double>(k);
      if (std::binary_search(holidays.begin(), holidays.end(), static_cast<std::int32_t>(day))) continue;
      // Recent weeks weigh more: 1, 2, 3 and 4 from oldest to newest. Energies of 10, 20, 30 and
      // 40 on one weekday give 300 / 10 = 30. A skipped holiday drops out of both sums, so the
      // mean stays correct.
      const double w = static_cast<double>(k / 7 + 1);
      weighted[k % 7] += w * dayVars_[k].ActiveEnergy[0];
      weights[k % 7] += w;
    }
    for (Day& day : days) {
      // Days that the stored data cover in full keep a forecast of 0.
      if (!(day.day + 1 > storedEnd)) continue;
      // The reference starts exactly four weeks before d0, so row 0 is the weekday of d0; day d0 +
      // 9 uses row 2.
      const auto row = static_cast<std::size_t>(((static_cast<std::int64_t>(day.day - d0) % 7) + 7) % 7);
      // A weekday whose four days were all holidays has nothing to forecast from.
      if (weights[row] == 0) continue;
      day.forecast = weighted[row] / weights[row];
      // The day on which the data end is forecast only for its remainder: when they stop at a
      // quarter of the day, 0.75 of the forecast is added to what was measured.
      if (day.day == d0) day.forecast *= 1 - (storedEnd - day.day);
    }
  }

  const double mwm = chosen->FreeMarketAverageMW, loss = chosen->FreeMarketLossFactor;
  const double flexMin = chosen->FreeMarketFlexMin, flexMax = chosen->FreeMarketFlexMax;
  const double proinfa = chosen->FreeMarketProinfa;
  std::array<double, kContractDayValues> cum{};
  out.reserve(days.size() * kContractDayValues);
  for (std::size_t d = 0; d < days.size(); ++d) {
    const Day& day = days[d];
    std::array<double, kContractDayValues> v{};
    v[0] = day.day;
    v[1] = mwm;
    v[2] = day.hours;
    // Average megawatts times hours, turned into watt-hours: 2 MW over 24 hours is 48,000,000.
    // With both flexibilities at 0.1, the limits below become 43,200,000 and 52,800,000.
    v[3] = mwm * day.hours * 1000000;
    v[4] = (1 - flexMin) * v[3];
    v[5] = (flexMax + 1) * v[3];
    v[6] = loss;
    v[7] = flexMin;
    v[8] = flexMax;
    v[9] = day.measured;
    v[10] = day.forecast;
    v[11] = (day.forecast + day.measured) * loss;
    // The period's PROINFA energy is shared out by hours, so a day of 24 in a period of 720 takes
    // one thirtieth.
    v[12] = day.hours / periodHours * proinfa * 1000000;
    // Net energy: consumption plus its loss, less the PROINFA share. The next value compares it
    // with the contracted energy, or is 0 without a contract.
    v[13] = day.forecast + day.measured + v[11] - v[12];
    v[14] = v[3] != 0 ? v[13] / v[3] : 0;
    // Cumulative: hours, contracted, minimum, maximum, measured, forecast, loss, PROINFA, net.
    static constexpr std::size_t kDaily[] = {2, 3, 4, 5, 9, 10, 11, 12, 13};
    // The order of kDaily fixes slots 15 to 23: contracted energy accumulates in 16 and net energy
    // in 23, which the ratio in slot 24 depends on.
    for (std::size_t i = 0; i < 9; ++i) {
      cum[i] = (d == 0 ? 0 : cum[i]) + v[kDaily[i]];
      v[15 + i] = cum[i];
    }
    v[24] = v[16] != 0 ? v[23] / v[16] : 0;
    out.insert(out.end(), v.begin(), v.end());
  }
  KeepSet(5, StartDate, EndDate, std::move(out));
  return DaoStatus::Ok();
}

#undef VEXOR_SET_FAILED

DaoStatus Unit_Vexor::GetBillingPeriodDates(std::vector<std::array<double, 2>>& dates, SimulationProgress* progress) {
  std::vector<SimulationPers> pers;
  if (DaoStatus st = SimulationGetPers(*this, pers, progress); !st) return st;
  // Cleared only once the read has succeeded, so on failure the caller's list is unchanged.
  dates.clear();
  for (const SimulationPers& p : pers) dates.push_back({p.Start, p.End});
  return DaoStatus::Ok();
}

void Unit_Vexor::TimeReferenceReceived(const TimeReference& reference) {
  polling_.Reference(reference);
  // Nothing is computed here; the flag tells that the kept current values no longer match the
  // reference.
  currentVarsStale_ = true;
}

// A virtual unit has no registrar of its own to compute from, so its values are put together from
// those of its members.
void Unit_Vexor::CurrentVarsBuild() {
  if (isVirtual_)
    CurrentVarsCombine();
  else
    CurrentVarsCompute();
}

namespace {

// Inside a window entered as its first interval's middle; a window of no length holds nothing.
bool InScheduleWindow(double when, double start, double end) {
  // Compares whole seconds of the day, where an end at midnight becomes 0. Both ends are inside
  // the window.
  const std::int64_t t = std::llround((when - std::floor(when)) * 86400.0) % 86400;
  const std::int64_t s = std::llround(start * 86400.0) % 86400;
  const std::int64_t e = std::llround(end * 86400.0) % 86400;
  if (s < e) return s <= t && t <= e;
  // The window crosses midnight: from 21:00 to 03:00, 23:00 passes the second test and 02:00 the
  // first.
  if (s > e) return t <= e || t >= s;
  return false;
}

// Demands, apparent demand, power factor and excess reactive demand of a block at `base`.
void FinishBlock(std::vector<double>& v, std::size_t base) {
  // Needs the two demands at base + 6 and base + 7 to be final. With 100 active and 50 reactive,
  // the apparent demand is 111.8, the power factor 0.894 and the excess 50 - 42.6 = 7.4; the
  // excess is negative when the power factor is better than 0.92.
  const double p = v[base + 6], q = v[base + 7];
  const double s = std::sqrt(p * p + q * q);
  v[base + 8] = s;
  v[base + 9] = s == 0 ? 0 : p / s;
  v[base + 10] = q - Tangent() * p;
  v[base + 16] = 0.92;
}

}  // namespace

void Unit_Vexor::CurrentVarsCompute() {
  const TimeReference& ref = polling_.Reference();
  std::vector<SimulationPars> pars;
  // Without settings the previous current values stay as they were.
  if (!SimulationGetPars(*this, 0, ref.IntervalDate, ref.NowDate, pars).ok() || pars.empty()) return;
  const std::vector<std::int32_t> holidays =
      GetHolidays(static_cast<std::int32_t>(std::floor(ref.IntervalDate - kHalfInterval)),
                  static_cast<std::int32_t>(std::floor(ref.NowDate - kHalfInterval)));
  std::vector<double> v(kCurrentVarsValues, 0.0);
  // Slot 0 is shared. The running interval then uses slots 1 to 16 and the last closed one repeats
  // the same order 17 slots further on, at 18 to 33.
  v[0] = ref.TickMs;
  v[1] = ref.NowDate;
  v[18] = ref.IntervalDate;
  for (int column = 0; column < 2; ++column) {
    const double t = column == 0 ? ref.NowDate : ref.IntervalDate;
    const auto& o = column == 0 ? ref.NowOctets : ref.IntervalOctets;
    const std::size_t base = column == 0 ? 0 : 17;
    const SimulationPars& p = InForce(pars, t);
    // Half an interval is taken off so that an interval ending at midnight belongs to the day it
    // closes.
    const double day = std::floor(t - kHalfInterval);
    v[base + 3] = (o[1] >> 4) & 1;
    v[base + 4] = p.ReactiveIntervalFromMeter ? (o[1] >> 5) & 1 : SplitDate(t - p.ReactiveIntervalStart).hour % 2;
    // Posts are 1 peak, 2 off-peak and 3 capacitive. This is the meter's own view; the steps below
    // replace it where the settings say not to take it from the meter.
    double post = (o[2] & 1) != 0 ? 1 : (o[1] & 128) != 0 ? 2 : 3;
    if (!p.PeakFromMeter) {
      if (InScheduleWindow(t, p.PeakStart, p.PeakEnd))
        post = 1;
      else if (post == 1)
        post = 2;
      const int weekday = Weekday(day);
      if (post == 1 && (weekday == 1 || weekday == 7)) post = 2;
    }
    if (!p.CapacitiveFromMeter) {
      // Tested after the peak, so the capacitive window wins where the two overlap.
      if (InScheduleWindow(t, p.CapacitiveStart, p.CapacitiveEnd))
        post = 3;
      else if (post == 3)
        post = 2;
    }
    if (!p.HolidaysFromMeter && post == 1 &&
        std::binary_search(holidays.begin(), holidays.end(), static_cast<std::int32_t>(day)))
      post = 2;
    const int month = SplitDate(day).month;
    // Must follow the tests above, which compare with 1 to 3. The shift turns the posts into 5 to
    // 7, hence the peak test for 1 or 5 further down.
    if ((p.SeasonalPeriod == 0 && month >= 5 && month <= 11) || p.SeasonalPeriod == 2) post += 4;
    v[base + 5] = post;
    const double f = (p.TransformerLosses + 1) * p.K;
    // The counts are 16-bit, low octet first: octets 16 and 2 make 16 + 512 = 528 before the
    // factor.
    v[base + 11] = (o[3] + 256.0 * o[4]) * f;
    v[base + 12] = (o[5] + 256.0 * o[6]) * f;
    // The octets hold the seconds left in a 12-bit number, and this is the time elapsed. With 300
    // left, 600 have passed and the factor is 6, so an energy of 100 gives a demand of 600.
    const double seconds = 900 - (o[0] + 256 * (o[1] & 15));
    v[base + 2] = seconds;
    // Seconds left above 900 come only from a faulty device: no demand rather than a negative one.
    const double factor = seconds > 0 ? 3600 / seconds : 0;
    v[base + 6] = factor * v[base + 11];
    v[base + 7] = factor * v[base + 12];
    const bool peak = post == 1 || post == 5;
    switch (p.Tariff) {
      case 0: v[base + 13] = peak ? p.BlueDemandPeak : p.BlueDemandOffPeak; break;
      case 1:
      case 2:
      case 3: v[base + 13] = p.GreenDemand; break;
      case 4: v[base + 13] = peak ? p.FreeBlueDemandPeak : p.FreeBlueDemandOffPeak; break;
      case 5: v[base + 13] = p.FreeGreenDemand; break;
      default: break;
    }
    // The tolerance follows the resolution set in the parameters; when that is below 1, the date
    // of the column decides.
    v[base + 14] = p.NormativeResolution == 1 ? 0.1 : p.NormativeResolution >= 2 ? 0.05 : t < 40436 ? 0.1 : 0.05;
    v[base + 15] = p.TestPeriod ? -1 : 0;
    FinishBlock(v, base);
  }
  currentVars_ = std::move(v);
  currentVarsLoaded_ = true;
}

void Unit_Vexor::CurrentVarsCombine() {
  const std::vector<SimulationMember> members = SimulationMembers();
  if (members.empty()) return;
  // Without a marked master the first member serves; with several, the last one marked.
  std::size_t master = 0;
  for (std::size_t i = 0; i < members.size(); ++i)
    if (members[i].Master) master = i;
  auto valuesOf = [](SimulationUnit* unit) {
    std::vector<double> v(kCurrentVarsValues, 0.0);
    // A member of another class gives zeros, and the zero date makes the loop below pass over it.
    auto* member = dynamic_cast<Unit_Vexor*>(unit);
    if (member == nullptr) return v;
    const VarsSetView view = member->Vars(-1);
    const auto records = view.Records();
    std::copy_n(records.begin(), std::min(records.size(), v.size()), v.begin());
    return v;
  };
  std::vector<double> c = valuesOf(members[master].Unit);
  const double km = members[master].K;
  // Only the energies are scaled by K; the demands are then worked out from them again, so the
  // factor is not applied twice.
  for (std::size_t base : {0u, 17u}) {
    c[base + 11] *= km;
    c[base + 12] *= km;
  }
  if (c[2] > 0) {
    c[6] = c[11] * 3600 / c[2];
    c[7] = c[12] * 3600 / c[2];
  }
  // A closed interval lasts a quarter of an hour, so its demand is four times its energy.
  c[23] = 4 * c[28];
  c[24] = 4 * c[29];
  // Intervals meet only when they end at the same instant, not merely at the same quarter of an hour.
  auto sameEnd = [](double a, double b) {
    // A date of 0 means no data, and two such dates must not count as equal.
    return a != 0 && b != 0 && SameSecond(RoundDateToInterval(a, 5), RoundDateToInterval(b, 5));
  };
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i == master) continue;
    const double k = members[i].K;
    const std::vector<double> m = valuesOf(members[i].Unit);
    if (m[1] == 0) continue;
    if (c[1] == 0) {
      // When the master has no data, the first member that has some lends its dates, elapsed
      // seconds, flags and posts, and later members are aligned to it.
      for (std::size_t f : {0u, 1u, 2u, 3u, 4u, 5u, 18u, 19u, 20u, 21u, 22u}) c[f] = m[f];
    }
    // Demand is added from the member's scaled energy, with the factor for the time that member's
    // interval has run.
    auto add = [&](std::size_t to, std::size_t from, double demandFactor) {
      c[to + 11] += k * m[from + 11];
      c[to + 12] += k * m[from + 12];
      c[to + 6] += k * m[from + 11] * demandFactor;
      c[to + 7] += k * m[from + 12] * demandFactor;
    };
    const double nowFactor = m[2] > 0 ? 3600 / m[2] : 0;
    // Clocks can differ around the turn of a quarter-hour: a member still in the interval that the
    // master has closed is added to the closed block. The second pair of tests covers the reverse,
    // a member that has already closed the master's running interval.
    if (sameEnd(m[1], c[1]))
      add(0, 0, nowFactor);
    else if (sameEnd(m[1], c[18]))
      add(17, 0, nowFactor);
    if (sameEnd(m[18], c[18]))
      add(17, 17, 4);
    else if (sameEnd(m[18], c[1]))
      add(0, 17, 4);
  }
  // Apparent demand and power factor cannot be summed over members, so they are derived once the
  // active and reactive totals are complete.
  FinishBlock(c, 0);
  FinishBlock(c, 17);
  currentVars_ = std::move(c);
  currentVarsLoaded_ = true;
}

}  // namespace vexor
