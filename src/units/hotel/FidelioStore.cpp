#include "units/hotel/FidelioStore.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "common/moduleCRC16.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "units/framework/ServerHeldPeriods.h"
#include "units/framework/SettingsRows.h"

namespace vexor {

namespace {

#define FIDELIO_TRY(expr)            \
  do {                               \
    if (DaoStatus s_ = (expr); !s_) { \
      return s_;                     \
    }                                \
  } while (0)

// Where the fields of "Dados" are, looked up once for a reading's rows.
struct DayFields {
  int Date = -1, Capacity = -1, Occupation = -1;
  explicit DayFields(const DaoRecordset& rs)
      : Date(rs.FieldIndex("Data")), Capacity(rs.FieldIndex("Capacidade")), Occupation(rs.FieldIndex("Ocupação")) {}
  [[nodiscard]] bool Found() const { return Date >= 0 && Capacity >= 0 && Occupation >= 0; }
};

// The rows of an open "Dados" from first to last (whole days).
DaoResult<std::vector<FidelioDay>> DaysOf(DaoRecordset& rs, double first, double last) {
  std::vector<FidelioDay> days;
  FIDELIO_TRY(rs.Seek(DaoSeek::GreaterEqual, {first}));
  if (rs.NoMatch()) return days;
  const DayFields f(rs);
  if (!f.Found()) return DaoStatus(kDaoErrItemNotFound, "campo de \"Dados\" ausente");
  while (!rs.Eof()) {
    const double d = rs.FieldDouble(f.Date);
    if (std::floor(d) > last) break;
    days.push_back({d, static_cast<std::int32_t>(rs.FieldInt64(f.Capacity)),
                    static_cast<std::int32_t>(rs.FieldInt64(f.Occupation))});
    FIDELIO_TRY(rs.MoveNext());
  }
  return days;
}

// Where the fields of "Sincronismos" are, looked up once for a reading's marks.
struct MarkFields {
  int Month = -1, Mark = -1;
  explicit MarkFields(const DaoRecordset& rs) : Month(rs.FieldIndex("Mês")), Mark(rs.FieldIndex("Sincronismo")) {}
};

DaoStatus PutMark(DaoRecordset& marks, const MarkFields& f, std::int32_t month, std::int32_t mark) {
  if (f.Month < 0 || f.Mark < 0) return DaoStatus(kDaoErrItemNotFound, "campo de \"Sincronismos\" ausente");
  return marks.PutRow({f.Month, f.Mark}, {month, mark});
}

DaoStatus PutDay(DaoRecordset& days, const DayFields& f, const FidelioDay& day) {
  if (!f.Found()) return DaoStatus(kDaoErrItemNotFound, "campo de \"Dados\" ausente");
  return days.PutRow({f.Date, f.Capacity, f.Occupation}, {day.Day, day.Capacity, day.Occupation});
}

DaoResult<ByteString> MonthText(DaoRecordset& days, std::int32_t month) {
  auto rows = DaysOf(days, FidelioMonthFirst(month), FidelioMonthLast(month));
  if (!rows) return rows.status();
  return FidelioMonthMarkText(*rows);
}

// The rows of months from..to once the reading's rows are stored over those
// already there: a row of the reading replaces the stored one of its day, and
// of two rows of a day the later in the reading wins. Both in date order.
std::vector<FidelioDay> MergedRows(const std::vector<FidelioDay>& stored, const std::vector<FidelioDay>& rows,
                                   std::int32_t from, std::int32_t to) {
  const double first = FidelioMonthFirst(from), last = FidelioMonthLast(to);
  // Oldest first, each day as the store keeps its key.
  std::vector<FidelioDay> written;
  written.reserve(rows.size());
  for (auto r = rows.rbegin(); r != rows.rend(); ++r) {
    if (r->Day < kFidelioFirstDay) continue;
    FidelioDay d = *r;
    d.Day = SecondsToSerial(SerialToSeconds(d.Day));
    if (d.Day >= first && d.Day < last + 1) written.push_back(d);
  }
  const auto earlier = [](const FidelioDay& a, const FidelioDay& b) { return a.Day < b.Day; };
  if (!std::is_sorted(written.begin(), written.end(), earlier))
    std::stable_sort(written.begin(), written.end(), earlier);
  std::size_t kept = 0;
  for (std::size_t k = 0; k < written.size(); ++k)
    if (k + 1 == written.size() || written[k + 1].Day != written[k].Day) written[kept++] = written[k];
  written.resize(kept);
  if (stored.empty()) return written;
  std::vector<FidelioDay> merged;
  merged.reserve(stored.size() + written.size());
  auto s = stored.begin();
  for (const FidelioDay& w : written) {
    for (; s != stored.end() && s->Day < w.Day; ++s) merged.push_back(*s);
    if (s != stored.end() && s->Day == w.Day) ++s;
    merged.push_back(w);
  }
  merged.insert(merged.end(), s, stored.end());
  return merged;
}

DaoResult<FidelioStoredPeriod> PeriodOf(DaoRecordset& days) {
  FidelioStoredPeriod p;
  FIDELIO_TRY(days.MoveFirst());
  if (days.Eof()) return p;
  p.First = RowReader(days).Date("Data");
  FIDELIO_TRY(days.MoveLast());
  p.Last = RowReader(days).Date("Data");
  return p;
}

}  // namespace

std::int32_t FidelioMonthOf(double day) {
  const DateParts p = SplitDate(std::floor(day));
  return (p.year - 2000) * 12 + p.month - 1;
}

double FidelioMonthFirst(std::int32_t month) { return DateSerial(2000, 1 + month, 1); }

double FidelioMonthLast(std::int32_t month) { return DateSerial(2000, 2 + month, 0); }

ByteString FidelioMonthMarkText(const std::vector<FidelioDay>& days) {
  ByteString text;
  text.reserve(days.size() * 7);
  // A month's days come in order: split one whole day and count on from it
  // while the days stay whole and inside its month.
  DateParts parts;
  double split = 0;
  bool whole = false;
  for (const FidelioDay& d : days) {
    const double ahead = d.Day - split;
    if (whole && d.Day == std::floor(d.Day) && ahead >= 0 &&
        ahead <= DaysInMonth(parts.year, parts.month) - parts.day) {
      parts.day += static_cast<int>(ahead);
    } else {
      parts = SplitDate(d.Day);
      whole = d.Day == std::floor(d.Day);
    }
    split = d.Day;
    AppendDateBytes(text, parts);
    PutU16BE(text, static_cast<std::uint16_t>(d.Capacity & 0xFFFF));
    PutU16BE(text, static_cast<std::uint16_t>(d.Occupation & 0xFFFF));
  }
  return text;
}

std::int32_t FidelioMark(std::string_view text) {
  return *CoerceBytesToWord(Crc16ModbusString(text, 0, 255), 1);
}

OwnSyncMarks FidelioSyncMarks() {
  OwnSyncMarks own;
  // Days before 2000-01-01 are never stored.
  own.PeriodOf = [](double stamp) { return std::floor(stamp) < kFidelioFirstDay ? -1 : FidelioMonthOf(stamp); };
  own.RowText = [](const DaoRecordset& rs, ByteString& text, std::string& why) {
    const DayFields f(rs);
    if (!f.Found()) {
      why = "campo de \"Dados\" ausente";
      return false;
    }
    const DaoValue date = rs.FieldOrNull(f.Date), capacity = rs.FieldOrNull(f.Capacity),
                   occupation = rs.FieldOrNull(f.Occupation);
    if (date.IsNull() || capacity.IsNull() || occupation.IsNull()) {
      why = "valor ausente em um dia de \"Dados\"";
      return false;
    }
    text += FidelioMonthMarkText({{date.AsDate(), capacity.AsInt32(), occupation.AsInt32()}});
    return true;
  };
  own.MarkOf = FidelioMark;
  return own;
}

DaoResult<FidelioStoredPeriod> StoreFidelioReading(DaoDatabase& db, const std::vector<FidelioDay>& rows) {
  if (rows.empty()) return DaoStatus(kDaoErrInvalidArgument, "nenhum registro");
  DaoTransaction trans(db);
  FIDELIO_TRY(trans.Begin());
  auto days = OpenTable(db, kFidelioDays);
  if (!days) return days.status();
  auto marks = OpenTable(db, kFidelioMarks);
  if (!marks) return marks.status();
  const double newest = rows.front().Day;
  const std::int32_t from = std::max(0, FidelioMonthOf(rows.back().Day));
  const std::int32_t to = FidelioMonthOf(newest);
  // The marks of the months from..to over their rows once the reading is in,
  // from the rows stored there before it and its own: nothing is read back.
  // Worked out before the rows go in, so their room is free again by then.
  std::vector<std::pair<std::int32_t, std::int32_t>> monthMarks;
  if (from <= to) {
    const auto stored = DaysOf(*days, FidelioMonthFirst(from), FidelioMonthLast(to));
    if (!stored) return stored.status();
    const std::vector<FidelioDay> merged = MergedRows(*stored, rows, from, to);
    std::vector<FidelioDay> month;
    auto r = merged.begin();
    for (std::int32_t m = from; m <= to; ++m) {
      const double next = FidelioMonthFirst(m + 1);
      month.clear();
      for (; r != merged.end() && r->Day < next; ++r) month.push_back(*r);
      if (!month.empty()) monthMarks.emplace_back(m, FidelioMark(FidelioMonthMarkText(month)));
    }
  }
  if (newest > kFidelioFirstDay) {
    // Marks of months after the newest day are no longer the file's.
    FIDELIO_TRY(marks->Seek(DaoSeek::Greater, {to}));
    while (!marks->NoMatch() && !marks->Eof()) {
      FIDELIO_TRY(marks->Delete());
      FIDELIO_TRY(marks->MoveNext());
    }
  }
  const DayFields fields(*days);
  for (auto r = rows.rbegin(); r != rows.rend(); ++r)
    if (r->Day >= kFidelioFirstDay) FIDELIO_TRY(PutDay(*days, fields, *r));
  // Marks go in month order, so the month table is appended to; the newest
  // day's month stays pending (-1) when it is not among the months marked.
  const MarkFields markFields(*marks);
  for (const auto& [m, mark] : monthMarks) FIDELIO_TRY(PutMark(*marks, markFields, m, mark));
  const bool newestMarked = !monthMarks.empty() && monthMarks.back().first == to;
  if (newest > kFidelioFirstDay && !newestMarked) FIDELIO_TRY(PutMark(*marks, markFields, to, -1));
  auto period = PeriodOf(*days);
  if (!period) return period.status();
  if (period->First == 0 && period->Last == 0) return DaoStatus(kDaoErrNoCurrentRecord, "\"Dados\" vazia");
  days->Close();
  marks->Close();
  FIDELIO_TRY(trans.Commit());
  return period;
}

DaoResult<FidelioStoredPeriod> StoreFidelioDay(DaoDatabase& db, const FidelioDay& day, bool fromServer) {
  DaoTransaction trans(db);
  FIDELIO_TRY(trans.Begin());
  auto days = OpenTable(db, kFidelioDays);
  if (!days) return days.status();
  auto marks = OpenTable(db, kFidelioMarks);
  if (!marks) return marks.status();
  FIDELIO_TRY(PutDay(*days, DayFields(*days), day));
  const std::int32_t m = FidelioMonthOf(day.Day);
  auto text = MonthText(*days, m);
  if (!text) return text.status();
  FIDELIO_TRY(PutMark(*marks, MarkFields(*marks), m, FidelioMark(*text)));
  auto period = PeriodOf(*days);
  if (!period) return period.status();
  days->Close();
  marks->Close();
  // A month a batch skipped a day of would go up shorter than the server's.
  if (fromServer) FIDELIO_TRY(HoldFedPeriod(db, kFidelioMarks, m));
  FIDELIO_TRY(trans.Commit());
  return period;
}

DaoResult<std::vector<FidelioDay>> ReadFidelioDays(DaoDatabase& db, double first, double last) {
  auto days = OpenTable(db, kFidelioDays);
  if (!days) return days.status();
  return DaysOf(*days, std::floor(first), std::floor(last));
}

DaoResult<FidelioStoredPeriod> ReadFidelioStoredPeriod(DaoDatabase& db) {
  auto days = OpenTable(db, kFidelioDays);
  if (!days) return days.status();
  return PeriodOf(*days);
}

}  // namespace vexor
