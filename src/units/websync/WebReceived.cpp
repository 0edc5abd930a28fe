#include "units/websync/WebReceived.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "common/DaySerial.h"
#include "common/SentenceText.h"
#include "units/framework/DatabaseSynchronize.h"
#include "units/framework/ServerHeldPeriods.h"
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

namespace {

bool IsDay(const ReceivedPeriod& p) { return std::string_view(p.KeyField) == "Dia"; }

// The window of period q, as far from the standard one as the received period's.
std::pair<double, double> WindowOf(const ReceivedPeriod& p, std::int32_t q) {
  const bool day = IsDay(p);
  const double first = day ? SyncDayFirst(q) : SyncMonthFirst(q), last = day ? SyncDayLast(q) : SyncMonthLast(q);
  const double own = day ? SyncDayFirst(p.Period) : SyncMonthFirst(p.Period);
  const double ownLast = day ? SyncDayLast(p.Period) : SyncMonthLast(p.Period);
  return {first + (p.First - own), last + (p.Last - ownLast)};
}

bool InWindow(double stamp, const std::pair<double, double>& w) {
  return CompareSeconds(stamp, w.first) >= 0 && CompareSeconds(stamp, w.second) <= 0;
}

// The period whose window holds a stamp.
std::optional<std::int32_t> PeriodOfStamp(const ReceivedPeriod& p, double stamp) {
  const double shifted = stamp - (p.First - (IsDay(p) ? SyncDayFirst(p.Period) : SyncMonthFirst(p.Period)));
  std::int32_t q = IsDay(p) ? SyncDayNumber(shifted) : SyncMonthNumber(shifted);
  for (int step = 0; step < 3; ++step) {
    const auto w = WindowOf(p, q);
    if (InWindow(stamp, w)) return q;
    q += CompareSeconds(stamp, w.first) < 0 ? -1 : 1;
  }
  return std::nullopt;
}

// The rows of a window by their whole second, packed as the marks pack them.
DaoResult<std::map<std::int64_t, ByteString>> WindowRows(DaoRecordset& data, double first, double last) {
  std::map<std::int64_t, ByteString> rows;
  if (DaoStatus s = data.Seek(DaoSeek::GreaterEqual, {first}); !s) return s;
  ByteString row;
  while (!data.Eof()) {
    DaoResult<DaoValue> key = data.Field(0);
    if (!key) return key.status();
    if (CompareSeconds(key->AsDate(), last) > 0) break;
    if (DaoStatus s = PackSyncRow(data, row); !s) return s;
    rows.emplace(SerialToSeconds(key->AsDate()), row);
    if (DaoStatus s = data.MoveNext(); !s) return s;
  }
  return rows;
}

// Whether the file's row of a stamp holds what the received record would write.
DaoResult<bool> HoldsAsReceived(DaoRecordset& data, const ReceivedPeriod& period, std::size_t r,
                                const ByteString& held) {
  if (DaoStatus s = data.Seek(DaoSeek::Equal, {period.Stamp(r)}); !s) return s;
  if (data.NoMatch()) return false;
  if (DaoStatus s = data.Edit(); !s) return s;
  ByteString received;
  DaoStatus s = period.Fields(data, r);
  if (s) s = PackSyncRow(data, received);
  data.CancelUpdate();
  if (!s) return s;
  return received == held;
}

}  // namespace

DaoStatus StoreReceivedPeriod(DaoDatabase& db, DaoRecordset& data, DaoRecordset& marks, const ReceivedPeriod& period,
                              bool webFed) {
  if (std::string why = CheckReceivedPeriod(period); !why.empty())
    return DaoStatus(kReceivedPeriodRefused, std::move(why));
  // Each stamp once, as its last record has it: a stamp that comes again is
  // the same row changed. A row whose date cannot be a reading is left out
  // alone; rows outside the window and more rows than intervals are stored
  // by their own dates.
  std::vector<std::size_t> rows;
  std::unordered_map<std::int64_t, std::size_t> slot;
  bool notKept = false;  // the server holds rows the period's window here does not
  std::set<std::int32_t> others;
  std::unordered_set<std::int64_t> outside;
  const std::pair<double, double> window{period.First, period.Last};
  for (std::size_t r = 0; r < period.Rows; ++r) {
    const double stamp = period.Stamp(r);
    if (!websync::PossibleReceivedDate(stamp)) {
      notKept = true;
      continue;
    }
    const auto [at, added] = slot.emplace(SerialToSeconds(stamp), rows.size());
    if (!added) {
      rows[at->second] = r;
      notKept = true;
      continue;
    }
    rows.push_back(r);
    if (InWindow(stamp, window)) continue;
    notKept = true;
    outside.insert(SerialToSeconds(stamp));
    if (const auto q = PeriodOfStamp(period, stamp); q && *q != period.Period) others.insert(*q);
  }
  // Whether the window keeps rows the server's copy lacks or holds otherwise
  // (the device's, or the user's): only then does it differ from that copy.
  bool added = false;
  if (!webFed || period.KeepHeld) {
    DaoResult<std::map<std::int64_t, ByteString>> held = WindowRows(data, period.First, period.Last);
    if (!held) return held.status();
    for (const auto& [second, packed] : *held) {
      const auto at = slot.find(second);
      if (at == slot.end()) {
        added = true;
        break;
      }
      if (!period.KeepHeld) continue;
      DaoResult<bool> same = HoldsAsReceived(data, period, rows[at->second], packed);
      if (!same) return same.status();
      if (!*same) {
        added = true;
        break;
      }
    }
  }
  const std::string table = marks.Name();
  // The server's rows stamped in other periods' windows, by period: they are
  // the server's under this one, never rows of those periods to send.
  std::map<std::int32_t, std::vector<double>> elsewhere;
  for (std::size_t r : rows) {
    const double stamp = period.Stamp(r);
    if (!outside.contains(SerialToSeconds(stamp))) continue;
    const auto q = PeriodOfStamp(period, stamp);
    if (!q || *q == period.Period) continue;
    if (period.KeepHeld) {
      // Restoring, a row the file holds is the device's own.
      if (DaoStatus s = data.Seek(DaoSeek::Equal, {stamp}); !s) return s;
      if (!data.NoMatch()) continue;
    }
    elsewhere[*q].push_back(stamp);
  }
  if (webFed && !period.KeepHeld) {
    std::unordered_set<std::int64_t> keep;
    for (const auto& entry : slot) keep.insert(entry.first);
    if (DaoStatus s = DeleteWindow(data, period.First, period.Last, keep); !s) return s;
  }
  for (std::size_t r : rows) {
    const double stamp = period.Stamp(r);
    if (period.KeepHeld) {
      // Restoring, the row the file holds stays as it is.
      if (DaoStatus s = data.Seek(DaoSeek::Equal, {stamp}); !s) return s;
      if (!data.NoMatch()) continue;
      if (DaoStatus s = data.AddNew(); !s) return s;
    } else if (DaoStatus s = EditOrAdd(data, stamp); !s) {
      return s;
    }
    if (DaoStatus s = data.SetField(0, stamp); !s) return s;
    if (DaoStatus s = period.Fields(data, r); !s) return s;
    if (DaoStatus s = data.Update(); !s) return s;
  }
  // In step with the server, the period keeps the mark it listed, whatever
  // the unit left out or merged of its copy; only what the unit holds beyond
  // that copy gives it the mark of its own rows, so that it goes up.
  // A period answered without a row the file could take (a day sent empty
  // under its own mark) keeps that mark too: the restore sends nothing over a
  // copy it could not read.
  if (period.KeepHeld && rows.empty()) added = false;
  std::int32_t mark = period.ListedMark;
  if (added) {
    DaoResult<std::int32_t> own = period.PolledMark(data, period.First, period.Last);
    if (!own) return own.status();
    mark = *own;
  }
  if (DaoStatus s = WriteSyncMark(marks, period.KeyField, period.Period, mark); !s) return s;
  // A copy the window cannot hold whole is never sent over the server's:
  // what goes up is that copy as the server sent it, with the unit's rows
  // beside it, or nothing.
  std::optional<ServerHeldPeriod> held;
  if (notKept) held = ServerHeldPeriod{period.Period, period.ListedMark, false};
  // A window the server's copy leaves empty holds nothing of the unit's to
  // send: sent, it would empty the server's period, which may hold rows by
  // then. It is held (and keeps its mark through a rebuild of the marks)
  // until the unit's readings change it.
  DaoResult<std::map<std::int64_t, ByteString>> now = WindowRows(data, period.First, period.Last);
  if (!now) return now.status();
  if (now->empty()) held = ServerHeldPeriod{period.Period, mark, true};
  if (DaoStatus s = WriteServerHeld(db, table, period.Period, held); !s) return s;
  std::vector<std::string> copy;
  if (notKept && period.Wire)
    for (std::size_t r = 0; r < period.Rows; ++r) copy.emplace_back(period.Wire(r));
  if (DaoStatus s = WriteServerRecords(db, table, period.Period, copy); !s) return s;
  std::vector<double> own;
  for (std::size_t r : rows) own.push_back(period.Stamp(r));
  if (DaoStatus s = DropElsewhere(db, table, period.Period, own); !s) return s;
  for (const auto& [q, stamps] : elsewhere)
    if (DaoStatus s = AddElsewhere(db, table, q, stamps); !s) return s;
  // A period whose window now holds only rows the server filed under this one
  // is no period of the unit's own: it goes up only once the unit's readings
  // change it. Its mark, like its other rows, is left alone.
  for (std::int32_t q : others) {
    const auto w = WindowOf(period, q);
    DaoResult<std::map<std::int64_t, ByteString>> in = WindowRows(data, w.first, w.second);
    if (!in) return in.status();
    const bool alone = std::all_of(in->begin(), in->end(), [&](const auto& e) { return outside.contains(e.first); });
    if (!alone) continue;
    DaoResult<std::int32_t> own = period.PolledMark(data, w.first, w.second);
    if (!own) return own.status();
    if (DaoStatus s = WriteServerHeld(db, table, q, ServerHeldPeriod{q, *own, true}); !s) return s;
  }
  return DaoStatus::Ok();
}

}  // namespace vexor::webrows
