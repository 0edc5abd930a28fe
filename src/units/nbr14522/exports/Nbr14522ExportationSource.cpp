/*
 * Builds the table of a period at a chosen interval and writes it to a file. ExportIntervalTable
 * checks the request, lays out a grid of intervals, sums the 5-minute records of each channel
 * group into it, and gives the writer a callback that produces one line at a time. ChannelTable
 * must run before the records are read, because it decides whether a channel is summed or keeps
 * its lowest or highest value. The totals stay whole numbers until the callback applies each
 * channel's factor. The class at the end ties this to a unit and its stored periods.
 */
#include "units/nbr14522/exports/Nbr14522ExportationSource.h"

#include <cfenv>
#include <cmath>

#include "common/ByteString.h"
#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "units/exports/IntervalExportFile.h"
#include "units/nbr14522/Nbr14522Cache.h"
#include "units/nbr14522/Unit_NBR14522.h"
#include "units/nbr14522/exports/Nbr14522BillingExport.h"
#include "units/nbr14522/exports/Nbr14522EnergyCounters.h"
#include "units/nbr14522/protocol/Nbr14522Frame.h"

namespace vexor::nbr14522 {

namespace {

std::int64_t NearestHalfEven(double v) {
  // nearbyint follows the thread's rounding mode, so it is set to nearest for this call and put
  // back for the caller. Halves go to the even number: 2.5 to 2, 3.5 to 4.
  const int mode = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const double r = std::nearbyint(v);
  std::fesetround(mode);
  return static_cast<std::int64_t>(r);
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  // C++ division cuts toward zero: -5 / 15 gives 0, which would put a stamp before the grid into
  // its first interval. With a remainder and unlike signs the quotient is lowered to -1.
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// One channel group in one interval: how many records fell into it and the three raw, unscaled
// values.
struct Accumulated {
  std::int32_t count = 0;
  std::array<std::int32_t, 3> v{};
};

}  // namespace

std::array<ChannelColumn, 21> ChannelTable(const std::array<std::string, 7>& answers21, double Kv, double Ki,
                                           std::int32_t Interval) {
  std::array<ChannelColumn, 21> t{};
  // Turns an interval's total into an hourly rate, 4 for 15 minutes. Voltages and currents use it,
  // while energies stay totals. The interval must not be 0.
  const double perHour = 60.0 / Interval;
  for (int g = 0; g < 7; ++g) {
    const std::string& text = answers21[static_cast<std::size_t>(g)];
    // A group without a whole, readable block leaves its three columns at their defaults, as does
    // an unknown code further down; the other groups keep their places.
    if (text.size() != kBlockTextLength) continue;
    const auto a = AnswerFromHex(text);
    if (!a) continue;
    const auto codes = ChannelCodes(*a);
    for (std::size_t k = 0; k < 3; ++k) {
      // Each channel has a numerator and a denominator of three BCD bytes, six bytes apart from
      // the next channel's: the third one's lie at 140 and 143. A zero denominator is passed over
      // before the division.
      const auto num = BcdNumber(*a, 128 + 6 * k, 3), den = BcdNumber(*a, 131 + 6 * k, 3);
      if (!num || !den || *den == 0) continue;
      const double ratio = static_cast<double>(*num) / static_cast<double>(*den);
      ChannelColumn& c = t[3 * static_cast<std::size_t>(g) + k];
      const std::uint8_t code = codes[k];
      static constexpr const char* kPhase[3] = {"a", "b", "c"};
      switch (code) {
        case 0x01: c = {"Ep+ [Wh]", ratio * Kv * Ki}; break;
        case 0x10: c = {"Eq+ ind [varh]", ratio * Kv * Ki}; break;
        case 0x11: c = {"Eq+ cap [varh]", ratio * Kv * Ki}; break;
        case 0x14: c = {"Ep- [Wh]", ratio * Kv * Ki}; break;
        case 0x15: c = {"Eq- ind [varh]", ratio * Kv * Ki}; break;
        case 0x16: c = {"Eq- cap [varh]", ratio * Kv * Ki}; break;
        case 0x17:
        case 0x18:
        // The distance from the first code of the run picks the phase letter: 0x18 - 0x17 = 1
        // gives "Vb [V]".
        case 0x19: c = {std::string("V") + kPhase[code - 0x17] + " [V]", ratio * Kv * perHour}; break;
        case 0x20:
        case 0x21:
        case 0x22: c = {std::string("I") + kPhase[code - 0x20] + " [A]", ratio * Ki * perHour}; break;
        case 0x30:
        case 0x31:
        case 0x32: c = {std::string("DHT V") + kPhase[code - 0x30] + " [%]", ratio}; break;
        case 0x33:
        case 0x34:
        case 0x35: c = {std::string("DHT I") + kPhase[code - 0x33] + " [%]", ratio}; break;
        case 0x36:
        case 0x37:
        case 0x38:
          // Maxima and minima keep the value of one 5-minute record and not a sum, so their hourly
          // factor is 60 / 5 = 12 whatever the interval.
          c = {std::string("V") + kPhase[code - 0x36] + " max [V]", ratio * Kv * 12, ChannelKind::Maximum};
          break;
        case 0x39: c = {"Va min [V]", ratio * Kv * 12, ChannelKind::Minimum}; break;
        case 0x40: c = {"Vb min [V]", ratio * Kv * 12, ChannelKind::Minimum}; break;
        case 0x41: c = {"Vc min [V]", ratio * Kv * 12, ChannelKind::Minimum}; break;
        default: break;
      }
    }
  }
  return t;
}

std::int32_t ExportIntervalTable(const std::string& DatabasePath, const std::string& FileName, std::int32_t FileType,
                                 double StartDate, double EndDate, const ExportationOptions& ExportationOptions,
                                 std::string& ErrorDescription) {
  // The path is wrapped as a reading, so both overloads share one implementation.
  return ExportIntervalTable(exports::ReadAt(DatabasePath), FileName, FileType, StartDate, EndDate, ExportationOptions,
                             ErrorDescription);
}

std::int32_t ExportIntervalTable(const exports::PeriodRead& reading, const std::string& FileName, std::int32_t FileType,
                                 double StartDate, double EndDate, const ExportationOptions& ExportationOptions,
                                 std::string& ErrorDescription) {
  std::int32_t status = ExportationStatus::Failed;
  const std::optional<ExportationChoice> choice = exports::CheckIntervalExport(
      FileName, FileType, StartDate, EndDate, Nbr14522ExportationSource::kOptions,
      Nbr14522ExportationSource::Intervals(), ExportationOptions, status, ErrorDescription);
  // The check has already filled in the status and the description, so a refused request goes back
  // before the database is read.
  if (!choice) return status;
  const std::int32_t I = choice->Interval;
  // The grid: the start to the minute, back to a whole interval of its day;
  // interval j ends at Origin + (j + 1) × I and holds the stamps 5 minutes
  // after its start up to its end.
  exports::IntervalGrid grid;
  grid.Interval = I;
  // Counted in whole minutes: a start at 10:07 with 15-minute intervals is minute 607 of its day
  // and goes back to 600, 10:00.
  grid.Origin = FloorDiv(NearestHalfEven(StartDate * 1440), I) * I;
  // Taking off 5 puts a stamp on an interval's end into the interval it closes. From 10:00 to
  // 11:00 with 15 minutes, (60 - 5) / 15 = 3, so N is 4 and no empty fifth interval appears.
  const std::int64_t last = (NearestHalfEven(EndDate * 1440) - grid.Origin - 5) / I;
  grid.N = last + 1;

  std::array<ChannelColumn, 21> channels{};
  std::vector<std::array<Accumulated, 7>> acc;
  std::vector<double> stamps;
  const DaoStatus read = reading.Run([&](DaoDatabase& db) -> DaoStatus {
    // The stamps are cleared here and the totals assigned afresh below, so a repeated call of this
    // function would not count records twice.
    stamps.clear();
    double Kv = 0, Ki = 0;
    {
      auto rs = db.OpenKeyed("Configurações gerais");
      if (!rs) return rs.status();
      if (!rs->Eof()) {
        Kv = rs->FieldOrNull(rs->FieldIndex("Kv")).AsDouble();
        Ki = rs->FieldOrNull(rs->FieldIndex("Ki")).AsDouble();
      }
    }
    std::array<std::string, 7> answers;
    {
      auto rs = db.OpenKeyed("Faturamento atual");
      if (!rs) return rs.status();
      if (!rs->Eof())
        for (int g = 0; g < kChannelGroups; ++g) {
          const int at = rs->FieldIndex("Comando 21" + GroupSuffix(g));
          if (at >= 0) answers[static_cast<std::size_t>(g)] = rs->FieldOrNull(at).AsText();
        }
    }
    // Needed before the loop below, which asks each channel's kind for every record.
    channels = ChannelTable(answers, Kv, Ki, I);
    const auto slots = static_cast<std::size_t>(std::max<std::int64_t>(grid.N, 0));
    acc.assign(slots, {});
    const std::int64_t endSeconds = SerialToSeconds(EndDate);
    // Without a slot to fill, no counter table is opened.
    for (int g = 0; g < kChannelGroups && slots > 0; ++g) {
      auto rs = db.OpenKeyed("Contadores" + GroupSuffix(g));
      if (!rs) return rs.status();
      const std::string sfx = GroupSuffix(g);
      const int dateAt = rs->FieldIndex("Data");
      const int at[3] = {rs->FieldIndex("Canal " + sfx.substr(2, 2)), rs->FieldIndex("Canal " + sfx.substr(5, 2)),
                         rs->FieldIndex("Canal " + sfx.substr(8, 2))};
      if (dateAt < 0 || at[0] < 0 || at[1] < 0 || at[2] < 0)
        return DaoStatus(kDaoErrItemNotFound, "Campos ausentes na tabela \"Contadores" + sfx + "\".");
      // Starts after StartDate, as a record with exactly that stamp closes the interval before the
      // period.
      if (DaoStatus s = rs->Seek(DaoSeek::Greater, {StartDate}); !s) return s;
      while (!rs->NoMatch() && !rs->Eof()) {
        const double T = rs->FieldDouble(dateAt);
        if (SerialToSeconds(T) > endSeconds) break;
        // With the origin at minute 600 and 15-minute intervals, stamps 605, 610 and 615 give 0, 5
        // and 10, all interval 0; 620 gives 15 and opens interval 1.
        const std::int64_t j = FloorDiv(NearestHalfEven(T * 1440) - grid.Origin - 5, I);
        // A stamp before the first interval (a start just before a 5-minute
        // mark) has no interval of the grid.
        if (j >= 0 && j < grid.N) {
          // Taken from the first group alone, so that a time stored in all groups is listed once.
          if (g == 0) stamps.push_back(T);
          Accumulated& a = acc[static_cast<std::size_t>(j)][static_cast<std::size_t>(g)];
          // Raised before the values are combined, because a count of 1 marks the first record. A
          // minimum must take that value as it is: compared with the initial 0, no positive value
          // would ever be kept.
          a.count += 1;
          for (std::size_t k = 0; k < 3; ++k) {
            const auto v = static_cast<std::int32_t>(rs->FieldInt64(at[k]));
            std::int32_t& x = a.v[k];
            switch (channels[3 * static_cast<std::size_t>(g) + k].Kind) {
              case ChannelKind::Sum: x += v; break;
              case ChannelKind::Minimum: x = a.count == 1 || x > v ? v : x; break;
              case ChannelKind::Maximum: x = a.count == 1 || x < v ? v : x; break;
            }
          }
        }
        if (DaoStatus s = rs->MoveNext(); !s) return s;
      }
    }
    return DaoStatus::Ok();
  });
  // A period read in part is not written: what could not be read is named.
  if (std::string unread = reading.Unread(read, stamps); !unread.empty()) {
    ErrorDescription = std::move(unread);
    return ExportationStatus::Failed;
  }

  exports::IntervalTable table;
  table.Grid = grid;
  table.MergeDateTime = choice->MergeDateTime;
  // The columns follow the channel index, which the line callback relies on when it fills the
  // values by position.
  for (const ChannelColumn& c : channels) table.Columns.push_back({c.Header, "#,###,##0"});
  const bool insert = choice->InsertMissing;
  // A full interval has one record per 5 minutes, 3 for 15 minutes.
  const std::int32_t expected = I / 5;
  // Holds references to locals of this function, so it may be called only while the function runs.
  // Lines are numbered from 1, the slots from 0. Without insertion of missing intervals, a line is
  // left out when the first group has no record there, whatever the other groups hold.
  table.Line = [&](std::int64_t s, exports::IntervalLine& l) {
    const std::array<Accumulated, 7>& a = acc[static_cast<std::size_t>(s - 1)];
    if (a[0].count == 0 && !insert) return false;
    for (std::size_t c = 0; c < 21; ++c) {
      exports::IntervalValue& v = l.Values[c];
      // Column 7 is group 7 / 3 = 2, channel 7 % 3 = 1. An inserted interval without records shows
      // 0.
      v.Number = a[c / 3].v[c % 3] * channels[c].Factor;
      // Marked when missing intervals are inserted and the group has more or fewer records than
      // expected; each group is judged by its own count.
      v.Red = insert && a[c / 3].count != expected;
    }
    return true;
  };
  // The writer's result passes through the reading together with the stamps, so the reading has
  // the last word on status and description.
  return reading.NamingLost(
      exports::WriteIntervalTable(table, FileName, FileType, StartDate, EndDate, ErrorDescription), stamps,
      ErrorDescription);
}

Nbr14522ExportationSource::Nbr14522ExportationSource(Unit_NBR14522& unit) : UnitExportationSource(unit), unit_(unit) {}

std::string Nbr14522ExportationSource::Id() const { return "Medidor-" + unit_.Id(); }

std::int32_t Nbr14522ExportationSource::Export(const std::string& FileName, std::int32_t FileType, double StartDate,
                                               double EndDate, const ExportationOptions& ExportationOptions,
                                               std::string& ErrorDescription) {
  // Reads through the unit for this period instead of from a plain path; the rest is the shared
  // function above.
  return ExportIntervalTable(exports::UnitRead(unit_, StartDate, EndDate), FileName, FileType, StartDate, EndDate,
                             ExportationOptions, ErrorDescription);
}

std::vector<ReportPeriod> Nbr14522ExportationSource::GetPeriodDates(std::int32_t) {
  auto periods = GetBillingPeriods(unit_.MemMassName());
  // A failed reading gives an empty list, so the caller can't tell it from a unit without periods.
  // The argument is not used.
  return periods ? *periods : std::vector<ReportPeriod>{};
}

}  // namespace vexor::nbr14522
