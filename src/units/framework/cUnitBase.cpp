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
  if (const auto line = storeFailures_.Failed(what, status, MemMassName())) Log(*line);
  (void)DamageMet(status);
}

bool cUnitBase::DamageMet(const DaoStatus& status) {
  const std::string file = MemMassName();
  if (status.number() != kDaoErrUnrecognisedFormat || file.empty()) return false;
  // A damaged file is not left to fail at every pass: the next start checks
  // and repairs it however the program stops, and a unit that can pause
  // repairs it before that.
  if (RepairsWhileRunning()) repairOwed_ = true;
  if (damageNoted_) return true;
  damageNoted_ = NoteDamagedFile(file);
  if (!damageNoted_) {
    Log("banco de dados danificado; não foi possível marcá-lo para o reparo no próximo início do Sistema.");
  } else {
    Log(RepairsWhileRunning() ? "banco de dados danificado; será reparado na próxima leitura da unidade."
                              : "banco de dados danificado; será verificado e reparado no próximo início do Sistema.");
  }
  return true;
}

void cUnitBase::RepairDone() {
  if (repairsNotRun_ > 0)
    Log("banco de dados reparado após " + std::to_string(repairsNotRun_ + 1) + " tentativas seguidas.");
  repairsNotRun_ = 0;
  repairOwed_ = false;
  if (damageNoted_ && !ClearDamagedFile(MemMassName()))
    Log("não foi possível retirar o banco de dados reparado da lista dos danificados; será verificado de novo no "
        "próximo início do Sistema.");
  damageNoted_ = false;
}

void cUnitBase::RepairNotRun(const std::string& why) {
  if (repairsNotRun_++ == 0)
    Log("banco de dados danificado não reparado agora (" + why +
        "); será tentado de novo a cada leitura e verificado no próximo início do Sistema.");
}

void cUnitBase::StoreDone() {
  if (const auto line = storeFailures_.Stored()) Log(*line);
}

}  // namespace vexor
