// Registrar data to and from the unit database.
#include "units/vexor/VexorDatabaseStorage.h"

#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/moduleFileIO.h"
#include "units/vexor/VexorMemMass.h"

namespace vexor {

std::optional<std::array<double, 2>> VexorDatabaseStorage::MemMassStore(const ByteString& image,
                                                                        std::int32_t unitType,
                                                                        double firmwareDate) {
  const MemMassStoreResult r =
      vexor::MemMassStore(MemMassStoreInput{unit_.MemMassName(), unit_.Id(), unitType, firmwareDate}, image);
  status_ = r.Status;
  if (!r.Status.ok()) {
    // Nothing of the image was kept; the polling reads it again.
    (void)WriteLog("Unidade " + unit_.Id() + ": memória de massa não gravada (erro " +
                   std::to_string(r.Status.number()) + ": " + r.Status.description() + ")");
    return std::nullopt;
  }
  if (r.MonthsWritten > 0) unit_.InterruptionsChanged();
  return r.Period;
}

std::optional<std::array<double, 2>> VexorDatabaseStorage::MemMassStoreCurrentRecord(
    const TimeReference& reference) {
  auto r = vexor::MemMassStoreCurrentRecord(unit_.MemMassName(), unit_.MeterNumber(), reference.IntervalDate,
                                            reference.IntervalOctets);
  if (!r) {
    status_ = r.status();
    return std::nullopt;
  }
  return *r;
}

std::optional<std::array<double, 2>> VexorDatabaseStorage::MemMassGetStoredPeriod(const Unit_Vexor& unit) {
  auto r = vexor::MemMassGetStoredPeriod(unit.MemMassName(), unit.MeterNumber());
  if (!r) {
    status_ = r.status();
    return std::nullopt;
  }
  return *r;
}

std::optional<ConnLogRow> VexorDatabaseStorage::LastConnLogRow(const Unit_Vexor& unit) {
  auto db = DaoDatabase::Open(unit.MemMassName(), DaoOpenOptions{false, true});
  if (!db) {
    status_ = db.status();
    return std::nullopt;
  }
  auto rs = db->OpenRecordset("Log de conexão");
  if (!rs) {
    status_ = rs.status();
    return std::nullopt;
  }
  if (DaoStatus s = rs->SetIndex("primarykey"); !s.ok()) {
    status_ = s;
    return std::nullopt;
  }
  if (DaoStatus s = rs->MoveLast(); !s.ok()) {
    status_ = s;
    return std::nullopt;
  }
  if (rs->Eof()) return std::nullopt;  // an empty log
  ConnLogRow row;
  auto data = rs->Field("Data");
  auto setup = rs->Field("Duração - discagem");
  auto total = rs->Field("Duração - total");
  auto result = rs->Field("Resultado");
  if (!data || !setup || !total || !result) {
    status_ = !data ? data.status() : !setup ? setup.status() : !total ? total.status() : result.status();
    return std::nullopt;
  }
  row.Data = data->AsDate();
  row.DurationSetup = setup->AsDate();
  row.DurationTotal = total->AsDate();
  row.Resultado = result->IsNull() ? std::string() : result->AsText();
  return row;
}

}  // namespace vexor
