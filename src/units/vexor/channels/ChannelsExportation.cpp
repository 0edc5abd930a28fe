// The measurement exportation of the flow and quantities registrars.
#include "units/vexor/channels/ChannelsExportation.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "units/exports/IntervalExportFile.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/modUnit.h"
#include "units/vexor/channels/ChannelsVars.h"
#include "units/vexor/channels/Unit_Vexor_Channels.h"

namespace vexor {

namespace {

using exports::IntervalGrid;

// Field positions of "Medições" by name, found once.
std::vector<int> FieldPositions(const DaoRecordset& rs, const std::vector<std::string>& names) {
  std::vector<int> at;
  for (const std::string& n : names) at.push_back(rs.FieldIndex(n));
  return at;
}

// The rows from the seek on, in key order, up to the first one stamped after
// EndDate (field `dateAt`); fn(date) for each, until it returns false.
template <typename Fn>
DaoStatus ReadRows(DaoRecordset& rs, int dateAt, double EndDate, Fn&& fn) {
  const std::int64_t endSeconds = SerialToSeconds(EndDate);
  while (!rs.NoMatch() && !rs.Eof()) {
    const double date = rs.FieldDouble(dateAt);
    if (SerialToSeconds(date) > endSeconds) break;
    if (!fn(date)) break;
    if (DaoStatus s = rs.MoveNext(); !s) return s;
  }
  return DaoStatus::Ok();
}

// One kind's measurements of a period: read from the open unit database,
// then written through the shared interval table.
class Measurements {
 public:
  Measurements(const IntervalGrid& grid, const ExportationChoice& choice, double StartDate, double EndDate)
      : grid_(grid), choice_(choice), start_(StartDate), end_(EndDate) {}
  virtual ~Measurements() = default;
  Measurements(const Measurements&) = delete;
  Measurements& operator=(const Measurements&) = delete;
  // The period's rows afresh (a repaired file is read again); the stamps of
  // the rows read go to Stamps.
  virtual DaoStatus Read(DaoDatabase& db) = 0;
  // Refers to this object's slots.
  virtual exports::IntervalTable Table() const = 0;
  std::vector<double> Stamps;

 protected:
  IntervalGrid grid_;
  ExportationChoice choice_;
  double start_;
  double end_;
};

// The totals in litres of each channel's forward and reverse counters at the
// end of each interval and the volumes since the interval before.
class FlowMeasurements : public Measurements {
 public:
  using Measurements::Measurements;

  DaoStatus Read(DaoDatabase& db) override {
    Stamps.clear();
    auto k = ReadChannelConstants(db, {"K"});
    if (!k) return k.status();
    // Slot s: recorded flag, the eight totals in litres, the eight volumes.
    slots_.assign(static_cast<std::size_t>(grid_.N + 1), std::array<double, 17>{});
    auto rs = OpenTable(db, "Medições");
    if (!rs) return rs.status();
    if (DaoStatus s = rs->Seek(DaoSeek::LessEqual, {start_}); !s) return s;
    if (rs->NoMatch())
      if (DaoStatus s = rs->Seek(DaoSeek::Greater, {start_}); !s) return s;
    const std::vector<int> at =
        FieldPositions(*rs, {"Data", "Tot+ 1", "Tot- 1", "Tot+ 2", "Tot- 2", "Tot+ 3", "Tot- 3", "Tot+ 4", "Tot- 4"});
    const DaoStatus read = ReadRows(*rs, at[0], end_, [&](double date) {
      Stamps.push_back(date);
      const std::optional<std::int64_t> slot = grid_.SlotOf(date);
      if (!slot) return true;
      const std::int64_t s = std::max<std::int64_t>(*slot, 0);
      if (s > grid_.N) return false;
      std::array<double, 17>& v = slots_[static_cast<std::size_t>(s)];
      v[0] = 1;
      for (std::size_t c = 1; c <= 8; ++c) v[c] = rs->FieldDouble(at[c]) * (*k)[(c - 1) / 2] * 1000;
      return true;
    });
    if (!read) return read;

    // Gaps after the first reading repeat the totals before them.
    bool seen = false;
    for (std::size_t s = 0; s < slots_.size(); ++s) {
      if (slots_[s][0] == 1) {
        seen = true;
      } else if (seen) {
        for (std::size_t c = 1; c <= 8; ++c) slots_[s][c] = slots_[s - 1][c];
        slots_[s][0] = 1;
      }
    }
    for (std::size_t s = 1; s < slots_.size(); ++s)
      for (std::size_t c = 1; c <= 8; ++c) slots_[s][8 + c] = slots_[s][c] - slots_[s - 1][c];
    return DaoStatus::Ok();
  }

  exports::IntervalTable Table() const override {
    exports::IntervalTable table;
    table.Grid = grid_;
    table.MergeDateTime = choice_.MergeDateTime;
    for (int n = 1; n <= 4; ++n)
      for (const char* t : {"Tot+ ", "Tot- ", "Vol+ ", "Vol- "})
        table.Columns.push_back({t + std::to_string(n) + " [l]", "#,###,##0"});
    table.Line = [this, insert = choice_.InsertMissing](std::int64_t s, exports::IntervalLine& l) {
      const std::array<double, 17>& v = slots_[static_cast<std::size_t>(s)];
      const bool recorded = v[0] == 1;
      if (!recorded && !insert) return false;
      for (std::size_t n = 0; n < 4; ++n) {
        l.Values[4 * n].Number = v[2 * n + 1];
        l.Values[4 * n + 1].Number = v[2 * n + 2];
        l.Values[4 * n + 2].Number = v[2 * n + 9];
        l.Values[4 * n + 3].Number = v[2 * n + 10];
      }
      l.Red = !recorded;
      return true;
    };
    return table;
  }

 private:
  std::vector<std::array<double, 17>> slots_;
};

// Each channel's mean, lowest minimum and highest maximum over the readings
// after StartDate in each interval.
class QuantityMeasurements : public Measurements {
 public:
  using Measurements::Measurements;

  DaoStatus Read(DaoDatabase& db) override {
    Stamps.clear();
    auto k = ReadChannelConstants(db, {"K1", "K2"});
    if (!k) return k.status();
    slots_.assign(static_cast<std::size_t>(grid_.N + 1), Slot{});
    auto rs = OpenTable(db, "Medições");
    if (!rs) return rs.status();
    // A reading stamped at StartDate closes the interval before the period.
    if (DaoStatus s = rs->Seek(DaoSeek::Greater, {start_}); !s) return s;
    std::vector<std::string> names{"Data"};
    for (int n = 1; n <= 4; ++n) {
      const std::string c = "Canal " + std::to_string(n);
      for (const std::string& f : {c, c + " min", c + " max"}) names.push_back(f);
    }
    const std::vector<int> at = FieldPositions(*rs, names);
    return ReadRows(*rs, at[0], end_, [&](double date) {
      Stamps.push_back(date);
      const std::optional<std::int64_t> slot = grid_.SlotOf(date);
      if (!slot || *slot < 1) return true;
      if (*slot > grid_.N) return false;
      Slot& s = slots_[static_cast<std::size_t>(*slot)];
      s.count += 1;
      for (std::size_t n = 0; n < 4; ++n) {
        Channel& c = s.channels[n];
        const double k1 = (*k)[n], k2 = (*k)[4 + n];
        const double mean = rs->FieldDouble(at[3 * n + 1]), low = rs->FieldDouble(at[3 * n + 2]),
                     high = rs->FieldDouble(at[3 * n + 3]);
        // The registrar stores -1 for a channel without a value.
        if (mean != -1) {
          c.sum += mean * k1 + k2;
          c.means += 1;
        }
        if (low != -1 && (!c.hasMin || low * k1 + k2 < c.min)) {
          c.min = low * k1 + k2;
          c.hasMin = true;
        }
        if (high != -1 && (!c.hasMax || high * k1 + k2 > c.max)) {
          c.max = high * k1 + k2;
          c.hasMax = true;
        }
      }
      return true;
    });
  }

  exports::IntervalTable Table() const override {
    exports::IntervalTable table;
    table.Grid = grid_;
    table.MergeDateTime = choice_.MergeDateTime;
    for (int n = 1; n <= 4; ++n)
      for (const char* t : {" [", " min [", " max ["})
        table.Columns.push_back({"T" + std::to_string(n) + t + "°C]", "#,###,#0.0"});
    table.Line = [this, insert = choice_.InsertMissing, complete = choice_.Interval / 15.0](std::int64_t s,
                                                                                            exports::IntervalLine& l) {
      const Slot& v = slots_[static_cast<std::size_t>(s)];
      if (v.count == 0 && !insert) return false;
      for (std::size_t n = 0; n < 4; ++n) {
        const Channel& c = v.channels[n];
        l.Values[3 * n].Number = c.means > 0 ? c.sum / c.means : 0;
        l.Values[3 * n + 1].Number = c.min;
        l.Values[3 * n + 2].Number = c.max;
      }
      l.Red = insert && v.count != complete;
      return true;
    };
    return table;
  }

 private:
  // Per slot the readings counted; per channel the valid means and their
  // sum, the lowest valid minimum and the highest valid maximum.
  struct Channel {
    double means = 0, sum = 0, min = 0, max = 0;
    bool hasMin = false, hasMax = false;
  };
  struct Slot {
    double count = 0;
    std::array<Channel, 4> channels{};
  };
  std::vector<Slot> slots_;
};

// The kind's (4 flow, else quantities) exportation: the choice checked
// before anything is read, nothing written while the read names something
// instead.
std::int32_t ExportKind(std::int32_t type, const std::string& FileName, std::int32_t FileType, double StartDate,
                        double EndDate, const ExportationOptions& ExportationOptions, std::string& ErrorDescription,
                        const exports::PeriodRead& reading) {
  std::int32_t status = ExportationStatus::Failed;
  const std::optional<ExportationChoice> choice = exports::CheckIntervalExport(
      FileName, FileType, StartDate, EndDate, ChannelsExportationSource::kOptions,
      ChannelsExportationSource::Intervals(), ExportationOptions, status, ErrorDescription);
  if (!choice) return status;
  const IntervalGrid grid = IntervalGrid::Of(StartDate, EndDate, choice->Interval);
  std::unique_ptr<Measurements> m;
  if (type == 4)
    m = std::make_unique<FlowMeasurements>(grid, *choice, StartDate, EndDate);
  else
    m = std::make_unique<QuantityMeasurements>(grid, *choice, StartDate, EndDate);
  const DaoStatus read = reading.Run([&](DaoDatabase& db) { return m->Read(db); });
  if (std::string text = reading.Unread(read, m->Stamps); !text.empty()) {
    ErrorDescription = std::move(text);
    return ExportationStatus::Failed;
  }
  return reading.NamingLost(
      exports::WriteIntervalTable(m->Table(), FileName, FileType, StartDate, EndDate, ErrorDescription), m->Stamps,
      ErrorDescription);
}

}  // namespace

// Both kinds' exports on a database the caller opened.
std::int32_t modUnit_Vexor_HX::ExportMeasurements(const std::string& file, std::int32_t type, DaoDatabase& db,
                                                  double start, double end, const ExportationOptions& options,
                                                  std::string& error) {
  return ExportKind(4, file, type, start, end, options, error, exports::ReadOn(db));
}
std::int32_t modUnit_Vexor_HY::ExportMeasurements(const std::string& file, std::int32_t type, DaoDatabase& db,
                                                  double start, double end, const ExportationOptions& options,
                                                  std::string& error) {
  return ExportKind(5, file, type, start, end, options, error, exports::ReadOn(db));
}

ChannelsExportationSource::ChannelsExportationSource(Unit_Vexor_Channels& unit)
    : UnitExportationSource(unit), unit_(unit) {}

std::string ChannelsExportationSource::Id() const {
  return (unit_.UnitType() == 5 ? "Vexor-HY-" : "Vexor-HX-") + unit_.Id(false);
}

std::int32_t ChannelsExportationSource::Export(const std::string& FileName, std::int32_t FileType, double StartDate,
                                               double EndDate, const ExportationOptions& ExportationOptions,
                                               std::string& ErrorDescription) {
  return ExportKind(unit_.UnitType() == 5 ? 5 : 4, FileName, FileType, StartDate, EndDate, ExportationOptions,
                    ErrorDescription, exports::UnitRead(unit_, StartDate, EndDate));
}

std::vector<ReportPeriod> ChannelsExportationSource::GetPeriodDates(std::int32_t) { return MonthlyPeriods(); }

IExportation_& Unit_Vexor_Channels::ExportationSource() {
  if (!exportationSource_) exportationSource_ = std::make_unique<ChannelsExportationSource>(*this);
  return *exportationSource_;
}

}  // namespace vexor
