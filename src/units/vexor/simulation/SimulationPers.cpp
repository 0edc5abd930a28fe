// One forward walk over a meter's interval rows, cutting at each flag change.
#include "units/vexor/simulation/SimulationPers.h"

#include <algorithm>
#include <cmath>

#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"

namespace vexor {

namespace {

// Fifteen minutes as a fraction of a day, 1/96.
constexpr double kQuarterHour = 0.010416666666666666;

// Appends to `out` one record per run of rows with an equal flag. Rows at 10:00 and 10:15 with the
// bit clear, then 10:30 with it set, give 09:45 to 10:15 with flag 0 and 10:15 to 10:30 with flag
// 1.
DaoStatus ScanPeriods(const SimulationUnit& unit, std::vector<SimulationPers>& out, SimulationProgress* progress) {
  auto db = DaoDatabase::Open(unit.SimulationDatabase(), DaoOpenOptions{false, true});
  if (!db) return db.status();
  auto opened = db->OpenRecordset("Medidor " + std::to_string(unit.SimulationMeter()) + " - medições");
  if (!opened) return opened.status();
  DaoRecordset* rs = &*opened;
  if (DaoStatus st = rs->SetIndex("primarykey"); !st) return st;
  auto count = rs->RecordCount();
  if (!count) return count.status();
  // A failed move counts as an error only if the recordset isn't at its end; an empty table falls
  // through and gives no periods.
  if (DaoStatus st = rs->MoveFirst(); !st && !rs->Eof()) return st;
  if (rs->Eof()) return DaoStatus::Ok();
  const int dataField = rs->FieldIndex("Data");
  const int octet2Field = rs->FieldIndex("Octeto 2");
  auto data = rs->Field(dataField);
  if (!data) return data.status();
  auto octet = rs->Field(octet2Field);
  if (!octet) return octet.status();
  double start = data->AsDate() - kQuarterHour;
  int flag = octet->AsByte() & 16;
  double last = data->AsDate();
  for (long long step = 0;; ++step) {
    // Reports at row 0 and after each further 1024 rows; at step 1024 of 4096 that is 25. The
    // divisor is at least 1, so a count of 0 can't divide by zero.
    if (progress != nullptr && step % 1024 == 0)
      progress->Progress(static_cast<int>(
          std::lround(100.0 * static_cast<double>(step) / static_cast<double>(std::max<long long>(*count, 1)))));
    if (DaoStatus st = rs->MoveNext(); !st) return st;
    const bool more = !rs->Eof();
    double next = 0;
    int nextFlag = flag;
    if (more) {
      data = rs->Field(dataField);
      if (!data) return data.status();
      octet = rs->Field(octet2Field);
      if (!octet) return octet.status();
      next = data->AsDate();
      nextFlag = octet->AsByte() & 16;
    }
    if (!more || nextFlag != flag) {
      out.push_back(SimulationPers{start, last, flag / 16.0});
      // Has to run before `last` moves on to the new row, or the new period would lose its first
      // interval. Neighbouring periods therefore share a border, even where rows are missing
      // between them.
      start = last;
      flag = nextFlag;
    }
    if (!more) break;
    last = next;
  }
  return DaoStatus::Ok();
}

}  // namespace

// Scans into a local vector and moves it out on success, so a failed read leaves the caller's
// periods as they were.
DaoStatus SimulationGetPers(SimulationUnit& unit, std::vector<SimulationPers>& PersArrayPtr,
                            SimulationProgress* progress) {
  if (unit.SimulationIsVirtual()) {
    SimulationUnit* master = SimulationMasterMember(unit);
    if (master == nullptr) return DaoStatus::Ok();
    return SimulationGetPers(*master, PersArrayPtr, progress);
  }
  if (progress != nullptr) progress->Show("Localizando os períodos de faturamento ...");
  std::vector<SimulationPers> periods;
  const DaoStatus st = ScanPeriods(unit, periods, progress);
  // Hidden whatever happened: a window left showing after a failed read would stay for good.
  if (progress != nullptr) progress->Hide();
  if (!st) return st;
  PersArrayPtr = std::move(periods);
  return DaoStatus::Ok();
}

}  // namespace vexor
