// A meter's rows as its exchange with the central server reads and writes
// them, around what each meter keeps of its own: the settings row, the
// graph limits' columns, and the rows a day carries.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DaoStatus.h"
#include "units/framework/DatabaseTableSchema.h"
#include "units/meters/MeterSettingsCheck.h"
#include "units/websync/WebRows.h"

namespace vexor {

class SessionDatabase;

// The tables of a meter's file its exchange reads and writes.
inline constexpr const char* kMeterMeasurements = "Medições";
inline constexpr const char* kMeterDayMarks = "Medições - sincronismos";

// The unit's row of "Configurações gerais" read through `read`; false when
// the unit has no row. A number field holding Null is a failure.
DaoResult<bool> ReadMeterSettingsRow(const std::string& path, const std::string& unitId,
                                     const std::function<void(webrows::FieldReader&)>& read);

// What a received settings record writes into the unit's row.
struct MeterSettingsWrite {
  // False when the server has no row for the unit: only "Identificação" changes.
  bool Received = false;
  // The record's columns, after "Id".
  std::function<void(webrows::ColumnValues&)> Values;
  // Columns the check refused are not written.
  std::function<bool(const std::string& column)> Accepted;
  // Sees the row before it changes (added: the unit had none).
  std::function<DaoStatus(DaoRecordset& row, bool added)> Before;
};
// The row written (added when the unit has none), then the sync dates, in
// one transaction.
DaoStatus StoreMeterSettingsRow(const std::string& path, SessionDatabase* session, const std::string& unitId,
                                const MeterSettingsWrite& write, const std::optional<websync::SyncDateWrite>& dates,
                                std::span<const char* const> kindWords);

// Graph limit i's columns: "Cota mínima - ", "Cota máxima - ", "Unidade - "
// and "Casas decimais - " with the suffix of quantity(i).
void ReadGraphLimits(webrows::FieldReader& f, std::span<double> ymin, std::span<double> ymax,
                     std::span<std::int32_t> unitCodes, std::span<std::int32_t> decimals,
                     LimitQuantity quantity = SameQuantity);
// The unit codes keep the byte as it came; the views mask what they show.
void AppendGraphLimits(webrows::ColumnValues& values, std::span<const double> ymin, std::span<const double> ymax,
                       std::span<const std::int32_t> unitCodes, std::span<const std::int32_t> decimals,
                       LimitQuantity quantity = SameQuantity);

// The rows a day's upload carries (SyncDayUploadFirst to SyncDayUploadLast
// with the unit type's day window) from "Medições": each row's stamp and its
// columns' values, in key order. A Null value is a failure: a row that cannot
// travel whole is never sent cut.
// Whether the file holds every interval of the day, its window from
// windowSeconds past midnight (webrows::HoldsWhole).
DaoResult<bool> DayHeldWhole(const std::string& path, SessionDatabase* session, std::int32_t day,
                             std::int32_t windowSeconds);
DaoStatus ReadDayUploadRows(const std::string& path, std::int32_t day, std::int32_t windowSeconds,
                            std::span<const char* const> columns,
                            const std::function<void(double stamp, std::span<const double> values)>& row);

// A day the server sent: its window [First, Last] and its rows, wherever
// they fall.
struct ReceivedDay {
  std::int32_t Day = 0;
  double First = 0, Last = 0;
  // The mark the server listed for the day.
  std::int32_t ListedMark = 0;
  // The mark of a window's packed rows.
  std::function<std::int32_t(std::string_view packed)> MarkOf;
  // The "Medições" columns the values go to.
  std::span<const char* const> Columns;
  std::size_t Rows = 0;
  std::function<double(std::size_t row)> Stamp;
  std::function<double(std::size_t row, std::size_t column)> Value;
  // A row's record as the answer carried it (webrows::ReceivedPeriod::Wire).
  std::function<std::string_view(std::size_t row)> Wire;
  // Restoring from the server: the rows the file holds stay (webrows::ReceivedPeriod::KeepHeld).
  bool KeepHeld = false;
};
// The day written as every unit writes a received period
// (webrows::StoreReceivedPeriod), in one transaction with the sync dates.
DaoStatus StoreReceivedDay(const std::string& path, SessionDatabase* session, const std::string& unitId, bool webFed,
                           const ReceivedDay& day, const std::optional<websync::SyncDateWrite>& dates,
                           std::span<const char* const> kindWords);
// The send of a day, built from the file's rows after a head of headSize
// bytes in records of recordSize, made what the server must hold
// (webrows::WithServerCopy).
DaoResult<ByteString> WholeDayBody(const std::string& path, SessionDatabase* session, std::int32_t day, ByteString body,
                                   std::size_t headSize, std::size_t recordSize);

}  // namespace vexor
