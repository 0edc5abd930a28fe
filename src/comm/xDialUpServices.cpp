// Scheduled modem accesses: the earliest due unit is raised once and then
// waits until its access is reported over.
#include "comm/xDialUpServices.h"

#include <algorithm>

#include "common/DaySerial.h"
#include "units/framework/Unit_.h"

namespace vexor {

// Without a clock of its own the scheduler uses the free function Now. The timer is only set up
// here; AddClient starts it, so a scheduler without units makes no ticks.
xDialUpServices::xDialUpServices(QObject* parent, std::function<double()> now)
    : QObject(parent), now_(now ? std::move(now) : std::function<double()>(&Now)) {
  tmrControl_.setInterval(kTickMs);
  connect(&tmrControl_, &QTimer::timeout, this, &xDialUpServices::Tick);
}

xDialUpServices::~xDialUpServices() { Terminate(); }

xDialUpServices::Record* xDialUpServices::Find(const Unit_& Client) {
  if (!records_) return nullptr;
  for (auto& r : *records_)
    if (r.unit == &Client) return &r;
  return nullptr;
}

const xDialUpServices::Record* xDialUpServices::Find(const Unit_& Client) const {
  return const_cast<xDialUpServices*>(this)->Find(Client);
}

void xDialUpServices::AddClient(Unit_& Client) {
  if (!records_) records_.emplace();
  if (!tmrControl_.isActive()) tmrControl_.start();
  if (Find(Client) == nullptr) {
    // The Find above keeps attach and record paired: a unit added twice is attached once and keeps
    // its pending flag and back-off.
    Client.ConnAttach(*this);
    records_->push_back({&Client, Client.ConnPars().NextAccess});
  }
  ComputeDue();
}

void xDialUpServices::RemoveClient(Unit_& Client) {
  if (Find(Client) == nullptr) return;
  auto& r = *records_;
  r.erase(std::remove_if(r.begin(), r.end(), [&](const Record& x) { return x.unit == &Client; }), r.end());
  Client.ConnDetach(*this);
  ComputeDue();
  if (r.empty()) tmrControl_.stop();
}

// Unlike RemoveClient this does not call ConnDetach, as the unit is already being destroyed.
// Pointers are compared as IConnClient_, the type the caller hands over.
void xDialUpServices::ClientDestroyed(IConnClient_& Client) {
  if (!records_) return;
  auto& r = *records_;
  r.erase(std::remove_if(r.begin(), r.end(),
                         [&](const Record& x) { return static_cast<IConnClient_*>(x.unit) == &Client; }),
          r.end());
  ComputeDue();
  if (r.empty()) tmrControl_.stop();
}

std::int32_t xDialUpServices::ClientsCount() const {
  return records_ ? static_cast<std::int32_t>(records_->size()) : -1;
}

void xDialUpServices::Terminate() {
  tmrControl_.stop();
  if (records_) {
    for (const Record& r : *records_) r.unit->ConnDetach(*this);
  }
  // Dropping the registry, not just emptying it, makes ClientsCount return -1 until the next
  // AddClient; after RemoveClient of the last unit it returns 0.
  records_.reset();
  dueUnit_ = nullptr;
  dueTime_ = 0;
}

bool xDialUpServices::IsPending(const Unit_& Client) const {
  const Record* r = Find(Client);
  return r != nullptr && r->pending;
}

void xDialUpServices::ComputeDue() {
  dueUnit_ = nullptr;
  dueTime_ = 0;
  if (!records_) return;
  for (const auto& r : *records_) {
    // A unit with no schedule (0) is never due; a pending one is being served.
    if (r.pending || r.nextAccess == 0) continue;
    const double at = std::max(r.nextAccess, r.retryAt);
    // The strict comparison lets the unit registered first win a tie.
    if (dueUnit_ == nullptr || CompareSeconds(at, dueTime_) < 0) {
      dueUnit_ = r.unit;
      dueTime_ = at;
    }
  }
}

void xDialUpServices::Tick() {
  if (dueUnit_ == nullptr || CompareSeconds(now_(), dueTime_) < 0) return;
  Unit_& unit = *dueUnit_;
  // Marked before the signal, so that a Tick or ComputeDue run from within the handler passes over
  // this unit.
  if (Record* r = Find(unit)) r->pending = true;
  Q_EMIT ConnectionRequested(unit);
  // The handler may have removed units or ended the scheduler.
  if (Record* r = Find(unit)) r->nextAccess = unit.ConnPars().NextAccess;
  ComputeDue();
}

void xDialUpServices::AccessEnded(Unit_& Client, bool Recorded) {
  Record* r = Find(Client);
  if (r == nullptr) return;
  r->pending = false;
  r->nextAccess = Client.ConnPars().NextAccess;
  if (Recorded) {
    r->failures = 0;
    r->retryAt = 0;
  } else {
    // 1, 2, 4 ... minutes, never more than the cap, so a busy or dead line is
    // not redialled every second.
    ++r->failures;
    std::int64_t wait = kFirstBackoffSeconds;
    // One failure waits 60 s, the third 60 * 2 * 2 = 240 s. The sixth reaches 1920 s, which the
    // minimum below cuts to 1800 s; the loop then stops doubling, so a long run of failures cannot
    // overflow wait.
    for (int i = 1; i < r->failures && wait < kMaxBackoffSeconds; ++i) wait *= 2;
    r->retryAt = AddSeconds(now_(), std::min(wait, kMaxBackoffSeconds));
  }
  ComputeDue();
}

}  // namespace vexor
