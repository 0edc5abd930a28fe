// The rows of the period a store touches are read once into memory, the
// decoded values (merged per second: a later value of a field wins, as in the
// image order) laid over them and, for the flow registrar, the totals carried
// forward there; only rows that change are written, and the marks of the
// touched days are packed from the same rows.
#include "units/vexor/channels/ChannelsStorage.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "units/framework/DatabaseSynchronize.h"
#include "units/framework/ServerHeldPeriods.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/modSyncMarks.h"

namespace vexor {

namespace {

struct Tables {
  DaoRecordset measurements, dayMarks, interruptions, monthMarks;
};

DaoResult<Tables> OpenTables(DaoDatabase& db) {
  Tables t;
  for (auto [rs, name] :
       {std::pair{&t.measurements, kChannelsMeasurements}, std::pair{&t.dayMarks, kChannelsDayMarks},
        std::pair{&t.interruptions, kChannelsInterruptions}, std::pair{&t.monthMarks, kChannelsMonthMarks}}) {
    DaoResult<DaoRecordset> opened = db.OpenRecordset(name);
    if (!opened) return opened.status();
    *rs = std::move(*opened);
  }
  return t;
}

void Widen(std::array<double, 2>& range, double date) {
  if (range[0] == 0 || CompareSeconds(range[0], date) > 0) range[0] = date;
  if (CompareSeconds(range[1], date) < 0) range[1] = date;
}

// What one store touched.
struct Touched {
  std::set<std::int32_t> days, months;
  std::array<double, 2> range{0, 0};
};

// Seeks the row of `date`; a new row gets zero in its `fields` numbers.
DaoStatus EditRow(DaoRecordset& rs, double date, int fields) {
  if (DaoStatus s = EditOrAdd(rs, date); !s) return s;
  if (rs.EditMode() == DaoEditMode::AddNew) {
    for (int f = 1; f <= fields; ++f)
      if (DaoStatus s = rs.SetField(f, 0); !s) return s;
  }
  return rs.SetField(0, date);
}

// A row of "Medições" as it will be stored: its key to the whole second and
// its numbers (a Null read as 0).
template <std::size_t N>
struct MemRow {
  std::int64_t seconds = 0;
  double date = 0;
  std::array<std::int32_t, N> values{};
  std::uint32_t nulls = 0;    // bit f: number f is stored Null
  std::uint32_t written = 0;  // bit f: number f is to be written
  bool stored = false;        // the table holds the row already
  bool dirty = false;
};

// The decoded values merged into one row per second, in key order: a later
// value of a field wins, as in the image order. `written` marks the numbers
// given. The image is read oldest first, so the rows come sorted as a rule.
template <std::size_t N>
class RowMerger {
 public:
  explicit RowMerger(std::size_t values) { rows_.reserve(values); }
  void Add(double date, std::size_t field, std::int32_t value) {
    const std::int64_t seconds = SerialToSeconds(date);
    if (rows_.empty() || rows_.back().seconds != seconds) {
      if (!rows_.empty() && rows_.back().seconds > seconds) sorted_ = false;
      rows_.emplace_back().seconds = seconds;
    }
    MemRow<N>& row = rows_.back();
    row.values[field] = value;
    row.written |= 1u << field;
  }
  std::vector<MemRow<N>> Rows() && {
    if (!sorted_) {
      std::stable_sort(rows_.begin(), rows_.end(),
                       [](const MemRow<N>& a, const MemRow<N>& b) { return a.seconds < b.seconds; });
      std::vector<MemRow<N>> merged;
      for (const MemRow<N>& row : rows_) {
        if (merged.empty() || merged.back().seconds != row.seconds) {
          merged.push_back(row);
          continue;
        }
        for (std::size_t f = 0; f < N; ++f)
          if (row.written & (1u << f)) merged.back().values[f] = row.values[f];
        merged.back().written |= row.written;
      }
      rows_ = std::move(merged);
    }
    for (MemRow<N>& row : rows_) row.date = SecondsToSerial(row.seconds);
    return std::move(rows_);
  }

 private:
  std::vector<MemRow<N>> rows_;
  bool sorted_ = true;
};

// Reads every row from `from` (the first row when nothing) to the end of the
// table, or past `last` when given, in one walk.
template <std::size_t N>
DaoResult<std::vector<MemRow<N>>> ReadRows(DaoRecordset& rs, std::optional<double> from,
                                           std::optional<double> last) {
  std::vector<MemRow<N>> rows;
  if (DaoStatus s = from ? rs.Seek(DaoSeek::GreaterEqual, {*from}) : rs.MoveFirst(); !s) return s;
  while (!rs.Eof()) {
    DaoResult<DaoValue> key = rs.Field(0);
    if (!key) return key.status();
    if (last && CompareSeconds(key->AsDate(), *last) > 0) break;
    MemRow<N> row;
    row.date = key->AsDate();
    row.seconds = SerialToSeconds(row.date);
    row.stored = true;
    for (std::size_t f = 0; f < N; ++f) {
      DaoResult<DaoValue> v = rs.Field(static_cast<int>(f) + 1);
      if (!v) return v.status();
      if (v->IsNull()) row.nulls |= 1u << f;
      row.values[f] = v->IsNull() ? 0 : v->AsInt32();
    }
    rows.push_back(row);
    if (DaoStatus s = rs.MoveNext(); !s) return s;
  }
  return rows;
}

// The stored rows with the merged values laid over them; a new row holds
// zero in every number it is not given.
template <std::size_t N>
std::vector<MemRow<N>> Overlay(std::vector<MemRow<N>> stored, std::vector<MemRow<N>> given, Touched& touched) {
  for (const MemRow<N>& row : given) touched.days.insert(SyncDayNumber(row.date));
  if (stored.empty()) {
    for (MemRow<N>& row : given) {
      row.written = (1u << N) - 1;
      row.dirty = true;
    }
    return given;
  }
  std::vector<MemRow<N>> out;
  out.reserve(stored.size() + given.size());
  auto it = stored.begin();
  for (MemRow<N>& p : given) {
    for (; it != stored.end() && it->seconds < p.seconds; ++it) out.push_back(*it);
    if (it == stored.end() || it->seconds != p.seconds) {
      p.written = (1u << N) - 1;
      p.dirty = true;
      out.push_back(p);
      continue;
    }
    MemRow<N> row = *it++;
    // A stored row given only what it holds already is not written again.
    for (std::size_t f = 0; f < N; ++f) {
      const std::uint32_t bit = 1u << f;
      if ((p.written & bit) == 0) continue;
      row.dirty = row.dirty || row.values[f] != p.values[f] || (row.nulls & bit) != 0;
      row.values[f] = p.values[f];
      row.nulls &= ~bit;
      row.written |= bit;
    }
    out.push_back(row);
  }
  out.insert(out.end(), it, stored.end());
  return out;
}

// Writes the dirty rows: a new one whole, a stored one in the numbers given.
template <std::size_t N>
DaoStatus WriteDirty(DaoRecordset& rs, const std::vector<MemRow<N>>& rows) {
  for (const MemRow<N>& row : rows) {
    if (!row.dirty) continue;
    if (row.stored) {
      if (DaoStatus s = EditOrAdd(rs, row.date); !s) return s;
    } else if (DaoStatus s = rs.AddNew(); !s) {
      return s;
    }
    if (DaoStatus s = rs.SetField(0, row.date); !s) return s;
    for (std::size_t f = 0; f < N; ++f)
      if (row.written & (1u << f))
        if (DaoStatus s = rs.SetField(static_cast<int>(f) + 1, row.values[f]); !s) return s;
    if (DaoStatus s = rs.Update(); !s) return s;
  }
  return DaoStatus::Ok();
}

// The marks of the touched days whose rows are all in `rows` (read from
// `from`, the table's first row when nothing), packed as the rows are stored. A day with a Null, or a table of another layout, is left
// to be read back from the table.
template <std::size_t N>
std::map<std::int32_t, std::int32_t> MarksInMemory(const DaoTableDef& def, const std::vector<MemRow<N>>& rows,
                                                   const std::set<std::int32_t>& days, std::optional<double> from) {
  std::map<std::int32_t, std::int32_t> marks;
  if (def.fields.size() != N + 1 || def.fields[0].type != DaoType::Date) return marks;
  for (std::size_t f = 1; f <= N; ++f) {
    const DaoType t = def.fields[f].type;
    if (t != DaoType::Byte && t != DaoType::Integer && t != DaoType::Long) return marks;
  }
  ByteString packed;
  std::int32_t day = 0;
  bool open = false, usable = true;
  const auto close = [&] {
    if (open && usable) marks[day] = SyncMarkOf(packed);
    open = false;
  };
  for (const MemRow<N>& row : rows) {
    const std::int32_t d = SyncDayNumber(row.date);
    if (!open || d != day) {
      close();
      // A day that began before the rows read is not whole here.
      if (days.count(d) == 0 || (from && CompareSeconds(SyncDayFirst(d), *from) < 0)) continue;
      open = true;
      usable = true;
      day = d;
      packed.clear();
    }
    if (row.nulls != 0) usable = false;
    AppendSyncPacking(packed, static_cast<std::int32_t>(DaoType::Date), row.date);
    for (std::size_t f = 0; f < N; ++f)
      AppendSyncPacking(packed, static_cast<std::int32_t>(def.fields[f + 1].type), row.values[f]);
  }
  close();
  return marks;
}

DaoStatus StoreInterruptions(Tables& t, const std::vector<ChannelsInterruption>& list, Touched& touched) {
  for (const ChannelsInterruption& i : list) {
    if (DaoStatus s = EditOrAdd(t.interruptions, i.Start); !s) return s;
    if (DaoStatus s = t.interruptions.SetField(0, i.Start); !s) return s;
    if (DaoStatus s = t.interruptions.SetField(1, i.End); !s) return s;
    if (DaoStatus s = t.interruptions.Update(); !s) return s;
    touched.months.insert(SyncMonthNumber(i.Start));
    Widen(touched.range, i.Start);
    Widen(touched.range, i.End);
  }
  return DaoStatus::Ok();
}

// The marks of every touched day and month, then the stored period. A day
// whose mark is not among `known` is read back from the table.
DaoResult<ChannelsStored> Finish(Tables& t, const Touched& touched,
                                 const std::map<std::int32_t, std::int32_t>& known = {}) {
  for (std::int32_t day : touched.days) {
    std::int32_t mark = 0;
    if (const auto k = known.find(day); k != known.end()) {
      mark = k->second;
    } else {
      DaoResult<ByteString> packed = PackedRowsBetween(t.measurements, SyncDayFirst(day), SyncDayLast(day));
      if (!packed) return packed.status();
      mark = SyncMarkOf(*packed);
    }
    if (DaoStatus s = WriteSyncMark(t.dayMarks, "Dia", day, mark); !s) return s;
  }
  for (std::int32_t month : touched.months) {
    DaoResult<ByteString> packed =
        PackedRowsBetween(t.interruptions, SyncMonthFirst(month), SyncMonthLast(month));
    if (!packed) return packed.status();
    if (DaoStatus s = WriteSyncMark(t.monthMarks, "Mês", month, SyncMarkOf(*packed)); !s) return s;
  }
  ChannelsStored out;
  out.Range = touched.range;
  if (DaoStatus s = t.measurements.MoveFirst(); !s) return s;
  if (!t.measurements.Eof()) {
    DaoResult<DaoValue> first = t.measurements.Field(0);
    if (!first) return first.status();
    if (DaoStatus s = t.measurements.MoveLast(); !s) return s;
    DaoResult<DaoValue> last = t.measurements.Field(0);
    if (!last) return last.status();
    out.Stored = {first->AsDate(), last->AsDate()};
  }
  return out;
}

// Opens the database, runs `write` in one transaction and commits; with
// `heldAsServers`, the day of the row written is held as the server's in
// that transaction.
template <class Write>
DaoResult<ChannelsStored> InTransaction(const std::string& databasePath, Write write, bool heldAsServers = false) {
  DaoResult<DaoDatabase> db = DaoDatabase::Open(databasePath);
  if (!db) return db.status();
  DaoTransaction tx(*db);
  if (DaoStatus s = tx.Begin(); !s) return s;
  ChannelsStored stored;
  {
    DaoResult<Tables> t = OpenTables(*db);
    if (!t) return t.status();
    DaoResult<ChannelsStored> written = write(*t);
    if (!written) return written.status();
    stored = *written;
  }
  if (heldAsServers)
    if (DaoStatus s = HoldFedPeriod(*db, kChannelsDayMarks, SyncDayNumber(stored.Range[0])); !s) return s;
  if (DaoStatus s = tx.Commit(); !s) return s;
  return stored;
}

// The totals carried forward over the zeros from row `from` to the end; a
// total zero in every row walked never had a record and takes the
// registrar's newest-record total. Changed rows are written whole.
void CarryForward(std::vector<MemRow<8>>& rows, std::size_t from, Touched& touched,
                  const std::array<std::int32_t, 8>& newestTotals) {
  const auto change = [&](MemRow<8>& row, const std::array<std::int32_t, 8>& totals) {
    row.values = totals;
    row.nulls = 0;
    row.written = (1u << 8) - 1;
    row.dirty = true;
    // A row changed by the walk changes its day's mark too.
    touched.days.insert(SyncDayNumber(row.date));
  };
  std::array<std::int32_t, 8> carried{};
  for (std::size_t i = from; i < rows.size(); ++i) {
    std::array<std::int32_t, 8> totals = rows[i].values;
    bool changed = false;
    for (std::size_t f = 0; f < 8; ++f) {
      if (totals[f] == 0 && carried[f] != 0) {
        totals[f] = carried[f];
        changed = true;
      }
    }
    if (changed) change(rows[i], totals);
    carried = totals;
  }
  std::array<std::int32_t, 8> fill{};
  for (std::size_t f = 0; f < 8; ++f) fill[f] = carried[f] == 0 ? newestTotals[f] : 0;
  if (std::all_of(fill.begin(), fill.end(), [](std::int32_t v) { return v == 0; })) return;
  for (std::size_t i = from; i < rows.size(); ++i) {
    std::array<std::int32_t, 8> totals = rows[i].values;
    bool changed = false;
    for (std::size_t f = 0; f < 8; ++f) {
      if (fill[f] != 0 && totals[f] != fill[f]) {
        totals[f] = fill[f];
        changed = true;
      }
    }
    if (changed) change(rows[i], totals);
  }
}

}  // namespace

DaoResult<ChannelsStored> FlowMemMassStore(const std::string& databasePath, const FlowImageDecoded& decoded,
                                           const std::array<std::int32_t, 8>& newestTotals) {
  return InTransaction(databasePath, [&](Tables& t) -> DaoResult<ChannelsStored> {
    Touched touched;
    if (DaoStatus s = StoreInterruptions(t, decoded.Interruptions, touched); !s) return s;
    RowMerger<8> merger(decoded.Measurements.size());
    for (const FlowMeasurement& m : decoded.Measurements) {
      merger.Add(m.Date, static_cast<std::size_t>(m.Field), m.Value);
      Widen(touched.range, m.Date);
    }
    std::vector<MemRow<8>> given = std::move(merger).Rows();
    // The walk starts at the row before the oldest day written: the interval
    // just before that day's window carries into it. Rows are read from the
    // start of that row's day, so every day the walk may change is whole.
    const double limit = given.empty() ? DateTimeSerial(1999, 12, 31, 23, 52, 30)
                                       : AddSeconds(SyncDayFirst(SyncDayNumber(given.front().date)), -15 * 60);
    if (DaoStatus s = t.measurements.Seek(DaoSeek::Less, {limit}); !s) return s;
    std::optional<double> from, walkStart;
    if (!t.measurements.NoMatch()) {
      DaoResult<DaoValue> key = t.measurements.Field(0);
      if (!key) return key.status();
      walkStart = key->AsDate();
      from = SyncDayFirst(SyncDayNumber(*walkStart));
    }
    DaoResult<std::vector<MemRow<8>>> stored = ReadRows<8>(t.measurements, from, std::nullopt);
    if (!stored) return stored.status();
    std::vector<MemRow<8>> rows = Overlay(std::move(*stored), std::move(given), touched);
    std::size_t walk = 0;
    if (walkStart)
      while (walk < rows.size() && rows[walk].date < *walkStart) ++walk;
    CarryForward(rows, walk, touched, newestTotals);
    if (DaoStatus s = WriteDirty(t.measurements, rows); !s) return s;
    return Finish(t, touched, MarksInMemory(t.measurements.Def(), rows, touched.days, from));
  });
}

DaoResult<ChannelsStored> FlowStoreLastRecord(const std::string& databasePath, double date,
                                              const std::array<std::int32_t, 8>& totals, bool fromServer) {
  return InTransaction(
      databasePath,
      [&](Tables& t) -> DaoResult<ChannelsStored> {
        if (DaoStatus s = EditRow(t.measurements, date, 0); !s) return s;
        for (std::size_t f = 0; f < 8; ++f)
          if (DaoStatus s = t.measurements.SetField(static_cast<int>(f) + 1, totals[f]); !s) return s;
        if (DaoStatus s = t.measurements.Update(); !s) return s;
        Touched touched;
        const std::int32_t day = SyncDayNumber(date);
        touched.days.insert(day);
        DaoResult<ChannelsStored> out = Finish(t, touched);
        if (out) out->Range = {SyncDayFirst(day), SyncDayLast(day)};
        return out;
      },
      fromServer);
}

DaoResult<ChannelsStored> QuantitiesMemMassStore(const std::string& databasePath,
                                                 const QuantitiesImageDecoded& decoded) {
  return InTransaction(databasePath, [&](Tables& t) -> DaoResult<ChannelsStored> {
    Touched touched;
    if (DaoStatus s = StoreInterruptions(t, decoded.Interruptions, touched); !s) return s;
    RowMerger<12> merger(decoded.Measurements.size());
    for (const QuantitiesMeasurement& m : decoded.Measurements) {
      for (std::size_t k = 0; k < 3; ++k) merger.Add(m.Date, 3 * static_cast<std::size_t>(m.Channel) + k, m.Values[k]);
      Widen(touched.range, m.Date);
    }
    std::vector<MemRow<12>> given = std::move(merger).Rows();
    if (given.empty()) return Finish(t, touched);
    // The written days whole, for their marks.
    const double from = SyncDayFirst(SyncDayNumber(given.front().date));
    const double last = SyncDayLast(SyncDayNumber(given.back().date));
    DaoResult<std::vector<MemRow<12>>> stored = ReadRows<12>(t.measurements, from, last);
    if (!stored) return stored.status();
    const std::vector<MemRow<12>> rows = Overlay(std::move(*stored), std::move(given), touched);
    if (DaoStatus s = WriteDirty(t.measurements, rows); !s) return s;
    return Finish(t, touched, MarksInMemory(t.measurements.Def(), rows, touched.days, from));
  });
}

DaoResult<ChannelsStored> QuantitiesStoreCurrentRecord(const std::string& databasePath, double stamp,
                                                       const std::array<std::int16_t, 12>& values, bool fromServer) {
  return InTransaction(
      databasePath,
      [&](Tables& t) -> DaoResult<ChannelsStored> {
        if (DaoStatus s = EditRow(t.measurements, stamp, 0); !s) return s;
        for (std::size_t f = 0; f < 12; ++f)
          if (DaoStatus s = t.measurements.SetField(static_cast<int>(f) + 1, values[f]); !s) return s;
        if (DaoStatus s = t.measurements.Update(); !s) return s;
        Touched touched;
        const std::int32_t day = SyncDayNumber(stamp);
        touched.days.insert(day);
        DaoResult<ChannelsStored> out = Finish(t, touched);
        if (out) out->Range = {SyncDayFirst(day), SyncDayLast(day)};
        return out;
      },
      fromServer);
}

}  // namespace vexor
