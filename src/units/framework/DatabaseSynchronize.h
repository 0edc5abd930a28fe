// The rebuild of every synchronisation mark of a database from its stored
// rows, and the readers and writers of single marks every unit's storage uses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/ByteString.h"
#include "platform/DaoRecordset.h"
#include "platform/DaoStatus.h"
#include "units/framework/DatabaseTableSchema.h"
#include "units/framework/modSyncMarks.h"

namespace vexor {

// Packs the current row of a recordset field by field as the marks pack it
// (replacing out); a Null in a packed field is an error.
DaoStatus PackSyncRow(const DaoRecordset& rs, ByteString& out);

// The rows whose date key lies in [first, last] (whole seconds), in key order,
// packed as the marks pack them.
DaoResult<ByteString> PackedRowsBetween(DaoRecordset& rs, double first, double last);
// Adds or replaces the mark of a day ("Dia") or month ("Mês"), kept to 16 bits.
DaoStatus WriteSyncMark(DaoRecordset& marks, const char* keyField, std::int32_t period, std::int32_t mark);

// Rebuilds every mark table of a database from its data table, zeroes the
// synchronisation dates of the table flagged ResetSyncFields and deletes data
// rows stamped at or before 2000-01-01 00:00:00. Runs in one transaction: on
// failure nothing changes. caption names the database in the progress line
// (empty: its file name).
DaoStatus DatabaseSynchronize(const std::string& path, const DatabaseSchema& schema,
                              const DatabaseProgress& progress = {}, const std::string& caption = {});
// The rebuild after a repair that lost rows. In the same transaction the
// file comes to owe the server a restore (ServerRestore.h: lostTables, the
// tables it lost beyond rows; generalLost, its general settings among them)
// and the device's memory is asked again, so a stop at any point leaves
// either the old marks or the new ones with the restore owed. When the
// rebuild fails the restore is still marked, in a transaction of its own (the
// rebuild's failure is returned).
DaoStatus DatabaseSynchronizeAfterRepair(const std::string& path, const DatabaseSchema& schema,
                                         const DatabaseProgress& progress = {},
                                         const std::vector<std::string>& lostTables = {}, bool generalLost = false);

}  // namespace vexor
