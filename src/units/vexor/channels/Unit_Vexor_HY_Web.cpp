// The quantities registrar's batch records: its reading up, the server's down.
#include "common/DaySerial.h"
#include "units/vexor/channels/Unit_Vexor_HY.h"

namespace vexor {

std::optional<ByteString> Unit_Vexor_HY::WebLocalRecord() const {
  if (!ClockRead()) return std::nullopt;
  return BuildQuantitiesLocalRecord(Id(true), current_);
}

double Unit_Vexor_HY::WebLocalStamp() const { return current_[0]; }

std::optional<std::array<double, 2>> Unit_Vexor_HY::WebTakeServerRecord(std::string_view data, std::size_t at,
                                                                        double tickMs, std::optional<double>& clock) {
  const auto record = ParseQuantitiesServerRecord(data, at);
  if (!record) {
    Log("registro do servidor ilegível; ignorado.");
    return std::nullopt;
  }
  if (tickMs == current_[0]) return std::nullopt;
  const QuantitiesCurrentRecord& v = record->Values;
  current_[0] = tickMs;
  current_[1] = v[1];
  for (std::size_t e = 5; e <= 20; ++e) current_[e] = v[e];
  if (CompareSeconds(v[1], kRegistrarEarliestDate) < 0) return std::nullopt;
  currentStale_ = true;
  clock = v[1];
  const double rounded = IntervalDateToMinute(v[21]);
  if (SameSecond(rounded, current_[21])) return std::nullopt;
  // A new interval is taken whole, whatever its values.
  current_[21] = rounded;
  for (std::size_t e = 22; e <= 33; ++e) current_[e] = v[e];
  if (CompareSeconds(rounded, kRegistrarEarliestDate) < 0) return std::nullopt;
  // Its day is held as the server's: a day a batch skipped a record of
  // would otherwise go up shorter than the server's.
  return StoreNewest(true);
}

}  // namespace vexor
