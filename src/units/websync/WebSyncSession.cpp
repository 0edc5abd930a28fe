#include "units/websync/WebSyncSession.h"

#include <algorithm>

#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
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
  if (Restore) {
    ApplyRestoreSyncs(record);
    if (Restore) return;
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
  ListReplay = {};
  if (!Restore && RetryUnread()) {
    ApplyRestoreSyncs(record);
    if (Restore) return std::nullopt;
  }
  if (Restore) {
    ApplyRestoreSyncs(record);
    if (Restore) return std::nullopt;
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
  if (Restore) {
    // Nothing is deleted on either side while restoring, and nothing sent.
    Lists.Delete.clear();
    if (mode != 1) Lists = {};
    if (!Lists.Get.empty()) {
      State = StateOf(kind, StepRole::Get);
      return std::nullopt;
    }
    State = 0;
    RestoreKindRan(kind);
    if (!Restore) return SyncDateWrite{kind, 0.0, 0.0};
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
  const bool restoring = Restore && Pending[0] == 1;
  // Columns the user typed, kept over the server's copy, are the newer: a
  // unit that sends its settings keeps the kind's date the user's (a
  // Salvar's 0), not the server's, so the next session sends them instead of
  // taking the copy as current. One that gets them keeps the server's date:
  // a get would take them back.
  const bool typedKept = restoring && !RestoreKeptGeneral.empty() && SyncMode(kKindGeneral) == 2;
  ServerDates[0] = serverDate;
  LocalDates[0] = typedKept ? 0.0 : serverDate;
  Pending[0] = 0;
  State = 0;
  if (restoring) {
    Unread[0].reset();
    if (received) ++RestoredKeys[0];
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
  if (const auto key = HeadKey(Lists.Get, kind)) RefusedAsked.erase({kind, *key});
  // A key put aside before this one is listed again from its own date.
  const double start = HeldStart(kind, itemDate);
  StartDates[k] = start;
  Lists.Get.erase(0, std::min(KeySize(kind), Lists.Get.size()));
  Lists.Marks.erase(0, std::min<std::size_t>(2, Lists.Marks.size()));
  if (Restore) ++RestoredKeys[k];
  if (!Lists.Get.empty()) return SyncDateWrite{kind, std::nullopt, start};
  LocalDates[k] = serverDate;
  State = 0;
  if (Restore) {
    RestoreKindRan(kind);
    if (!Restore) return SyncDateWrite{kind, 0.0, 0.0};
  }
  return SyncDateWrite{kind, serverDate, start};
}

std::int32_t WebSession::RestartMode(int kind) const {
  if (Restore) return Permission(kind, 1) != 0 ? 1 : 0;
  const std::int32_t mode = SyncMode(kind);
  return Permission(kind, mode) != 0 ? mode : 0;
}

void WebSession::EndKind(int kind) {
  State = 0;
  if (kind >= 0 && kind < kSyncKinds) Pending[static_cast<std::size_t>(kind)] = 0;
  Lists = {};
}

void WebSession::BeginRestore(bool generalLost) {
  Restore = true;
  RestoreKnown = true;
  RestoreGeneral = generalLost;
  RestoreNewFile = false;
  RestoreKeptGeneral.clear();
  RestoreRan = {};
  RestoredKeys = {};
  RestoreEnded = false;
  RestoreRetry = false;
  RetryKinds = {};
  RestoreZeroed = {};
  // A new loss asks every period again at once.
  RefusedAsked.clear();
  ListReplay = {};
  // Whatever was under way goes: nothing is sent before the file is whole.
  State = 0;
  Pending = {};
  Lists = {};
}

void WebSession::ApplyRestoreSyncs(const ServerSyncRecord& record) {
  ServerDates = record.Dates;
  RestoreRecord = record;
  // A unit fed by the server downloads anyway, unless a forced direction
  // makes it send a group: then it reads first, as a polled unit does. One
  // the server holds nothing of has nothing to restore. A date before the
  // numbering is none (the zero date travels as 30 December 99).
  const bool serverHolds =
      record.LastDay != 0 || record.PreviousDay != 0 ||
      std::any_of(record.Dates.begin(), record.Dates.end(), [](double d) { return d >= kSyncEpochSerial; });
  const bool onlyReads = WebFed && SyncMode(kKindGeneral) != 2 && SyncMode(kKindMeasurements) != 2;
  if (onlyReads || !serverHolds) {
    // A server that holds nothing holds nothing back either.
    if (!serverHolds) Unread = {};
    CompleteRestore(false);
    return;
  }
  // A kind under way goes on; its end sets the next one pending.
  if (State != 0) return;
  std::array<std::int32_t, kSyncKinds> next{};
  for (int kind = 0; kind < kSyncKinds; ++kind) {
    const auto k = static_cast<std::size_t>(kind);
    if (RestoreRan[k]) continue;
    if (kind == kKindGeneral) {
      const bool lost =
          (RestoreGeneral || (RestoreNewFile && WebFed)) && StateOf(kKindGeneral, StepRole::SettingsGet) != 0;
      const double read = Permission(kKindGeneral, 1);
      if (lost && (read == 0 || (ServerDates[0] >= kSyncEpochSerial && ServerDates[0] < read))) {
        // Lost and unreadable: the file's general settings are not sent over the server's.
        Unread[k] = UnreadPeriods{kind, UnreadPeriods::kNoneRead, UnreadPeriods::kNeverListed};
        RestoreRan[k] = true;
        continue;
      }
    }
    const bool has = kind == kKindGeneral ? RestoresGeneral() : StateOf(kind, StepRole::List) != 0;
    if (!has) {
      RestoreRan[k] = true;
      continue;
    }
    if (kind != kKindGeneral && Permission(kind, 1) == 0 && Permission(kind, 2) == 0) {
      // Nothing of it goes either way: listed once a permission comes.
      if (!Unread[k]) Unread[k] = UnreadPeriods{kind, UnreadPeriods::kNoneRead, UnreadPeriods::kNeverListed};
      RestoreRan[k] = true;
      continue;
    }
    // Without the read permission the list alone tells what the server
    // holds: none of it is got, and none of it is written over.
    next[k] = 1;
  }
  if (std::all_of(RestoreRan.begin(), RestoreRan.end(), [](bool ran) { return ran; })) {
    CompleteRestore(false);
    return;
  }
  Pending = next;
  // Each list from the start: the server's whole copy is compared.
  for (int kind = 1; kind < kSyncKinds; ++kind)
    if (next[static_cast<std::size_t>(kind)] != 0) StartDates[static_cast<std::size_t>(kind)] = 0;
}

bool WebSession::RestoresGeneral() const {
  if (!(RestoreGeneral || (RestoreNewFile && WebFed)) || StateOf(kKindGeneral, StepRole::SettingsGet) == 0)
    return false;
  // As the ordinary rules ask them: the group synchronised, read permitted,
  // and a server's date not earlier than the permission (one that never held
  // them shows none).
  const double read = Permission(kKindGeneral, 1);
  return SyncMode(kKindGeneral) != 0 && read != 0 && ServerDates[0] >= kSyncEpochSerial && ServerDates[0] >= read;
}

void WebSession::RestoreKindRan(int kind) {
  if (kind < 0 || kind >= kSyncKinds) return;
  RestoreRan[static_cast<std::size_t>(kind)] = true;
  // The kinds the table lacks were counted as run when the restore set the others pending.
  if (std::all_of(RestoreRan.begin(), RestoreRan.end(), [](bool ran) { return ran; })) CompleteRestore(true);
}

void WebSession::CompleteRestore(bool followOn) {
  const bool retry = RestoreRetry;
  Restore = false;
  RestoreRetry = false;
  RestoreEnded = true;
  State = 0;
  Pending = {};
  Lists = {};
  // The file now holds at least what the server held: the next session
  // compares every kind the restore read from the start and sends the union.
  // A retry read only its own kinds; the others stay as they were.
  RestoreZeroed = {};
  for (std::size_t k = 1; k < LocalDates.size(); ++k) {
    if (retry && !RetryKinds[k]) continue;
    LocalDates[k] = StartDates[k] = 0;
    RestoreZeroed[k] = true;
  }
  RetryKinds = {};
  if (RestoreZeroed[static_cast<std::size_t>(MarksKind)]) {
    ListAsked.reset();
    ListDone.reset();
  }
  // Those kinds compare again at once: the union goes up in this session.
  if (followOn && RestoreRecord) ApplyServerSyncs(*RestoreRecord, RestoreZeroed[static_cast<std::size_t>(MarksKind)]);
  RestoreRecord.reset();
}

TransferLists WebSession::CompareLists(int kind, const std::vector<SyncPair>& local,
                                       const std::vector<SyncPair>& server) {
  const auto k = static_cast<std::size_t>(kind);
  const std::int32_t direction = kind >= 0 && kind < kSyncKinds ? Pending[k] : 0;
  const std::size_t size = KeySize(kind);
  // A key put aside waits out its own time; the rest of the kind goes on.
  const auto dueOnly = [&](const TransferLists& lists) {
    TransferLists due = lists;
    due.Get.clear();
    due.Marks.clear();
    for (std::size_t at = 0, m = 0; at + size <= lists.Get.size(); at += size, m += 2) {
      const auto key = HeadKey(std::string_view(lists.Get).substr(at, size), kind);
      if (key && PutAsideWaits(kind, *key)) continue;
      due.Get += lists.Get.substr(at, size);
      due.Marks += lists.Marks.substr(std::min(m, lists.Marks.size()), 2);
    }
    return due;
  };
  if (!Restore) {
    TransferLists lists = WebSyncListsCompare(local, server, kind, direction, Permission(kind, direction));
    if (direction == 1) return dueOnly(lists);
    if (direction != 2) return lists;
    // What the restore could not read back stays on the server as it is.
    TransferLists kept;
    for (std::size_t at = 0, m = 0; at + size <= lists.Get.size(); at += size, m += 2) {
      const auto key = HeadKey(std::string_view(lists.Get).substr(at, size), kind);
      if (!key || !Writable(kind, *key)) continue;
      kept.Get += lists.Get.substr(at, size);
      kept.Marks += lists.Marks.substr(std::min(m, lists.Marks.size()), 2);
    }
    for (std::size_t at = 0; at + size <= lists.Delete.size(); at += size) {
      const auto key = HeadKey(std::string_view(lists.Delete).substr(at, size), kind);
      if (key && Writable(kind, *key)) kept.Delete += lists.Delete.substr(at, size);
    }
    return kept;
  }
  // What this restore cannot read of the kind: the server's keys below the
  // read permission. A retry keeps what an earlier restore read back, and
  // every restore keeps the server's newest key of the first loss (what the
  // unit sent since is its own).
  UnreadPeriods seen{kind, ReadFromKey(kind), server.empty() ? -1 : server.back().Key};
  if (const auto& was = Unread[k]) {
    if (was->Newest != UnreadPeriods::kNeverListed) seen.Newest = std::min(seen.Newest, was->Newest);
    if (RestoreRetry && was->Newest != UnreadPeriods::kNeverListed)
      seen.ReadFrom = std::min(seen.ReadFrom, was->ReadFrom);
  }
  seen.Unread = std::any_of(server.begin(), server.end(), [&](const SyncPair& p) { return p.Key < seen.ReadFrom; });
  // Refused keys are noted again as they are refused; one still waiting is
  // not asked, and stays held back.
  if (const auto& was = Unread[k])
    for (const UnreadPeriods::Refused& r : was->RefusedKeys)
      if (PutAsideWaits(kind, r.Key) &&
          std::any_of(server.begin(), server.end(), [&](const SyncPair& p) { return p.Key == r.Key; }))
        seen.RefusedKeys.push_back(r);
  Unread[k] = seen;
  if (direction != 1 || Permission(kind, 1) == 0) return {};
  TransferLists lists = dueOnly(WebSyncListsCompare(local, server, kind, direction, Permission(kind, direction)));
  lists.Delete.clear();
  if (KeyFormOf(kind) != KeyForm::Date) return lists;
  // A dated row the file holds stays as the file has it.
  TransferLists lacking;
  for (std::size_t at = 0, m = 0; at + size <= lists.Get.size(); at += size, m += 2) {
    const auto key = HeadKey(std::string_view(lists.Get).substr(at, size), kind);
    if (key && std::any_of(local.begin(), local.end(), [&](const SyncPair& p) { return p.Key == *key; })) continue;
    lacking.Get += lists.Get.substr(at, size);
    lacking.Marks += lists.Marks.substr(std::min(m, lists.Marks.size()), 2);
  }
  return lacking;
}

std::int64_t WebSession::ReadFromKey(int kind) const {
  const double read = Permission(kind, 1);
  if (read == 0) return UnreadPeriods::kNoneRead;
  // A date before the numbering reads no day or month (the comparison lists none).
  return SyncLimitKey(kind, read).value_or(UnreadPeriods::kNoneRead);
}

bool WebSession::Writable(int kind, std::int64_t key) const {
  if (kind < 0 || kind >= kSyncKinds) return true;
  const auto& held = Unread[static_cast<std::size_t>(kind)];
  if (!held || held->Covered()) return true;
  if (held->Newest != UnreadPeriods::kNeverListed) {
    if (key > held->Newest) return true;
    if (key >= held->ReadFrom && std::none_of(held->RefusedKeys.begin(), held->RefusedKeys.end(),
                                              [&](const UnreadPeriods::Refused& r) { return r.Key == key; }))
      return true;
  }
  return kind != kKindGeneral && HeldWhole && HeldWhole(kind, key);
}

namespace {

// The date of a key as the user reads it.
std::string RestoreDateText(RestoreWhat what, int kind, std::int64_t key) {
  const double date = ItemDateOfKey(kind, key);
  if (what == RestoreWhat::Months) return FormatYmd(date).substr(0, 7);
  return what == RestoreWhat::DatedSettings ? FormatYmdHms(date) : FormatYmd(date);
}

std::string RestorePeriodText(RestoreWhat what, int kind, std::int64_t key) {
  const std::string date = RestoreDateText(what, kind, key);
  switch (what) {
    case RestoreWhat::Days: return "dia " + date;
    case RestoreWhat::Months: return "mês " + date;
    case RestoreWhat::Bills: return "fatura de " + date;
    case RestoreWhat::DatedSettings: return "configuração de " + date;
    default: return "chave " + std::to_string(key);
  }
}

const char* RestoreKindText(RestoreWhat what) {
  switch (what) {
    case RestoreWhat::Days: return "dias";
    case RestoreWhat::Months: return "meses";
    case RestoreWhat::Bills: return "faturas";
    case RestoreWhat::DatedSettings: return "configurações datadas";
    default: return "registros";
  }
}

std::string RestoreWaitText(double ms) {
  const auto minutes = static_cast<long long>(ms / 60000.0);
  return minutes >= 60 ? std::to_string(minutes / 60) + " h" : std::to_string(minutes) + " min";
}

}  // namespace

bool WebSession::PutAsideKey(int kind, const std::string& why, std::string& said) {
  if (kind < 0 || kind >= kSyncKinds || Row(State).Role != StepRole::Get || Row(State).Kind != kind) return false;
  const auto k = static_cast<std::size_t>(kind);
  const auto key = HeadKey(Lists.Get, kind);
  if (!key) return false;
  if (Restore) {
    if (!Unread[k]) Unread[k] = UnreadPeriods{kind, ReadFromKey(kind), -1};
    Unread[k]->RefusedKeys.push_back({*key, why});
  }
  const double now = Clock ? Clock() : ElapsedMilliseconds();
  auto [at, fresh] = RefusedAsked.try_emplace({kind, *key});
  RefusedAsking& asking = at->second;
  asking.WaitMs = fresh || asking.WaitMs == 0 ? kListRetryFirstMs : std::min(2 * asking.WaitMs, kListRetryLongestMs);
  asking.AtMs = now;
  asking.Ordinary = !Restore;
  ++PutAsideCount;
  const std::string period = RestorePeriodText(RestoreKinds[k], kind, *key);
  const std::string again = " Pedido de novo em " + RestoreWaitText(asking.WaitMs);
  said = Restore ? period + " não restaurado do servidor: " + why + again +
                       "; nada dele é enviado nem excluído no servidor até lá."
                 : period + " recebido do servidor recusado: " + why + again + "; os demais seguem.";
  if (asking.WaitMs >= kListRetryLongestMs && !asking.Named) {
    asking.Named = true;
    said += Restore ? " Continua recusado: " + period + " fica de fora da restauração."
                    : " Continua recusado: " + period + " fica de fora até que o servidor o corrija.";
  }
  Lists.Get.erase(0, std::min(KeySize(kind), Lists.Get.size()));
  Lists.Marks.erase(0, std::min<std::size_t>(2, Lists.Marks.size()));
  if (Lists.Get.empty()) {
    State = 0;
    // Outside a restore the kind's dates stay: what the server holds is not all here.
    if (Restore) RestoreKindRan(kind);
  }
  return true;
}

bool WebSession::PutAsideWaits(int kind, std::int64_t key) const {
  const auto at = RefusedAsked.find({kind, key});
  if (at == RefusedAsked.end()) return false;
  const double now = Clock ? Clock() : ElapsedMilliseconds();
  return now < at->second.AtMs + at->second.WaitMs;
}

double WebSession::HeldStart(int kind, double date) const {
  for (const auto& [key, asking] : RefusedAsked)
    if (key.first == kind && asking.Ordinary) date = std::min(date, ItemDateOfKey(kind, key.second));
  return date;
}

void WebSession::RetryPutAside() {
  for (const auto& [key, asking] : RefusedAsked) {
    const int kind = key.first;
    if (!asking.Ordinary || kind < 0 || kind >= kSyncKinds || PutAsideWaits(kind, key.second)) continue;
    const auto k = static_cast<std::size_t>(kind);
    if (SyncMode(kind) != 1 || Permission(kind, 1) == 0 || (State != 0 && Row(State).Kind == kind)) continue;
    Pending[k] = 1;
    StartDates[k] = std::min(StartDates[k], ItemDateOfKey(kind, key.second));
  }
}

bool WebSession::RetryUnread() {
  // A unit that only reads writes nothing over what it holds back.
  if (WebFed && SyncMode(kKindGeneral) != 2 && SyncMode(kKindMeasurements) != 2) return false;
  const double now = Clock ? Clock() : ElapsedMilliseconds();
  std::array<bool, kSyncKinds> retry{};
  for (int kind = 0; kind < kSyncKinds; ++kind) {
    const auto k = static_cast<std::size_t>(kind);
    const auto& held = Unread[k];
    if (!held || held->Covered()) continue;
    const bool permitted = Permission(kind, 1) != 0 || Permission(kind, 2) != 0;
    if (held->Newest == UnreadPeriods::kNeverListed) {
      // General settings come back only by reading them.
      retry[k] = kind == kKindGeneral ? Permission(kind, 1) != 0 : permitted;
      continue;
    }
    if (Permission(kind, 1) == 0) continue;
    if (held->Unread && ReadFromKey(kind) < held->ReadFrom) retry[k] = true;
    for (const auto& r : held->RefusedKeys) {
      // A key the file named at load waits as if just refused.
      auto [at, fresh] = RefusedAsked.try_emplace({kind, r.Key});
      if (fresh) at->second = {now, kListRetryFirstMs, false};
      if (now >= at->second.AtMs + at->second.WaitMs) retry[k] = true;
    }
  }
  if (std::none_of(retry.begin(), retry.end(), [](bool r) { return r; })) return false;
  Restore = true;
  RestoreRetry = true;
  RetryKinds = retry;
  RestoreGeneral = retry[0];
  RestoreEnded = false;
  // What came back counts on from the restore before it.
  for (std::size_t k = 0; k < retry.size(); ++k) RestoreRan[k] = !retry[k];
  State = 0;
  Pending = {};
  Lists = {};
  return true;
}

std::string WebSession::UnreadText() const {
  std::string text;
  const auto add = [&](const std::string& part) { text += (text.empty() ? "" : "; ") + part; };
  if (Unread[0] && !Unread[0]->Covered()) add("configurações gerais sem permissão de leitura no servidor");
  for (int kind = 1; kind < kSyncKinds; ++kind) {
    const auto k = static_cast<std::size_t>(kind);
    const auto& held = Unread[k];
    if (!held || held->Covered()) continue;
    const RestoreWhat what = RestoreKinds[k];
    if (held->Newest == UnreadPeriods::kNeverListed) {
      add(std::string(RestoreKindText(what)) + " sem permissão no servidor");
      continue;
    }
    if (held->Unread) {
      add(held->ReadFrom == UnreadPeriods::kNoneRead
              ? std::string(RestoreKindText(what)) + " sem permissão de leitura no servidor"
              : std::string(RestoreKindText(what)) + " anteriores a " + RestoreDateText(what, kind, held->ReadFrom) +
                    ", a permissão de leitura no servidor");
    }
    // A few named, the rest counted: the note must fit the start-up box.
    constexpr std::size_t kNamed = 3;
    for (std::size_t n = 0; n < held->RefusedKeys.size() && n < kNamed; ++n) {
      const auto& r = held->RefusedKeys[n];
      add(RestorePeriodText(what, kind, r.Key) + " recusado (" + r.Why + ")");
    }
    if (held->RefusedKeys.size() > kNamed)
      add("mais " + std::to_string(held->RefusedKeys.size() - kNamed) + " " + RestoreKindText(what) + " recusados");
  }
  return text;
}

RestoreCounts WebSession::RestoredCounts() const {
  RestoreCounts c;
  for (std::size_t k = 0; k < RestoredKeys.size(); ++k) {
    const std::int32_t n = RestoredKeys[k];
    switch (RestoreKinds[k]) {
      case RestoreWhat::GeneralSettings: c.GeneralSettings += n; break;
      case RestoreWhat::DatedSettings: c.DatedSettings += n; break;
      case RestoreWhat::Days: c.Days += n; break;
      case RestoreWhat::Months: c.Months += n; break;
      case RestoreWhat::Bills: c.Bills += n; break;
      case RestoreWhat::Nothing: break;
    }
  }
  return c;
}

}  // namespace vexor::websync
