// What every unit class shares: its connection counters and status, kept by
// the same rules, and how it raises its object events.
#pragma once

#include <cstdint>
#include <string>

#include "common/EventHandler.h"
#include "units/framework/ConnStats.h"
#include "units/framework/StoreFailures.h"
#include "units/framework/Unit_.h"

namespace vexor {

class cUnitBase : public Unit_ {
 public:
  vexor::ConnStats ConnStats() const override { return conn_.Stats(); }
  void ConnStats(const vexor::ConnStats& stats, bool ResetStats) override;
  ConnStatusCode ConnStatus() const override { return conn_.Status(); }
  void ConnStatus(ConnStatusCode lngNewValue) override;
  [[nodiscard]] std::int32_t ConnFailuresInARow() const override { return conn_.FailuresInARow(); }
  [[nodiscard]] std::string ConnStoreFailure() const override { return storeFailures_.Reason(); }

  // What the unit read was not stored (`what` says what: "memória de
  // massa não gravada"), or was: a run of failures is logged when it begins
  // and when it ends, and shown on the connection page meanwhile.
  void StoreFailed(const std::string& what, const DaoStatus& status);
  void StoreDone();
  // A read or a store of the unit's file answered that the file is damaged:
  // the file is noted for the next start's check (once) and, where the unit
  // repairs it while it runs, owed a repair at its next pass. Whether it was.
  bool DamageMet(const DaoStatus& status);
  // Whether a repair of the unit's file is owed since damage was met.
  [[nodiscard]] bool RepairOwed() const { return repairOwed_; }

 protected:
  // Whether the unit repairs its file at its next pass once damage is met
  // (else only the next start's check does).
  [[nodiscard]] virtual bool RepairsWhileRunning() const { return false; }
  // The owed repair ran: the note of the file goes, and new damage is noted again.
  void RepairDone();
  // The owed repair could not run this pass (why): said once a run of such
  // passes, counted; the note stays, so the next start checks the file anyway.
  void RepairNotRun(const std::string& why);

  // A line of the unit in the program's log, under its family's own prefix.
  virtual void Log(const std::string& line) const;
  // Every object event of the unit goes out through here.
  virtual void RaiseUnitEvent(std::int32_t lngEvent, const EventArgs& args = std::int32_t{0});
  // The millisecond clock a change to connected starts the counters with.
  [[nodiscard]] virtual double ConnClockMs() const;

 private:
  ConnState conn_;
  StoreFailures storeFailures_;
  bool damageNoted_ = false;  // its file noted damaged for the next start's check
  bool repairOwed_ = false;
  std::int32_t repairsNotRun_ = 0;  // passes in a row whose repair could not run
};

}  // namespace vexor
