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
// Whether table holds [first, last] whole: a row in each interval of it
// (intervalSeconds from first on). A period still under way, or one whose
// newest readings the file lost, is not: the server may hold more of it.
DaoResult<bool> HoldsWhole(const std::string& path, const std::string& table, double first, double last,
                           std::int32_t intervalSeconds, SessionDatabase* session = nullptr);
// The words of a registrar's kinds in the names of its sync-date columns.
inline constexpr const char* kSyncKindWords[4] = {"configurações gerais", "configurações de medição e faturamento",
                                                  "medições", "interrupções"};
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

// The session's connection, or a read-only one of the file held in own.
DaoResult<DaoDatabase*> ReadConnection(const std::string& path, SessionDatabase* session,
                                       std::optional<DaoDatabase>& own);

// First and last key date of a data table; 0 and 0 when it is empty.
DaoResult<std::array<double, 2>> ReadStoredPeriod(const std::string& path, const std::string& table,
                                                  SessionDatabase* session = nullptr);

// Keys and marks of a marks table from `fromKey` on, in key order.
DaoResult<std::vector<websync::SyncPair>> ReadMarks(const std::string& path, const std::string& table, int kind,
                                                    std::int64_t fromKey, SessionDatabase* session = nullptr);

// How a send's records lie in its body: from At on, Size bytes each, each
// led by its date (StampSize bytes: 6 a date and time, 3 a date).
struct SendRecords {
  std::size_t At = 0;
  std::size_t Size = 0;
  std::size_t StampSize = 6;
};
// The body of a period's send, the records of the file's rows as the unit
// built it, made what the server must hold: where the file keeps the
// server's copy of the period as sent (ServerHeldPeriods.h), every record of
// it goes, in its place: the file's row where it has one of that stamp (for
// a stamp sent twice, in place of its last record), else as the server sent
// it; the file's rows of other stamps go beside them in date order; a row the
// server sent under another period goes only where that copy holds it.
// Nothing kept: the body as it was.
DaoResult<ByteString> WithServerCopy(const std::string& path, SessionDatabase* session, const std::string& marksTable,
                                     std::int32_t period, ByteString body, const SendRecords& layout);

}  // namespace vexor::webrows
