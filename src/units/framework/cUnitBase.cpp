// The shared connection counters and status of the unit classes.
#include "units/framework/cUnitBase.h"

#include "common/Timing.h"
#include "platform/SystemFolders.h"
#include "platform/moduleFileIO.h"
#include "units/framework/DamagedFiles.h"
#include "units/framework/DatabaseSynchronize.h"
#include "units/framework/DatabaseWork.h"
#include "units/framework/ListedSettingsRows.h"
#include "units/framework/LoadedUnits.h"
#include "units/framework/RepairNotice.h"
#include "units/framework/ServerRestore.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/UnitLoadFailures.h"
#include "units/framework/UnitLogName.h"
#include "units/framework/UnitTypes.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modDatabaseSchema.h"
#include "units/framework/modUnit.h"

namespace vexor {

void cUnitBase::ConnStats(const vexor::ConnStats& stats, bool ResetStats) {
  conn_.WriteStats(stats, ResetStats, [this](std::int32_t code) { RaiseUnitEvent(code); });
}

void cUnitBase::ConnStatus(ConnStatusCode lngNewValue) {
  conn_.WriteStatus(lngNewValue, ConnPars().ConnType, ConnClockMs(),
                    [this](std::int32_t code) { RaiseUnitEvent(code); });
}

void cUnitBase::RaiseUnitEvent(std::int32_t lngEvent, const EventArgs& args) {
  if (readAgainOwed_ && (lngEvent == ObjectEventCode::RecordsStored || lngEvent == ObjectEventCode::DataStored) &&
      !MemMassReadingAll()) {
    // One that cannot be ended now stays in the file and costs one more
    // reading at the next start.
    readAgainOwed_ = false;
    (void)EndReadAgain(MemMassName());
  }
  DispatchListenerEvent(lngEvent, args);
}

double cUnitBase::ConnClockMs() const { return ElapsedMilliseconds(); }

void cUnitBase::Log(const std::string& line) const {
  // A full disk may refuse the log too: the connection page still says why.
  (void)WriteLog(UnitLogLine(*this, line));
}

void cUnitBase::StoreFailed(const std::string& what, const DaoStatus& status) {
  if (const auto line = storeFailures_.Failed(what, status, MemMassName())) Log(*line);
  (void)DamageMet(status);
}

bool cUnitBase::DamageMet(const DaoStatus& status) {
  const std::string file = MemMassName();
  if (status.number() != kDaoErrUnrecognisedFormat || file.empty()) return false;
  // A damaged file is not left to fail at every pass: the next start checks
  // and repairs it however the program stops, and a unit that can pause
  // repairs it before that.
  if (RepairsWhileRunning()) repairOwed_ = true;
  if (damageNoted_) return true;
  damageNoted_ = NoteDamagedFile(file);
  if (!damageNoted_) {
    Log("banco de dados danificado; não foi possível marcá-lo para o reparo no próximo início do Sistema.");
  } else {
    Log(RepairsWhileRunning() ? "banco de dados danificado; será reparado agora, sem esperar um novo início do Sistema."
                              : "banco de dados danificado; será verificado e reparado no próximo início do Sistema.");
  }
  return true;
}

void cUnitBase::RepairDone() {
  if (repairsNotRun_ > 0)
    Log("banco de dados reparado após " + std::to_string(repairsNotRun_ + 1) + " tentativas seguidas.");
  repairsNotRun_ = 0;
  repairOwed_ = false;
  if (damageNoted_ && !ClearDamagedFile(MemMassName()))
    Log("não foi possível retirar o banco de dados reparado da lista dos danificados; será verificado de novo no "
        "próximo início do Sistema.");
  damageNoted_ = false;
}

void cUnitBase::RepairNotRun(const std::string& why) {
  if (repairsNotRun_++ == 0)
    Log("banco de dados danificado não reparado agora (" + why +
        "); será tentado de novo a cada leitura e verificado no próximo início do Sistema.");
}

DatabaseSchema cUnitBase::RepairSchema() const { return GetUnitDatabaseSchema(UnitType()); }

void cUnitBase::TellRepairLoss(const std::vector<cUnitBase*>& units, const std::vector<std::string>& lostTables,
                               const DatabaseSchema& schema, bool madeAgain) const {
  std::vector<RepairedUnit> named;
  for (const cUnitBase* u : units) named.push_back({u->UnitType(), u->Id(), u->Identification()});
  const UnitTypeDescriptor* type = FindUnitType(UnitType());
  const bool serverCopy = type != nullptr && type->webExchange && KeepsServerCopy(schema);
  const std::string file = MemMassName();
  // The file keeps the loss to be told until a person has answered the
  // notice: a stop before that leaves it to the next start's box.
  std::string untold;
  if (DaoResult<DaoDatabase> db = DaoDatabase::Open(file)) {
    if (const DaoResult<FileRestore> owed = ReadFileRestore(*db)) untold = owed->RepairUntold;
  }
  const auto seen = [file, untold] {
    if (untold.empty()) return;
    if (DaoResult<DaoDatabase> db = DaoDatabase::Open(file))
      (void)DaoRunInTransaction(*db, [&](DaoDatabase& d) { return EndRepairUntold(d, untold); });
  };
  (void)TellRepairNotice(
      madeAgain ? MadeAgainNoticeText(file, named, serverCopy) : RepairNoticeText(file, named, lostTables, serverCopy),
      seen);
}

std::vector<cUnitBase*> cUnitBase::UnitsOfFile() {
  std::vector<cUnitBase*> units{this};
  for (Unit_* u : LoadedUnitsNow()) {
    auto* other = dynamic_cast<cUnitBase*>(u);
    if (other != nullptr && other != this && other->MemMassName() == MemMassName()) units.push_back(other);
  }
  return units;
}

void cUnitBase::WriteLostSettingsRows(const std::vector<cUnitBase*>& units) const {
  if (!ListedSettingsRowsKnown()) return;
  const std::string file = MemMassName();
  DaoResult<DaoDatabase> db = DaoDatabase::Open(file);
  if (!db) return;
  for (const cUnitBase* u : units) {
    {
      DaoResult<DaoRecordset> rs = OpenTable(*db, "Configurações gerais");
      if (!rs || !rs->Seek(DaoSeek::Equal, {DaoValue(u->Id())}).ok() || !rs->NoMatch()) continue;
    }
    // The unit goes on being polled and stored in this session, and what
    // the restore owes lives in the file, not only in the unit's memory.
    bool fromList = false;
    const DaoStatus s = DaoRunInTransaction(*db, [&](DaoDatabase& d) -> DaoStatus {
      DaoResult<bool> written = WriteListedSettingsRow(u->UnitType(), u->Id(), d);
      if (!written) return written.status();
      fromList = *written;
      return DaoStatus::Ok();
    });
    if (!s) {
      u->Log(DatabaseErrorText("Não foi possível recriar as configurações da unidade em", file, s));
      continue;
    }
    u->Log("configurações recriadas em " + Quoted(file) + ": " + SettingsRecreatedText(fromList) + ".");
  }
}

bool cUnitBase::RepairDamagedFile() {
  const std::string file = MemMassName();
  const std::vector<cUnitBase*> units = UnitsOfFile();
  // A session with the server under way is ended for each unit of the file
  // (FileRepaired drops what it had under way): nothing is sent or deleted
  // from a file being repaired, and the repair never waits for the session.
  for (cUnitBase* u : units) u->ReleaseFile();
  const DatabaseSchema schema = RepairSchema();
  if (schema.empty()) {
    RepairNotRun("tipo de unidade sem banco de dados conhecido");
    return false;
  }
  bool lossMarked = false;  // the repaired copy came with its marks, restore and read-again
  if (!lossOwed_) {
    const DatabaseOpenResult check = DatabaseOpenOrCreate(file, schema, true, {}, Id());
    if (!check.Ok) {
      RepairNotRun(check.Message.empty() ? "o arquivo não pôde ser aberto" : check.Message);
      return false;
    }
    if (!check.Message.empty()) Log(check.Message);
    if (check.RepairLoss.LostData()) {
      lossOwed_.emplace();
      AddTablesLost(check, *lossOwed_);
      lossMarked = check.LossMarked;
      TellRepairLoss(units, *lossOwed_, schema, check.MadeAgain);
    }
  }
  bool marksRebuilt = true;
  const bool lossy = lossOwed_.has_value();
  const bool generalLost = lossy && GeneralSettingsLost(*lossOwed_);
  if (lossy) {
    // As after the start's check: the marks that survived describe rows the
    // repair lost, and the server's copy comes back before anything is sent.
    const DaoStatus s =
        lossMarked ? DaoStatus::Ok() : DatabaseSynchronizeAfterRepair(file, schema, {}, *lossOwed_, generalLost);
    if (s) {
      lossOwed_.reset();
    } else {
      // The file takes rows again, but its marks still describe the rows
      // lost: the repair stays owed (the web waits, the next start checks the
      // file) and the rebuild is tried again at the next pass.
      Log(DatabaseErrorText("Não foi possível sincronizar o banco de dados", file, s));
      RepairNotRun("marcas de sincronismo não refeitas");
      marksRebuilt = false;
    }
  }
  if (marksRebuilt) WriteLostSettingsRows(units);
  // A file damaged beyond repair is made again, owing the server all it
  // held, though no salvage reports a loss: its restore begins now all the
  // same, so that nothing read of it meanwhile passes for whole.
  bool restoreOwed = lossy;
  if (!restoreOwed && KeepsServerCopy(schema)) {
    if (DaoResult<DaoDatabase> db = DaoDatabase::Open(file)) {
      const DaoResult<FileRestore> owed = ReadFileRestore(*db);
      restoreOwed = owed.ok() && owed->Pending;
    }
  }
  for (cUnitBase* u : units) {
    u->FileRepaired(restoreOwed, generalLost);
    if (!marksRebuilt) continue;
    if (u == this) {
      RepairDone();
    } else {
      // Its own damage was this file's: nothing left to repair or note.
      u->repairOwed_ = false;
      u->damageNoted_ = false;
      u->repairsNotRun_ = 0;
    }
  }
  if (lossy && marksRebuilt) {
    // The rows the repair lost are read from the device again; one that
    // keeps no memory ends the request at once.
    MemMassReadAll();
    readAgainOwed_ = MemMassReadingAll();
    if (!readAgainOwed_) (void)EndReadAgain(file);
  }
  RaiseUnitEvent(ObjectEventCode::DataStored);
  return true;
}

bool cUnitBase::StoreRepairing(const std::function<bool()>& attempt) {
  for (int round = 0; round < 2; ++round) {
    if (RepairOwed() && !RepairDamagedFile()) return false;
    if (attempt()) return true;
    if (!RepairOwed()) return false;
  }
  return false;
}

DaoStatus cUnitBase::ReadRepairing(const std::function<DaoStatus()>& read) {
  DaoStatus status = read();
  if (!DamageMet(status) || !RepairOwed() || !RepairDamagedFile()) return status;
  return read();
}

bool cUnitBase::RepairDamageMet(const DaoStatus& status) {
  if (!DamageMet(status)) return false;
  if (RepairOwed()) (void)RepairDamagedFile();
  return true;
}

DaoStatus cUnitBase::FileStatus() const {
  const std::string file = MemMassName();
  if (file.empty()) return DaoStatus::Ok();
  return DaoDatabase::Open(file, {.verify = true, .readOnly = true}).status();
}

void cUnitBase::ExportFoldersMade(std::int32_t type, const std::string& id, bool made) {
  foldersMade_ = MadeFolders{type, id, made};
}

bool cUnitBase::MakeExportationFolders(std::int32_t type, const std::string& id) {
  const std::optional<MadeFolders> made = std::exchange(foldersMade_, std::nullopt);
  if (made && made->type == type && made->id == id) return made->made;
  return CreateExportationFolders(ExportFolder(), type, id);
}

void cUnitBase::StoreDone() {
  if (const auto line = storeFailures_.Stored()) Log(*line);
}

}  // namespace vexor
