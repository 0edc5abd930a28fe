// The start-up box's wording, apart from the load so that its sentences are read and tested on their own.
#pragma once

#include <string>
#include <vector>

#include "units/framework/ServerRestore.h"

namespace vexor {

// What the box and the log say of one unit's restore.
struct RestoreNoteContext {
  std::string UnitId;
  bool RepairedNow = false;  // the loss was met by this load
  // All this load met is a settings row missing (made again from the unit
  // list): nothing was repaired, whatever an earlier loss still owes.
  bool SettingsRowOnlyNow = false;
  bool WebExchange = true;   // the unit's type exchanges with the server
  bool ServerConfigured = true;
  bool AutoSyncOff = false;
  // The file was made again (its own line says the loss and the restore).
  bool MadeAgain = false;
};
struct RestoreNoteText {
  std::string Text;  // empty: nothing to say
  bool Box = false;  // in the box; otherwise in the log alone
  bool Warns = false;
  bool TellsDone = false;  // says what came back: said once
  std::string ToldReason;  // why it waits, said now: said again only when it changes
};

RestoreNoteText RestoreNote(const FileRestore& file, const UnitRestore& unit, const RestoreNoteContext& context);

// What the user is told of the databases a load repaired with rows lost
// (RepairedWithLoss): a heading and one line each; empty when none.
std::string RepairedWithLossText(const std::vector<std::string>& named);

// What the last load left out or lost, as the box after a start or a reload
// tells it: the units that could not be loaded (UnitLoadFailures), each named
// with why, then the databases repaired with rows lost; empty when neither.
// Then the restores from the server (RestoreNotes), under their own heading,
// and the files refused for their names (RefusedFiles), under theirs.
// The files made again (madeAgain) come first after the units left out,
// each its own line.
std::string LoadReportText(const std::vector<std::string>& repairedWithLoss,
                           const std::vector<std::string>& restoreNotes = {},
                           const std::vector<std::string>& refusedFiles = {},
                           const std::vector<std::string>& madeAgain = {});

}  // namespace vexor
