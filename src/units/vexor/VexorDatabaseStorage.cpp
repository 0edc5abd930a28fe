// Registrar data to and from the unit database.
#include "units/vexor/VexorDatabaseStorage.h"

#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "units/vexor/VexorMemMass.h"
#include "units/vexor/VexorSettingsReader.h"

namespace vexor {

std::optional<std::array<double, 2>> VexorDatabaseStorage::MemMassStore(const ByteString& image, std::int32_t unitType,
                                                                        double firmwareDate) {
  const MemMassStoreResult r =
      vexor::MemMassStore(MemMassStoreInput{unit_.MemMassName(), unit_.Id(), unitType, firmwareDate}, image);
  status_ = r.Status;
  if (!r.Status.ok()) {
    // Nothing of the image was kept; the polling reads it again.
    unit_.StoreFailed("memória de massa não gravada", r.Status);
    return std::nullopt;
  }
  unit_.StoreDone();
  if (r.MonthsWritten > 0) unit_.InterruptionsChanged();
  return r.Period;
}

std::optional<std::array<double, 2>> VexorDatabaseStorage::MemMassStoreCurrentRecord(const TimeReference& reference) {
  auto r = vexor::MemMassStoreCurrentRecord(unit_.MemMassName(), unit_.MeterNumber(), reference.IntervalDate,
                                            reference.IntervalOctets);
  if (!r) {
    status_ = r.status();
    unit_.StoreFailed("último intervalo não gravado", r.status());
    return std::nullopt;
  }
  unit_.StoreDone();
  return *r;
}

std::optional<std::array<double, 2>> VexorDatabaseStorage::MemMassGetStoredPeriod(const Unit_Vexor& unit) {
  auto r = vexor::MemMassGetStoredPeriod(unit.MemMassName(), unit.MeterNumber());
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
  return vexor::ReadLastConnLogRow(*opened);
}

}  // namespace vexor
