// Each unit's general settings row as the setup window's load read it from
// its file, kept with the file's mark: while the file stays so, a Salvar
// knows what the file holds without opening it, and leaves alone a file
// whose rows would come out as they are.
#pragma once

#include <optional>
#include <string>

#include "platform/DaoDatabase.h"
#include "platform/DaoFileMark.h"
#include "units/framework/SettingsRows.h"

namespace vexor {

// A row read from a file at rest (its mark `before` was taken before the
// file was opened to read it).
struct UnitRowRead {
  std::string Path;
  std::string Id;
  std::optional<DaoFileMark> Before;
  StoredRow Row;
};

// The row of `rs` (read whole, or nothing) with the mark taken before its
// file was opened.
std::optional<UnitRowRead> ReadUnitRow(const std::string& path, const std::string& id,
                                       const std::optional<DaoFileMark>& before, const DaoRecordset& rs);

// Kept once the file is closed again, when it is still as it was before it
// was opened (nothing wrote it meanwhile).
void KeepUnitRow(UnitRowRead read);

// The row the file holds for the unit, when the file is still as it was
// when the row was read; none when that is not known.
std::optional<StoredRow> KeptUnitRow(const std::string& path, const std::string& id);

// A recordset over an empty table of the definition `def`, in a database
// in this thread's memory: a row is worked out in its edit buffer (AddNew,
// then CancelUpdate) before it goes to a file. Null when it cannot be made.
DaoRecordset* ScratchRow(const DaoTableDef& def);

}  // namespace vexor
