// Registrar data to and from the unit database.
#include "units/vexor/VexorDatabaseStorage.h"

#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "units/vexor/VexorMemMass.h"
#include "units/vexor/VexorSettingsReader.h"

namespace vexor {

// Runs the registrar's database reads and writes and turns their results into optionals, with the
// reason for a failure kept in the status members. Both stores run a lambda through the unit's
// StoreRepairing, and StoreDone follows only when the store succeeded. The two reads touch no unit
// state and just record how they went.
std::optional<std::array<double, 2>> VexorDatabaseStorage::MemMassStore(const ByteString& image, std::int32_t unitType,
                                                                        double firmwareDate) {
  // Stays empty if the lambda is not run; status_ then keeps its earlier value and the image does
  // not count as refused. If it runs again, the last result replaces the earlier one.
  std::optional<MemMassStoreResult> r;
  const bool stored = unit_.StoreRepairing([&] {
    r = vexor::MemMassStore(MemMassStoreInput{unit_.MemMassName(), unit_.Id(), unitType, firmwareDate}, image);
    // Nothing of the image was kept; the polling keeps it for a later pass.
    if (!r->Status.ok()) unit_.StoreFailed("memória de massa não gravada", r->Status);
    return r->Status.ok();
  });
  if (r) status_ = r->Status;
  // An image with no valid record, or an octet out of range, is refused whatever the file.
  imageRefused_ = r && (r->Status.number() == kDaoErrInvalidArgument || r->Status.number() == kDaoErrOverflow);
  if (!stored) return std::nullopt;
  unit_.StoreDone();
  // Months are written only where their mark differed, so storing an unchanged image raises no
  // notice.
  if (r->MonthsWritten > 0) unit_.InterruptionsChanged();
  return r->Period;
}

std::optional<std::array<double, 2>> VexorDatabaseStorage::MemMassStoreCurrentRecord(const TimeReference& reference,
                                                                                     bool fromServer) {
  std::optional<std::array<double, 2>> window;
  (void)unit_.StoreRepairing([&] {
    auto r = vexor::MemMassStoreCurrentRecord(unit_.MemMassName(), unit_.MeterNumber(), reference.IntervalDate,
                                              reference.IntervalOctets, fromServer);
    if (!r) {
      status_ = r.status();
      unit_.StoreFailed("último intervalo não gravado", r.status());
      return false;
    }
    // Set only after the store has committed, so its presence, not the returned bool, decides the
    // outcome below.
    window = *r;
    return true;
  });
  if (!window) return std::nullopt;
  unit_.StoreDone();
  return window;
}

std::optional<std::array<double, 2>> VexorDatabaseStorage::MemMassGetStoredPeriod(const Unit_Vexor& unit) {
  auto r = vexor::MemMassGetStoredPeriod(unit.MemMassName(), unit.MeterNumber());
  // Kept on success too: an empty result with a good status means no rows, not a failed read.
  readStatus_ = r.status();
  if (!r) {
    status_ = r.status();
    return std::nullopt;
  }
  return *r;
}

std::optional<ConnLogRow> VexorDatabaseStorage::LastConnLogRow(const Unit_Vexor& unit) {
  auto row = ReadLastConnLogRow(unit);
  readStatus_ = row.status();
  if (!row) {
    status_ = row.status();
    return std::nullopt;
  }
  return *row;
}

DaoResult<std::optional<ConnLogRow>> VexorDatabaseStorage::ReadLastConnLogRow(const Unit_Vexor& unit) {
  auto opened = DaoDatabase::Open(unit.MemMassName(), DaoOpenOptions{false, true});
  if (!opened) return opened.status();
  // Qualified to reach the free function; the bare name would find this member.
  return vexor::ReadLastConnLogRow(*opened);
}

}  // namespace vexor
