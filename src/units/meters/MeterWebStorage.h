// The unit database side of a meter's exchange with the central server: the
// rows a request body is built from, and every received reply written with
// its sync dates in one transaction, so that a failure leaves the database as
// it was.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DaoStatus.h"
#include "units/meters/MeterWebRecords.h"

namespace vexor {

class SessionDatabase;

// "Tot Ep+", "Tot Ep-", "Tot Eq+", "Tot Eq-".
std::span<const char* const> MeterTotalColumns();

struct MeterWebTarget {
  std::string DatabasePath;
  std::string UnitId;  // its row of "Configurações gerais"
  // A meter this program polls keeps what it read: server answers add or
  // replace rows and delete none.
  bool WebFed = false;
  MeterTotalsStorage Totals = MeterTotalsStorage::Single;
  // The "Medições" columns of the totals, in record order.
  std::span<const char* const> TotalColumns = MeterTotalColumns();
  // The web session's kept connection; without it each write opens the file.
  SessionDatabase* Session = nullptr;
};

// The mark of a day's packed rows; a day without rows has the mark of an
// empty buffer as the server computes it.
std::int32_t MeterDayMark(std::string_view packed);

// ---- reading ----

// The row as the record orders it; nothing when the unit has no row. A
// number field holding Null is a failure (no request is built from it).
DaoResult<std::optional<ModbusSettingsRecord>> ReadMeterSettingsRecord(const MeterWebTarget& target);
// Billing (kind 1) or day (kind 2) marks from `fromKey` on, in key order.
DaoResult<std::vector<websync::SyncPair>> ReadMeterSyncMarks(const MeterWebTarget& target, int kind,
                                                             std::int64_t fromKey);
// The rows a day's upload carries (from just after its midnight to the end of
// its mark's window); a Null total is a failure.
DaoResult<std::vector<MeterDayRow>> ReadMeterDayRows(const MeterWebTarget& target, std::int32_t day);
// The billing of a date key; nothing when the unit holds none.
DaoResult<std::optional<MeterBilling>> ReadMeterBilling(const MeterWebTarget& target, std::int64_t key);
// First and last "Data" of "Medições"; 0 and 0 when empty.
DaoResult<std::array<double, 2>> ReadMeterStoredPeriod(const MeterWebTarget& target);

// ---- writing: each call is one transaction ----

DaoStatus StoreMeterSyncDates(const MeterWebTarget& target, const std::optional<websync::SyncDateWrite>& dates);
// A received settings record (nothing: the server has no row for the unit, so
// only "Identificação" changes); refused fields are not written. Whether K,
// Kv or Ki differ from what the row held goes to factorsChanged.
DaoStatus StoreMeterSettings(const MeterWebTarget& target, const std::optional<ModbusSettingsCheck>& check,
                             const std::optional<websync::SyncDateWrite>& dates, bool& factorsChanged);
// A day received, stored as webrows::StoreReceivedPeriod stores it: for a
// web-fed unit the window's other rows go; for a polled one the rows are
// added or replaced; keepHeld (restoring from the server): only the rows the
// file lacks are added. The day keeps the mark the server listed unless the
// window then holds more than the server's copy.
DaoStatus StoreMeterDayAnswer(const MeterWebTarget& target, std::int32_t day, std::int32_t listedMark,
                              const std::vector<MeterDayRow>& rows, const std::optional<websync::SyncDateWrite>& dates,
                              bool keepHeld = false, std::string_view payload = {});
// A received billing added, or replacing the file's of its date unless
// keepHeld (restoring from the server: the file's own stays).
DaoStatus StoreMeterBillingAnswer(const MeterWebTarget& target, const MeterBilling& billing,
                                  const std::optional<websync::SyncDateWrite>& dates, bool keepHeld = false);
// The keys of a sync list that the server lacks, deleted locally: billings
// always; days with their rows only for a web-fed unit.
DaoStatus DeleteMeterLocal(const MeterWebTarget& target, int kind, std::string_view keys,
                           const std::optional<websync::SyncDateWrite>& dates);

}  // namespace vexor
