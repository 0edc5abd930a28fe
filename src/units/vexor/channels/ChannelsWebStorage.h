// The unit database side of the flow and quantities registrars' exchange with
// the central server: the rows a request body is built from, and every
// received reply written with its sync dates in one transaction, so that a
// failure leaves the database as it was.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/DaoStatus.h"
#include "units/vexor/channels/ChannelsWebRecords.h"

namespace vexor {

class SessionDatabase;

struct ChannelsWebTarget {
  std::string DatabasePath;
  std::string UnitId;  // its row of "Configurações gerais"
  ChannelsModel Model = ChannelsModel::Flow;
  // A registrar this program polls keeps what it read: server answers add or
  // replace rows and delete none.
  bool WebFed = false;
  // The unit's kept connection for the exchange (a year of day answers
  // would otherwise open the file for each day); none opens one per call.
  SessionDatabase* Session = nullptr;
  // Restoring from the server: a received day or month adds only the rows
  // the file lacks (webrows::ReceivedPeriod::KeepHeld).
  bool KeepHeld = false;
};

// ---- reading ----

// The row as the record orders it; nothing when the unit has no row. A
// number field holding Null is a failure (no request is built from it).
DaoResult<std::optional<ChannelsSettingsRecord>> ReadChannelsSettingsRecord(const ChannelsWebTarget& target);
// Day (kind 2) or month (kind 3) marks from `fromKey` on, in key order.
DaoResult<std::vector<websync::SyncPair>> ReadChannelsSyncMarks(const ChannelsWebTarget& target, int kind,
                                                                std::int64_t fromKey);
// The rows of a day's or month's window; a Null value is a failure.
DaoResult<std::vector<ChannelsDayRow>> ReadChannelsDayRows(const ChannelsWebTarget& target, std::int32_t day);
// Whether the file holds every interval of the day (webrows::HoldsWhole).
DaoResult<bool> ChannelsDayHeldWhole(const ChannelsWebTarget& target, std::int32_t day);
DaoResult<std::vector<ChannelsMonthRow>> ReadChannelsMonthRows(const ChannelsWebTarget& target, std::int32_t month);
// First and last "Data" of "Medições"; 0 and 0 when empty.
DaoResult<std::array<double, 2>> ReadChannelsStoredPeriod(const ChannelsWebTarget& target);

// ---- writing: each call is one transaction ----

DaoStatus StoreChannelsSyncDates(const ChannelsWebTarget& target, const std::optional<websync::SyncDateWrite>& dates);
// A received settings record (nothing: the server has no row for the unit, so
// only "Identificação" changes); refused fields are not written.
DaoStatus StoreChannelsSettings(const ChannelsWebTarget& target, const std::optional<ChannelsSettingsCheck>& check,
                                const std::optional<websync::SyncDateWrite>& dates);
// A day or month received. For a web-fed unit the window's other rows go and
// the server's mark is stored; for a polled one the rows are added or
// replaced and the mark is computed from the stored rows. payload is the
// answer the rows were read from: what the file cannot store as sent is kept
// as the server sent it.
DaoStatus StoreChannelsDayAnswer(const ChannelsWebTarget& target, std::int32_t day, std::int32_t serverMark,
                                 const std::vector<ChannelsDayRow>& rows, std::string_view payload,
                                 const std::optional<websync::SyncDateWrite>& dates);
DaoStatus StoreChannelsMonthAnswer(const ChannelsWebTarget& target, std::int32_t month, std::int32_t serverMark,
                                   const std::vector<ChannelsMonthRow>& rows, std::string_view payload,
                                   const std::optional<websync::SyncDateWrite>& dates);
// The send of a day (kind 2) or month (kind 3), built from the file's rows
// after a head of headSize bytes, made what the server must hold
// (webrows::WithServerCopy).
DaoResult<ByteString> ChannelsWholeSendBody(const ChannelsWebTarget& target, int kind, std::int32_t period,
                                            ByteString body, std::size_t headSize);

}  // namespace vexor
