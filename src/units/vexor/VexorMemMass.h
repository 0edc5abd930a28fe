// Writing a registrar's interval data and interruptions into its unit database
// with their day and month synchronisation marks, and the small readers and
// writers of that database the registrar unit needs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/ByteString.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/DaoStatus.h"
#include "units/framework/cConnPars.h"

namespace vexor {

// The registrar's tables of interruptions and of their months' sync marks.
inline constexpr const char* kInterruptionsTable = "Interrupções";
inline constexpr const char* kInterruptionMarksTable = "Interrupções - sincronismos";

// "Medidor <n> - medições" and "Medidor <n> - sincronismos".
std::string VexorMeasurementsTable(std::int32_t meterNumber);
std::string VexorDayMarksTable(std::int32_t meterNumber);

// Writes packed 15-byte interval rows by their stamp (an existing row is
// overwritten, other rows of the day stay) and then the mark of the day of the
// first row, computed from every row of that day in the table. A first row
// whose six date bytes are all 0 writes nothing. The caller holds the transaction.
DaoStatus StoreMeasurementsDay(DaoRecordset& measurements, DaoRecordset& dayMarks, std::string_view rows);

// The same for packed 24-byte interruption rows and the month of the first
// one; gives the month's new mark.
DaoResult<std::int32_t> StoreInterruptionsMonth(DaoRecordset& interruptions, DaoRecordset& monthMarks,
                                                std::string_view rows);

struct MemMassStoreInput {
  std::string DatabasePath;
  // The unit's row key in "Configurações gerais" (its Id).
  std::string UnitId;
  std::int32_t UnitType = 0;
  double FirmwareDate = 0;
};

struct MemMassStoreResult {
  // Not ok: nothing of the image was stored (the call is one transaction).
  DaoStatus Status;
  // First and last stamp decoded from the image; 0 and 0 when none.
  std::array<double, 2> Period{0, 0};
  // Groups whose mark differed and that were written.
  std::int32_t DaysWritten = 0;
  std::int32_t MonthsWritten = 0;
};

// Decodes the image and writes every day and month whose packed rows differ
// from the stored mark, for the four meters of the registrar, in one
// transaction. An image with records that decode to nothing is a failure;
// an empty one (all 0x00 or 0xFF) stores nothing and succeeds. A rewritten interruption month zeroes the unit's
// "Sincronismo - interrupções".
[[nodiscard]] MemMassStoreResult MemMassStore(const MemMassStoreInput& input, std::string_view image);

// Stores one completed interval of a meter (its stamp and nine octets, each
// 0 to 255) and gives the window of the day it belongs to. fromServer: an
// interval of the server's batch record, for a meter the server feeds; its
// day is held as the server's (HoldFedPeriod) in the same transaction, so
// that no stop between the two lets a later send shorten the server's day.
[[nodiscard]] DaoResult<std::array<double, 2>> MemMassStoreCurrentRecord(const std::string& databasePath,
                                                                         std::int32_t meterNumber, double intervalDate,
                                                                         const std::array<std::int32_t, 9>& octets,
                                                                         bool fromServer = false);

// First and last "Data" of the meter's measurements; nothing when it has none.
[[nodiscard]] DaoResult<std::optional<std::array<double, 2>>> MemMassGetStoredPeriod(const std::string& databasePath,
                                                                                     std::int32_t meterNumber);
[[nodiscard]] DaoResult<std::optional<std::array<double, 2>>> MemMassGetStoredPeriod(DaoDatabase& db,
                                                                                     std::int32_t meterNumber);

// Writes the connection into every row of "Configurações gerais" (all meters
// of a registrar share it), in one transaction.
[[nodiscard]] DaoStatus MemMassUpdateConnSettings(const std::string& databasePath, const cConnPars& pars);

}  // namespace vexor
