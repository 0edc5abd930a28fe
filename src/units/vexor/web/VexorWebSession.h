// The per-unit state of the exchange with the central server: which request
// comes next, and how each accepted reply moves the state, the transfer lists
// and the sync dates. No database here: each step says which dates to store,
// and the unit stores them in the same transaction as the reply's rows before
// it commits this state.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "common/ByteString.h"
#include "units/vexor/web/VexorWebPayloads.h"

namespace vexor::web {

inline constexpr int kSyncKinds = 5;

struct WebPermissions {
  double SettingsRead = 0, SettingsWrite = 0, DataRead = 0, DataWrite = 0;
  std::int32_t ForcedSettings = 0, ForcedData = 0;
};

// Whether the web synchronisation must leave a unit alone now. A forced
// direction with its permission and the kind's automatic synchronisation opens
// it; otherwise a unit fed by the server works with the read permissions, a
// polled one with the write permissions once its memory has been read whole.
struct WebAccessState {
  bool Available = false;  // on line, not locked, not being rebuilt
  WebPermissions Permissions;
  std::array<bool, 2> AutoSync{};
  bool FedByServer = false;
  bool CurrentValuesRead = false;
  bool MemoryStored = false;
};
[[nodiscard]] bool WebAccessLocked(const WebAccessState& s);

// The server's sync record of one unit in a batch answer (38 bytes).
struct ServerSyncRecord {
  std::int32_t LastDay = 0, LastMark = 0, PreviousDay = 0, PreviousMark = 0;
  std::array<double, kSyncKinds> Dates{};
};
std::optional<ServerSyncRecord> ParseServerSyncRecord(std::string_view data, std::size_t offset);

// One row of the operation table.
struct WebOperationRow {
  std::int32_t State;
  std::int32_t Operation;  // WebOperationCode
  const char* Progress;
  int Kind;  // -1 for state 0
};
const WebOperationRow& OperationOf(std::int32_t state);

// Dates of one kind to write into "Configurações gerais".
struct SyncDateWrite {
  int Kind = 0;
  std::optional<double> SyncDate;
  std::optional<double> StartDate;
};

struct WebSession {
  std::int32_t State = 0;
  std::array<std::int32_t, kSyncKinds> Pending{};
  std::array<double, kSyncKinds> LocalDates{}, ServerDates{}, StartDates{};
  TransferLists Lists;
  WebPermissions Permissions;
  std::array<bool, 2> AutoSync{};
  bool WebFed = false;  // ConnType 2

  bool Requested() const;
  std::int32_t SyncMode(int kind) const;
  // Leaves state 0 for the first pending kind; the same state otherwise.
  std::int32_t NextState();
  // A batch sync record; marksDiffer from the local day marks.
  void ApplyServerSyncs(const ServerSyncRecord& record, bool marksDiffer);

  // Each Apply returns the dates to store; the caller applies them and then
  // keeps this session, or throws both away when its transaction fails.
  // Sync-list reply: the new lists are those of the comparison; the keys to
  // delete locally stay in Lists.Delete for the caller and are cleared by
  // LocalDeletesDone.
  std::optional<SyncDateWrite> ApplySyncList(int kind, TransferLists lists);
  std::optional<SyncDateWrite> LocalDeletesDone(int kind);
  std::optional<SyncDateWrite> ApplySettingsReply(double serverDate);  // operations 1 and 2
  std::optional<SyncDateWrite> ApplyUpload(int kind, double serverDate);
  std::optional<SyncDateWrite> ApplyDelete(int kind, double serverDate);
  // A get reply of kinds 1 to 3: ItemDate is the key received as a date.
  std::optional<SyncDateWrite> ApplyGet(int kind, double serverDate, double itemDate);
};

// The date a key of a kind stands for.
double ItemDateOfKey(int kind, std::int64_t key);

}  // namespace vexor::web

namespace vexor::web {

// A per-unit server address from the central server is taken only on the
// configured server's scheme and host (case-insensitive host); nothing else.
bool ServerUrlAccepted(const std::string& configuredUrl, const std::string& offeredUrl);

}  // namespace vexor::web
