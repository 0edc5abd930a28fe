// Interval variables: one backward read of each table, placed by slot arithmetic.
#include "units/vexor/simulation/SimulationVars0.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "common/DaySerial.h"
#include "common/Intervals.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "units/vexor/settings/record/MeterSettingsRecord.h"
#include "units/vexor/simulation/SimulationPars.h"

namespace vexor {

namespace {

// Intervals lie 15 minutes apart, so this bound falls midway between the fourth (45 min after the
// first) and the fifth (60 min after); a window therefore holds at most four.
constexpr double kWindowSpan = 0.036458333333333336;  // 52 min 30 s
constexpr double kReferencePowerFactor = 0.92;

std::int64_t IntervalNumber(double date) { return QuarterHourIndex(date, 0); }

// Seconds of the day of a time of day, so that window bounds compare exactly.
std::int64_t DaySeconds(double timeOfDay) { return std::llround(timeOfDay * 86400.0); }

// Both bounds are inclusive and compared in whole seconds. An end of a day or more wraps to the
// next morning, and a start later than the end means the window crosses midnight: from 21:30
// (77400) to 06:00 (21600), 23:00 (82800) passes because t >= s.
bool InWindow(double intervalDate, double start, double end) {
  const std::int64_t t = DaySeconds(intervalDate - std::floor(intervalDate));
  const std::int64_t s = DaySeconds(start);
  std::int64_t e = DaySeconds(end);
  if (e >= 86400) e -= 86400;
  return s <= e ? (s <= t && t <= e) : (t >= s || t <= e);
}

// Taking off 7 min 30 s gives a reading dated exactly midnight to the day just ended; one dated
// 00:15 is the first of the new day.
double IntervalDay(double intervalDate) { return std::floor(intervalDate - kHalfInterval); }

// A date of 0 marks a slot without a reading, which is what every later pass tests.
struct Slot {
  double date = 0;
  std::array<std::uint8_t, 6> octets{};  // "Octeto 2" to "Octeto 7"
};

// The calendar facts of an interval's day, worked out once per day.
struct DayFacts {
  // No interval has this day, so the first one visited always fills the facts.
  double day = -1;
  int weekday = 0;
  int month = 0;
  bool holiday = false;
};

}  // namespace

// The half interval keeps the comparison away from the interval dates themselves. If the rounding
// leaves 10:00, the start is 10:07:30: the interval dated 10:00 stays with the previous record and
// 10:15 is the first under this one.
double SimulationParsStart(const SimulationPars& pars) {
  return RoundDateToInterval(pars.ValidFrom, 3) + kHalfInterval;
}

// Starts from the last record and steps back only when the date falls before the start of the
// current one, so the records must be in ascending order of validity. Dates before the first
// record still get record 0. The list must not be empty, as size() - 1 would wrap.
std::size_t ParsInForce::At(double date) {
  if (!chosen_ || date < start_) {
    if (!chosen_) index_ = pars_.size() - 1;
    while (index_ > 0 && SimulationParsStart(pars_[index_]) > date) --index_;
    start_ = SimulationParsStart(pars_[index_]);
    chosen_ = true;
  }
  return index_;
}

// Gives every quarter hour of the period and its margins a slot, counted backwards from the
// latest, fills the slots from the two tables, then turns the filled ones into intervals in
// ascending order. The output is replaced only on success; a database error returns with it
// untouched.
DaoStatus SimulationReadVars0(const SimulationUnit& unit, double StartDate, double EndDate,
                              const std::vector<SimulationPars>& ParsArrayPtr,
                              std::vector<SimulationVars0>& Vars0ArrayPtr) {
  // Without a record there is no K to scale the counts with, so the result is empty but not an
  // error.
  if (ParsArrayPtr.empty()) {
    Vars0ArrayPtr.clear();
    return DaoStatus::Ok();
  }
  const double first = SimulationPeriodStart(StartDate);
  const double last = SimulationPeriodEnd(EndDate);
  // The count covers the period and four intervals on each side. Bounds one day less a second
  // apart give 95.999 + 7, which rounds to 103, so slots 0 to 103 make 104: 96 plus 8.
  const auto n = static_cast<std::int64_t>(std::llround((last - first) * 96 + 7));
  if (n < 0) {
    Vars0ArrayPtr.clear();
    return DaoStatus::Ok();
  }
  // The number of the latest slot: slot 0 is the last interval of the hour after the period, and
  // higher slots are older.
  const std::int64_t g = IntervalNumber(last + kOneHour);
  std::vector<Slot> slotTable(static_cast<std::size_t>(n + 1));
  // Interruptions by slot, in the order read (the latest first).
  std::vector<std::pair<std::size_t, SimulationInterruption>> interruptions;
  auto slotOf = [&](double date) -> std::int64_t {
    const std::int64_t k = g - IntervalNumber(date);
    return k >= 0 && k <= n ? k : -1;
  };

  auto db = DaoDatabase::Open(unit.SimulationDatabase(), DaoOpenOptions{false, true});
  if (!db) return db.status();
  const double lower = first - kOneHour;
  {
    auto opened = db->OpenRecordset("Interrupções");
    if (!opened) return opened.status();
    DaoRecordset* rs = &*opened;
    if (DaoStatus st = rs->SetIndex("primarykey"); !st) return st;
    // Lands on the latest record not after the margin; from there the loop walks back in index
    // order until it passes the lower bound.
    if (DaoStatus st = rs->Seek(DaoSeek::LessEqual, {DaoValue(RoundDateToInterval(last + kOneHour, 3))}); !st)
      return st;
    if (!rs->NoMatch()) {
      const int f0 = rs->FieldIndex("Início");
      const int f1 = rs->FieldIndex("Término");
      const int f2 = rs->FieldIndex("SSU - Data");
      const int f3 = rs->FieldIndex("SSU - Octeto 2");
      while (!rs->Bof()) {
        SimulationInterruption e{};
        for (int i = 0; i < 9; ++i) {
          // The six octets are reached by offset from "SSU - Octeto 2", so their columns must stay
          // adjacent and in order in the table.
          auto v = rs->Field(i < 3 ? (i == 0 ? f0 : i == 1 ? f1 : f2) : f3 + i - 3);
          if (!v) return v.status();
          e[static_cast<std::size_t>(i)] = i < 3 ? v->AsDate() : static_cast<double>(v->AsByte());
        }
        // Records only get older from here on, so the first one below the bound ends the read.
        if (e[0] < lower) break;
        const std::int64_t k = slotOf(RoundDateToInterval(e[0], 5));
        if (k >= 0) interruptions.emplace_back(static_cast<std::size_t>(k), e);
        if (DaoStatus st = rs->MovePrevious(); !st) return st;
      }
    }
  }
  {
    auto opened = db->OpenRecordset("Medidor " + std::to_string(unit.SimulationMeter()) + " - medições");
    if (!opened) return opened.status();
    // Checked once here, not at every field of every row.
    DaoRecordset* rs = &*opened;
    if (DaoStatus st = rs->SetIndex("primarykey"); !st) return st;
    if (DaoStatus st = rs->Seek(DaoSeek::LessEqual, {DaoValue(last + kOneHour)}); !st) return st;
    if (!rs->NoMatch()) {
      const int dataField = rs->FieldIndex("Data");
      // The other five octets are read at the following field positions, so the column order of
      // the table matters here too.
      const int octet2 = rs->FieldIndex("Octeto 2");
      while (!rs->Bof()) {
        auto data = rs->Field(dataField);
        if (!data) return data.status();
        const double date = data->AsDate();
        if (date < lower) break;
        const std::int64_t k = slotOf(date);
        if (k >= 0) {
          // If two rows fall in the same slot, the one read last, which is the earlier in the
          // index, replaces the other entirely.
          Slot& slot = slotTable[static_cast<std::size_t>(k)];
          slot.date = date;
          for (int i = 0; i < 6; ++i) {
            auto v = rs->Field(octet2 + i);
            if (!v) return v.status();
            slot.octets[static_cast<std::size_t>(i)] = v->AsByte();
          }
        }
        if (DaoStatus st = rs->MovePrevious(); !st) return st;
      }
    }
  }
  // An interval the registrar saved with an interruption fills its gap.
  for (const auto& [k, e] : interruptions) {
    Slot& slot = slotTable[k];
    // A reading from the meter's own table is never replaced, and among several interruptions in
    // one slot the first that fits wins.
    if (slot.date != 0) continue;
    const double ssu = RoundDateToInterval(e[2], 5);
    // The saved octets count only if their own date falls in the slot where the interruption
    // began; otherwise they belong to another interval.
    if (e[2] > 0 && slotOf(ssu) == static_cast<std::int64_t>(k)) {
      slot.date = ssu;
      for (std::size_t i = 0; i < 6; ++i) slot.octets[i] = static_cast<std::uint8_t>(e[3 + i]);
    }
  }
  std::size_t present = 0;
  for (const Slot& slot : slotTable) present += slot.date != 0 ? 1 : 0;
  // Built oldest first in one pass; the record in force moves forward with the intervals.
  std::vector<SimulationVars0> result;
  result.reserve(present);
  // Empty slots are skipped in the result, so slot numbers and result positions differ; this map
  // leads an interruption to its interval and is left empty when there are none.
  std::vector<std::size_t> recordOfSlot(interruptions.empty() ? 0 : slotTable.size(), 0);
  std::size_t pi = 0;
  double nextStart = ParsArrayPtr.size() > 1 ? SimulationParsStart(ParsArrayPtr[1]) : 0;
  double start = SimulationParsStart(ParsArrayPtr[0]);
  for (std::size_t k = slotTable.size(); k-- > 0;) {
    const Slot& slot = slotTable[k];
    if (slot.date == 0) continue;
    // A gap in the readings can span several records, hence a loop. The size test comes first
    // because nextStart is 0 once no record follows.
    while (pi + 1 < ParsArrayPtr.size() && nextStart <= slot.date) {
      ++pi;
      start = nextStart;
      nextStart = pi + 1 < ParsArrayPtr.size() ? SimulationParsStart(ParsArrayPtr[pi + 1]) : 0;
    }
    const SimulationPars& p = ParsArrayPtr[pi];
    if (!recordOfSlot.empty()) recordOfSlot[k] = result.size();
    SimulationVars0& v = result.emplace_back();
    const std::uint8_t o2 = slot.octets[0], o3 = slot.octets[1];
    v.IntervalDate = slot.date;
    v.BillingFlag = (o2 >> 4) & 1;
    v.ReactiveIntervalFlag = (o2 >> 5) & 1;
    // Bit 0 of the second octet decides first, then bit 7 of the first. With o2 = 0x90 and an even
    // o3, BillingFlag is 1 and Post is 2.
    v.Post = (o3 & 1) != 0 ? 1 : (o2 & 128) != 0 ? 2 : 3;
    const double f = p.K * (1 + p.TransformerLosses);
    // Counts are stored low byte first, and the factor 4 turns a quarter hour's count into an
    // hourly rate. Octets 44 and 1 make 300; with K 0.5 and losses of 0.02 the demand is 0.5 *
    // 1.02 * 4 * 300 = 612.
    v.ActiveDemand = f * 4 * (slot.octets[3] * 256.0 + slot.octets[2]);
    v.ReactiveDemand = f * 4 * (slot.octets[5] * 256.0 + slot.octets[4]);
    v.ParsValidFrom = start;
  }
  for (auto& [k, e] : interruptions)
    if (slotTable[k].date != 0) result[recordOfSlot[k]].Interruptions.push_back(e);
  Vars0ArrayPtr = std::move(result);
  return DaoStatus::Ok();
}

// A two-pointer merge: both lists must be in ascending date order, and the result is too. Only the
// dates, flags, post and demands are carried over; interruptions and ParsValidFrom are not.
void SimulationMergeVars0(std::vector<SimulationVars0>& sum, const std::vector<SimulationVars0>& member, double K,
                          bool flagSource) {
  if (sum.empty() && member.empty()) return;
  std::vector<SimulationVars0> merged;
  merged.reserve(sum.size() + member.size());
  std::size_t i = 0, j = 0;
  auto fromSum = [&](SimulationVars0& to, const SimulationVars0& a) {
    to.IntervalDate = a.IntervalDate;
    to.BillingFlag = a.BillingFlag;
    to.ReactiveIntervalFlag = a.ReactiveIntervalFlag;
    to.Post = a.Post;
    to.ActiveDemand = a.ActiveDemand;
    to.ReactiveDemand = a.ReactiveDemand;
  };
  auto fromMember = [&](SimulationVars0& to, const SimulationVars0& b, bool alone) {
    // A matched interval keeps the date already in the sum.
    if (alone) to.IntervalDate = b.IntervalDate;
    to.ActiveDemand += K * b.ActiveDemand;
    to.ReactiveDemand += K * b.ReactiveDemand;
    // A flag source overwrites the flags gathered so far, but only in the intervals it has;
    // elsewhere the earlier ones stand.
    if (flagSource) {
      to.BillingFlag = b.BillingFlag;
      to.ReactiveIntervalFlag = b.ReactiveIntervalFlag;
      to.Post = b.Post;
    }
  };
  while (i < sum.size() || j < member.size()) {
    SimulationVars0 v;
    if (i < sum.size() && j < member.size()) {
      const double a = sum[i].IntervalDate, b = member[j].IntervalDate;
      // Dates less than about 0.04 s apart are one interval, which absorbs floating-point noise. A
      // full second is about 11.6 millionths of a day and keeps them apart.
      if (a > 0 && b > 0 && std::round((a - b) * 1e6) == 0) {
        fromSum(v, sum[i++]);
        fromMember(v, member[j++], false);
      } else if (a < b) {
        fromSum(v, sum[i++]);
      } else {
        fromMember(v, member[j++], true);
      }
    } else if (i < sum.size()) {
      fromSum(v, sum[i++]);
    } else {
      fromMember(v, member[j++], true);
    }
    merged.push_back(std::move(v));
  }
  sum = std::move(merged);
}

void SimulationDeriveVars0(double StartDate, double EndDate, std::vector<SimulationPars>& ParsArrayPtr,
                           std::vector<SimulationVars0>& Vars0ArrayPtr, const std::vector<std::int32_t>& Holydays) {
  if (ParsArrayPtr.empty() || Vars0ArrayPtr.empty()) {
    Vars0ArrayPtr.clear();
    return;
  }
  const double tangent = ReferenceTangent();
  std::vector<SimulationVars0>& v = Vars0ArrayPtr;
  ParsInForce inForce(ParsArrayPtr);
  DayFacts facts;
  // Runs from the latest interval to the earliest, because ParsInForce only moves backwards.
  for (std::size_t idx = v.size(); idx-- > 0;) {
    SimulationVars0& r = v[idx];
    SimulationPars& p = ParsArrayPtr[inForce.At(r.IntervalDate)];
    const double day = IntervalDay(r.IntervalDate);
    if (day != facts.day) {
      facts.day = day;
      facts.weekday = Weekday(day);
      facts.month = SplitDate(day).month;
      // The binary search needs Holydays in ascending order.
      facts.holiday = std::binary_search(Holydays.begin(), Holydays.end(), static_cast<std::int32_t>(day));
    }
    if (!p.ReactiveIntervalFromMeter) {
      const double shifted = r.IntervalDate - p.ReactiveIntervalStart;
      // The flag is the parity of the hours since ReactiveIntervalStart, so it flips every hour
      // and cuts the reactive windows there. With a start of 00:30, 01:45 is 4500 s on, hour 1,
      // flag 1.
      r.ReactiveIntervalFlag = (DaySeconds(shifted - std::floor(shifted)) % 86400 / 3600) % 2;
    }
    // With holidays left to the meter, the holiday step below is skipped, so working out the peak
    // here would put it back on holidays. The change stays in the caller's record.
    p.PeakFromMeter = p.PeakFromMeter || p.HolidaysFromMeter;
    if (!p.PeakFromMeter) {
      if (InWindow(r.IntervalDate, p.PeakStart, p.PeakEnd))
        r.Post = 1;
      else if (r.Post == 1)
        r.Post = 2;
      if (r.Post == 1 && (facts.weekday == 1 || facts.weekday == 7)) r.Post = 2;
    }
    if (!p.CapacitiveFromMeter) {
      // Comes after the peak step, so where the two windows overlap the capacitive one wins.
      if (InWindow(r.IntervalDate, p.CapacitiveStart, p.CapacitiveEnd))
        r.Post = 3;
      else if (r.Post == 3)
        r.Post = 2;
    }
    if (!p.HolidaysFromMeter && r.Post == 1 && facts.holiday) r.Post = 2;
    // The shift by 4 must follow the tests above, which know only posts 1 to 3. The month is that
    // of IntervalDay, so midnight opening 1 May still counts as April.
    switch (p.SeasonalPeriod) {
      case 0:
        if (facts.month >= 5 && facts.month <= 11) r.Post += 4;
        break;
      case 2: r.Post += 4; break;
      default: break;
    }
    r.ApparentDemand = std::sqrt(r.ActiveDemand * r.ActiveDemand + r.ReactiveDemand * r.ReactiveDemand);
    r.PowerFactor = r.ApparentDemand == 0 ? 0 : r.ActiveDemand / r.ApparentDemand;
    r.CapacitiveCorrection = r.ReactiveDemand - r.ActiveDemand * tangent;
    r.ActiveEnergy = r.ActiveDemand / 4;
    r.ReactiveEnergy = r.ReactiveDemand / 4;
    const bool peak = r.Post == 1 || r.Post == 5;
    const bool offPeak = r.Post == 2 || r.Post == 3 || r.Post == 6 || r.Post == 7;
    switch (p.Tariff) {
      case 0: r.ContractedDemand = peak ? p.BlueDemandPeak : offPeak ? p.BlueDemandOffPeak : 0; break;
      case 1: r.ContractedDemand = p.GreenDemand; break;
      case 2: r.ContractedDemand = p.ConventionalDemand; break;
      case 3: r.ContractedDemand = p.SpecialDemand; break;
      case 4: r.ContractedDemand = peak ? p.FreeBlueDemandPeak : offPeak ? p.FreeBlueDemandOffPeak : 0; break;
      case 5: r.ContractedDemand = p.FreeGreenDemand; break;
      default: r.ContractedDemand = 0; break;
    }
    if (p.DemandToleranceFixed)
      r.DemandTolerance = p.DemandTolerance;
    else if (p.NormativeResolution == 1)
      r.DemandTolerance = 0.10;
    else if (p.NormativeResolution == 2 || p.NormativeResolution == 3)
      r.DemandTolerance = 0.05;
    else
      r.DemandTolerance = StartDate >= kResolution2From ? 0.05 : 0.10;
    r.TestPeriod = p.TestPeriod ? -1 : 0;
    // Start() refers to the record of the latest At call, the one made for this interval.
    r.ParsValidFrom = inForce.Start();
  }

  // Reactive windows: at most an hour of consecutive intervals with one flag.
  auto close = [&](std::size_t from, std::size_t to) {
    double pm = 0, qm = 0;
    for (std::size_t k = from; k < to; ++k) {
      pm += v[k].ActiveDemand;
      qm += v[k].ReactiveDemand;
    }
    // Callers pass at least one interval, so the count is never zero.
    const double count = static_cast<double>(to - from);
    pm /= count;
    qm /= count;
    const double sm = std::sqrt(pm * pm + qm * qm);
    const double hcc = qm - pm * tangent;
    double pfw = 0, corrected = 0, excess = 0;
    if (sm != 0) {
      pfw = pm / sm;
      // Only a positive factor below the reference is charged. Means of 80 active and 60 reactive
      // give 0.8, so the corrected demand is 80 * 0.92 / 0.8 = 92 and each quarter hour's excess
      // is 80 * 0.15 / 4 = 3.
      if (pfw > 0 && pfw < kReferencePowerFactor) {
        corrected = pm * kReferencePowerFactor / pfw;
        excess = pm * (kReferencePowerFactor / pfw - 1) / 4;
      }
    }
    for (std::size_t k = from; k < to; ++k) {
      v[k].HourlyPowerFactor = pfw;
      v[k].HourlyCapacitiveCorrection = hcc;
      v[k].CorrectedDemand = corrected;
      v[k].ExcessReactiveEnergy = excess;
    }
  };
  // Windows and running day totals in one pass.
  std::size_t windowStart = 0;
  double dayActive = 0, dayReactive = 0, currentDay = 0;
  for (std::size_t k = 0; k < v.size(); ++k) {
    if (k > 0) {
      // The half second of slack keeps rounding in the dates from stretching a window.
      const bool late = (v[k].IntervalDate - v[windowStart].IntervalDate) * 86400.0 >= kWindowSpan * 86400.0 - 0.5;
      if (late || v[k].ReactiveIntervalFlag != v[windowStart].ReactiveIntervalFlag) {
        close(windowStart, k);
        windowStart = k;
      }
    }
    const double day = IntervalDay(v[k].IntervalDate);
    if (k == 0 || day != currentDay) {
      dayActive = dayReactive = 0;
      currentDay = day;
    }
    dayActive += v[k].ActiveEnergy;
    dayReactive += v[k].ReactiveEnergy;
    v[k].DayActiveEnergy = dayActive;
    v[k].DayReactiveEnergy = dayReactive;
  }
  close(windowStart, v.size());

  // The margins are cut only now, so windows that straddle a bound were averaged over their
  // intervals on both sides.
  const double from = SimulationPeriodStart(StartDate);
  const double to = SimulationPeriodEnd(EndDate);
  auto firstKept = std::find_if(v.begin(), v.end(),
                                [&](const SimulationVars0& r) { return CompareSeconds(r.IntervalDate, from) >= 0; });
  auto lastKept = std::find_if(firstKept, v.end(),
                               [&](const SimulationVars0& r) { return CompareSeconds(r.IntervalDate, to) > 0; });
  // The tail goes first: erasing the front would invalidate lastKept.
  v.erase(lastKept, v.end());
  v.erase(v.begin(), firstKept);
}

DaoStatus SimulationGetVars0(SimulationUnit& unit, double StartDate, double EndDate,
                             std::vector<SimulationPars>& ParsArrayPtr, std::vector<SimulationVars0>& Vars0ArrayPtr,
                             const std::vector<std::int32_t>& Holydays, bool LoadPrimitiveVarsOnly) {
  std::vector<SimulationVars0> result;
  if (unit.SimulationIsVirtual()) {
    bool firstMember = true;
    for (const SimulationMember& m : unit.SimulationMembers()) {
      std::vector<SimulationPars> memberPars;
      // Each member is read with its own records, since K and losses are its own; the virtual
      // unit's records serve only the derivation of the sum.
      if (DaoStatus st = SimulationGetPars(*m.Unit, 0, StartDate, EndDate, memberPars); !st) return st;
      std::vector<SimulationVars0> memberVars;
      if (DaoStatus st = SimulationGetVars0(*m.Unit, StartDate, EndDate, memberPars, memberVars, Holydays, true); !st)
        return st;
      // The first member supplies the flags until a later master overrides them, in line with
      // SimulationMasterMember.
      SimulationMergeVars0(result, memberVars, m.K, firstMember || m.Master);
      firstMember = false;
    }
    SimulationDeriveVars0(StartDate, EndDate, ParsArrayPtr, result, Holydays);
  } else {
    if (DaoStatus st = SimulationReadVars0(unit, StartDate, EndDate, ParsArrayPtr, result); !st) return st;
    if (!LoadPrimitiveVarsOnly) SimulationDeriveVars0(StartDate, EndDate, ParsArrayPtr, result, Holydays);
  }
  Vars0ArrayPtr = std::move(result);
  return DaoStatus::Ok();
}

}  // namespace vexor
