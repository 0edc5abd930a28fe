#include "units/websync/WebSyncSession.h"

#include <algorithm>

#include "common/DaySerial.h"
#include "common/Timing.h"
#include "units/framework/modSyncMarks.h"
#include "units/websync/WebReceived.h"

namespace vexor::websync {

namespace {

// The date of a key as the user reads it.
std::string RestoreDateText(RestoreWhat what, int kind, std::int64_t key) {
  const double date = ItemDateOfKey(kind, key);
  if (what == RestoreWhat::Months) return FormatYmd(date).substr(0, 7);
  return what == RestoreWhat::DatedSettings ? FormatYmdHms(date) : FormatYmd(date);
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

}  // namespace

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

void WebSession::BeginRestore(bool generalLost) {
  Restore.Active = true;
  Restore.Known = true;
  Restore.General = generalLost;
  Restore.NewFile = false;
  Restore.ReachedNoted = false;
  Restore.ReadDeniedKept.reset();
  Restore.KeptGeneral.clear();
  Restore.Ran = {};
  Restore.Keys = {};
  Restore.DaysBack.clear();
  Restore.Ended = false;
  Restore.Retry = false;
  Restore.RetryKinds = {};
  Restore.KeysBeforeRetry = {};
  Restore.EndedRetry = false;
  Restore.Zeroed = {};
  // A new loss asks every period again at once.
  PutAside.Asked.clear();
  Restore.ListReplay = {};
  // Whatever was under way goes: nothing is sent before the file is whole.
  DropUnderWay();
}

void WebSession::ApplyRestoreSyncs(const ServerSyncRecord& record) {
  ServerDates = record.Dates;
  Restore.Record = record;
  // A unit fed by the server downloads anyway, unless a forced direction
  // makes it send a group: then it reads first, as a polled unit does. One
  // the server holds nothing of has nothing to restore. A date before the
  // numbering is none (the zero date travels as 30 December 99).
  const bool serverHolds =
      record.LastDay != 0 || record.PreviousDay != 0 ||
      std::any_of(record.Dates.begin(), record.Dates.end(), [](double d) { return d >= kSyncEpochSerial; });
  if (OnlyReads() || !serverHolds) {
    // A server that holds nothing holds nothing back either.
    if (!serverHolds) Restore.Unread = {};
    CompleteRestore(false);
    return;
  }
  // A kind under way goes on; its end sets the next one pending.
  if (State != 0) return;
  std::array<std::int32_t, kSyncKinds> next{};
  for (int kind = 0; kind < kSyncKinds; ++kind) {
    const auto k = static_cast<std::size_t>(kind);
    if (Restore.Ran[k]) continue;
    if (kind == kKindGeneral) {
      const double read = Permission(kKindGeneral, 1);
      if (GeneralOwed() && (read == 0 || (ServerDates[0] >= kSyncEpochSerial && ServerDates[0] < read))) {
        // Lost and unreadable: the file's general settings are not sent over the server's.
        Restore.Unread[k] = UnreadPeriods{kind, UnreadPeriods::kNoneRead, UnreadPeriods::kNeverListed};
        Restore.Ran[k] = true;
        continue;
      }
    }
    const bool has = kind == kKindGeneral ? RestoresGeneral() : StateOf(kind, StepRole::List) != 0;
    if (!has) {
      Restore.Ran[k] = true;
      continue;
    }
    if (kind != kKindGeneral && Permission(kind, 1) == 0 && Permission(kind, 2) == 0) {
      // Nothing of it goes either way: listed once a permission comes.
      if (!Restore.Unread[k])
        Restore.Unread[k] = UnreadPeriods{kind, UnreadPeriods::kNoneRead, UnreadPeriods::kNeverListed};
      Restore.Ran[k] = true;
      continue;
    }
    // Without the read permission the list alone tells what the server
    // holds: none of it is got, and none of it is written over.
    next[k] = 1;
  }
  if (std::all_of(Restore.Ran.begin(), Restore.Ran.end(), [](bool ran) { return ran; })) {
    CompleteRestore(false);
    return;
  }
  Pending = next;
  // Each list from the start: the server's whole copy is compared.
  for (int kind = 1; kind < kSyncKinds; ++kind)
    if (next[static_cast<std::size_t>(kind)] != 0) StartDates[static_cast<std::size_t>(kind)] = 0;
}

bool WebSession::GeneralOwed() const {
  return (Restore.General || (Restore.NewFile && WebFed)) && StateOf(kKindGeneral, StepRole::SettingsGet) != 0;
}

bool WebSession::OnlyReads() const { return WebFed && SyncMode(kKindGeneral) != 2 && SyncMode(kKindMeasurements) != 2; }

bool WebSession::RestoresGeneral() const {
  if (!GeneralOwed()) return false;
  // As the ordinary rules ask them: the group synchronised, read permitted,
  // and a server's date not earlier than the permission (one that never held
  // them shows none).
  const double read = Permission(kKindGeneral, 1);
  return SyncMode(kKindGeneral) != 0 && read != 0 && ServerDates[0] >= kSyncEpochSerial && ServerDates[0] >= read;
}

void WebSession::RestoreKindRan(int kind) {
  if (kind < 0 || kind >= kSyncKinds) return;
  Restore.Ran[static_cast<std::size_t>(kind)] = true;
  // The kinds the table lacks were counted as run when the restore set the others pending.
  if (std::all_of(Restore.Ran.begin(), Restore.Ran.end(), [](bool ran) { return ran; })) CompleteRestore(true);
}

void WebSession::CompleteRestore(bool followOn) {
  const bool retry = Restore.Retry;
  Restore.Active = false;
  Restore.Retry = false;
  Restore.Ended = true;
  Restore.EndedRetry = retry;
  DropUnderWay();
  // The file now holds at least what the server held: the next session
  // compares every kind the restore read from the start and sends the union.
  // A retry read only its own kinds; the others stay as they were.
  Restore.Zeroed = {};
  for (std::size_t k = 1; k < LocalDates.size(); ++k) {
    if (retry && !Restore.RetryKinds[k]) continue;
    LocalDates[k] = StartDates[k] = 0;
    Restore.Zeroed[k] = true;
  }
  Restore.RetryKinds = {};
  if (Restore.Zeroed[static_cast<std::size_t>(MarksKind)]) {
    ListAsked.reset();
    ListDone.reset();
  }
  // Those kinds compare again at once: the union goes up in this session.
  if (followOn && Restore.Record)
    ApplyServerSyncs(*Restore.Record, Restore.Zeroed[static_cast<std::size_t>(MarksKind)]);
  Restore.Record.reset();
}

TransferLists WebSession::RestoreCompare(int kind, const std::vector<SyncPair>& local,
                                         const std::vector<SyncPair>& server) {
  const auto k = static_cast<std::size_t>(kind);
  const std::int32_t direction = kind >= 0 && kind < kSyncKinds ? Pending[k] : 0;
  // What this restore cannot read of the kind: the server's keys below the
  // read permission. A retry keeps what an earlier restore read back, and
  // every restore keeps the server's newest key of the first loss (what the
  // unit sent since is its own).
  UnreadPeriods seen{kind, ReadFromKey(kind), server.empty() ? -1 : server.back().Key};
  if (const auto& was = Restore.Unread[k]) {
    if (was->Newest != UnreadPeriods::kNeverListed) seen.Newest = std::min(seen.Newest, was->Newest);
    if (Restore.Retry && was->Newest != UnreadPeriods::kNeverListed)
      seen.ReadFrom = std::min(seen.ReadFrom, was->ReadFrom);
  }
  seen.Unread = std::any_of(server.begin(), server.end(), [&](const SyncPair& p) { return p.Key < seen.ReadFrom; });
  // Refused keys are noted again as they are refused; one still waiting is
  // not asked, and stays held back.
  if (const auto& was = Restore.Unread[k])
    for (const UnreadPeriods::Refused& r : was->RefusedKeys)
      if (PutAsideWaits(kind, r.Key) &&
          std::any_of(server.begin(), server.end(), [&](const SyncPair& p) { return p.Key == r.Key; }))
        seen.RefusedKeys.push_back(r);
  Restore.Unread[k] = seen;
  if (direction != 1 || Permission(kind, 1) == 0) return {};
  TransferLists lists = DueOnly(kind, WebSyncListsCompare(local, server, kind, direction, Permission(kind, direction)));
  lists.Delete.clear();
  if (KeyFormOf(kind) != KeyForm::Date) return lists;
  // A dated row the file holds stays as the file has it.
  return KeepGets(lists, kind, [&](std::int64_t key) {
    return std::none_of(local.begin(), local.end(), [&](const SyncPair& p) { return p.Key == key; });
  });
}

std::int64_t WebSession::ReadFromKey(int kind) const {
  const double read = Permission(kind, 1);
  if (read == 0) return UnreadPeriods::kNoneRead;
  // A date before the numbering reads no day or month (the comparison lists none).
  return SyncLimitKey(kind, read).value_or(UnreadPeriods::kNoneRead);
}

bool WebSession::Writable(int kind, std::int64_t key) const {
  if (kind < 0 || kind >= kSyncKinds) return true;
  const auto& held = Restore.Unread[static_cast<std::size_t>(kind)];
  if (!held || held->Covered()) return true;
  if (held->Newest != UnreadPeriods::kNeverListed) {
    if (key > held->Newest) return true;
    if (key >= held->ReadFrom && std::none_of(held->RefusedKeys.begin(), held->RefusedKeys.end(),
                                              [&](const UnreadPeriods::Refused& r) { return r.Key == key; }))
      return true;
  }
  return kind != kKindGeneral && Restore.HeldWhole && Restore.HeldWhole(kind, key);
}

bool WebSession::RetryUnread() {
  // A unit that only reads writes nothing over what it holds back.
  if (OnlyReads()) return false;
  const double now = Clock ? Clock() : ElapsedMilliseconds();
  std::array<bool, kSyncKinds> retry{};
  for (int kind = 0; kind < kSyncKinds; ++kind) {
    const auto k = static_cast<std::size_t>(kind);
    const auto& held = Restore.Unread[k];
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
      auto [at, fresh] = PutAside.Asked.try_emplace({kind, r.Key});
      if (fresh) at->second = {now, kListRetryFirstMs, false};
      if (now >= at->second.AtMs + at->second.WaitMs) retry[k] = true;
    }
  }
  if (std::none_of(retry.begin(), retry.end(), [](bool r) { return r; })) return false;
  Restore.Active = true;
  Restore.Retry = true;
  Restore.RetryKinds = retry;
  Restore.KeysBeforeRetry = Restore.Keys;
  Restore.General = retry[0];
  Restore.Ended = false;
  // What came back counts on from the restore before it.
  for (std::size_t k = 0; k < retry.size(); ++k) Restore.Ran[k] = !retry[k];
  DropUnderWay();
  return true;
}

std::string WebSession::UnreadText() const {
  std::string text;
  const auto add = [&](const std::string& part) { text += (text.empty() ? "" : "; ") + part; };
  if (Restore.Unread[0] && !Restore.Unread[0]->Covered())
    add("configurações gerais sem permissão de leitura no servidor");
  for (int kind = 1; kind < kSyncKinds; ++kind) {
    const auto k = static_cast<std::size_t>(kind);
    const auto& held = Restore.Unread[k];
    if (!held || held->Covered()) continue;
    const RestoreWhat what = Restore.Kinds[k];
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
      add(RestorePeriodText(what, kind, r.Key) + " recusado (" + webrows::RefusalReason(r.Why) + ")");
    }
    if (held->RefusedKeys.size() > kNamed)
      add("mais " + std::to_string(held->RefusedKeys.size() - kNamed) + " " + RestoreKindText(what) + " recusados");
  }
  return text;
}

RestoreCounts WebSession::RestoredCounts(bool sinceRetry) const {
  RestoreCounts c;
  for (std::size_t k = 0; k < Restore.Keys.size(); ++k) {
    const std::int32_t n = Restore.Keys[k] - (sinceRetry ? Restore.KeysBeforeRetry[k] : 0);
    switch (Restore.Kinds[k]) {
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
