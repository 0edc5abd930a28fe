#include "units/hotel/FidelioStore.h"

#include <algorithm>
#include <cmath>

#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "common/moduleCRC16.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "units/framework/SettingsRows.h"

namespace vexor {

namespace {

#define FIDELIO_TRY(expr)            \
  do {                               \
    if (DaoStatus s_ = (expr); !s_) { \
      return s_;                     \
    }                                \
  } while (0)

// The rows of an open "Dados" from first to last (whole days).
DaoResult<std::vector<FidelioDay>> DaysOf(DaoRecordset& rs, double first, double last) {
  std::vector<FidelioDay> days;
  FIDELIO_TRY(rs.Seek(DaoSeek::GreaterEqual, {first}));
  if (rs.NoMatch()) return days;
  const int date = rs.FieldIndex("Data"), capacity = rs.FieldIndex("Capacidade"), occupation = rs.FieldIndex("Ocupação");
  if (date < 0 || capacity < 0 || occupation < 0) return DaoStatus(kDaoErrItemNotFound, "campo de \"Dados\" ausente");
  while (!rs.Eof()) {
    const double d = rs.FieldDouble(date);
    if (std::floor(d) > last) break;
    days.push_back({d, static_cast<std::int32_t>(rs.FieldInt64(capacity)),
                    static_cast<std::int32_t>(rs.FieldInt64(occupation))});
    FIDELIO_TRY(rs.MoveNext());
  }
  return days;
}

DaoStatus PutMark(DaoRecordset& marks, std::int32_t month, std::int32_t mark) {
  FIDELIO_TRY(EditOrAdd(marks, month));
  FIDELIO_TRY(marks.SetField("Mês", month));
  FIDELIO_TRY(marks.SetField("Sincronismo", mark));
  return marks.Update();
}

DaoStatus PutDay(DaoRecordset& days, const FidelioDay& day) {
  FIDELIO_TRY(EditOrAdd(days, day.Day));
  FIDELIO_TRY(days.SetField("Data", day.Day));
  FIDELIO_TRY(days.SetField("Capacidade", day.Capacity));
  FIDELIO_TRY(days.SetField("Ocupação", day.Occupation));
  return days.Update();
}

DaoResult<ByteString> MonthText(DaoRecordset& days, std::int32_t month) {
  auto rows = DaysOf(days, FidelioMonthFirst(month), FidelioMonthLast(month));
  if (!rows) return rows.status();
  return FidelioMonthMarkText(*rows);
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
  for (const FidelioDay& d : days) {
    text += CoerceDateToBytes(d.Day);
    PutU16BE(text, static_cast<std::uint16_t>(d.Capacity & 0xFFFF));
    PutU16BE(text, static_cast<std::uint16_t>(d.Occupation & 0xFFFF));
  }
  return text;
}

std::int32_t FidelioMark(std::string_view text) {
  return *CoerceBytesToWord(Crc16ModbusString(text, 0, 255), 1);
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
  if (newest > kFidelioFirstDay) {
    const std::int32_t m = FidelioMonthOf(newest);
    // Marks of months after the newest day are no longer the file's.
    FIDELIO_TRY(marks->Seek(DaoSeek::Greater, {m}));
    while (!marks->NoMatch() && !marks->Eof()) {
      FIDELIO_TRY(marks->Delete());
      FIDELIO_TRY(marks->MoveNext());
    }
    FIDELIO_TRY(PutMark(*marks, m, -1));
  }
  for (auto r = rows.rbegin(); r != rows.rend(); ++r)
    if (r->Day >= kFidelioFirstDay) FIDELIO_TRY(PutDay(*days, *r));
  const std::int32_t from = std::max(0, FidelioMonthOf(rows.back().Day));
  const std::int32_t to = FidelioMonthOf(newest);
  for (std::int32_t m = from; m <= to; ++m) {
    auto text = MonthText(*days, m);
    if (!text) return text.status();
    if (!text->empty()) FIDELIO_TRY(PutMark(*marks, m, FidelioMark(*text)));
  }
  auto period = PeriodOf(*days);
  if (!period) return period.status();
  if (period->First == 0 && period->Last == 0) return DaoStatus(kDaoErrNoCurrentRecord, "\"Dados\" vazia");
  days->Close();
  marks->Close();
  FIDELIO_TRY(trans.Commit());
  return period;
}

DaoResult<FidelioStoredPeriod> StoreFidelioDay(DaoDatabase& db, const FidelioDay& day) {
  DaoTransaction trans(db);
  FIDELIO_TRY(trans.Begin());
  auto days = OpenTable(db, kFidelioDays);
  if (!days) return days.status();
  auto marks = OpenTable(db, kFidelioMarks);
  if (!marks) return marks.status();
  FIDELIO_TRY(PutDay(*days, day));
  const std::int32_t m = FidelioMonthOf(day.Day);
  auto text = MonthText(*days, m);
  if (!text) return text.status();
  FIDELIO_TRY(PutMark(*marks, m, FidelioMark(*text)));
  auto period = PeriodOf(*days);
  if (!period) return period.status();
  days->Close();
  marks->Close();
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
