// Request table and answer check of the analyser.
#include "units/legacy/cvm96/CVM96Polling.h"

#include <algorithm>

#include "comm/modbus/ModbusRtu.h"

namespace vexor {

const std::array<CVM96Request, kCVM96Steps>& CVM96RequestTable() {
  static constexpr std::array<CVM96Request, kCVM96Steps> table{{
      {kModbusReadHolding, 0x0000, 40, 85},
      {kModbusReadHolding, 0x0028, 34, 73},
      {kModbusReadHolding, 0x01F4, 30, 65},
      {kModbusReadHolding, 0x0212, 30, 65},
      {kModbusReadHolding, 0x0230, 30, 65},
      {kModbusReadHolding, 0x0060, 40, 85},
      {kModbusReadHolding, 0x0088, 34, 73},
      {kModbusReadHolding, 0x00C0, 40, 85},
      {kModbusReadHolding, 0x00E8, 34, 73},
      {kModbusWriteCoil, 0x0836, kModbusCoilOn, 8},
      {kModbusWriteCoil, 0x0834, kModbusCoilOn, 8},
  }};
  return table;
}

void CVM96Polling::Build(std::int32_t address) {
  const auto a = static_cast<std::uint8_t>(address);
  for (std::size_t i = 0; i < kCVM96Steps; ++i) {
    const CVM96Request& r = CVM96RequestTable()[i];
    requests_[i] = r.Function == kModbusWriteCoil ? ModbusBuildWriteCoil(a, r.First, r.CountOrValue)
                                                  : ModbusBuildReadHolding(a, r.First, r.CountOrValue);
  }
  builtFor_ = address;
}

CVM96Polling::Next CVM96Polling::NextMessage(std::int32_t address, const ByteString& previous) {
  Next next;
  // Frames follow the address: built once per address, so an address changed
  // in the settings does not leave every answer failing the check.
  if (Pollable(address) && address != builtFor_) Build(address);
  if (!PendingSteps.empty()) Step = static_cast<unsigned char>(PendingSteps.front());
  if (RequestsBuilt() && Step >= 0 && Step < static_cast<std::int32_t>(kCVM96Steps)) {
    next.Message = requests_[static_cast<std::size_t>(Step)];
    ExpectedLength = CVM96RequestTable()[static_cast<std::size_t>(Step)].AnswerLength;
  } else {
    next.Message = previous;
  }
  next.ResponseLength = ExpectedLength;
  return next;
}

CVM96Polling::Outcome CVM96Polling::ProcessResponse(std::string_view response, std::int32_t responseLength,
                                                    std::int32_t address) {
  Outcome out;
  const std::string_view answer = response.substr(0, static_cast<std::size_t>(std::max(0, responseLength)));
  if (responseLength != ExpectedLength || answer.size() != static_cast<std::size_t>(responseLength)) {
    out.Fault = CVM96AnswerFault::Length;
    // A refusal is as long as any exception reply; its code says why.
    if (answer.size() == static_cast<std::size_t>(kModbusExceptionLength) && ModbusCrcOk(answer) &&
        (ByteAt(answer, 1) & kModbusExceptionBit) != 0) {
      out.Fault = CVM96AnswerFault::Exception;
      out.ExceptionCode = ByteAt(answer, 2);
    }
  } else if (!ModbusCrcOk(answer)) {
    out.Fault = CVM96AnswerFault::Crc;
  } else if (!Pollable(address) || ByteAt(answer, 0) != address) {
    out.Fault = CVM96AnswerFault::Address;
  } else if (Step >= 0 && Step < static_cast<std::int32_t>(kCVM96Steps)) {
    // The function and byte count must be those of the request handed out.
    const CVM96Request& r = CVM96RequestTable()[static_cast<std::size_t>(Step)];
    if (ByteAt(answer, 1) != r.Function)
      out.Fault = CVM96AnswerFault::Function;
    else if (r.Function == kModbusReadHolding && ByteAt(answer, 2) != 2 * r.CountOrValue)
      out.Fault = CVM96AnswerFault::ByteCount;
  }
  if (out.Fault == CVM96AnswerFault::None) {
    ErrorCount = 0;
    return out;
  }
  out.Error = true;
  if (++ErrorCount < 3) {
    out.Finished = false;
  } else {
    Step = 0;
    ErrorCount = 0;
  }
  return out;
}

}  // namespace vexor
