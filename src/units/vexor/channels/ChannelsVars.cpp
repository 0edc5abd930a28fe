// Graph sets of the flow and quantities registrars. Records are flat vectors
// of Doubles in the order of their set's var-id list.
#include "units/vexor/channels/ChannelsVars.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "common/DaySerial.h"
#include "common/Intervals.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "units/framework/SettingsRows.h"

namespace vexor {

namespace {

namespace cv = channel_vars;

// Reads the fields of the current row as RowReader does (null when absent or
// unreadable), by positions found once: looking each name up per row was
// most of the time a long period took.
class FieldsByPosition {
 public:
  // Index i of the readers below is the place of a name in `names`. Only a reference to the
  // recordset is kept, so it must outlive this object, and a read gives the row the recordset
  // stands on at that moment.
  FieldsByPosition(const DaoRecordset& rs, const std::vector<std::string>& names) : rs_(rs) {
    for (const std::string& n : names) at_.push_back(rs.FieldIndex(n));
  }
  // As a RowReader value's AsInt32() and AsDate() (0 when absent or
  // unreadable), read without making the value.
  std::int32_t Int32(std::size_t i) const { return static_cast<std::int32_t>(rs_.FieldInt64(at_[i])); }
  double Date(std::size_t i) const { return rs_.FieldDouble(at_[i]); }

 private:
  const DaoRecordset& rs_;
  std::vector<int> at_;
};

// Doubles per record, two leading values and then four channels: 38 = 2 + 4 * 9, 86 = 2 + 4 * 21,
// 14 = 2 + 4 * 3, 22 = 2 + 4 * 5. The lists of sets 0 and 1 have the same lengths, so a value
// added to a channel changes the list, the constant and the offsets below together.
constexpr std::size_t kFlowInterval = 38;
constexpr std::size_t kFlowDay = 86;
constexpr std::size_t kQuantitiesInterval = 14;
constexpr std::size_t kQuantitiesDay = 22;
constexpr double kTariffPost = 2;

// Volumes, totals and flows, each as net, plus and minus: the order in which FlowReadMeasurements
// writes a channel.
std::vector<std::int32_t> FlowNine(std::int32_t k) {
  return {cv::Volume(k, 0),    cv::Volume(k, 1),    cv::Volume(k, 2), cv::Totaliser(k, 0), cv::Totaliser(k, 1),
          cv::Totaliser(k, 2), cv::Flow(k, 0),      cv::Flow(k, 1),   cv::Flow(k, 2)};
}

// Adds six ids for the minima and six for the maxima. The loops count on each group being numbered
// without a hole, and FlowBuildDailyVars fills these places as value, time for net, plus and minus
// in turn.
std::vector<std::int32_t> FlowDayChannel(std::int32_t k) {
  std::vector<std::int32_t> ids = FlowNine(k);
  for (std::int32_t id = cv::FlowMin(k, 0); id <= cv::FlowMinTime(k, 2); ++id) ids.push_back(id);
  for (std::int32_t id = cv::FlowMax(k, 0); id <= cv::FlowMaxTime(k, 2); ++id) ids.push_back(id);
  return ids;
}

template <class Build>
std::vector<std::int32_t> Map(std::vector<std::int32_t> head, Build channel) {
  for (std::int32_t k = 0; k < 4; ++k) {
    const std::vector<std::int32_t> ids = channel(k);
    head.insert(head.end(), ids.begin(), ids.end());
  }
  return head;
}

struct Maps {
  std::vector<std::int32_t> current, set0, set1, set2, set3;
};

// Built on the first call and then shared, so the pointers Pick hands out stay valid while the
// program runs. Set -1 has 3 + 4 * 10 = 43 ids, then -2 and 36 negated ones that leave out the
// status.
const Maps& FlowMaps() {
  static const Maps maps = [] {
    Maps m;
    m.current = Map({1, 2, 8}, [](std::int32_t k) {
      std::vector<std::int32_t> ids{cv::Status(k)};
      for (std::int32_t id : FlowNine(k)) ids.push_back(id);
      return ids;
    });
    m.current.push_back(-2);
    for (std::int32_t k = 0; k < 4; ++k)
      for (std::int32_t id : FlowNine(k)) m.current.push_back(-id);
    m.set0 = Map({2, 8}, FlowNine);
    m.set1 = Map({2, 8}, FlowDayChannel);
    m.set2 = {2, 8};
    m.set3 = Map({3, 4}, FlowDayChannel);
    return m;
  }();
  return maps;
}

// Set -1 has 5 + 4 * 4 = 21 ids at positions 0 to 20, then -2 at 21 and 4 * 3 negated ids at 22 to
// 33.
const Maps& QuantitiesMaps() {
  static const Maps maps = [] {
    Maps m;
    m.current = Map({1, 2, 8, 21000, 21001}, [](std::int32_t k) {
      return std::vector<std::int32_t>{cv::TemperatureNow(k), cv::TemperatureMean(k), cv::TemperatureMin(k),
                                       cv::TemperatureMax(k)};
    });
    m.current.push_back(-2);
    for (std::int32_t k = 0; k < 4; ++k)
      for (std::int32_t id : {cv::TemperatureMean(k), cv::TemperatureMin(k), cv::TemperatureMax(k)})
        m.current.push_back(-id);
    const auto three = [](std::int32_t k) {
      return std::vector<std::int32_t>{cv::TemperatureMean(k), cv::TemperatureMin(k), cv::TemperatureMax(k)};
    };
    const auto five = [](std::int32_t k) {
      return std::vector<std::int32_t>{cv::TemperatureMean(k), cv::TemperatureMin(k), cv::TemperatureMinTime(k),
                                       cv::TemperatureMax(k), cv::TemperatureMaxTime(k)};
    };
    m.set0 = Map({2, 8}, three);
    m.set1 = Map({2, 8}, five);
    m.set2 = {2, 8};
    m.set3 = Map({3, 4}, five);
    return m;
  }();
  return maps;
}

const std::vector<std::int32_t>* Pick(const Maps& m, std::int32_t VarsSet) {
  switch (VarsSet) {
    case -1: return &m.current;
    case 0: return &m.set0;
    case 1: return &m.set1;
    case 2: return &m.set2;
    case 3: return &m.set3;
    default: return nullptr;
  }
}

}  // namespace

// Indexed by 4 * suffix + channel, both from 0: with "K1" and "K2" the K2 of channel 3 is at 4 + 2
// = 6, read from "Canal 3 - K2". A table without rows is no error; flow totals scaled with its
// zeros come out as 0.
DaoResult<std::vector<double>> ReadChannelConstants(DaoDatabase& db, const std::vector<std::string>& suffixes) {
  std::vector<double> k(4 * suffixes.size(), 0.0);
  auto rs = OpenTable(db, "Configurações gerais");
  if (!rs) return rs.status();
  if (DaoStatus s = rs->MoveFirst(); !s) return s;
  if (rs->Eof()) return k;
  const RowReader row(*rs);
  for (std::size_t s = 0; s < suffixes.size(); ++s)
    for (std::size_t n = 0; n < 4; ++n) k[4 * s + n] = row.Double("Canal " + std::to_string(n + 1) + " - " + suffixes[s]);
  return k;
}

namespace {

// Whole quarter hours from the period start to a moment, less one: the index
// of the interval that ends at that moment (negative at or before the start).
std::int64_t QuarterIndex(double start, double at) {
  // Rounding to whole minutes removes the error of the date fraction; the division then truncates
  // towards zero. With a start of 00:00, 00:00 gives -15 / 15 = -1, 00:01 gives -14 / 15 = 0,
  // 00:29 gives 0 and 00:30 gives 1.
  const double minutes = std::nearbyint((at - start) * 1440.0 - 15.0);
  return static_cast<std::int64_t>(std::trunc(minutes / 15.0));
}

double IntervalEnd(double start, std::int64_t i) {
  return AddSeconds(start, (i + 1) * 15 * 60);
}

}  // namespace

const std::vector<std::int32_t>* FlowVarsMap(std::int32_t VarsSet) { return Pick(FlowMaps(), VarsSet); }
const std::vector<std::int32_t>* QuantitiesVarsMap(std::int32_t VarsSet) { return Pick(QuantitiesMaps(), VarsSet); }

std::size_t FlowRecordLength(std::int32_t VarsSet) {
  return VarsSet == 0 ? kFlowInterval : VarsSet == 1 ? kFlowDay : 0;
}
std::size_t QuantitiesRecordLength(std::int32_t VarsSet) {
  return VarsSet == 0 ? kQuantitiesInterval : VarsSet == 1 ? kQuantitiesDay : 0;
}

// Rows are placed by time in `work`, then gaps are filled, and only then are volumes taken as
// differences of neighbouring rows. With the gaps still empty, a volume would be minus the whole
// total, and the next one the whole total.
DaoResult<std::vector<double>> FlowReadMeasurements(DaoDatabase& db, double StartDate, double EndDate) {
  auto k = ReadChannelConstants(db, {"K"});
  if (!k) return k.status();
  StartDate = RoundDateToInterval(StartDate, 4);
  EndDate = RoundDateToInterval(EndDate, 5);
  const std::int64_t c = QuarterIndex(StartDate, EndDate);
  if (c < 0) return std::vector<double>{};
  // For 00:00 to 01:00, c is 3 and n is 4: four intervals need five rows of totals.
  const std::int64_t n = c + 1;
  // Row r: the totals at StartDate + 15 r minutes; row 0 the baseline.
  std::vector<std::array<double, 9>> work(static_cast<std::size_t>(n + 1), std::array<double, 9>{});
  auto rs = OpenTable(db, "Medições");
  if (!rs) return rs.status();
  // Volumes are differences, so reading starts at the last row at or before the start, which
  // becomes the baseline. When no row is that old, it starts at the first later one.
  if (DaoStatus s = rs->Seek(DaoSeek::LessEqual, {StartDate}); !s) return s;
  if (rs->NoMatch())
    if (DaoStatus s = rs->Seek(DaoSeek::Greater, {StartDate}); !s) return s;
  std::vector<std::string> names{"Data"};
  for (std::size_t ch = 0; ch < 4; ++ch) {
    names.push_back("Tot+ " + std::to_string(ch + 1));
    names.push_back("Tot- " + std::to_string(ch + 1));
  }
  const FieldsByPosition row(*rs, names);
  // Compared in whole seconds, so that a tiny error in a stored date does not drop the row that
  // closes the period. Leaving the loop at the first later date needs ascending rows.
  const std::int64_t endSeconds = SerialToSeconds(EndDate);
  std::int64_t last = 0;
  while (!rs->NoMatch() && !rs->Eof()) {
    const double date = row.Date(0);
    if (SerialToSeconds(date) > endSeconds) break;
    // With a start of 00:00, 00:15 has q = 0 and goes to row 1; the start and anything older go to
    // row 0. Of two dates in one row, the later one's totals stay.
    const std::int64_t q = QuarterIndex(StartDate, date);
    const std::int64_t r = q < 0 ? 0 : q + 1;
    // Rows past the last whole interval of the period cannot occur (EndDate
    // is on a boundary), but a stamp is outside input: bounded anyway.
    if (r > n) break;
    std::array<double, 9>& w = work[static_cast<std::size_t>(r)];
    w[0] = 1;
    for (std::size_t ch = 0; ch < 4; ++ch) {
      w[2 * ch + 1] = row.Int32(2 * ch + 1) * (*k)[ch];
      w[2 * ch + 2] = row.Int32(2 * ch + 2) * (*k)[ch];
    }
    last = r;
    if (DaoStatus s = rs->MoveNext(); !s) return s;
  }
  // Gaps repeat the totals before them, from the first row read on.
  bool seen = false;
  for (std::int64_t r = 0; r <= last; ++r) {
    auto& w = work[static_cast<std::size_t>(r)];
    if (w[0] == 1) {
      seen = true;
    } else if (seen) {
      const auto& before = work[static_cast<std::size_t>(r - 1)];
      for (std::size_t f = 1; f < 9; ++f) w[f] = before[f];
    }
  }
  // Filled through a bare pointer, so each pass below must write exactly 38 values. With only a
  // baseline read, `last` is 0 and the list is empty.
  std::vector<double> out(static_cast<std::size_t>(last) * kFlowInterval);
  double* o = out.data();
  // IntervalEnd's arithmetic, the start converted once.
  const std::int64_t startSeconds = SerialToSeconds(StartDate);
  for (std::int64_t r = 1; r <= last; ++r) {
    const auto& now = work[static_cast<std::size_t>(r)];
    const auto& before = work[static_cast<std::size_t>(r - 1)];
    *o++ = SecondsToSerial(startSeconds + r * 15 * 60);
    *o++ = kTariffPost;
    for (std::size_t ch = 0; ch < 4; ++ch) {
      const double totPlus = now[2 * ch + 1], totMinus = now[2 * ch + 2];
      const double volPlus = totPlus - before[2 * ch + 1], volMinus = totMinus - before[2 * ch + 2];
      const double volNet = volPlus - volMinus;
      // A flow is the quarter hour's volume times 4, an hourly rate: a plus volume of 10 and a
      // minus volume of 2 give a net of 8 and flows of 32, 40 and 8.
      for (double v : {volNet, volPlus, volMinus, totPlus - totMinus, totPlus, totMinus, 4 * volNet, 4 * volPlus,
                       4 * volMinus})
        *o++ = v;
    }
  }
  return out;
}

namespace {

// The day of an interval record: its end, less a second, so midnight closes the day before.
double DayOf(double intervalEnd) { return DateOnly(AddSeconds(intervalEnd, -1)); }

}  // namespace

// Works in passes that build on each other: extremes and each day's last record, closing totals,
// volumes from the totals, mean flows from the volumes. Records must ascend, since a change of day
// opens a new one. Within a day's channel, volumes are at 0, totals at 3, mean flows at 6, minima
// at 9 and maxima at 15.
std::vector<double> FlowBuildDailyVars(const std::vector<double>& intervals) {
  const std::size_t records = intervals.size() / kFlowInterval;
  if (records == 0) return {};
  const auto at = [&](std::size_t j, std::size_t f) { return intervals[j * kFlowInterval + f]; };
  std::vector<std::vector<double>> days;
  std::vector<std::size_t> lastRecord;
  double day = 0;
  for (std::size_t j = 0; j < records; ++j) {
    const double d = DayOf(at(j, 0));
    if (days.empty() || d != day) {
      day = d;
      days.emplace_back(kFlowDay, 0.0);
      days.back()[0] = d;
      lastRecord.push_back(j);
    }
    std::vector<double>& rec = days.back();
    lastRecord.back() = j;
    for (std::size_t ch = 0; ch < 4; ++ch) {
      for (std::size_t dir = 0; dir < 3; ++dir) {
        const double flow = at(j, 2 + 9 * ch + 6 + dir);
        // For ch = 1 and dir = 1 the flow is at 2 + 9 + 6 + 1 = 18, its minimum at 2 + 21 + 9 + 2
        // = 34 and the time at 35. A time of 0 means no extreme yet, so the first interval is
        // taken whatever its flow.
        double* low = &rec[2 + 21 * ch + 9 + 2 * dir];
        double* high = &rec[2 + 21 * ch + 15 + 2 * dir];
        // Ties keep the earlier interval.
        if (low[1] == 0 || low[0] > flow) {
          low[0] = flow;
          low[1] = at(j, 0);
        }
        if (high[1] == 0 || high[0] < flow) {
          high[0] = flow;
          high[1] = at(j, 0);
        }
      }
    }
  }
  const std::size_t k = days.size() - 1;
  for (std::size_t d = 0; d <= k; ++d) {
    const std::size_t j = lastRecord[d];
    days[d][1] = at(j, 1);
    for (std::size_t ch = 0; ch < 4; ++ch)
      for (std::size_t f = 0; f < 3; ++f) days[d][2 + 21 * ch + 3 + f] = at(j, 2 + 9 * ch + 3 + f);
  }
  // Volumes: the day's total less the day before's; the first day from the
  // total at the start of its first interval.
  for (std::size_t d = 0; d <= k; ++d) {
    for (std::size_t ch = 0; ch < 4; ++ch) {
      for (std::size_t f = 0; f < 3; ++f) {
        // If the first interval ends on a total of 500 with a volume of 20, the total before it
        // was 480; a first day closing on 620 then has a volume of 140.
        const double total = days[d][2 + 21 * ch + 3 + f];
        const double before = d > 0 ? days[d - 1][2 + 21 * ch + 3 + f]
                                    : at(0, 2 + 9 * ch + 3 + f) - at(0, 2 + 9 * ch + f);
        days[d][2 + 21 * ch + f] = total - before;
      }
    }
  }
  // Mean flows over the hours each day covers.
  const double firstStart = AddSeconds(at(0, 0), -15 * 60);
  const double lastEnd = at(records - 1, 0);
  const auto hours = [](double from, double to) {
    return std::trunc(static_cast<double>(SerialToSeconds(to) - SerialToSeconds(from)) / 60.0) / 60.0;
  };
  for (std::size_t d = 0; d <= k; ++d) {
    // Days between the first and the last count as full. A first interval ending at 06:15 starts
    // at 06:00, so a first day followed by others covers 18 hours; the last day runs from its
    // midnight to the last end.
    double h = 24;
    if (d == 0 && d == k) {
      h = hours(firstStart, lastEnd);
    } else if (d == 0) {
      h = hours(firstStart, days[0][0] + 1);
    } else if (d == k) {
      h = hours(days[k][0], lastEnd);
    }
    // A cover of zero hours gives a flow of 0 instead of a division by zero.
    for (std::size_t ch = 0; ch < 4; ++ch)
      for (std::size_t f = 0; f < 3; ++f)
        days[d][2 + 21 * ch + 6 + f] = h > 0 ? days[d][2 + 21 * ch + f] / h : 0;
  }
  std::vector<double> out;
  out.reserve(days.size() * kFlowDay);
  for (const auto& d : days) out.insert(out.end(), d.begin(), d.end());
  return out;
}

// Readings are not running totals, so there is no baseline row and no filling of gaps: slot i is
// interval i, and a slot without a row is passed over at the end.
DaoResult<std::vector<double>> QuantitiesReadMeasurements(DaoDatabase& db, double StartDate, double EndDate) {
  auto k = ReadChannelConstants(db, {"K1", "K2"});
  if (!k) return k.status();
  StartDate = RoundDateToInterval(StartDate, 4);
  EndDate = RoundDateToInterval(EndDate, 5);
  const std::int64_t c = QuarterIndex(StartDate, EndDate);
  if (c < 0) return std::vector<double>{};
  std::vector<std::array<double, 13>> work(static_cast<std::size_t>(c + 1), std::array<double, 13>{});
  auto rs = OpenTable(db, "Medições");
  if (!rs) return rs.status();
  // A row dated exactly at the start closes the interval before the period, so the search begins
  // after it.
  if (DaoStatus s = rs->Seek(DaoSeek::Greater, {StartDate}); !s) return s;
  std::vector<std::string> names{"Data"};
  for (std::size_t ch = 0; ch < 4; ++ch) {
    const std::string name = "Canal " + std::to_string(ch + 1);
    for (const char* suffix : {"", " min", " max"}) names.push_back(name + suffix);
  }
  const FieldsByPosition row(*rs, names);
  while (!rs->NoMatch() && !rs->Eof()) {
    const double date = row.Date(0);
    if (CompareSeconds(date, EndDate) > 0) break;
    const std::int64_t i = QuarterIndex(StartDate, date);
    if (i >= 0 && i <= c) {
      std::array<double, 13>& w = work[static_cast<std::size_t>(i)];
      w[0] = 1;
      for (std::size_t ch = 0; ch < 4; ++ch) {
        const std::array<std::int32_t, 3> raw{row.Int32(1 + 3 * ch), row.Int32(2 + 3 * ch),
                                              row.Int32(3 + 3 * ch)};
        // K1 is the factor at ch and K2 the offset at 4 + ch: with K1 = 0.1 and K2 = -50 a raw 700
        // becomes 20.
        for (std::size_t j = 0; j < 3; ++j)
          // The missing marker stays the marker: scaled it would read as a value.
          w[1 + 3 * ch + j] = raw[j] == -1 ? -1.0 : (*k)[ch] * raw[j] + (*k)[4 + ch];
      }
    }
    if (DaoStatus s = rs->MoveNext(); !s) return s;
  }
  std::vector<double> out;
  for (std::int64_t i = 0; i <= c; ++i) {
    const auto& w = work[static_cast<std::size_t>(i)];
    if (w[0] != 1) continue;
    // The stamp comes from the slot, not from the stored date: with a start of 00:00, a row of
    // 00:16 is given out as 00:15.
    out.push_back(IntervalEnd(StartDate, i));
    out.push_back(kTariffPost);
    out.insert(out.end(), w.begin() + 1, w.end());
  }
  return out;
}

// One pass, in which the open day is the last 22 doubles of `out`. Sums and counts stay outside
// the record until `close` turns them into a mean.
std::vector<double> QuantitiesBuildDailyVars(const std::vector<double>& intervals) {
  const std::size_t records = intervals.size() / kQuantitiesInterval;
  if (records == 0) return {};
  const auto at = [&](std::size_t j, std::size_t f) { return intervals[j * kQuantitiesInterval + f]; };
  std::vector<double> out;
  std::array<double, 4> sums{};
  std::array<int, 4> counts{};
  double day = 0;
  // Must run before `out` grows, as it works on the last record. Means of 20, -1 and 22 give 42
  // over 2 readings, so 21. A time still at 0 shows that no valid extreme came.
  const auto close = [&] {
    double* rec = &out[out.size() - kQuantitiesDay];
    for (std::size_t ch = 0; ch < 4; ++ch) {
      double* c = rec + 2 + 5 * ch;
      c[0] = counts[ch] > 0 ? sums[ch] / counts[ch] : -1.0;
      // A channel-day without a valid reading has no lowest or highest either.
      if (c[2] == 0) c[1] = -1;
      if (c[4] == 0) c[3] = -1;
    }
    sums = {};
    counts = {};
  };
  for (std::size_t j = 0; j < records; ++j) {
    const double d = DayOf(at(j, 0));
    if (out.empty() || d != day) {
      if (!out.empty()) close();
      day = d;
      out.resize(out.size() + kQuantitiesDay, 0.0);
      out[out.size() - kQuantitiesDay] = d;
      out[out.size() - kQuantitiesDay + 1] = kTariffPost;
    }
    // Taken anew for each interval, since the resize above can move the storage.
    double* rec = &out[out.size() - kQuantitiesDay];
    for (std::size_t ch = 0; ch < 4; ++ch) {
      const double mean = at(j, 2 + 3 * ch), low = at(j, 3 + 3 * ch), high = at(j, 4 + 3 * ch);
      double* c = rec + 2 + 5 * ch;
      if (mean != -1) {
        sums[ch] += mean;
        ++counts[ch];
      }
      // Ties keep the earlier interval; a missing reading takes no part.
      if (low != -1 && (c[2] == 0 || c[1] > low)) {
        c[1] = low;
        c[2] = at(j, 0);
      }
      if (high != -1 && (c[4] == 0 || c[3] < high)) {
        c[3] = high;
        c[4] = at(j, 0);
      }
    }
  }
  // No change of day follows the last interval, so its day is closed here; `out` has a record
  // because `records` is not 0.
  close();
  return out;
}

}  // namespace vexor
