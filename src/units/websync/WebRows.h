// Row writers that every unit's exchange with the central server uses on its
// own database: one transaction per reply, the window of a day or month, the
// marks and the sync dates of "Configurações gerais".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/DaoStatus.h"
#include "units/framework/ServerRestore.h"
#include "units/framework/SessionDatabase.h"
#include "units/websync/WebSyncKeys.h"
#include "units/websync/WebSyncSession.h"
#include "units/websync/WebSyncSettings.h"

namespace vexor::webrows {

// Runs the work in one transaction of the unit database; nothing stays unless
// all of it succeeded. With a session the connection is its kept one (a year
// of day answers would otherwise open the file 365 times); a failure closes
// it, so that nothing half done outlives the call.
DaoStatus InTransaction(const std::string& path, SessionDatabase* session,
                        const std::function<DaoStatus(DaoDatabase&)>& work);
inline DaoStatus InTransaction(const std::string& path, const std::function<DaoStatus(DaoDatabase&)>& work) {
  return InTransaction(path, nullptr, work);
}
// Deletes the rows whose date key lies in [first, last] (whole seconds) and
// is not one of `keep`.
DaoStatus DeleteWindow(DaoRecordset& rs, double first, double last, const std::unordered_set<std::int64_t>& keep);
// A day or month the server sent, as it is stored.
struct ReceivedPeriod {
  const char* KeyField = "Dia";  // of the marks table: "Dia" or "Mês"
  std::int32_t Period = 0;
  double First = 0, Last = 0;   // its window (whole seconds, both ends)
  std::int32_t ListedMark = 0;  // the mark the server listed for it
  std::size_t Rows = 0;
  std::function<double(std::size_t row)> Stamp;  // a row's key date
  // The fields after the key, into the row being written.
  std::function<DaoStatus(DaoRecordset& data, std::size_t row)> Fields;
  // The mark a polled unit gives the window once the rows are written.
  std::function<DaoResult<std::int32_t>(DaoRecordset& data, double first, double last)> PolledMark;
  // Restoring from the server (WebSession::Restore): a row the file holds
  // stays as it is (the device's row wins), only the rows it lacks are
  // added, and the period takes the mark of the union.
  bool KeepHeld = false;
  // Set by StoreReceivedPeriod: how many rows it added.
  mutable std::size_t Added = 0;
};
// Why an answer cannot be the period asked (empty: it can): the period
// begins outside the years a two-digit year on the wire carries here (2000
// to 2099). Its rows are not refused with it: one whose date cannot be a
// reading (websync::PossibleReceivedDate) is left out alone.
std::string CheckReceivedPeriod(const ReceivedPeriod& period);
// The log text of the rows of an answer whose date cannot be a reading
// (empty: none), counted, the first one named.
std::string RefusedStampsText(std::size_t rows, const std::function<double(std::size_t row)>& stamp);
// The number of the status StoreReceivedPeriod returns for an answer it
// refused (the description says why); the caller ends the kind with it as
// with any refused answer, and does not store the reply's dates.
inline constexpr int kReceivedPeriodRefused = -104;
inline bool IsRefusedPeriod(const DaoStatus& s) { return s.number() == kReceivedPeriodRefused; }
// A day or month number as the log names it: "2025.06.09", "2025.06".
std::string SyncDayText(std::int32_t day);
std::string SyncMonthText(std::int32_t month);
// A day (kind 2) or month (kind 3) in the windows from 00:07:30, with the mark
// the server listed; a polled unit marks it by SyncMarkOf.
ReceivedPeriod ReceivedSyncPeriod(int kind, std::int32_t period, std::int32_t listedMark);
// A PolledMark: markOf over the window's rows as the marks pack them.
std::function<DaoResult<std::int32_t>(DaoRecordset&, double, double)> PackedMark(
    std::function<std::int32_t(std::string_view packed)> markOf);
// Writes a received period that CheckReceivedPeriod accepts (refused: the
// status kReceivedPeriodRefused, nothing written). Every row goes in by its
// own date, also one outside the window (the window's delete pass leaves it
// alone) and one whose stamp comes again (the same row, edited); a row whose
// date cannot be a reading is left out. A unit the server feeds holds the server's copy: the
// window's rows the answer lacks go, and the listed mark is kept unchanged so
// that both sides agree whoever computed it. A unit polled here keeps its own
// readings beside the received rows and takes the mark of what the window
// then holds, so that what the server lacks goes up again. Rows outside the
// window leave every other period's rows and mark alone. With KeepHeld
// (restoring), a unit polled here or fed by the server alike adds only the
// rows it lacks and marks the union; a period answered without a row it
// could take keeps the listed mark, so that nothing goes over it.
DaoStatus StoreReceivedPeriod(DaoRecordset& data, DaoRecordset& marks, const ReceivedPeriod& period, bool webFed);
// Whether table holds [first, last] whole: a row in each interval of it
// (intervalSeconds from first on). A period still under way, or one whose
// newest readings the file lost, is not: the server may hold more of it.
DaoResult<bool> HoldsWhole(const std::string& path, const std::string& table, double first, double last,
                           std::int32_t intervalSeconds, SessionDatabase* session = nullptr);
// The sync and start dates of a kind (0, 1, 2, 3) into the unit's row; a unit
// without its row keeps them in memory only.
DaoStatus WriteDates(DaoDatabase& db, const std::string& unitId, const std::optional<websync::SyncDateWrite>& dates);
// The same with the unit's own words for its kinds ("Sincronismo - " + word).
DaoStatus WriteDates(DaoDatabase& db, const std::string& unitId, const std::optional<websync::SyncDateWrite>& dates,
                     std::span<const char* const> kindWords);
// Reads a row's fields for a record: a Null text is empty, a Null flag
// false, a Null number a failure (no record is built from such a row).
class FieldReader {
 public:
  explicit FieldReader(const DaoRecordset& rs) : rs_(rs) {}
  std::string Text(const std::string& name) {
    const DaoValue v = Get(name);
    return v.IsNull() ? std::string() : v.AsText();
  }
  bool Flag(const std::string& name) {
    const DaoValue v = Get(name);
    return !v.IsNull() && v.AsBool();
  }
  // Numbers must hold a value.
  DaoValue Number(const std::string& name) {
    const DaoValue v = Get(name);
    if (v.IsNull() && status_.ok()) status_ = DaoStatus(kDaoErrTypeMismatch, "O campo \"" + name + "\" está vazio.");
    return v;
  }
  const DaoStatus& Status() const { return status_; }

 private:
  DaoValue Get(const std::string& name) {
    if (!status_.ok()) return {};
    DaoResult<DaoValue> v = rs_.Field(name);
    if (!v) {
      status_ = v.status();
      return {};
    }
    return *v;
  }
  const DaoRecordset& rs_;
  DaoStatus status_;
};

// The leading fields of "Configurações gerais" as every unit's settings
// record orders them ("Leitura completa" only with fullReading, "Lacre" only
// when the head's Seal is set).
void ReadSettingsHead(FieldReader& f, websync::SettingsHead& head, bool fullReading = true);

// Columns of a row with the values to write there.
using ColumnValues = std::vector<std::pair<std::string, DaoValue>>;
// The received leading fields a unit's row keeps, by column, in record order
// ("Habilitado" and "Conexão" stay the unit's own).
void AppendSettingsHead(const websync::SettingsHead& head, ColumnValues& values, bool fullReading = true);
inline ColumnValues SettingsHeadValues(const websync::SettingsHead& head, bool fullReading = true) {
  ColumnValues values;
  AppendSettingsHead(head, values, fullReading);
  return values;
}
// An empty answer to a get of the general settings: the server holds none of
// the unit. Only a row (or a running unit) without a name is called
// kUnregisteredName: such an answer never renames a unit.
inline constexpr const char* kUnregisteredName = "Unidade não cadastrada";
void AppendUnregisteredName(const DaoRecordset& rs, ColumnValues& values);
inline void NameUnregistered(std::string& identification) {
  if (identification.empty()) identification = kUnregisteredName;
}
// Writes the values whose column accepted passes (every one without it) into
// the row being edited, then stores the row.
DaoStatus WriteAccepted(DaoRecordset& rs, const ColumnValues& values,
                        const std::function<bool(const std::string& column)>& accepted);

// The readers read through the session's kept connection when there is one.

// First and last key date of a data table; 0 and 0 when it is empty.
DaoResult<std::array<double, 2>> ReadStoredPeriod(const std::string& path, const std::string& table,
                                                  SessionDatabase* session = nullptr);

// Keys and marks of a marks table from `fromKey` on, in key order.
DaoResult<std::vector<websync::SyncPair>> ReadMarks(const std::string& path, const std::string& table, int kind,
                                                    std::int64_t fromKey, SessionDatabase* session = nullptr);

// Takes into a session what its unit's file says of the restore
// (ServerRestore.h): whether one is owed for the unit, and the file's row.
void TakeRestore(bool owed, const FileRestore& file, const std::string& unitId, websync::WebSession& session);
// As the loader's check read them, the periods held back among them.
void TakeRestore(const FileRestore& file, const UnitRestore& unit, const std::string& unitId,
                 websync::WebSession& session);
// Reads it from the file and takes it.
DaoStatus LoadRestore(const std::string& path, const std::string& unitId, websync::WebSession& session,
                      SessionDatabase* sessionDb = nullptr);
// Before a session applies a sync record: the periods an earlier restore
// held back (once a run), and the restore state, read from the file only
// when nothing handed it over yet (a unit loaded without the
// loader's check, or whose check could not read it). False while the file
// cannot be read: the record is skipped, so nothing is sent or deleted on a
// guess, and the next record tries again. The first failure of a run and the
// read that ends it are logged, the latter with the count.
bool RestoreStateReady(const std::string& path, const std::string& unitId, websync::WebSession& session,
                       SessionDatabase* sessionDb, const std::function<void(const std::string&)>& log);
// Ends a unit's restore in its file, in one transaction: done with what came
// back, and the sync and start dates of the session's kinds from 1 on zeroed
// (by the unit's words for its kinds), so that the next session starts over.
DaoStatus EndRestore(const std::string& path, SessionDatabase* sessionDb, const std::string& unitId,
                     const websync::WebSession& session, std::span<const char* const> kindWords = {});
// The same within the caller's transaction.
DaoStatus EndRestore(DaoDatabase& db, const std::string& unitId, const websync::WebSession& session,
                     std::span<const char* const> kindWords = {});

}  // namespace vexor::webrows
