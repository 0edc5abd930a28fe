/*
 * Takes a refused key out of the running get so that the kind's remaining keys go on, and asks for
 * it again after a wait that grows with each refusal. PutAsideKey records the refusal in
 * PutAside.Asked. The other methods read that map to lower a kind's start date, set the kind
 * pending once a wait has passed, and filter or forget keys against a new comparison. Keys refused
 * during a restore are retried by RetryUnread instead.
 */
#include "units/websync/WebSyncSession.h"

#include <algorithm>
#include <set>

#include "common/Timing.h"
#include "units/websync/WebReceived.h"

namespace vexor::websync {

namespace {

// Whole units, rounded down: 90 minutes reads "1 h", and less than a minute "0 min".
std::string WaitText(double ms) {
  const auto minutes = static_cast<long long>(ms / 60000.0);
  return minutes >= 60 ? std::to_string(minutes / 60) + " h" : std::to_string(minutes) + " min";
}

}  // namespace

// Acts only while State is the get step of this same kind, since the refused key is taken from the
// head of Lists.Get; otherwise it returns false and leaves said untouched.
bool WebSession::PutAsideKey(int kind, const std::string& why, std::string& said) {
  if (kind < 0 || kind >= kSyncKinds || Row(State).Role != StepRole::Get || Row(State).Kind != kind) return false;
  const auto k = static_cast<std::size_t>(kind);
  const auto key = HeadKey(Lists.Get, kind);
  if (!key) return false;
  if (Restore.Active) {
    if (!Restore.Unread[k]) Restore.Unread[k] = UnreadPeriods{kind, ReadFromKey(kind), -1};
    Restore.Unread[k]->RefusedKeys.push_back({*key, why});
  }
  const double now = Clock ? Clock() : ElapsedMilliseconds();
  auto [at, fresh] = PutAside.Asked.try_emplace({kind, *key});
  PutAsideKeys::Asking& asking = at->second;
  // Successive refusals wait kListRetryFirstMs, then twice and four times that, up to
  // kListRetryLongestMs.
  asking.WaitMs = fresh || asking.WaitMs == 0 ? kListRetryFirstMs : std::min(2 * asking.WaitMs, kListRetryLongestMs);
  asking.AtMs = now;
  asking.Ordinary = !Restore.Active;
  ++PutAside.Count;
  const std::string period = RestorePeriodText(Restore.Kinds[k], kind, *key);
  const std::string again = " Pedido de novo em " + WaitText(asking.WaitMs);
  const std::string reason = webrows::RefusalReason(why) + ".";
  said = Restore.Active ? period + " não restaurado do servidor: " + reason + again +
                              "; nada dele é enviado nem excluído no servidor até lá."
                        : period + " recebido do servidor recusado: " + reason + again + "; os demais seguem.";
  if (asking.WaitMs >= kListRetryLongestMs && !asking.Named) {
    asking.Named = true;
    said += Restore.Active ? " Continua recusado: " + period + " fica de fora da restauração."
                           : " Continua recusado: " + period + " fica de fora até que o servidor o corrija.";
  }
  // The key and its two-byte mark leave together, or later marks would pair with the wrong keys.
  Lists.Get.erase(0, std::min(KeySize(kind), Lists.Get.size()));
  Lists.Marks.erase(0, std::min<std::size_t>(2, Lists.Marks.size()));
  // A refused last key still ends the kind; in a restore this may complete the whole restore.
  if (Lists.Get.empty()) {
    State = 0;
    // Outside a restore the kind's dates stay: what the server holds is not all here.
    if (Restore.Active) RestoreKindRan(kind);
  }
  return true;
}

bool WebSession::PutAsideWaits(int kind, std::int64_t key) const {
  const auto at = PutAside.Asked.find({kind, key});
  if (at == PutAside.Asked.end()) return false;
  const double now = Clock ? Clock() : ElapsedMilliseconds();
  return now < at->second.AtMs + at->second.WaitMs;
}

// With date 500 and ordinary keys dated 480 and 490 this gives 480, so the next list reaches back
// to both.
double WebSession::HeldStart(int kind, double date) const {
  for (const auto& [key, asking] : PutAside.Asked)
    if (key.first == kind && asking.Ordinary) date = std::min(date, ItemDateOfKey(kind, key.second));
  return date;
}

void WebSession::RetryPutAside() {
  for (const auto& [key, asking] : PutAside.Asked) {
    const int kind = key.first;
    if (!asking.Ordinary || kind < 0 || kind >= kSyncKinds || PutAsideWaits(kind, key.second)) continue;
    const auto k = static_cast<std::size_t>(kind);
    // A kind already under way is left alone; its key stays in the map for a later call.
    if (SyncMode(kind) != 1 || Permission(kind, 1) == 0 || (State != 0 && Row(State).Kind == kind)) continue;
    Pending[k] = 1;
    StartDates[k] = std::min(StartDates[k], ItemDateOfKey(kind, key.second));
  }
}

TransferLists WebSession::DueOnly(int kind, const TransferLists& lists) const {
  return KeepGets(lists, kind, [&](std::int64_t key) { return !PutAsideWaits(kind, key); });
}

// Needs the lists before DueOnly: filtered ones lack the waiting keys, whose entries would be
// erased and their waits lost.
void WebSession::ForgetUnlisted(int kind, const TransferLists& lists) {
  std::set<std::int64_t> listed;
  // KeepGets serves only to visit the keys; its result is dropped.
  KeepGets(lists, kind, [&](std::int64_t key) { return listed.insert(key).second; });
  std::erase_if(PutAside.Asked, [&](const auto& entry) {
    return entry.first.first == kind && entry.second.Ordinary && !listed.contains(entry.first.second);
  });
}

}  // namespace vexor::websync
