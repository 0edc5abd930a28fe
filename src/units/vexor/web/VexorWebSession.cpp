#include "units/vexor/web/VexorWebSession.h"

#include <array>

#include "comm/IWebClient_.h"
#include "comm/xHttp.h"
#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "units/framework/modSyncMarks.h"

namespace vexor::web {

namespace {

constexpr std::array<WebOperationRow, 15> kOperations{{
    {0, WebOperationCode::Nothing, "", -1},
    {1, WebOperationCode::Download, "  Obtendo configurações gerais ...", 0},
    {2, WebOperationCode::Upload, "  Enviando configurações gerais ...", 0},
    {3, WebOperationCode::Synchronize, "  Sincronizando configurações de medição ...", 1},
    {4, WebOperationCode::Download, "  Obtendo configurações de  ", 1},
    {5, WebOperationCode::Upload, "  Enviando configurações de  ", 1},
    {6, WebOperationCode::Delete, "  Excluindo configurações de medição ...", 1},
    {7, WebOperationCode::Synchronize, "  Sincronizando medições ...", 2},
    {8, WebOperationCode::Download, "  Obtendo medições de  ", 2},
    {9, WebOperationCode::Upload, "  Enviando medições de  ", 2},
    {10, WebOperationCode::Delete, "  Excluindo medições de  ", 2},
    {11, WebOperationCode::Synchronize, "  Sincronizando interrupções ...", 3},
    {12, WebOperationCode::Download, "  Obtendo interrupções de  ", 3},
    {13, WebOperationCode::Upload, "  Enviando interrupções de  ", 3},
    {14, WebOperationCode::Delete, "  Excluindo interrupções de  ", 3},
}};

// First state of each kind's steps: list, get, send, delete.
constexpr std::int32_t ListState(int kind) { return 3 + 4 * (kind - 1); }

}  // namespace

const WebOperationRow& OperationOf(std::int32_t state) {
  return kOperations[state >= 0 && state < 15 ? static_cast<std::size_t>(state) : 0];
}

std::optional<ServerSyncRecord> ParseServerSyncRecord(std::string_view data, std::size_t offset) {
  if (offset > data.size() || data.size() - offset < 38) return std::nullopt;
  ServerSyncRecord r;
  r.LastDay = GetU16BE(data, offset);
  r.LastMark = GetU16BE(data, offset + 2);
  r.PreviousDay = GetU16BE(data, offset + 4);
  r.PreviousMark = GetU16BE(data, offset + 6);
  for (int k = 0; k < kSyncKinds; ++k) {
    const auto date = CoerceBytesToDateTime(data, static_cast<int>(offset) + 9 + 6 * k);
    if (!date) return std::nullopt;
    r.Dates[static_cast<std::size_t>(k)] = *date;
  }
  return r;
}

double ItemDateOfKey(int kind, std::int64_t key) {
  if (kind == kKindMeasSettings) return DateTimeOfKey(key);
  if (kind == kKindMeasurements) return kSyncEpochSerial + static_cast<double>(key);
  return DateSerial(2000 + static_cast<int>(key / 12), 1 + static_cast<int>(key % 12), 1);
}

bool WebSession::Requested() const {
  if (State != 0) return true;
  for (int k = 0; k < 4; ++k)
    if (Pending[static_cast<std::size_t>(k)] != 0) return true;
  return false;
}

std::int32_t WebSession::SyncMode(int kind) const {
  const bool data = kind == kKindMeasurements || kind == kKindInterruptions;
  if (!AutoSync[data ? 1 : 0]) return 0;
  switch (data ? Permissions.ForcedData : Permissions.ForcedSettings) {
    case 0: return WebFed ? 1 : 2;
    case 1: return 1;
    case 2: return 2;
    default: return 0;
  }
}

std::int32_t WebSession::NextState() {
  if (State != 0) return State;
  if (Pending[0] != 0)
    State = Pending[0] == 1 ? 1 : 2;
  else if (Pending[1] != 0)
    State = 3;
  else if (Pending[2] != 0)
    State = 7;
  else if (Pending[3] != 0)
    State = 11;
  return State;
}

void WebSession::ApplyServerSyncs(const ServerSyncRecord& record, bool marksDiffer) {
  ServerDates = record.Dates;
  if (const std::int32_t m = SyncMode(0); m != 0) {
    const double permission = m == 1 ? Permissions.SettingsRead : Permissions.SettingsWrite;
    if (LocalDates[0] != ServerDates[0] && permission != 0 && ServerDates[0] >= permission) Pending[0] = m;
    if (LocalDates[1] != ServerDates[1] && permission != 0) Pending[1] = m;
  }
  const std::int32_t d = SyncMode(2);
  if (d == 0) return;
  const double permission = d == 1 ? Permissions.DataRead : Permissions.DataWrite;
  if (permission == 0) return;
  if (LocalDates[2] != ServerDates[2] || marksDiffer) Pending[2] = d;
  if (LocalDates[3] != ServerDates[3]) Pending[3] = d;
}

std::optional<SyncDateWrite> WebSession::ApplySyncList(int kind, TransferLists lists) {
  const auto k = static_cast<std::size_t>(kind);
  Lists = std::move(lists);
  const std::int32_t mode = Pending[k];
  Pending[k] = 0;
  if (mode == 1) {
    if (!Lists.Get.empty()) State = ListState(kind) + 1;
    // Local deletions are the caller's, in the same transaction.
    if (!Lists.Delete.empty()) return std::nullopt;
  } else if (mode == 2) {
    if (!Lists.Get.empty())
      State = ListState(kind) + 2;
    else if (!Lists.Delete.empty())
      State = ListState(kind) + 3;
  }
  if (Lists.Get.empty() && Lists.Delete.empty()) {
    LocalDates[k] = ServerDates[k];
    State = 0;
    return SyncDateWrite{kind, ServerDates[k], ServerDates[k]};
  }
  return std::nullopt;
}

std::optional<SyncDateWrite> WebSession::LocalDeletesDone(int kind) {
  const auto k = static_cast<std::size_t>(kind);
  Lists.Delete.clear();
  if (!Lists.Get.empty()) return std::nullopt;
  LocalDates[k] = ServerDates[k];
  State = 0;
  return SyncDateWrite{kind, ServerDates[k], ServerDates[k]};
}

std::optional<SyncDateWrite> WebSession::ApplySettingsReply(double serverDate) {
  ServerDates[0] = LocalDates[0] = serverDate;
  Pending[0] = 0;
  State = 0;
  return SyncDateWrite{0, serverDate, std::nullopt};
}

std::optional<SyncDateWrite> WebSession::ApplyUpload(int kind, double serverDate) {
  const auto k = static_cast<std::size_t>(kind);
  const auto key = HeadKey(Lists.Get, kind);
  if (!key) return std::nullopt;
  const double item = ItemDateOfKey(kind, *key);
  StartDates[k] = item;
  Lists.Get.erase(0, KeySize(kind));
  Lists.Marks.erase(0, std::min<std::size_t>(2, Lists.Marks.size()));
  if (!Lists.Get.empty()) return SyncDateWrite{kind, std::nullopt, item};
  if (!Lists.Delete.empty()) {
    State = ListState(kind) + 3;
    return SyncDateWrite{kind, std::nullopt, item};
  }
  LocalDates[k] = ServerDates[k] = serverDate;
  State = 0;
  return SyncDateWrite{kind, serverDate, item};
}

std::optional<SyncDateWrite> WebSession::ApplyDelete(int kind, double serverDate) {
  const auto k = static_cast<std::size_t>(kind);
  if (kind == kKindMeasSettings)
    Lists.Delete.clear();
  else
    Lists.Delete.erase(0, std::min<std::size_t>(2, Lists.Delete.size()));
  if (!Lists.Delete.empty()) return std::nullopt;
  ServerDates[k] = LocalDates[k] = StartDates[k] = serverDate;
  State = 0;
  return SyncDateWrite{kind, serverDate, serverDate};
}

std::optional<SyncDateWrite> WebSession::ApplyGet(int kind, double serverDate, double itemDate) {
  const auto k = static_cast<std::size_t>(kind);
  if (ServerDates[k] != serverDate) {
    // The server's data changed meanwhile: the kind starts again.
    ServerDates[k] = serverDate;
    State = 0;
    // Only while the direction is still permitted.
    const std::int32_t mode = SyncMode(kind);
    const double permission = kind == kKindMeasSettings
                                  ? (mode == 1 ? Permissions.SettingsRead : Permissions.SettingsWrite)
                                  : (mode == 1 ? Permissions.DataRead : Permissions.DataWrite);
    Pending[k] = permission != 0 ? mode : 0;
    return std::nullopt;
  }
  StartDates[k] = itemDate;
  Lists.Get.erase(0, std::min(KeySize(kind), Lists.Get.size()));
  Lists.Marks.erase(0, std::min<std::size_t>(2, Lists.Marks.size()));
  if (!Lists.Get.empty()) return SyncDateWrite{kind, std::nullopt, itemDate};
  LocalDates[k] = serverDate;
  State = 0;
  return SyncDateWrite{kind, serverDate, itemDate};
}

}  // namespace vexor::web

namespace vexor::web {

bool ServerUrlAccepted(const std::string& configuredUrl, const std::string& offeredUrl) {
  const HttpUrlParts configured = SplitHttpUrl(configuredUrl);
  const HttpUrlParts offered = SplitHttpUrl(offeredUrl);
  if (!configured.Valid || !offered.Valid) return false;
  const auto lower = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  };
  return lower(configured.Scheme) == lower(offered.Scheme) && lower(configured.Host) == lower(offered.Host);
}

}  // namespace vexor::web

namespace vexor::web {

bool WebAccessLocked(const WebAccessState& s) {
  if (!s.Available) return true;
  const WebPermissions& p = s.Permissions;
  const bool settings = s.AutoSync[0];
  const bool data = s.AutoSync[1];
  if ((p.ForcedSettings == 1 && p.SettingsRead != 0 && settings) ||
      (p.ForcedSettings == 2 && p.SettingsWrite != 0 && settings))
    return false;
  if ((p.ForcedData == 1 && p.DataRead != 0 && data) || (p.ForcedData == 2 && p.DataWrite != 0 && data)) return false;
  if (s.FedByServer) return !((p.SettingsRead != 0 && settings) || (p.DataRead != 0 && data));
  if (!s.CurrentValuesRead || !s.MemoryStored) return true;
  return !((p.SettingsWrite != 0 && settings) || (p.DataWrite != 0 && data));
}

}  // namespace vexor::web
