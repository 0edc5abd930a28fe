// The meter unit: identity, web lock, the stored period and polling through
// its four frames.
#include "units/legacy/kron_mkm/Unit_Kron_MKM.h"

#include "comm/modbus/ModbusRtu.h"

namespace vexor {

// Each row gives function, first register, register count and answer length. A Modbus RTU answer
// takes two bytes per register plus five for address, function, byte count and CRC, so 12
// registers give 29.
const std::array<LegacyRequest, kKronMKMSteps>& KronMKMRequestTable() {
  static constexpr std::array<LegacyRequest, kKronMKMSteps> table{{
      {kModbusReadInput, 14, 2, 9},
      {kModbusReadInput, 16, 12, 29},
      {kModbusReadInput, 28, 12, 29},
      {kModbusReadInput, 52, 8, 21},
  }};
  return table;
}

bool Unit_Kron_MKM::AccessLocked() const { return LegacyAccessLocked(web_, ConnType, intervalVars_.Date); }

DaoStatus Unit_Kron_MKM::Id(const std::string& strNewValue) {
  id_ = strNewValue;
  return LegacyIdFolders(strNewValue, kUnitTypeKronMKM);
}

void Unit_Kron_MKM::MemMassName(const std::string& strNewValue) {
  memMassName_ = strNewValue;
  // Runs after the path is stored, so a failed read leaves the new name in place beside the
  // failure status.
  memMassStatus_ = LegacyReadMemMass(memMassName_, startDate_, endDate_);
}

bool Unit_Kron_MKM::Address(std::int32_t value) {
  // Tested before the store, so a refused value leaves the former address in use.
  if (!LegacyPolling::Pollable(value)) return false;
  address_ = value;
  return true;
}

NextMessage Unit_Kron_MKM::ConnGetNextMessage() {
  // The polling object is built from the request table alone, so the address goes with each call.
  const LegacyPolling::Next next = polling_.NextMessage(address_);
  return NextMessage{next.Message, next.ResponseLength, next.MessageDelay};
}

ResponseOutcome Unit_Kron_MKM::ConnProcessResponse(const ByteString& Response, std::int32_t ResponseLength,
                                                   bool Timeout) {
  (void)Timeout;  // a time-out arrives as a wrong length
  const LegacyPolling::Outcome o = polling_.ProcessResponse(Response, ResponseLength, address_);
  ResponseOutcome out;
  out.Error = o.Error;
  out.Finished = o.Finished;
  return out;
}

}  // namespace vexor
