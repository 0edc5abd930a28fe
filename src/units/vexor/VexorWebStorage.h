// The unit database side of a registrar meter's exchange with the central
// server: the rows a request body is built from, and every received reply
// written with its sync dates in one transaction, so that a failure leaves
// the database as it was.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DaoStatus.h"
#include "units/vexor/web/VexorWebGeneral.h"
#include "units/vexor/web/VexorWebPayloads.h"
#include "units/vexor/web/VexorWebSession.h"

namespace vexor {

class SessionDatabase;

// Where one meter's rows are.
struct VexorWebTarget {
  std::string DatabasePath;
  std::string UnitId;  // its row of "Configurações gerais"
  std::int32_t Meter = 0;
  // A meter this program polls keeps what it read: server answers add or
  // replace rows and never delete days or months.
  bool WebFed = false;
  // The web session's kept connection; without it each write opens the file.
  SessionDatabase* Session = nullptr;
  // Restoring from the server: a received day or month adds only the rows
  // the file lacks (webrows::ReceivedPeriod::KeepHeld).
  bool KeepHeld = false;
};

// ---- reading ----

// The row as the record orders it; nothing when the unit has no row. A
// number field holding Null is a failure (no request is built from it).
DaoResult<std::optional<web::GeneralSettingsRecord>> ReadGeneralSettingsRecord(const VexorWebTarget& target);

// Keys and marks of a kind from `fromKey` on, in key order (kind 1: the
// settings rows, date-time keys; kind 2: days; kind 3: months).
DaoResult<std::vector<web::SyncPair>> ReadSyncMarks(const VexorWebTarget& target, int kind, std::int64_t fromKey);

DaoResult<std::vector<web::IntervalRecord>> ReadDayRecords(const VexorWebTarget& target, std::int32_t day);
// Whether the file holds every interval of the day (webrows::HoldsWhole).
DaoResult<bool> DayHeldWhole(const VexorWebTarget& target, std::int32_t day);
DaoResult<std::vector<web::InterruptionRecord>> ReadMonthRecords(const VexorWebTarget& target, std::int32_t month);

struct MeasSettingsRow {
  double Date = 0;
  std::string Text;
  std::int32_t Mark = 0;
};
DaoResult<std::optional<MeasSettingsRow>> ReadMeasSettingsRow(const VexorWebTarget& target, std::int64_t key);

// ---- writing: each call is one transaction ----

DaoStatus StoreSyncDates(const VexorWebTarget& target, const std::optional<web::SyncDateWrite>& dates);

// A received general settings record (nothing: the server has no row for the
// unit, so only "Identificação" changes); refused fields are not written.
DaoStatus StoreGeneralSettings(const VexorWebTarget& target, const std::optional<web::GeneralSettingsCheck>& check,
                               const std::optional<web::SyncDateWrite>& dates);

// A settings row received; gives the date of the next later row (0 for none)
// as it was before the write.
DaoResult<double> StoreMeasSettingsAnswer(const VexorWebTarget& target, const web::MeasSettingsAnswer& answer,
                                          const std::optional<web::SyncDateWrite>& dates);

// A day or month received. For a web-fed meter the period's other rows go
// and the server's mark is stored; for a polled one the rows are added or
// replaced and the mark is computed from the stored rows. payload is the
// answer the records were read from: what the file cannot store as sent is
// kept as the server sent it.
DaoStatus StoreDayAnswer(const VexorWebTarget& target, std::int32_t day, std::int32_t serverMark,
                         const std::vector<web::IntervalRecord>& records, std::string_view payload,
                         const std::optional<web::SyncDateWrite>& dates);
DaoStatus StoreMonthAnswer(const VexorWebTarget& target, std::int32_t month, std::int32_t serverMark,
                           const std::vector<web::InterruptionRecord>& records, std::string_view payload,
                           const std::optional<web::SyncDateWrite>& dates);
// The send of a day (kind 2) or month (kind 3), built from the file's rows
// after a head of headSize bytes, made what the server must hold
// (webrows::WithServerCopy).
DaoResult<ByteString> WholeSendBody(const VexorWebTarget& target, int kind, std::int32_t period, ByteString body,
                                    std::size_t headSize);

// The keys of a get list's local deletions (kind 1 settings rows; kinds 2
// and 3 days and months with their rows, only for a web-fed meter).
DaoStatus DeleteLocalKeys(const VexorWebTarget& target, int kind, std::string_view keys,
                          const std::optional<web::SyncDateWrite>& dates);

// First and last stored interval of the meter; 0 and 0 when none.
DaoResult<std::array<double, 2>> StoredPeriod(const VexorWebTarget& target);

}  // namespace vexor
