// The newest flip of the billing flag in the meter's interval table.
#include "units/vexor/simulation/SimulationPeriodStart.h"

#include <string>

#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"

namespace vexor {

namespace {
// Rows dated later than this serial are passed over by the seek in MemMassGetCurPeriodStart, so
// they can't become the newest row.
constexpr double kLastAcceptedDate = 73050;  // 2099-12-31 00:00
}

// Takes the flag of the newest accepted row and walks back to the nearest row with the other flag.
// With rows at 10:00 (clear), 10:15 and 10:30 (both set), the result is Start 10:00 and Flag true.
DaoResult<std::optional<CurPeriodStart>> MemMassGetCurPeriodStart(const SimulationUnit& unit) {
  if (unit.SimulationIsVirtual()) {
    SimulationUnit* master = SimulationMasterMember(unit);
    if (master == nullptr) return std::optional<CurPeriodStart>();
    return MemMassGetCurPeriodStart(*master);
  }
  auto db = DaoDatabase::Open(unit.SimulationDatabase(), DaoOpenOptions{false, true});
  if (!db) return db.status();
  auto opened = db->OpenRecordset("Medidor " + std::to_string(unit.SimulationMeter()) + " - medições");
  if (!opened) return opened.status();
  DaoRecordset* rs = &*opened;
  if (DaoStatus st = rs->SetIndex("primarykey"); !st) return st;
  if (DaoStatus st = rs->Seek(DaoSeek::LessEqual, {DaoValue(kLastAcceptedDate)}); !st) return st;
  // Reached for an empty table as well as for one with nothing up to the limit date.
  if (rs->NoMatch()) return std::optional<CurPeriodStart>();
  const int dataField = rs->FieldIndex("Data");
  const int octetField = rs->FieldIndex("Octeto 2");
  auto octet = rs->Field(octetField);
  if (!octet) return octet.status();
  const int current = octet->AsByte() & 16;
  while (!rs->Bof()) {
    octet = rs->Field(octetField);
    if (!octet) return octet.status();
    if ((octet->AsByte() & 16) != current) {
      auto data = rs->Field(dataField);
      if (!data) return data.status();
      // A row's date is the end of its interval, so the older period's last date is the current
      // period's start.
      return std::optional<CurPeriodStart>(CurPeriodStart{data->AsDate(), current == 16});
    }
    if (DaoStatus st = rs->MovePrevious(); !st) return st;
  }
  return std::optional<CurPeriodStart>();
}

}  // namespace vexor
