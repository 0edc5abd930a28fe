// Each row is written once: the decoded values are merged per stamp first (a
// later value of a field wins, as in the image order), and the keys already
// stored in the period are read in one walk, so only those rows need a seek.
// Marks are computed once per touched period after every row is written, from
// the rows as stored.
#include "units/vexor/channels/ChannelsStorage.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/modSyncMarks.h"
#include "units/vexor/VexorMemMass.h"

namespace vexor {

namespace {

constexpr const char* kMeasurements = "Medições";
constexpr const char* kDayMarks = "Medições - sincronismos";
constexpr const char* kInterruptions = "Interrupções";
constexpr const char* kMonthMarks = "Interrupções - sincronismos";

struct Tables {
  DaoRecordset measurements, dayMarks, interruptions, monthMarks;
};

DaoResult<Tables> OpenTables(DaoDatabase& db) {
  Tables t;
  for (auto [rs, name] : {std::pair{&t.measurements, kMeasurements}, std::pair{&t.dayMarks, kDayMarks},
                          std::pair{&t.interruptions, kInterruptions}, std::pair{&t.monthMarks, kMonthMarks}}) {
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

// The keys stored in `rs` from `first` to `last`, read in one walk: a row
// whose key is not among them is added without a seek of its own.
class StoredKeys {
 public:
  DaoStatus Read(DaoRecordset& rs, double first, double last) {
    if (DaoStatus s = rs.Seek(DaoSeek::GreaterEqual, {first}); !s) return s;
    while (!rs.NoMatch() && !rs.Eof()) {
      DaoResult<DaoValue> key = rs.Field(0);
      if (!key) return key.status();
      if (CompareSeconds(key->AsDate(), last) > 0) break;
      keys_.insert(key->AsDate());
      if (DaoStatus s = rs.MoveNext(); !s) return s;
    }
    return DaoStatus::Ok();
  }
  // Whether `date` is surely absent; in doubt the caller seeks.
  bool Absent(const DaoRecordset& rs, double date) const {
    DaoResult<DaoValue> key = DaoCoerce(rs.Def().fields[0], DaoValue(date));
    return key && keys_.count(key->AsDate()) == 0;
  }

 private:
  std::set<double> keys_;
};

// EditRow for a row known absent: no seek.
DaoStatus AddRow(DaoRecordset& rs, double date, int fields) {
  if (DaoStatus s = rs.AddNew(); !s) return s;
  for (int f = 1; f <= fields; ++f)
    if (DaoStatus s = rs.SetField(f, 0); !s) return s;
  return rs.SetField(0, date);
}

// Writes the merged rows, each with its known fields; `fields` is the
// number of numbers a row has.
template <class Fields>
DaoStatus WriteRows(DaoRecordset& rs, const std::map<double, Fields>& rows, int fields, Touched& touched) {
  if (rows.empty()) return DaoStatus::Ok();
  StoredKeys stored;
  if (DaoStatus s = stored.Read(rs, rows.begin()->first, rows.rbegin()->first); !s) return s;
  for (const auto& [date, values] : rows) {
    DaoStatus s = stored.Absent(rs, date) ? AddRow(rs, date, fields) : EditRow(rs, date, fields);
    if (!s) return s;
    for (std::size_t f = 0; f < values.size(); ++f)
      if (values[f])
        if (s = rs.SetField(static_cast<int>(f) + 1, *values[f]); !s) return s;
    if (s = rs.Update(); !s) return s;
    touched.days.insert(SyncDayNumber(date));
    Widen(touched.range, date);
  }
  return DaoStatus::Ok();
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

// The marks of every touched day and month, then the stored period.
DaoResult<ChannelsStored> Finish(Tables& t, const Touched& touched) {
  for (std::int32_t day : touched.days) {
    DaoResult<ByteString> packed = PackedRowsBetween(t.measurements, SyncDayFirst(day), SyncDayLast(day));
    if (!packed) return packed.status();
    if (DaoStatus s = WriteSyncMark(t.dayMarks, "Dia", day, SyncMarkOf(*packed)); !s) return s;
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

// Opens the database, runs `write` in one transaction and commits.
template <class Write>
DaoResult<ChannelsStored> InTransaction(const std::string& databasePath, Write write) {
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
  if (DaoStatus s = tx.Commit(); !s) return s;
  return stored;
}

// The eight totals of the current row.
DaoResult<std::array<std::int32_t, 8>> Totals(const DaoRecordset& rs) {
  std::array<std::int32_t, 8> v{};
  for (std::size_t f = 0; f < 8; ++f) {
    DaoResult<DaoValue> x = rs.Field(static_cast<int>(f) + 1);
    if (!x) return x.status();
    v[f] = x->IsNull() ? 0 : x->AsInt32();
  }
  return v;
}

// Walks "Medições" from `from` (its first row when nothing is before it) to
// the end; `visit(totals)` changes the totals of a row and gives whether it did.
template <class Visit>
DaoStatus WalkFrom(DaoRecordset& rs, double limit, Touched& touched, Visit visit) {
  if (DaoStatus s = rs.Seek(DaoSeek::Less, {limit}); !s) return s;
  if (rs.NoMatch())
    if (DaoStatus s = rs.MoveFirst(); !s) return s;
  while (!rs.Eof()) {
    DaoResult<std::array<std::int32_t, 8>> totals = Totals(rs);
    if (!totals) return totals.status();
    if (visit(*totals)) {
      DaoResult<DaoValue> date = rs.Field(0);
      if (!date) return date.status();
      if (DaoStatus s = rs.Edit(); !s) return s;
      for (std::size_t f = 0; f < 8; ++f)
        if (DaoStatus s = rs.SetField(static_cast<int>(f) + 1, (*totals)[f]); !s) return s;
      if (DaoStatus s = rs.Update(); !s) return s;
      // A row changed by the walk changes its day's mark too.
      touched.days.insert(SyncDayNumber(date->AsDate()));
    }
    if (DaoStatus s = rs.MoveNext(); !s) return s;
  }
  return DaoStatus::Ok();
}

DaoStatus CarryForward(DaoRecordset& rs, Touched& touched, const std::array<std::int32_t, 8>& newestTotals) {
  // From the row before the oldest day written: the interval just before
  // that day's window carries into it.
  const double limit = touched.days.empty()
                           ? DateTimeSerial(1999, 12, 31, 23, 52, 30)
                           : AddSeconds(SyncDayFirst(*touched.days.begin()), -15 * 60);
  std::array<std::int32_t, 8> carried{};
  if (DaoStatus s = WalkFrom(rs, limit, touched,
                             [&](std::array<std::int32_t, 8>& totals) {
                               bool changed = false;
                               for (std::size_t f = 0; f < 8; ++f) {
                                 if (totals[f] == 0 && carried[f] != 0) {
                                   totals[f] = carried[f];
                                   changed = true;
                                 }
                               }
                               carried = totals;
                               return changed;
                             });
      !s)
    return s;
  // A total zero in every row walked never had a record: it is the
  // registrar's newest-record total.
  std::array<std::int32_t, 8> fill{};
  for (std::size_t f = 0; f < 8; ++f) fill[f] = carried[f] == 0 ? newestTotals[f] : 0;
  if (std::all_of(fill.begin(), fill.end(), [](std::int32_t v) { return v == 0; })) return DaoStatus::Ok();
  return WalkFrom(rs, limit, touched, [&](std::array<std::int32_t, 8>& totals) {
    bool changed = false;
    for (std::size_t f = 0; f < 8; ++f) {
      if (fill[f] != 0 && totals[f] != fill[f]) {
        totals[f] = fill[f];
        changed = true;
      }
    }
    return changed;
  });
}

}  // namespace

DaoResult<ChannelsStored> FlowMemMassStore(const std::string& databasePath, const FlowImageDecoded& decoded,
                                           const std::array<std::int32_t, 8>& newestTotals) {
  return InTransaction(databasePath, [&](Tables& t) -> DaoResult<ChannelsStored> {
    Touched touched;
    if (DaoStatus s = StoreInterruptions(t, decoded.Interruptions, touched); !s) return s;
    std::map<double, std::array<std::optional<std::int32_t>, 8>> rows;
    for (const FlowMeasurement& m : decoded.Measurements) rows[m.Date][static_cast<std::size_t>(m.Field)] = m.Value;
    if (DaoStatus s = WriteRows(t.measurements, rows, 8, touched); !s) return s;
    if (DaoStatus s = CarryForward(t.measurements, touched, newestTotals); !s) return s;
    return Finish(t, touched);
  });
}

DaoResult<ChannelsStored> FlowStoreLastRecord(const std::string& databasePath, double date,
                                              const std::array<std::int32_t, 8>& totals) {
  return InTransaction(databasePath, [&](Tables& t) -> DaoResult<ChannelsStored> {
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
  });
}

DaoResult<ChannelsStored> QuantitiesMemMassStore(const std::string& databasePath,
                                                 const QuantitiesImageDecoded& decoded) {
  return InTransaction(databasePath, [&](Tables& t) -> DaoResult<ChannelsStored> {
    Touched touched;
    if (DaoStatus s = StoreInterruptions(t, decoded.Interruptions, touched); !s) return s;
    std::map<double, std::array<std::optional<std::int16_t>, 12>> rows;
    for (const QuantitiesMeasurement& m : decoded.Measurements)
      for (std::size_t k = 0; k < 3; ++k)
        rows[m.Date][3 * static_cast<std::size_t>(m.Channel) + k] = m.Values[k];
    if (DaoStatus s = WriteRows(t.measurements, rows, 12, touched); !s) return s;
    return Finish(t, touched);
  });
}

DaoResult<ChannelsStored> QuantitiesStoreCurrentRecord(const std::string& databasePath, double stamp,
                                                       const std::array<std::int16_t, 12>& values) {
  return InTransaction(databasePath, [&](Tables& t) -> DaoResult<ChannelsStored> {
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
  });
}

}  // namespace vexor
