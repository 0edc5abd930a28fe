// The hotel unit's occupancy store: one row of "Dados" per day and one mark
// per calendar month in "Sincronismos", computed over seven bytes a day. Every
// write of a reading or of a received month is one transaction.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/ByteString.h"
#include "platform/DaoStatus.h"
#include "units/framework/DatabaseTableSchema.h"
#include "units/hotel/FidelioExport.h"

namespace vexor {

// The unit database's occupancy rows and their month marks.
inline constexpr const char* kFidelioDays = "Dados";
inline constexpr const char* kFidelioMarks = "Sincronismos";

class DaoDatabase;

// Calendar months from January 2000 (0); days before 2000 give negative ones.
std::int32_t FidelioMonthOf(double day);
double FidelioMonthFirst(std::int32_t month);
// The last day of the month.
double FidelioMonthLast(std::int32_t month);
// The first day a row may be stored on (2000-01-01).
inline constexpr double kFidelioFirstDay = 36526.0;

// Seven bytes a day: month, day, year modulo 100, capacity and occupation as
// words high byte first.
ByteString FidelioMonthMarkText(const std::vector<FidelioDay>& days);
// The CRC-16/MODBUS of the text, its first sent byte as the high one.
std::int32_t FidelioMark(std::string_view text);

// The month numbering and mark above, for a rebuild of "Sincronismos" from
// "Dados": it then gives the marks the store, the sends and the receipts give.
OwnSyncMarks FidelioSyncMarks();

struct FidelioStoredPeriod {
  double First = 0, Last = 0;  // 0: "Dados" is empty
};

// A reading's rows, newest first (row 0). In one transaction: the marks
// after row 0's month deleted and its month marked pending, the rows stored
// from the oldest (so the later record of a day wins), the marks of every
// month from the oldest row's to row 0's recomputed. Gives the stored period.
DaoResult<FidelioStoredPeriod> StoreFidelioReading(DaoDatabase& db, const std::vector<FidelioDay>& rows);

// One day received from the server, with its month's mark, in one
// transaction; fromServer (a day of the server's batch record for a unit
// the server feeds): the month is then held as the server's (HoldFedPeriod).
DaoResult<FidelioStoredPeriod> StoreFidelioDay(DaoDatabase& db, const FidelioDay& day, bool fromServer = false);

// The rows of "Dados" from first to last (whole days), in date order.
DaoResult<std::vector<FidelioDay>> ReadFidelioDays(DaoDatabase& db, double first, double last);
DaoResult<FidelioStoredPeriod> ReadFidelioStoredPeriod(DaoDatabase& db);

}  // namespace vexor
