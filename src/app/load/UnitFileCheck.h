// What the load checks of each unit file off the window's thread, shared by the loader and the check.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/WorkerThreads.h"
#include "setup/SetupSettings.h"
#include "units/framework/DatabaseWork.h"
#include "units/framework/ServerRestore.h"
#include "units/framework/UnitLoadFailures.h"
#include "units/framework/UnitSettingsRead.h"
#include "units/framework/modDatabaseSchema.h"

namespace vexor {

// One unit to create: its type, the three arguments of its LoadSettings and
// the database the check loop brings to its layout.
struct UnitLoadRecord {
  std::int32_t UnitType = 0;
  std::string Id;
  std::string MasterId;
  std::int32_t Context = 0;
  std::string DatabasePath;
  // Its name in the unit list ("Identificação"), to name it to the user.
  std::string Identification;

  bool operator==(const UnitLoadRecord&) const = default;
};

// One unit database and the records that name it (the meters of a registrar
// share one), in load order, with what its check reported.
struct UnitFileCheck {
  std::vector<const UnitLoadRecord*> Records;
  // What the unit list keeps of each record's unit; null for a virtual unit.
  std::vector<const ListedUnit*> Listed;
  // What each record's unit reads to load, read ahead; null: it reads for itself.
  std::vector<std::shared_ptr<const UnitSettingsRead>> Reads;
  // By record: whether its unit's exportation folders are all there, made
  // here; none where its unit makes them itself.
  std::vector<std::optional<bool>> FoldersMade;
  std::vector<std::string> Lines;  // for the log, in order
  std::string Failure;             // why the file cannot be used; empty when it can
  bool RepairLostRows = false;     // the file was damaged and its repair lost rows
  // It could not be read as a database and was made again (by this load, or
  // by a repair not yet told).
  bool MadeAgain = false;
  // The repair's loss is still to be marked in the file (a step repaired it
  // without its copy carrying it).
  bool MarksOwed = false;
  bool ReadAgain = false;  // its device's memory is still to be read again
  // The tables the repair lost whole or in part, for the restore it owes.
  std::vector<std::string> LostTables;
  bool Upgraded = false;  // brought to the current layout by this load
  // The restore from the server the file owes or did, read after the check.
  FileRestore Restore;
  std::vector<UnitRestore> UnitRestores;  // by record
  // Units whose settings row the file had lost and the check wrote again.
  std::vector<UnitSettingsRecreated> Recreated;
  // By record: its data is not synchronised on its own ("Auto-sincronismo -
  // dados" off), so a restore it owes waits for a person.
  std::vector<bool> AutoSyncOff;
  // Both read whole: the units take them instead of opening the file again.
  bool RestoresRead = false;
};

// The name the user gave a unit that did not load, from its own file, so
// that the box names it as the setup window does; empty when the file does
// not tell it.
std::string StoredIdentification(const UnitLoadRecord& r);

// The type whose exportation folders a unit of `unitType` makes; none for a
// type the program makes no unit of.
std::optional<std::int32_t> FoldersTypeOf(std::int32_t unitType);

// The latest progress line of the check's workers, until the thread of the
// windows draws it.
class ProgressRelay {
 public:
  DatabaseProgress Reporter() {
    return [this](const std::string& line) {
      const std::lock_guard lock(m_);
      shown_ = line;
    };
  }
  void Draw(const DatabaseProgress& progress) {
    std::optional<std::string> line;
    {
      const std::lock_guard lock(m_);
      line.swap(shown_);
    }
    if (line && progress) progress(*line);
  }

 private:
  std::mutex m_;
  std::optional<std::string> shown_;
};

// Begins the check of the files on worker threads, each file on one. What
// it works on must outlive the run.
WorkerRun BeginCheckUnitFiles(std::vector<UnitFileCheck>& files, const std::map<std::int32_t, DatabaseSchema>& schemas,
                              bool fullCheck, bool alone, const DatabaseProgress& report, const SetupEnvironment& env);

}  // namespace vexor
