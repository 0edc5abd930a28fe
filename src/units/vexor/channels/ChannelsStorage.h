// Writing what the flow and quantities registrars' polling read into the unit
// database: the decoded memory and the newest interval, each call one
// transaction, with the day and month synchronisation marks of what changed.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/DaoStatus.h"
#include "units/vexor/channels/ChannelsImage.h"

namespace vexor {

struct ChannelsStored {
  // Earliest and latest date written (measurements, interruption starts and
  // ends); 0 and 0 when nothing was. For a newest interval: its day's window.
  std::array<double, 2> Range{0, 0};
  // First and last "Data" of "Medições" after the call; 0 and 0 when empty.
  std::array<double, 2> Stored{0, 0};
};

// The tables of a flow or quantities registrar's file.
inline constexpr const char* kChannelsMeasurements = "Medições";
inline constexpr const char* kChannelsDayMarks = "Medições - sincronismos";
inline constexpr const char* kChannelsInterruptions = "Interrupções";
inline constexpr const char* kChannelsMonthMarks = "Interrupções - sincronismos";

// Flow registrar: each total goes into its field of the row of its date; then
// the totals are carried forward over the zeros from the oldest day written
// to the end of the table, and a field zero in every row walked takes the
// newest-record total (`newestTotals`, "Tot+ 1", "Tot- 1", ... order).
[[nodiscard]] DaoResult<ChannelsStored> FlowMemMassStore(const std::string& databasePath,
                                                         const FlowImageDecoded& decoded,
                                                         const std::array<std::int32_t, 8>& newestTotals);
// The newest interval's row, every total written. fromServer: the row of the
// server's batch record, for a registrar the server feeds; its day is held as
// the server's (HoldFedPeriod) in the same transaction, so that no stop
// between the two lets a later send shorten the server's day.
[[nodiscard]] DaoResult<ChannelsStored> FlowStoreLastRecord(const std::string& databasePath, double date,
                                                            const std::array<std::int32_t, 8>& totals,
                                                            bool fromServer = false);

// Quantities registrar: each record's three fields in the row of its date.
[[nodiscard]] DaoResult<ChannelsStored> QuantitiesMemMassStore(const std::string& databasePath,
                                                               const QuantitiesImageDecoded& decoded);
// The last closed interval's row: mean, minimum, maximum of channels 1 to 4;
// fromServer as for FlowStoreLastRecord.
[[nodiscard]] DaoResult<ChannelsStored> QuantitiesStoreCurrentRecord(const std::string& databasePath, double stamp,
                                                                     const std::array<std::int16_t, 12>& values,
                                                                     bool fromServer = false);

}  // namespace vexor
