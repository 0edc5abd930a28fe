#include "units/websync/WebReceived.h"

#include <cmath>
#include <unordered_set>

#include "common/DaySerial.h"
#include "common/SentenceText.h"
#include "units/framework/DatabaseSynchronize.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/modSyncMarks.h"
#include "units/websync/WebRows.h"
#include "units/websync/WebSyncKeys.h"

namespace vexor::webrows {

std::function<DaoResult<std::int32_t>(DaoRecordset&, double, double)> PackedMark(
    std::function<std::int32_t(std::string_view packed)> markOf) {
  return [markOf = std::move(markOf)](DaoRecordset& data, double first, double last) -> DaoResult<std::int32_t> {
    DaoResult<ByteString> packed = PackedRowsBetween(data, first, last);
    if (!packed) return packed.status();
    return markOf(*packed);
  };
}

ReceivedPeriod ReceivedSyncPeriod(int kind, std::int32_t period, std::int32_t listedMark) {
  const bool day = kind == websync::kKindMeasurements;
  ReceivedPeriod p;
  p.KeyField = day ? "Dia" : "Mês";
  p.Period = period;
  p.First = day ? SyncDayFirst(period) : SyncMonthFirst(period);
  p.Last = day ? SyncDayLast(period) : SyncMonthLast(period);
  p.ListedMark = listedMark;
  p.PolledMark = PackedMark(SyncMarkOf);
  return p;
}

std::string CheckReceivedPeriod(const ReceivedPeriod& period) {
  // Two-digit years read as 2000 + yy: a period that begins past them cannot
  // be one of the wire. Its window may end in 2100 (the last day's midnight).
  const int year = SplitDate(period.First).year;
  if (year < 2000 || year > 2099 || period.Last < period.First)
    return "período fora dos anos que a unidade guarda (2000 a 2099)";
  return {};
}

std::string ReceivedDateText(double date) {
  // The wire's year has two digits, read here as 2000 + yy; one too far
  // ahead to be a reading is the server's year of the century before (its
  // 1998 reads 2098 here), and is told as the server holds it.
  DateParts p = SplitDate(date);
  if (!websync::PossibleReceivedDate(date) && p.year >= 2000 && p.year <= 2099) p.year -= 100;
  return FormatYmdHms(DateTimeSerial(p));
}

std::string RefusedStampsText(std::size_t rows, const std::function<double(std::size_t row)>& stamp) {
  std::size_t refused = 0;
  std::string first;
  for (std::size_t r = 0; r < rows; ++r) {
    const double at = stamp(r);
    if (websync::PossibleReceivedDate(at)) continue;
    if (refused++ == 0) first = std::isnan(at) ? "data impossível" : "data de " + ReceivedDateText(at);
  }
  if (refused == 0) return {};
  return std::to_string(refused) + (refused == 1 ? " registro recusado (" : " registros recusados (primeiro: ") +
         first + ", que não pode ser de uma leitura); " +
         (refused == 1 ? "não é gravado nem enviado." : "não são gravados nem enviados.");
}

std::string RefusalReason(std::string_view why) {
  std::string reason = WithoutFinalStop(why);
  for (std::string_view tail : {"; recusadas", "; recusados", "; recusada", "; recusado"}) {
    if (reason.ends_with(tail)) {
      reason.erase(reason.size() - tail.size());
      break;
    }
  }
  return WithoutFinalStop(reason);
}

std::string SyncListText(int kind, std::span<const char* const> kindWords) {
  const bool named = kind >= 0 && static_cast<std::size_t>(kind) < kindWords.size() && kindWords[kind] != nullptr &&
                     *kindWords[kind] != '\0';
  return named ? "lista de sincronismo de " + std::string(kindWords[kind])
               : "lista de sincronismo " + std::to_string(kind);
}

std::string SyncDayText(std::int32_t day) { return FormatYmd(kSyncEpochSerial + day); }

std::string SyncMonthText(std::int32_t month) { return FormatYmd(SyncMonthFirst(month)).substr(0, 7); }

DaoStatus StoreReceivedPeriod(DaoRecordset& data, DaoRecordset& marks, const ReceivedPeriod& period, bool webFed) {
  if (std::string why = CheckReceivedPeriod(period); !why.empty())
    return DaoStatus(kReceivedPeriodRefused, std::move(why));
  // A row whose date cannot be a reading is left out alone; rows outside the
  // window, a stamp that comes again (the same row edited) and more rows than
  // intervals are stored as they come.
  const auto possible = [&](std::size_t r) { return websync::PossibleReceivedDate(period.Stamp(r)); };
  if (period.KeepHeld) {
    for (std::size_t r = 0; r < period.Rows; ++r) {
      if (!possible(r)) continue;
      const double stamp = period.Stamp(r);
      if (DaoStatus s = data.Seek(DaoSeek::Equal, {stamp}); !s) return s;
      if (!data.NoMatch()) continue;
      if (DaoStatus s = data.AddNew(); !s) return s;
      if (DaoStatus s = data.SetField(0, stamp); !s) return s;
      if (DaoStatus s = period.Fields(data, r); !s) return s;
      if (DaoStatus s = data.Update(); !s) return s;
    }
    DaoResult<std::int32_t> own = period.PolledMark(data, period.First, period.Last);
    if (!own) return own.status();
    // A period the server answers empty under its own mark (a day sent
    // without rows) comes back as that period: its mark stays the server's,
    // so nothing of the file goes over a copy it could not read.
    bool received = false;
    for (std::size_t r = 0; r < period.Rows && !received; ++r) received = possible(r);
    return WriteSyncMark(marks, period.KeyField, period.Period, received ? *own : period.ListedMark);
  }
  if (webFed) {
    std::unordered_set<std::int64_t> keep;
    for (std::size_t r = 0; r < period.Rows; ++r)
      if (possible(r)) keep.insert(SerialToSeconds(period.Stamp(r)));
    if (DaoStatus s = DeleteWindow(data, period.First, period.Last, keep); !s) return s;
  }
  for (std::size_t r = 0; r < period.Rows; ++r) {
    if (!possible(r)) continue;
    const double stamp = period.Stamp(r);
    if (DaoStatus s = EditOrAdd(data, stamp); !s) return s;
    if (DaoStatus s = data.SetField(0, stamp); !s) return s;
    if (DaoStatus s = period.Fields(data, r); !s) return s;
    if (DaoStatus s = data.Update(); !s) return s;
  }
  std::int32_t mark = period.ListedMark;
  if (!webFed) {
    DaoResult<std::int32_t> own = period.PolledMark(data, period.First, period.Last);
    if (!own) return own.status();
    mark = *own;
  }
  return WriteSyncMark(marks, period.KeyField, period.Period, mark);
}

}  // namespace vexor::webrows
