// The registrar unit's storage in its unit database.
#pragma once

#include "platform/DaoStatus.h"
#include "units/vexor/Unit_Vexor.h"

namespace vexor {

// Serves the unit's storage interface from its database. It holds the unit by reference, so the
// unit must outlive it. An empty optional is explained by the statuses kept here, which a later
// call can overwrite, so they are read straight after the call they belong to.
class VexorDatabaseStorage final : public VexorUnitStorage {
 public:
  explicit VexorDatabaseStorage(Unit_Vexor& unit) : unit_(unit) {}

  std::optional<std::array<double, 2>> MemMassStore(const ByteString& image, std::int32_t unitType,
                                                    double firmwareDate) override;
  std::optional<std::array<double, 2>> MemMassStoreCurrentRecord(const TimeReference& reference,
                                                                 bool fromServer) override;
  std::optional<std::array<double, 2>> MemMassGetStoredPeriod(const Unit_Vexor& unit) override;
  std::optional<ConnLogRow> LastConnLogRow(const Unit_Vexor& unit) override;

  // Why the last call that failed did.
  [[nodiscard]] const DaoStatus& LastStatus() const { return status_; }
  [[nodiscard]] DaoStatus ReadStatus() const override { return readStatus_; }
  [[nodiscard]] bool ImageRefused() const override { return imageRefused_; }

 private:
  DaoResult<std::optional<ConnLogRow>> ReadLastConnLogRow(const Unit_Vexor& unit);

  Unit_Vexor& unit_;
  DaoStatus status_;
  // Set by the two reads, successful or not; a store leaves it alone.
  DaoStatus readStatus_;
  // Decided anew by each MemMassStore; storing a current record does not change it.
  bool imageRefused_ = false;
};

}  // namespace vexor
