// Identity, web lock and "Medições" helpers of the legacy units.
#include "units/legacy/LegacyUnitCommon.h"

#include <charconv>
#include <cmath>

#include "platform/DaoDatabase.h"
#include "platform/SystemFolders.h"
#include "units/framework/cConnPars.h"
#include "units/framework/modUnit.h"

namespace vexor {

// Returns true to refuse access. The first matching case decides, so a forced settings
// synchronisation hides a forced data one. Each grant needs both the permission and its automatic
// synchronisation flag: index 0 for settings, 1 for data.
bool LegacyAccessLocked(const LegacyWebAccess& web, std::int32_t connType, double intervalDate) {
  const LegacyPermissions& p = web.Permissions;
  const auto& autoSync = web.AutoSync;
  if (!web.WebAccessEnabled || web.Locked) return true;
  if (p.ForcedSyncSettings == 1) return !(p.PermissionSettingsRead != 0 && autoSync[0]);
  if (p.ForcedSyncSettings == 2) return !(p.PermissionSettingsWrite != 0 && autoSync[0]);
  if (p.ForcedSyncData == 1) return !(p.PermissionDataRead != 0 && autoSync[1]);
  if (p.ForcedSyncData == 2) return !(p.PermissionDataWrite != 0 && autoSync[1]);
  // Over a web server connection, one readable kind, settings or data, is enough.
  if (connType == ConnTypeWebServer)
    return !((p.PermissionSettingsRead != 0 && autoSync[0]) || (p.PermissionDataRead != 0 && autoSync[1]));
  // Other connections need a non-zero interval date and write permission for at least one kind.
  if (intervalDate == 0) return true;
  return !((p.PermissionSettingsWrite != 0 && autoSync[0]) || (p.PermissionDataWrite != 0 && autoSync[1]));
}

// Strips spaces only, not tabs. For two spaces, "12" and one space, b is 2 and the last kept
// position is 3, so two characters remain.
std::string LegacyTrimSpaces(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

DaoStatus LegacyIdFolders(const std::string& id, std::int32_t unitType) {
  std::int32_t value = 0;
  const std::string t = LegacyTrimSpaces(id);
  const char* end = t.data() + t.size();
  const auto [ptr, ec] = std::from_chars(t.data(), end, value);
  // The whole trimmed text must be a 32-bit integer: "12a" stops before the end and is a type
  // mismatch, as is an empty text, while a number too large is an overflow.
  if (t.empty() || ec != std::errc() || ptr != end)
    return DaoStatus(ec == std::errc::result_out_of_range ? kDaoErrOverflow : kDaoErrTypeMismatch,
                     "Identificador inválido: \"" + id + "\"");
  // A folder that cannot be made is reported by the exportation that needs it.
  (void)CreateExportationFolders(ExportFolder(), unitType, id);
  return DaoStatus::Ok();
}

// Serial 2.5 gives 2 × 1440 + 43200 / 60 = 3600. Since floor rounds down, the time of day stays
// positive for negative serials too: -0.25 gives -1440 + 1080 = -360.
std::int64_t LegacyMinuteOf(double date) {
  const double day = std::floor(date);
  const auto seconds = static_cast<std::int64_t>(std::llround((date - day) * 86400.0));
  return static_cast<std::int64_t>(day) * 1440 + seconds / 60;
}

DaoStatus LegacyReadMemMass(const std::string& path, double& startDate, double& endDate,
                            const std::function<void(const RowReader&)>& lastRow, bool withLog) {
  auto db = DaoDatabase::Open(path, DaoOpenOptions{false, true});
  if (!db) return db.status();
  {
    auto rs = OpenTable(*db, "Medições");
    if (!rs) {
      if (rs.status().number() != kDaoErrTableNotFound) return rs.status();
      return DaoStatus(rs.status().number(), "O banco de dados \"" + path + "\" não tem a tabela \"Medições\"");
    }
    // With no rows, startDate and endDate keep the caller's values and lastRow is not called.
    // Otherwise both are set only after the move to the last row has succeeded.
    if (!rs->Eof()) {
      const double first = RowReader(*rs).Date("Data");
      if (DaoStatus s = rs->MoveLast(); !s) return s;
      startDate = first;
      endDate = RowReader(*rs).Date("Data");
      if (lastRow) lastRow(RowReader(*rs));
    }
  }
  if (!withLog) return DaoStatus::Ok();
  // The log must be there with its index, although nothing of it is used.
  auto log = OpenTable(*db, "Log de conexão");
  if (!log) return log.status();
  // An empty log has no current record to move to, which is accepted; other errors are returned.
  if (DaoStatus s = log->MoveLast(); !s && s.number() != kDaoErrNoCurrentRecord) return s;
  return DaoStatus::Ok();
}

// Adapts a RowWriter callback to the overload below, with nothing to prepare. Returning the
// writer's status makes a failed field write stop the batch.
DaoStatus LegacyWriteMinuteRows(const std::string& path, std::size_t count,
                                const std::function<double(std::size_t)>& dateOf,
                                const std::function<void(std::size_t, RowWriter&)>& fill) {
  return LegacyWriteMinuteRows(
      path, count, dateOf, [](const DaoRecordset&) { return DaoStatus::Ok(); },
      [&fill](std::size_t i, DaoRecordset& rs) {
        RowWriter w(rs);
        fill(i, w);
        return w.status();
      });
}

DaoStatus LegacyWriteMinuteRows(const std::string& path, std::size_t count,
                                const std::function<double(std::size_t)>& dateOf,
                                const std::function<DaoStatus(const DaoRecordset&)>& prepare,
                                const std::function<DaoStatus(std::size_t, DaoRecordset&)>& fill) {
  auto db = DaoDatabase::Open(path);
  if (!db) return db.status();
  auto rs = OpenTable(*db, "Medições");
  if (!rs) return rs.status();
  const int dataField = rs->FieldIndex("Data");
  if (dataField < 0) return DaoStatus(kDaoErrItemNotFound, "Campo \"Data\" não encontrado em \"Medições\"");
  // Runs once before the transaction begins, so a caller can look up its field indexes here and
  // give up before any row is touched.
  if (DaoStatus s = prepare(*rs); !s) return s;
  DaoTransaction trans(*db);
  if (DaoStatus s = trans.Begin(); !s) return s;
  for (std::size_t i = 0; i < count; ++i) {
    const double date = dateOf(i);
    const std::int64_t key = LegacyMinuteOf(date);
    const double keyDate = static_cast<double>(key) / 1440.0;
    // LegacyMinuteOf reads to the nearest second: a stamp up to half a second
    // before the key still belongs to its minute.
    if (DaoStatus s = rs->Seek(DaoSeek::GreaterEqual, {keyDate - 0.5 / 86400.0}); !s) return s;
    bool edit = false;
    // The seek may land on a later minute: with only 10:20 stored, a 10:15 reading finds that row,
    // the keys differ and a new row is added. Two readings of one minute in the same batch end in
    // one row, the later overwriting the date.
    if (!rs->NoMatch()) edit = LegacyMinuteOf(rs->FieldOrNull(dataField).AsDate()) == key;
    if (DaoStatus s = edit ? rs->Edit() : rs->AddNew(); !s) return s;
    // The full stamp is stored, not the minute key, so an edited row also takes the new reading's
    // seconds.
    DaoStatus s = rs->SetField(dataField, date);
    if (s) s = fill(i, *rs);
    if (s) s = rs->Update();
    if (!s) {
      // Drops the pending edit or new row before leaving; Commit is reached only when every row
      // was written.
      rs->CancelUpdate();
      return s;
    }
  }
  rs->Close();
  return trans.Commit();
}

}  // namespace vexor
