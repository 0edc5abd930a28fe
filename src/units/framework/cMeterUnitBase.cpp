// The shared identity, settings opening and stored period of the meter units.
#include "units/framework/cMeterUnitBase.h"

#include <charconv>
#include <utility>

#include "common/CoerceBytes.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/SystemFolders.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/modUnit.h"

namespace vexor {

namespace {
// Loads a meter unit's settings row and the first and last records of its measurements, from the
// unit's database or from a copy read ahead. ReadMeterLoad builds that copy without touching a
// unit and SettingsRead hands it over. OpenSettingsRow uses it when path and Id match, then leaves
// it in periodAhead_, from which MemMassName and ReadMemMassPeriod take the period. The copy is
// moved out of its member when used, so it serves one load and later ones go to the file.
// OpenSettingsRow therefore has to come before MemMassName for the copy to be of use.
constexpr const char* kSettings = "Configurações gerais";
constexpr std::string_view kMeasurements = "Medições";

// The last row of table with the first's "Data", and the row before the last
// when previous is given; none when the table is empty.
DaoResult<std::optional<StoredRow>> CopyLastRow(DaoDatabase& db, std::string_view table, double& firstDate,
                                                std::optional<StoredRow>* previous) {
  auto rs = OpenTable(db, table);
  if (!rs) return rs.status();
  if (DaoStatus s = rs->MoveFirst(); !s) return s;
  if (rs->Eof()) return std::optional<StoredRow>();
  // Read before MoveLast takes the cursor away from the first row. An empty table has already
  // returned, leaving firstDate untouched.
  firstDate = RowReader(*rs).Date("Data");
  if (DaoStatus s = rs->MoveLast(); !s) return s;
  std::optional<StoredRow> last = CopyRow(*rs);
  if (previous != nullptr) {
    // Seeks the row just below the last one's own "Data". The last row was copied beforehand
    // because this moves the cursor. With a single row nothing matches and previous stays empty.
    if (DaoStatus s = rs->Seek(DaoSeek::Less, {RowReader(*rs).Get("Data")}); !s) return s;
    if (!rs->NoMatch()) *previous = CopyRow(*rs);
  }
  return last;
}

DaoResult<MeterStoredPeriod> ReadStoredPeriod(DaoDatabase& db, std::string_view table, bool withPrevious) {
  MeterStoredPeriod period;
  period.WithPrevious = withPrevious;
  auto last = CopyLastRow(db, table, period.FirstDate, withPrevious ? &period.Previous : nullptr);
  if (!last) return last.status();
  period.Last = std::move(*last);
  // Read even when the table has no rows, so a unit without measurements still gets its last
  // access.
  auto access = ReadLastAccess(db);
  if (!access) return access.status();
  period.LastAccess = std::move(*access);
  return period;
}

std::shared_ptr<const UnitSettingsRead> ReadMeterLoad(DaoDatabase& db, const std::string& path, const std::string& Id,
                                                      bool withPrevious) {
  MeterLoadRead read;
  read.DatabasePath = path;
  read.Id = Id;
  auto row = CopySettingsRow(db, Id);
  // Null stands for a failed read. A missing row is no failure: it gives a result with an empty
  // Row, which OpenSettingsRow answers as NoRow without opening the file.
  if (!row) return nullptr;
  read.Row = std::move(*row);
  if (read.Row) {
    auto period = ReadStoredPeriod(db, kMeasurements, withPrevious);
    if (!period) return nullptr;
    read.Period = std::move(*period);
  }
  return std::make_shared<const MeterLoadRead>(std::move(read));
}

}  // namespace

std::shared_ptr<const UnitSettingsRead> ReadMeterLoadAhead(DaoDatabase& db, const std::string& path,
                                                           const std::string& Id) {
  return ReadMeterLoad(db, path, Id, false);
}

std::shared_ptr<const UnitSettingsRead> ReadMeterLoadAheadWithPrevious(DaoDatabase& db, const std::string& path,
                                                                       const std::string& Id) {
  return ReadMeterLoad(db, path, Id, true);
}

void cMeterUnitBase::SettingsRead(std::shared_ptr<const UnitSettingsRead> read) {
  // A read of another kind casts to null, which also drops a copy handed over earlier.
  readAhead_ = std::dynamic_pointer_cast<const MeterLoadRead>(std::move(read));
}

cMeterUnitBase::SettingsOpenResult cMeterUnitBase::OpenSettingsRow(
    std::int32_t unitType, std::string_view keyPrefix, const std::string& Id,
    const std::function<void(const RowReader& row, DaoDatabase* db, const std::string& path)>& readRest) {
  // Both members are emptied before anything can return, so no exit leaves a copy that belongs to
  // an earlier load.
  const std::shared_ptr<const MeterLoadRead> ahead = std::exchange(readAhead_, nullptr);
  periodAhead_.reset();
  SettingsOpenResult r;
  // The Id becomes part of a path and a number: its family's digits or nothing.
  const std::optional<std::string> path = GetUnitDatabaseName(DataFolder(), unitType, Id);
  if (!path) return r;
  r.Path = *path;
  // Shared by both sources, so the unit ends up with the same fields either way. db is null when
  // the row comes from the copy, and readRest must allow for that.
  const auto take = [&](const RowReader& row, DaoDatabase* db) {
    id_ = Id;
    std::int64_t number = 0;
    std::from_chars(Id.data(), Id.data() + Id.size(), number);
    idNumber_ = number;
    webId_ = CoerceLongToBytes(static_cast<std::int32_t>(number));
    key_ = std::string(keyPrefix) + "-" + Id;
    // Keeps the low 15 bits, so the index lies in 0 to 32767.
    tabIndex_ = row.Long("Índice") & 0x7FFF;
    onLine_ = row.Bool("Habilitado");
    identification_ = row.Text("Identificação");
    LoadConnPars(row, connPars_);
    // A wrong address is refused (0), never masked onto another device.
    connPars_.Address = cConnPars::ModbusAddressFromStored(row.Get("Endereço Modbus").AsInt64());
    connPars_.StopBit = 1;
    r.Outcome = SettingsOpen::Read;
    if (readRest) readRest(row, db, r.Path);
  };
  // Another file or Id than the unit's own: the unit reads for itself.
  if (ahead && ahead->IsFor(r.Path, Id)) {
    if (!ahead->Row) {
      r.Outcome = SettingsOpen::NoRow;
      return r;
    }
    // Kept for the period, which is read later; without a settings row there is none to keep.
    periodAhead_ = ahead;
    take(RowReader(*ahead->Row), nullptr);
    return r;
  }
  // Set ahead of the steps that can fail, so each early return below reports it together with its
  // Status. Only a missing row or take() replaces it.
  r.Outcome = SettingsOpen::Unreadable;
  auto db = DaoDatabase::Open(*path);
  if (!db) {
    r.Status = db.status();
    return r;
  }
  auto rs = OpenTable(*db, kSettings);
  if (!rs) {
    r.Status = rs.status();
    return r;
  }
  if (DaoStatus s = rs->Seek(DaoSeek::Equal, {Id}); !s) {
    r.Status = s;
    return r;
  }
  if (rs->NoMatch()) {
    r.Outcome = SettingsOpen::NoRow;
    return r;
  }
  take(RowReader(*rs), &*db);
  return r;
}

void cMeterUnitBase::MemMassName(const std::string& strNewValue) {
  memMassName_ = strNewValue;
  // The null database means that no file is open; ReadMemMassPeriod then uses the copy, or opens
  // memMassName_ itself if the copy does not fit.
  if (periodAhead_ && periodAhead_->DatabasePath == memMassName_) {
    ReadMemMass(nullptr);
    return;
  }
  // The copy describes another file and must not supply this one's period.
  periodAhead_.reset();
  auto db = DaoDatabase::Open(memMassName_, DaoOpenOptions{false, true});
  if (!db) {
    loadStatus_ = db.status();
    return;
  }
  ReadMemMass(&*db);
}

void cMeterUnitBase::ReadMemMassPeriod(DaoDatabase* db, std::string_view table,
                                       const std::function<void(const RowReader& last)>& takeLast) {
  // takeLast may be empty in this form, hence the check inside the lambda; the general form calls
  // its function unchecked.
  ReadMemMassPeriod(db, table, false, [&](const RowReader& last, const std::optional<RowReader>&) {
    if (takeLast) takeLast(last);
  });
}

void cMeterUnitBase::ReadMemMassPeriodAndPrevious(
    DaoDatabase* db, std::string_view table,
    const std::function<void(const RowReader& last, const std::optional<RowReader>& previous)>& takeLast) {
  ReadMemMassPeriod(db, table, true, takeLast);
}

void cMeterUnitBase::ReadMemMassPeriod(
    DaoDatabase* db, std::string_view table, bool withPrevious,
    const std::function<void(const RowReader& last, const std::optional<RowReader>& previous)>& takeLast) {
  const std::shared_ptr<const MeterLoadRead> ahead = std::exchange(periodAhead_, nullptr);
  const MeterStoredPeriod* period = nullptr;
  std::optional<MeterStoredPeriod> read;
  // The copy serves only a caller without an open database, for the table it was read from, and
  // with the previous row if that is asked for. A copy that has the previous row also serves a
  // caller that does not want it.
  if (db == nullptr && ahead && table == kMeasurements && (ahead->Period.WithPrevious || !withPrevious)) {
    period = &ahead->Period;
  } else {
    // Keeps the file open while db points to it, up to the end of this block. The period lives in
    // `read`, declared outside, so it can be used after the file closes.
    std::optional<DaoDatabase> opened;
    if (db == nullptr) {
      auto own = DaoDatabase::Open(memMassName_, DaoOpenOptions{false, true});
      if (!own) {
        loadStatus_ = own.status();
        return;
      }
      db = &opened.emplace(std::move(*own));
    }
    auto stored = ReadStoredPeriod(*db, table, withPrevious);
    if (!stored) {
      loadStatus_ = stored.status();
      return;
    }
    period = &read.emplace(std::move(*stored));
  }
  // With an empty table the dates keep their former values and takeLast is not called, but the
  // last access below is still taken.
  if (period->Last) {
    startDate_ = period->FirstDate;
    const RowReader last(*period->Last);
    endDate_ = last.Date("Data");
    const std::optional<RowReader> previous =
        period->Previous ? std::optional<RowReader>(std::in_place, *period->Previous) : std::nullopt;
    takeLast(last, previous);
  }
  const std::optional<RowReader> access =
      period->LastAccess ? std::optional<RowReader>(std::in_place, *period->LastAccess) : std::nullopt;
  TakeLastAccess(access ? &*access : nullptr, connPars_);
}

bool cMeterUnitBase::AddressRefused() const {
  if (cConnPars::ValidModbusAddress(connPars_.Address)) {
    // Forgetting the logged value lets the same wrong address be logged again if it comes back
    // after a valid one.
    loggedBadAddress_.reset();
    return false;
  }
  // Once per wrong value: a unit polled every few milliseconds must not flood the log.
  if (loggedBadAddress_ != connPars_.Address) {
    loggedBadAddress_ = connPars_.Address;
    Log("Endereço Modbus inválido; a unidade não é lida.");
  }
  return true;
}

ResponseOutcome cMeterUnitBase::NothingSent() {
  ResponseOutcome out;
  out.Finished = true;
  out.PerformanceVarsLocked = true;
  return out;
}

}  // namespace vexor
