// The analyser unit: identity, database summary, polling through its two
// requests, and the measurement writer and readers.
#include "units/legacy/yokogawa_2480d/Unit_Yokogawa_2480D.h"

#include "comm/modbus/ModbusRtu.h"
#include "platform/moduleFileIO.h"
#include "units/legacy/yokogawa_2480d/Yokogawa2480DMeasurements.h"

namespace vexor {

// The order of the entries is the order of the polling steps. The last figure follows from the
// register count: a Modbus RTU reply carries two bytes per register plus five for address,
// function, byte count and checksum, so 21 registers give 47 and 12 give 29. Change both together.
const std::array<LegacyRequest, kYokogawa2480DSteps>& Yokogawa2480DRequestTable() {
  static constexpr std::array<LegacyRequest, kYokogawa2480DSteps> table{{
      {kModbusReadHolding, 0x0013, 21, 47},
      {kModbusReadHolding, 0x00E5, 12, 29},
  }};
  return table;
}

// The answer is worked out afresh on each call from the web settings, the connection type and the
// date of the present record, so nothing has to be updated when one of them changes.
bool Unit_Yokogawa_2480D::AccessLocked() const {
  return LegacyAccessLocked(web_, connPars_.ConnType, intervalVars_.Date);
}

DaoStatus Unit_Yokogawa_2480D::Id(const std::string& strNewValue) {
  id_ = strNewValue;
  return LegacyIdFolders(strNewValue, kUnitTypeYokogawa2480D);
}

// The dates are handed over to be filled from the database. As the setter returns nothing, a
// caller learns of a failure from MemMassStatus().
void Unit_Yokogawa_2480D::MemMassName(const std::string& strNewValue) {
  memMassName_ = strNewValue;
  memMassStatus_ = LegacyReadMemMass(memMassName_, startDate_, endDate_);
}

// The address is read from the connection record at each call, so a change made through ConnPars()
// reaches the next frame. Which step is due is kept by the polling object.
NextMessage Unit_Yokogawa_2480D::ConnGetNextMessage() {
  const LegacyPolling::Next next = polling_.NextMessage(connPars_.Address);
  return NextMessage{next.Message, next.ResponseLength, next.MessageDelay};
}

// Passes on the polling object's verdict; the reply's contents are not copied into the record
// here.
ResponseOutcome Unit_Yokogawa_2480D::ConnProcessResponse(const ByteString& Response, std::int32_t ResponseLength,
                                                         bool Timeout) {
  (void)Timeout;  // a time-out arrives as a wrong length
  const LegacyPolling::Outcome o = polling_.ProcessResponse(Response, ResponseLength, connPars_.Address);
  ResponseOutcome out;
  out.Error = o.Error;
  out.Finished = o.Finished;
  return out;
}

// The owner fills the record through MutableIntervalVars() first. A successful write neither
// raises MemMassUpdated nor moves the stored end date; both are left to the owner.
DaoStatus Unit_Yokogawa_2480D::SaveMeasurement() {
  const DaoStatus s = Yokogawa2480DWriteRows(memMassName_, {intervalVars_});
  // The result of logging is dropped on purpose, so the caller gets the status of the write
  // itself.
  if (!s.ok())
    (void)WriteLog("Yokogawa-2480D " + id_ + ": medição não gravada em \"" + memMassName_ + "\". Erro " +
                   std::to_string(s.number()) + ": " + s.description());
  return s;
}

DaoStatus Unit_Yokogawa_2480D::SimulationGetVars0_(double StartDate, double EndDate,
                                                   std::vector<Yokogawa2480DIntervalVars>& Vars0ArrayPtr) const {
  return Yokogawa2480DReadIntervals(memMassName_, StartDate, EndDate, Vars0ArrayPtr);
}

// Works from the intervals already read, so SimulationGetVars0_ has to run first; the two dates
// are ignored and the period is whatever the array holds.
void Unit_Yokogawa_2480D::SimulationGetVars1(double, double,
                                             const std::vector<Yokogawa2480DIntervalVars>& Vars0ArrayPtr,
                                             std::vector<Yokogawa2480DPeriodVars>& Vars1ArrayPtr) {
  Yokogawa2480DReducePeriod(Vars0ArrayPtr, Vars1ArrayPtr);
}

}  // namespace vexor
