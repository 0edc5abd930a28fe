// The receiving check: what a unit stores of a day or month the central
// server sent, and what it leaves out because it cannot be a reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/DaoStatus.h"

namespace vexor::webrows {

// A day or month the server sent, as it is stored.
struct ReceivedPeriod {
  const char* KeyField = "Dia";  // of the marks table: "Dia" or "Mês"
  std::int32_t Period = 0;
  double First = 0, Last = 0;   // its window (whole seconds, both ends)
  std::int32_t ListedMark = 0;  // the mark the server listed for it
  std::size_t Rows = 0;
  std::function<double(std::size_t row)> Stamp;  // a row's key date
  // The fields after the key, into the row being written.
  std::function<DaoStatus(DaoRecordset& data, std::size_t row)> Fields;
  // The mark of the rows a window [first, last] holds, as the unit's own
  // polling gives it.
  std::function<DaoResult<std::int32_t>(DaoRecordset& data, double first, double last)> PolledMark;
  // A row's record exactly as the answer carried it. Given, the file keeps
  // the server's copy of a period it cannot store as sent, and its sends
  // carry that copy whole (WithServerCopy); not given, such a period is held
  // back from any send over the server's copy.
  std::function<std::string_view(std::size_t row)> Wire;
  // Restoring from the server (WebSession::Restore): a row the file holds
  // stays as it is (the device's row wins) and only the rows it lacks are
  // added.
  bool KeepHeld = false;
};
// Why an answer cannot be the period asked (empty: it can): the period
// begins outside the years a two-digit year on the wire carries here (2000
// to 2099). Its rows are not refused with it: one whose date cannot be a
// reading (websync::PossibleReceivedDate) is left out alone.
std::string CheckReceivedPeriod(const ReceivedPeriod& period);
// A received date as the server holds it: one too far ahead to be a reading
// is a two-digit year of the century before, told in that century
// ("1998.05.05 10:15:00", never "2098...").
std::string ReceivedDateText(double date);
// The log text of the rows of an answer whose date cannot be a reading
// (empty: none), counted, the first one named by ReceivedDateText.
std::string RefusedStampsText(std::size_t rows, const std::function<double(std::size_t row)>& stamp);
// The number of the status StoreReceivedPeriod returns for an answer it
// refused (the description says why); the caller ends the kind with it as
// with any refused answer, and does not store the reply's dates.
inline constexpr int kReceivedPeriodRefused = -104;
inline bool IsRefusedPeriod(const DaoStatus& s) { return s.number() == kReceivedPeriodRefused; }
// A day or month number as the log names it: "2025.06.09", "2025.06".
std::string SyncDayText(std::int32_t day);
// A refusal's own log text ("medições recebidas ilegíveis; recusadas.") as
// the reason of a line that already says the period was refused: without its
// "; recusadas" and its stop ("medições recebidas ilegíveis").
std::string RefusalReason(std::string_view why);
// A kind's sync list as the log names it: "lista de sincronismo de
// medições", by the unit's own words for its kinds (its number only where it
// has none).
std::string SyncListText(int kind, std::span<const char* const> kindWords);
std::string SyncMonthText(std::int32_t month);
// A day (kind 2) or month (kind 3) in the windows from 00:07:30, with the mark
// the server listed; a polled unit marks it by SyncMarkOf.
ReceivedPeriod ReceivedSyncPeriod(int kind, std::int32_t period, std::int32_t listedMark);
// A PolledMark: markOf over the window's rows as the marks pack them.
std::function<DaoResult<std::int32_t>(DaoRecordset&, double, double)> PackedMark(
    std::function<std::int32_t(std::string_view packed)> markOf);
// Writes a received period that CheckReceivedPeriod accepts (refused: the
// status kReceivedPeriodRefused, nothing written). Every row goes in by its
// own date, also one outside the window (the window's delete pass leaves it
// alone); a stamp that comes again is the same row changed, so its last
// record is the one stored; a row whose date cannot be a reading is left
// out. A unit the server feeds holds the server's copy: the window's rows the
// answer lacks go. A unit polled here keeps its own readings beside the
// received rows. With KeepHeld (restoring), a unit polled here or fed by the
// server alike adds only the rows it lacks. The period keeps the mark the
// server listed unless the window then holds rows beyond the server's copy
// (the device's, or the user's), when it takes the mark of what it holds, so
// that what the server lacks goes up. What the unit left out or merged of the
// copy, and rows stored outside the window, hold the period back from any
// send over the server's copy (ServerHeldPeriods.h, in db) unless the file
// keeps that copy as sent (Wire); a period whose window they alone fill, or
// that the copy leaves empty, is held until the unit's own readings change
// it, and a row sent under another period never goes up under the one whose
// window holds it.
// Other periods' rows and marks are left alone.
DaoStatus StoreReceivedPeriod(DaoDatabase& db, DaoRecordset& data, DaoRecordset& marks, const ReceivedPeriod& period,
                              bool webFed);

}  // namespace vexor::webrows
