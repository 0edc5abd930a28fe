// The dial-up scheduler: raises each registered modem unit when its next
// scheduled access has come.
#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "units/framework/IConnClient_.h"

namespace vexor {

class Unit_;

class xDialUpServices : public QObject, public IConnClientHost_ {
  Q_OBJECT

 public:
  // `now` gives the local time as a day serial; tests pass their own clock.
  explicit xDialUpServices(QObject* parent = nullptr, std::function<double()> now = nullptr);
  ~xDialUpServices() override;

  void AddClient(Unit_& Client);
  void RemoveClient(Unit_& Client);
  // Registered units; -1 while there is no registry.
  [[nodiscard]] std::int32_t ClientsCount() const;
  void Terminate();

  // The access of a raised unit is over. Recorded: it wrote its access record
  // and a new NextAccess; otherwise (no dial tone, busy line, port error) the
  // unit is tried again after a back-off that grows up to kMaxBackoffSeconds.
  void AccessEnded(Unit_& Client, bool Recorded);

  // One look at the schedule, as the one-second timer makes it.
  void Tick();

  // The unit chosen to be raised next and when; nullptr when none.
  [[nodiscard]] Unit_* DueUnit() const { return dueUnit_; }
  [[nodiscard]] double DueTime() const { return dueTime_; }
  [[nodiscard]] bool IsPending(const Unit_& Client) const;
  [[nodiscard]] bool IsRunning() const { return tmrControl_.isActive(); }

  static constexpr int kTickMs = 1000;
  static constexpr std::int64_t kFirstBackoffSeconds = 60;
  static constexpr std::int64_t kMaxBackoffSeconds = 30 * 60;

 Q_SIGNALS:
  void ConnectionRequested(vexor::Unit_& Client);

 private:
  struct Record {
    Unit_* unit = nullptr;
    double nextAccess = 0;
    // Raised and not yet reported ended: never raised again meanwhile.
    bool pending = false;
    // Earliest retry after an access that recorded nothing; 0 when none.
    double retryAt = 0;
    int failures = 0;
  };

  void ComputeDue();
  // A unit destroyed while scheduled leaves the schedule.
  void ClientDestroyed(IConnClient_& Client) override;
  Record* Find(const Unit_& Client);
  const Record* Find(const Unit_& Client) const;

  std::function<double()> now_;
  std::optional<std::vector<Record>> records_;
  Unit_* dueUnit_ = nullptr;
  double dueTime_ = 0;
  QTimer tmrControl_;
};

}  // namespace vexor
