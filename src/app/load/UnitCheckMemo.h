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

}  // namespace vexor
