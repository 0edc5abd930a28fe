// The unit database side of an ION meter's exchange with the central server:
// the rows a request body is built from, and every received reply written
// with its sync dates in one transaction, so that a failure leaves the
// database as it was.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/DaoStatus.h"
#include "units/ion/IonWebRecords.h"
#include "units/meters/MeterWebStorage.h"

namespace vexor {

// The meters' target: the database, the unit's row, whether the server feeds it.
using IonWebTarget = MeterWebTarget;

// ---- reading ----

// The row as the record orders it; nothing when the unit has no row. A
// number field holding Null is a failure (no request is built from it).
DaoResult<std::optional<IonSettingsRecord>> ReadIonSettingsRecord(const IonWebTarget& target);
// The rows a day's upload carries (from just after its midnight to the end of
// its mark's window, 00:02:29); a Null value is a failure.
DaoResult<std::vector<IonDayRow>> ReadIonDayRows(const IonWebTarget& target, std::int32_t day);

// ---- writing: each call is one transaction ----

DaoStatus StoreIonSyncDates(const IonWebTarget& target, const std::optional<websync::SyncDateWrite>& dates);
// A received settings record (nothing: the server has no row for the unit, so
// only "Identificação" changes); refused fields are not written.
DaoStatus StoreIonSettings(const IonWebTarget& target, const std::optional<IonSettingsCheck>& check,
                           const std::optional<websync::SyncDateWrite>& dates);
// A day received (its rows inside the day's window): for a web-fed unit the
// window's other rows go and the mark the server listed is kept; for a polled
// one the rows are added or replaced and the mark is that of what the window
// then holds (the server's when it holds none). keepHeld (restoring from the
// server): only the rows the file lacks are added.
DaoStatus StoreIonDayAnswer(const IonWebTarget& target, std::int32_t day, std::int32_t serverMark,
                            const std::vector<IonDayRow>& rows, const std::optional<websync::SyncDateWrite>& dates,
                            bool keepHeld = false, std::string_view payload = {});

}  // namespace vexor
