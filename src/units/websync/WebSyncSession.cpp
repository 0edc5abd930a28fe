#include "units/websync/WebSyncSession.h"

#include <algorithm>

#include "common/CoerceBytes.h"
#include "common/Timing.h"
#include "units/framework/modSyncMarks.h"

namespace vexor::websync {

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

std::optional<ServerSyncRecord> ParseServerSyncRecord(std::string_view data, std::size_t offset, std::size_t datesAt,
                                                      std::span<const int> kinds) {
  const std::size_t size = std::max<std::size_t>(8, datesAt + 6 * kinds.size());
  if (offset > data.size() || data.size() - offset < size) return std::nullopt;
  ServerSyncRecord r;
  r.LastDay = GetU16BE(data, offset);
  r.LastMark = GetU16BE(data, offset + 2);
  r.PreviousDay = GetU16BE(data, offset + 4);
  r.PreviousMark = GetU16BE(data, offset + 6);
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    if (kinds[k] < 0 || kinds[k] >= kSyncKinds) return std::nullopt;
    const auto date = CoerceBytesToDateTime(data, static_cast<int>(offset + datesAt + 6 * k) + 1);
    if (!date) return std::nullopt;
    r.Dates[static_cast<std::size_t>(kinds[k])] = *date;
  }
  return r;
}

const StateRow& WebSession::Row(std::int32_t state) const {
  return Table[state >= 0 && static_cast<std::size_t>(state) < Table.size() ? static_cast<std::size_t>(state) : 0];
}

std::int32_t WebSession::StateOf(int kind, StepRole role) const {
  for (const StateRow& r : Table)
    if (r.Role == role && (r.Kind == kind || role == StepRole::SettingsGet || role == StepRole::SettingsSend))
      return r.State;
  return 0;
}

bool WebSession::Requested() const {
  if (State != 0) return true;
  return std::any_of(Pending.begin(), Pending.end(), [](std::int32_t p) { return p != 0; });
}

std::int32_t SyncModeOf(int kind, const std::array<bool, 2>& autoSync, const WebPermissions& permissions, bool webFed) {
  const bool data = kind == kKindMeasurements || kind == kKindInterruptions;
  if (!autoSync[data ? 1 : 0]) return 0;
  switch (data ? permissions.ForcedData : permissions.ForcedSettings) {
    case 0: return webFed ? 1 : 2;
    case 1: return 1;
    case 2: return 2;
    default: return 0;
  }
}

std::int32_t WebSession::SyncMode(int kind) const { return SyncModeOf(kind, AutoSync, Permissions, WebFed); }

double WebSession::Permission(int kind, std::int32_t direction) const {
  const bool settings = kind == kKindGeneral || kind == kKindMeasSettings;
  if (direction == 1) return settings ? Permissions.SettingsRead : Permissions.DataRead;
  if (direction == 2) return settings ? Permissions.SettingsWrite : Permissions.DataWrite;
  return 0;
}

std::int32_t WebSession::NextState() {
  if (State != 0) return State;
  if (Pending[0] != 0) {
    State = StateOf(kKindGeneral, Pending[0] == 1 ? StepRole::SettingsGet : StepRole::SettingsSend);
    return State;
  }
  // The kinds in the table's order.
  for (const StateRow& r : Table) {
    if (r.Role != StepRole::List || r.Kind <= kKindGeneral || r.Kind >= kSyncKinds) continue;
    if (Pending[static_cast<std::size_t>(r.Kind)] != 0) {
      State = r.State;
      break;
    }
  }
  return State;
}

void WebSession::ApplyServerSyncs(const ServerSyncRecord& record, bool marksDiffer) {
  if (Restore.Active) {
    ApplyRestoreSyncs(record);
    if (Restore.Active) return;
  }
  ServerDates = record.Dates;
  RetryPutAside();
  if (const std::int32_t m = SyncMode(kKindGeneral); m != 0) {
    const double permission = Permission(kKindGeneral, m);
    if (LocalDates[0] != ServerDates[0] && permission != 0 && ServerDates[0] >= permission &&
        (m != 2 || Writable(kKindGeneral, 0)))
      Pending[0] = m;
    if (HasKind(kKindMeasSettings) && LocalDates[1] != ServerDates[1] && permission != 0) Pending[1] = m;
  }
  const std::int32_t d = SyncMode(kKindMeasurements);
  if (d == 0) return;
  // The data permissions open a kind from a date; here only whether they do.
  if (Permission(kKindMeasurements, d) == 0) return;
  for (const int kind : {kKindMeasurements, kKindInterruptions}) {
    const auto k = static_cast<std::size_t>(kind);
    if (HasKind(kind) && (LocalDates[k] != ServerDates[k] || (marksDiffer && kind == MarksKind))) Pending[k] = d;
  }
}

namespace {

// FNV-1a, a word at a time.
struct Digest {
  std::uint64_t h = 14695981039346656037ull;
  void Add(std::int64_t v) {
    auto u = static_cast<std::uint64_t>(v);
    for (int b = 0; b < 8; ++b, u >>= 8) h = (h ^ (u & 0xFF)) * 1099511628211ull;
  }
};

// Whether the unit's days are those of an earlier list, as a server whose
// newest day is newest tells them apart.
bool SameOwnDays(const std::vector<SyncPair>& local, const WebSession::ListAsking& then, double permission,
                 std::int64_t newest) {
  if (permission != then.Permission) return false;
  auto at = std::lower_bound(local.begin(), local.end(), then.From,
                             [](const SyncPair& p, std::int64_t key) { return p.Key < key; });
  if (static_cast<std::size_t>(local.end() - at) != then.Days.size()) return false;
  for (const SyncPair& was : then.Days) {
    if (at->Key != was.Key || (was.Key <= newest && at->Mark != was.Mark)) return false;
    ++at;
  }
  return true;
}

}  // namespace

std::optional<std::string> WebSession::ApplyServerSyncs(const ServerSyncRecord& record,
                                                        const LocalDayMarksFn& localDays) {
  ListAsked.reset();
  Restore.ListReplay = {};
  if (!Restore.Active) RetryUnread();
  if (Restore.Active) {
    ApplyRestoreSyncs(record);
    if (Restore.Active) return std::nullopt;
  }
  const std::int32_t d = SyncMode(MarksKind);
  // Only a pending kind of marks can follow from them.
  if (d == 0 || !HasKind(MarksKind) || Permission(MarksKind, d) == 0) {
    ApplyServerSyncs(record, false);
    return std::nullopt;
  }
  const bool sends = d == 2 && !WebFed;
  const bool serverHasDays = record.LastDay != 0 || record.PreviousDay != 0;
  if (!serverHasDays && d != 2) {
    ApplyServerSyncs(record, false);
    return std::nullopt;
  }
  const std::int64_t from = serverHasDays ? std::min<std::int64_t>(record.LastDay, record.PreviousDay) : 0;
  const bool compares = d == 2 && ListDone;
  const auto local = localDays(compares ? std::min(from, ListDone->From) : from);
  if (!local) {
    // Unreadable marks cannot be taken as equal: the list of marks decides.
    ApplyServerSyncs(record, true);
    return "marcas locais ilegíveis (" + local.status().description() + "); tratadas como diferentes.";
  }
  bool differs =
      MeasurementsSyncDiffers(*local, record.LastDay, record.LastMark, record.PreviousDay, record.PreviousMark);
  const std::int64_t newest = serverHasDays ? record.LastDay : -1;
  if (sends) differs = differs || (!local->empty() && local->back().Key > newest);
  if (d != 2) {
    ApplyServerSyncs(record, differs);
    return std::nullopt;
  }
  // What the unit's days were at the last list decides whether this one
  // waits (see ListAsking).
  const auto k = static_cast<std::size_t>(MarksKind);
  const double permission = Permission(MarksKind, d);
  ListAsking asking;
  asking.Permission = permission;
  Digest seen;
  for (std::int64_t v : {record.LastDay, record.LastMark, record.PreviousDay, record.PreviousMark}) seen.Add(v);
  for (const SyncPair& p : *local) {
    if (p.Key < from) continue;
    asking.Days.push_back(p);
    seen.Add(p.Key);
    if (p.Key <= newest) seen.Add(p.Mark);
  }
  asking.Seen = seen.h;
  asking.From = from;
  asking.FromZero = LocalDates[k] == 0;
  asking.AtMs = Clock ? Clock() : ElapsedMilliseconds();
  asking.WaitMs = kListRetryFirstMs;
  // A local sync date set back to zero (a repair) starts over at once, unless
  // the last list was itself asked from zero.
  const bool startsOver = LocalDates[k] == 0 && !(ListDone && ListDone->FromZero);
  bool waits = false;
  if (compares && !startsOver && SameOwnDays(*local, *ListDone, permission, newest)) {
    if (asking.Seen != ListDone->Seen && !ListDone->ByRecord) {
      // The server's days moved (it took what was sent, or lost one of its
      // newest): asked at once, once; another move waits.
      asking.ByRecord = true;
      asking.WaitMs = ListDone->WaitMs;
    } else {
      waits = asking.AtMs < ListDone->AtMs + ListDone->WaitMs;
      asking.WaitMs = std::min(2 * ListDone->WaitMs, kListRetryLongestMs);
    }
  }
  ListAsked = asking;
  // The block only ever sets a mode, so one set by an earlier record stays.
  const std::int32_t before = Pending[k];
  ApplyServerSyncs(record, differs);
  if (waits) Pending[k] = before;
  return std::nullopt;
}

std::optional<SyncDateWrite> WebSession::ApplySyncList(int kind, TransferLists lists) {
  const auto k = static_cast<std::size_t>(kind);
  Lists = std::move(lists);
  const std::int32_t mode = Pending[k];
  Pending[k] = 0;
  if (Restore.Active) {
    // Nothing is deleted on either side while restoring, and nothing sent.
    Lists.Delete.clear();
    if (mode != 1) Lists = {};
    if (!Lists.Get.empty()) {
      State = StateOf(kind, StepRole::Get);
      return std::nullopt;
    }
    State = 0;
    RestoreKindRan(kind);
    if (!Restore.Active) return SyncDateWrite{kind, 0.0, 0.0};
    return std::nullopt;
  }
  // Whatever this list leads to runs now, or ends the kind: it is done.
  if (kind == MarksKind && mode == 2) ListDone = ListAsked;
  if (StateOf(kind, StepRole::Delete) == 0) {
    const bool serverOnly = mode == 2 && Lists.Get.empty() && !Lists.Delete.empty();
    if (mode != 1 || !LocalDeletesWithoutDeleteState) Lists.Delete.clear();
    if (serverOnly && RepeatListForServerOnly) return std::nullopt;
  }
  if (mode == 1) {
    if (!Lists.Get.empty()) State = StateOf(kind, StepRole::Get);
    // Local deletions are the caller's, in the same transaction.
    if (!Lists.Delete.empty()) return std::nullopt;
  } else if (mode == 2) {
    if (!Lists.Get.empty())
      State = StateOf(kind, StepRole::Send);
    else if (!Lists.Delete.empty())
      State = StateOf(kind, StepRole::Delete);
  }
  if (Lists.Get.empty() && Lists.Delete.empty()) {
    LocalDates[k] = ServerDates[k];
    State = 0;
    return SyncDateWrite{kind, ServerDates[k], HeldStart(kind, ServerDates[k])};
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

std::optional<SyncDateWrite> WebSession::ApplySettingsReply(double serverDate, bool received) {
  const bool restoring = Restore.Active && Pending[0] == 1;
  // Columns the user typed, kept over the server's copy, are the newer: a
  // unit that sends its settings keeps the kind's date the user's (a
  // Salvar's 0), not the server's, so the next session sends them instead of
  // taking the copy as current. One that gets them keeps the server's date:
  // a get would take them back.
  const bool typedKept = restoring && !Restore.KeptGeneral.empty() && SyncMode(kKindGeneral) == 2;
  ServerDates[0] = serverDate;
  LocalDates[0] = typedKept ? 0.0 : serverDate;
  Pending[0] = 0;
  State = 0;
  if (restoring) {
    Restore.Unread[0].reset();
    if (received) ++Restore.Keys[0];
    RestoreKindRan(kKindGeneral);
  }
  return SyncDateWrite{0, LocalDates[0], std::nullopt};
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
    State = StateOf(kind, StepRole::Delete);
    return SyncDateWrite{kind, std::nullopt, item};
  }
  LocalDates[k] = ServerDates[k] = serverDate;
  State = 0;
  return SyncDateWrite{kind, serverDate, item};
}

std::optional<SyncDateWrite> WebSession::ApplyDelete(int kind, double serverDate) {
  const auto k = static_cast<std::size_t>(kind);
  if (KeyFormOf(kind) == KeyForm::Date)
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
    // The server's data changed meanwhile: the kind starts again, only while
    // the direction is still permitted.
    ServerDates[k] = serverDate;
    State = 0;
    Pending[k] = RestartMode(kind);
    return std::nullopt;
  }
  const auto got = HeadKey(Lists.Get, kind);
  if (got) PutAside.Asked.erase({kind, *got});
  // A key put aside before this one is listed again from its own date.
  const double start = HeldStart(kind, itemDate);
  StartDates[k] = start;
  Lists.Get.erase(0, std::min(KeySize(kind), Lists.Get.size()));
  Lists.Marks.erase(0, std::min<std::size_t>(2, Lists.Marks.size()));
  if (Restore.Active) {
    ++Restore.Keys[k];
    if (got && Restore.Kinds[k] == RestoreWhat::Days)
      Restore.DaysBack.push_back(static_cast<double>(*got) + kSyncEpochSerial);
  }
  if (!Lists.Get.empty()) return SyncDateWrite{kind, std::nullopt, start};
  LocalDates[k] = serverDate;
  State = 0;
  if (Restore.Active) {
    RestoreKindRan(kind);
    if (!Restore.Active) return SyncDateWrite{kind, 0.0, 0.0};
  }
  return SyncDateWrite{kind, serverDate, start};
}

std::int32_t WebSession::RestartMode(int kind) const {
  if (Restore.Active) return Permission(kind, 1) != 0 ? 1 : 0;
  const std::int32_t mode = SyncMode(kind);
  return Permission(kind, mode) != 0 ? mode : 0;
}

void WebSession::DropUnderWay() {
  State = 0;
  Pending = {};
  Lists = {};
}

void WebSession::EndKind(int kind) {
  State = 0;
  if (kind >= 0 && kind < kSyncKinds) Pending[static_cast<std::size_t>(kind)] = 0;
  Lists = {};
}

TransferLists WebSession::CompareLists(int kind, const std::vector<SyncPair>& local,
                                       const std::vector<SyncPair>& server) {
  if (Restore.Active) return RestoreCompare(kind, local, server);
  const std::int32_t direction = kind >= 0 && kind < kSyncKinds ? Pending[static_cast<std::size_t>(kind)] : 0;
  TransferLists lists = WebSyncListsCompare(local, server, kind, direction, Permission(kind, direction));
  if (direction == 1) {
    ForgetUnlisted(kind, lists);
    return DueOnly(kind, lists);
  }
  if (direction != 2) return lists;
  // What the restore could not read back stays on the server as it is.
  const auto writable = [&](std::int64_t key) { return Writable(kind, key); };
  // So does a copy the file stored from the server and cannot send back
  // whole, while the server lists it as it was stored, and a period of rows
  // the server filed under another one: sent, it would shorten or double
  // what the server holds.
  std::map<std::int64_t, std::int32_t> held;
  for (const SyncPair& p : local)
    if (p.Held != kNotHeld) held.emplace(p.Key, p.Held);
  const auto serverCopyKept = [&](std::int64_t key) {
    const auto h = held.find(key);
    if (h == held.end()) return false;
    if (h->second == kHeldAlone) return true;
    return std::any_of(server.begin(), server.end(),
                       [&](const SyncPair& s) { return s.Key == key && s.Mark == h->second; });
  };
  TransferLists kept =
      KeepGets(lists, kind, [&](std::int64_t key) { return writable(key) && !serverCopyKept(key); });
  kept.Delete.clear();
  // A unit the server feeds holds nothing of its own: a period it lacks is
  // one it has not read (or lost), never one to delete on the server.
  if (WebFed) return kept;
  const std::size_t size = KeySize(kind);
  for (std::size_t at = 0; at + size <= lists.Delete.size(); at += size) {
    const auto key = HeadKey(std::string_view(lists.Delete).substr(at, size), kind);
    if (key && writable(*key)) kept.Delete += lists.Delete.substr(at, size);
  }
  return kept;
}

}  // namespace vexor::websync
