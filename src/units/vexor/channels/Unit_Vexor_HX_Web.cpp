// The flow registrar's batch records: its reading up, the server's down.
#include "common/DaySerial.h"
#include "units/vexor/channels/Unit_Vexor_HX.h"

namespace vexor {

std::optional<ByteString> Unit_Vexor_HX::WebLocalRecord() const {
  if (!ClockRead()) return std::nullopt;
  return BuildFlowLocalRecord(Id(true), current_);
}

double Unit_Vexor_HX::WebLocalStamp() const { return current_.TickMs; }

std::optional<std::array<double, 2>> Unit_Vexor_HX::WebTakeServerRecord(std::string_view data, std::size_t at,
                                                                        double tickMs, std::optional<double>& clock) {
  const auto record = ParseFlowServerRecord(data, at);
  if (!record) {
    Log("registro do servidor ilegível; ignorado.");
    return std::nullopt;
  }
  if (tickMs == current_.TickMs) return std::nullopt;
  const FlowCurrentRecord& v = record->Values;
  current_.TickMs = tickMs;
  current_.UnitClock = v.UnitClock;
  current_.ChannelStatus = v.ChannelStatus;
  current_.DeltaPlus = v.DeltaPlus;
  current_.DeltaMinus = v.DeltaMinus;
  current_.TotalPlus = v.TotalPlus;
  current_.TotalMinus = v.TotalMinus;
  if (CompareSeconds(v.UnitClock, kRegistrarEarliestDate) < 0) return std::nullopt;
  currentStale_ = true;
  clock = v.UnitClock;
  const double rounded = IntervalDateToMinute(v.LastRecordDate);
  if (SameSecond(rounded, current_.LastRecordDate)) return std::nullopt;
  // Totals are taken only over an interval held since 2000, and only when one moved.
  if (CompareSeconds(current_.LastRecordDate, kRegistrarEarliestDate) < 0) return std::nullopt;
  if (v.LastRecordTotalPlus == current_.LastRecordTotalPlus && v.LastRecordTotalMinus == current_.LastRecordTotalMinus)
    return std::nullopt;
  for (std::size_t n = 0; n < 4; ++n) {
    current_.LastRecordDeltaPlus[n] = v.LastRecordTotalPlus[n] - current_.LastRecordTotalPlus[n];
    current_.LastRecordDeltaMinus[n] = v.LastRecordTotalMinus[n] - current_.LastRecordTotalMinus[n];
  }
  current_.LastRecordDate = rounded;
  current_.LastRecordTotalPlus = v.LastRecordTotalPlus;
  current_.LastRecordTotalMinus = v.LastRecordTotalMinus;
  // Its day is held as the server's: a day a batch skipped a record of
  // would otherwise go up shorter than the server's.
  return StoreNewest(true);
}

}  // namespace vexor
