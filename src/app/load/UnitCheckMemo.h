// What the check of a unit file found, kept with the file's mark while the
// file stays as the check left it: a reload checks again only the files
// that changed since (a Salvar writes the units it changed, the rest stay).
#pragma once

#include <optional>

#include "app/load/UnitFileCheck.h"
#include "platform/DaoFileMark.h"

namespace vexor {

// Fills `file` with what its last check found when the file is as that
// check left it, for the same records, and that check was at least as
// thorough (a full check answers for an ordinary one, never the other way):
// true then. Else false, and `mark` is the file's mark before this check
// (none while it is not at rest), for KeepUnitCheck.
bool TakeKeptUnitCheck(UnitFileCheck& file, bool fullCheck, std::optional<DaoFileMark>& mark);

// Keeps what the check of `file` found when the check neither changed the
// file (its mark is still `before`) nor found anything to tell or mend:
// what it found then holds for as long as the file stays so.
void KeepUnitCheck(const UnitFileCheck& file, bool fullCheck, const std::optional<DaoFileMark>& before);

// The file beside the settings database that carries the kept checks from
// a clean close to the next start.
inline constexpr const char* kKeptChecksFileName = "Verificações.dat";

// At start: with a clean last stop, the first check of this run takes what
// the close kept in the file at `path`, read once on a thread of its own
// from now on (the check waits for it); a file changed since is checked as
// new all the same. After an unclean stop the file is removed unread: its
// full check checks every file.
void ArmKeptUnitChecks(const std::string& path, bool lastStopClean);

// At a clean close, once every unit file is closed: writes what is kept of
// each file still as its check left it to the file at `path`, whole or not
// at all, for the owner alone. False when it could not be written.
bool SaveKeptUnitChecks(const std::string& path);

// Forgets every kept check, as a new process starts without them.
void ForgetKeptUnitChecks();

}  // namespace vexor
