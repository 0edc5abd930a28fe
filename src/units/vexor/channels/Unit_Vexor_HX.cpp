// The flow registrar: its instantaneous block, its newest record and its totals.
#include "units/vexor/channels/Unit_Vexor_HX.h"

#include "common/DaySerial.h"
#include "units/framework/SettingsRows.h"
#include "units/vexor/channels/ChannelsVars.h"
#include "units/vexor/modUnit_Vexor_HX.h"

namespace vexor {

namespace {

// 2000-01-01: an earlier (or undecoded) newest-record date is no interval.

struct DisplayUnit {
  const char* prefix;
  double factor;
};
// Counts times K are cubic metres; the factor turns them into the unit shown.
constexpr std::array<DisplayUnit, 4> kUnits{{{"l", 1000}, {"m³", 1}, {"10³ · m³", 0.001}, {"10³ · 10³ · m³", 0.000001}}};

}  // namespace

// The current values start as zeros at their full length, so CurrentVars() can be used before
// anything has been read.
Unit_Vexor_HX::Unit_Vexor_HX() : currentVars_(kFlowCurrentValues, 0.0) { UseModel(); }

// Runs at load and again after settings arrive from the web, so it sets every channel anew.
// Columns count from 1: n = 0 reads "Canal 1 - K". It does not mark the current values stale; a
// caller that changes K must do so, as WebSettingsProcess() does.
void Unit_Vexor_HX::LoadChannels(const RowReader& row) {
  vexor::VarsGraphPars& g = VarsGraphPars();
  g.RedimPars(3);
  for (std::int32_t n = 0; n < 4; ++n) {
    const std::string ch = "Canal " + std::to_string(n + 1) + " - ";
    k_[static_cast<std::size_t>(n)] = row.Double(ch + "K");
    g.Identification(n, row.Text(ch + "identificação"));
    g.Ymin(n, row.Double(ch + "cota mínima"));
    g.Ymax(n, row.Double(ch + "cota máxima"));
    g.Format(n, GraphFormat(row.Long(ch + "casas decimais")));
    // The mask keeps the index within the four units whatever the row holds: 5 gives 1, cubic
    // metres. With 2500 counts and K = 0.01 that shows 25, and unit 0 would show 25000 litres.
    const DisplayUnit& u = kUnits[static_cast<std::size_t>(row.Long(ch + "unidade") & 3)];
    g.Prefix(n, u.prefix);
    g.PrefixFactor(n, u.factor);
  }
}

void Unit_Vexor_HX::TakeNewestRow(const RowReader& row, const std::optional<RowReader>& previous) {
  current_.LastRecordDate = row.Date("Data");
  for (std::size_t n = 0; n < 4; ++n) {
    const std::string c = std::to_string(n + 1);
    current_.LastRecordTotalPlus[n] = row.Long("Tot+ " + c);
    current_.LastRecordTotalMinus[n] = row.Long("Tot- " + c);
    // A delta is the newest total less the one before: 1200 after 1150 gives 50. With no previous
    // row the deltas keep the values they had.
    if (previous) {
      current_.LastRecordDeltaPlus[n] = current_.LastRecordTotalPlus[n] - previous->Long("Tot+ " + c);
      current_.LastRecordDeltaMinus[n] = current_.LastRecordTotalMinus[n] - previous->Long("Tot- " + c);
    }
  }
}

// Compares a fresh block with the current one to estimate what the memory has gained, then
// replaces it. A block that cannot be decoded leaves current_ untouched.
std::optional<ChannelInstantTests> Unit_Vexor_HX::TakeInstant(std::string_view data, double elapsedMs) {
  const auto fresh = DecodeFlowInstant(data, elapsedMs);
  if (!fresh) return std::nullopt;
  ChannelInstantTests t;
  // One record per total that moved, one time mark when the day changed.
  bool totalMoved = false;
  for (std::size_t n = 0; n < 4; ++n) {
    const bool plus = fresh->LastRecordTotalPlus[n] != current_.LastRecordTotalPlus[n];
    const bool minus = fresh->LastRecordTotalMinus[n] != current_.LastRecordTotalMinus[n];
    // Each flag adds 0 or 1. Two plus totals and one minus total moved make 3, and a change of day
    // below makes 4.
    t.IntervalRecords += plus + minus;
    totalMoved = totalMoved || plus || minus;
  }
  if (DateOnly(fresh->LastRecordDate) != DateOnly(current_.LastRecordDate)) ++t.IntervalRecords;
  // A new date alone is not enough: a total must have moved too, and the date must not precede the
  // earliest one accepted.
  t.NewestChanged = !SameSecond(fresh->LastRecordDate, current_.LastRecordDate) && totalMoved &&
                    CompareSeconds(fresh->LastRecordDate, kRegistrarEarliestDate) >= 0;
  if (!SameSecond(fresh->UnitClock, current_.UnitClock)) t.NewClock = fresh->UnitClock;
  // Must come last, as every comparison above needs the former values.
  current_ = *fresh;
  return t;
}

// Plus and minus alternate by channel, so channel 2 (n = 1) fills places 2 and 3.
std::array<std::int32_t, 8> Unit_Vexor_HX::NewestTotals() const {
  std::array<std::int32_t, 8> totals{};
  for (std::size_t n = 0; n < 4; ++n) {
    totals[2 * n] = static_cast<std::int32_t>(current_.LastRecordTotalPlus[n]);
    totals[2 * n + 1] = static_cast<std::int32_t>(current_.LastRecordTotalMinus[n]);
  }
  return totals;
}

// The totals are gathered inside the lambda, so they are those of current_ at the moment Stored()
// runs it, after a repair if one came first.
std::optional<std::array<double, 2>> Unit_Vexor_HX::StoreNewest(bool fromServer) {
  return Stored([&] { return FlowStoreLastRecord(MemMassName(), current_.LastRecordDate, NewestTotals(), fromServer); },
                "último registro não gravado");
}

// The result depends on current_ as well as on the image, since the newest totals go along with
// the decoded records.
DaoResult<ChannelsStored> Unit_Vexor_HX::StoreImage(std::string_view image) {
  return FlowMemMassStore(MemMassName(), DecodeFlowImage(image), NewestTotals());
}

DatabaseSchema Unit_Vexor_HX::Schema() const { return GetVexorHXDatabaseSchema(); }

// Rescales only when marked stale. The reference is to a member that the next stale call
// overwrites, so a caller needing the old values must copy them.
const std::vector<double>& Unit_Vexor_HX::CurrentVars() {
  if (currentStale_) {
    currentStale_ = false;
    const FlowCurrentValues v = ScaleCurrentValues(current_, k_);
    currentVars_.assign(v.begin(), v.end());
  }
  return currentVars_;
}

const std::vector<std::int32_t>* Unit_Vexor_HX::VarsMap(std::int32_t VarsSet) const { return FlowVarsMap(VarsSet); }

std::size_t Unit_Vexor_HX::RecordLength(std::int32_t VarsSet) const { return FlowRecordLength(VarsSet); }

DaoResult<std::vector<double>> Unit_Vexor_HX::ReadIntervals(DaoDatabase& db, double StartDate, double EndDate) {
  return FlowReadMeasurements(db, StartDate, EndDate);
}

std::vector<double> Unit_Vexor_HX::BuildDays(const std::vector<double>& intervals) const {
  return FlowBuildDailyVars(intervals);
}

}  // namespace vexor
