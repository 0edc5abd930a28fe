// The shared connection counters and status of the unit classes.
#include "units/framework/cUnitBase.h"

#include "common/Timing.h"
#include "platform/moduleFileIO.h"
#include "units/framework/DamagedFiles.h"

namespace vexor {

void cUnitBase::ConnStats(const vexor::ConnStats& stats, bool ResetStats) {
  conn_.WriteStats(stats, ResetStats, [this](std::int32_t code) { RaiseUnitEvent(code); });
}

void cUnitBase::ConnStatus(ConnStatusCode lngNewValue) {
  conn_.WriteStatus(lngNewValue, ConnPars().ConnType, ConnClockMs(),
                    [this](std::int32_t code) { RaiseUnitEvent(code); });
}

void cUnitBase::RaiseUnitEvent(std::int32_t lngEvent, const EventArgs& args) { DispatchListenerEvent(lngEvent, args); }

double cUnitBase::ConnClockMs() const { return ElapsedMilliseconds(); }

void cUnitBase::Log(const std::string& line) const {
  // A full disk may refuse the log too: the connection page still says why.
  (void)WriteLog("Unidade " + Id() + ": " + line);
}

void cUnitBase::StoreFailed(const std::string& what, const DaoStatus& status) {
  const std::string file = MemMassName();
  if (const auto line = storeFailures_.Failed(what, status, file)) Log(*line);
  // A damaged file is not left to fail at every pass: the next start checks
  // and repairs it, however the program stops.
  if (status.number() == kDaoErrUnrecognisedFormat && !file.empty() && !damageNoted_) {
    damageNoted_ = NoteDamagedFile(file);
    Log(damageNoted_ ? "banco de dados danificado; será verificado e reparado no próximo início do Sistema."
                     : "banco de dados danificado; não foi possível marcá-lo para o reparo no próximo início do "
                       "Sistema.");
  }
}

void cUnitBase::StoreDone() {
  if (const auto line = storeFailures_.Stored()) Log(*line);
}

}  // namespace vexor
