// The periods a unit stored from the central server's answer that its file
// cannot send back as the server holds them: the answer carried rows the
// file does not keep under that period (a date that cannot be a reading, a
// stamp twice, a row stamped in another period's window), or the period
// holds nothing but rows the server filed under another one. Kept in the
// unit file, beside the marks they qualify, so that a restart, a rebuild of
// the marks or an upgrade never turns them into a send that would shorten
// or double what the server holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/DaoDatabase.h"
#include "platform/DaoStatus.h"

namespace vexor {

inline constexpr const char* kServerHeldTable = "Períodos do servidor";
inline constexpr const char* kServerRecordsTable = "Períodos do servidor - registros";
inline constexpr const char* kServerElsewhereTable = "Períodos do servidor - de outros períodos";

struct ServerHeldPeriod {
  std::int32_t Period = 0;
  // Alone: the period's own mark as the server's rows left it, or as the
  // server's empty copy left it (the hold ends once the unit's readings
  // change it). Otherwise the mark the server listed
  // for its copy (the hold lasts while the server lists that copy).
  std::int32_t Mark = 0;
  bool Alone = false;
  // The server's records of the copy are kept as it sent them
  // (ReadServerCopy): a send carries them all, so the period need not wait.
  bool CopyKept = false;
};

// The held periods of a marks table from `from` on, in period order; none
// when the file has no such table.
DaoResult<std::vector<ServerHeldPeriod>> ReadServerHeld(DaoDatabase& db, const std::string& marksTable,
                                                        std::int64_t from);
// Keeps (held) or forgets (nullopt) what is held of a period of a marks table.
DaoStatus WriteServerHeld(DaoDatabase& db, const std::string& marksTable, std::int32_t period,
                          const std::optional<ServerHeldPeriod>& held);
// What the file keeps of the server's copy of a period: its records exactly
// as the server sent them, in its order (its rows with dates that cannot be
// a reading and second readings of a stamp among them), and the stamps of
// the period's window whose rows the server sent under another period.
struct ServerCopy {
  std::vector<std::string> Records;
  std::vector<double> Elsewhere;  // ascending
};
DaoResult<ServerCopy> ReadServerCopy(DaoDatabase& db, const std::string& marksTable, std::int32_t period);
// Keeps the server's records of a period's copy in place of those kept
// before (none: forgets them).
DaoStatus WriteServerRecords(DaoDatabase& db, const std::string& marksTable, std::int32_t period,
                             const std::vector<std::string>& records);
// Notes rows stored in a period's window that the server sent under another
// period; forgets those of stamps the server's copy of the period itself
// holds (its own rows now).
DaoStatus AddElsewhere(DaoDatabase& db, const std::string& marksTable, std::int32_t period,
                       const std::vector<double>& stamps);
DaoStatus DropElsewhere(DaoDatabase& db, const std::string& marksTable, std::int32_t period,
                        const std::vector<double>& stamps);
// A period of a unit the server feeds into which the unit just wrote a row
// of the server's batch record: the rest of it is what the server sent, less
// whatever batches skipped, so it is held as the server's, under the mark it
// now has, until other rows change it (a period with no mark: nothing held).
DaoStatus HoldFedPeriod(DaoDatabase& db, const std::string& marksTable, std::int32_t period);
// Carries the held periods into an upgraded copy of the file.
DaoStatus CopyServerHeld(DaoDatabase& from, DaoDatabase& to);

}  // namespace vexor
