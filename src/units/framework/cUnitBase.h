// What every unit class shares: its connection counters and status, kept by
// the same rules, and how it raises its object events.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/EventHandler.h"
#include "units/framework/ConnStats.h"
#include "units/framework/DatabaseTableSchema.h"
#include "units/framework/StoreFailures.h"
#include "units/framework/Unit_.h"

namespace vexor {

class cUnitBase : public Unit_ {
 public:
  vexor::ConnStats ConnStats() const override { return conn_.Stats(); }
  void ConnStats(const vexor::ConnStats& stats, bool ResetStats) override;
  ConnStatusCode ConnStatus() const override { return conn_.Status(); }
  void ConnStatus(ConnStatusCode lngNewValue) override;
  [[nodiscard]] std::int32_t ConnFailuresInARow() const override { return conn_.FailuresInARow(); }
  [[nodiscard]] std::string ConnStoreFailure() const override { return storeFailures_.Reason(); }

  // What the unit read was not stored (`what` says what: "memória de
  // massa não gravada"), or was: a run of failures is logged when it begins
  // and when it ends, and shown on the connection page meanwhile.
  void StoreFailed(const std::string& what, const DaoStatus& status);
  void StoreDone();
  // A read or a store of the unit's file answered that the file is damaged:
  // the file is noted for the next start's check (once) and, where the unit
  // repairs it while it runs, owed a repair at its next pass. Whether it was.
  bool DamageMet(const DaoStatus& status);
  // Whether a repair of the unit's file is owed since damage was met.
  [[nodiscard]] bool RepairOwed() const { return repairOwed_; }
  // Between exchanges, the unit's file met damaged is repaired as the start's
  // check repairs it, for every loaded unit that shares the file: each lets
  // the file go first, and a web session under way ends. What it lost is
  // logged, its marks are rebuilt, the restore from the server is owed and
  // begun at once in each unit's session, and the device's memory is read
  // again. Whether the file takes rows again (its marks may still be owed:
  // the web waits and the rebuild is tried again).
  bool RepairDamagedFile();
  // Runs `attempt` (whether it stored all it had) on the unit's file: a file
  // owed a repair is repaired first, and damage the attempt meets (through
  // StoreFailed) is repaired at once and the attempt runs once more, so the
  // rows wait no longer than the pass that met it. False: what is left waits
  // for a later pass (the caller keeps it).
  bool StoreRepairing(const std::function<bool()>& attempt);
  // Runs `read` (a read of the unit's stored readings) on the unit's file: a
  // damage it meets is repaired at once, as a store's is, where the unit
  // repairs while it runs, and the read is made again on the repaired file.
  // What the last read gave.
  DaoStatus ReadRepairing(const std::function<DaoStatus()>& read);
  // Damage met outside a pass (a session with the server): noted, and
  // repaired at once where the unit repairs while it runs. Whether it was.
  bool RepairDamageMet(const DaoStatus& status);
  // Whether the unit's file reads as a database (checked whole).
  [[nodiscard]] DaoStatus FileStatus() const;
  void ExportFoldersMade(std::int32_t type, const std::string& id, bool made) override;

 protected:
  // CreateExportationFolders for this load, unless the loader made these
  // very folders for it (then its result): whether every folder is there.
  bool MakeExportationFolders(std::int32_t type, const std::string& id);

  // Whether the unit repairs its file at its next pass once damage is met
  // (else only the next start's check does).
  [[nodiscard]] virtual bool RepairsWhileRunning() const { return false; }
  // The owed repair ran: the note of the file goes, and new damage is noted again.
  void RepairDone();
  // The owed repair could not run this pass (why): said once a run of such
  // passes, counted; the note stays, so the next start checks the file anyway.
  void RepairNotRun(const std::string& why);

  // What the repair asks of the family.
  // The schema of the unit's file, as the start's check takes it.
  [[nodiscard]] virtual DatabaseSchema RepairSchema() const;
  // Every handle the unit keeps on its file is closed.
  virtual void ReleaseFile() {}
  // The file was repaired; restoreOwed: with a loss (or made again, owing
  // all it held), whose restore the unit's session begins now (generalLost: its general settings among it).
  // What the unit kept of the file goes; the sync dates are zeroed as the
  // rebuild zeroed them.
  virtual void FileRepaired(bool restoreOwed, bool generalLost) {
    (void)restoreOwed;
    (void)generalLost;
  }

  // A line of the unit in the program's log, under its family's own prefix.
  virtual void Log(const std::string& line) const;
  // Every object event of the unit goes out through here.
  virtual void RaiseUnitEvent(std::int32_t lngEvent, const EventArgs& args = std::int32_t{0});
  // The millisecond clock a change to connected starts the counters with.
  [[nodiscard]] virtual double ConnClockMs() const;

 private:
  ConnState conn_;
  StoreFailures storeFailures_;
  // The loaded units whose file is this unit's, this one first.
  [[nodiscard]] std::vector<cUnitBase*> UnitsOfFile();
  // Each unit of the file whose settings row the repair lost gets it again
  // as the start writes a lost row: from the unit list, the rest owed to the
  // server.
  void WriteLostSettingsRows(const std::vector<cUnitBase*>& units) const;
  // A repair of the file that lost anything is said on screen, once.
  void TellRepairLoss(const std::vector<cUnitBase*>& units, const std::vector<std::string>& lostTables,
                      const DatabaseSchema& schema, bool madeAgain) const;

  bool damageNoted_ = false;  // its file noted damaged for the next start's check
  bool repairOwed_ = false;
  std::int32_t repairsNotRun_ = 0;  // passes in a row whose repair could not run
  // A repair that lost data whose rebuild of the marks is still owed: the
  // tables it lost beyond rows.
  std::optional<std::vector<std::string>> lossOwed_;
  // The file's request to read the device again ends once this unit stored
  // its reading whole.
  bool readAgainOwed_ = false;
  // What the loader made for the next load; taken by it.
  struct MadeFolders {
    std::int32_t type = 0;
    std::string id;
    bool made = false;
  };
  std::optional<MadeFolders> foldersMade_;
};

}  // namespace vexor
