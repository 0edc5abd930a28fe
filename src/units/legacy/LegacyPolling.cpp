// Request tables and answer check of the legacy drivers.
#include "units/legacy/LegacyPolling.h"

#include <algorithm>
#include <vector>

#include "comm/modbus/ModbusRtu.h"
#include "common/moduleCRC16.h"

namespace vexor {

// One empty frame is reserved per table entry; the frames are filled once an address is known.
LegacyPolling::LegacyPolling(std::span<const LegacyRequest> table) : table_(table), requests_(table.size()) {}

ByteString LegacyPolling::BuildFrame(const LegacyRequest& r, std::uint8_t address) {
  switch (r.Function) {
    case kModbusReadHolding: return ModbusBuildReadHolding(address, r.First, r.CountOrValue);
    case kModbusReadInput: return ModbusBuildReadInput(address, r.First, r.CountOrValue);
    case kModbusWriteCoil: return ModbusBuildWriteCoil(address, r.First, r.CountOrValue);
    case kModbusWriteMultiple: {
      // For function 16, CountOrValue is a register count: 3 sends three registers, each holding
      // zero.
      const std::vector<std::uint16_t> zeros(r.CountOrValue, 0);
      return ModbusBuildWriteMultiple(address, r.First, zeros);
    }
    default: break;
  }
  // Functions without a builder get address, function, two big-endian words and the CRC over those
  // six bytes. First 0x0102 with CountOrValue 3 gives the data bytes 01 02 00 03. Address 0 gives
  // an empty frame.
  if (address == 0) return {};
  ByteString f;
  PutU8(f, address);
  PutU8(f, r.Function);
  PutU16BE(f, r.First);
  PutU16BE(f, r.CountOrValue);
  return f + Crc16ModbusString(f);
}

void LegacyPolling::Build(std::int32_t address) {
  // The narrowing loses nothing, because NextMessage calls this only for addresses from 1 to 255.
  const auto a = static_cast<std::uint8_t>(address);
  for (std::size_t i = 0; i < table_.size(); ++i) requests_[i] = BuildFrame(table_[i], a);
  builtFor_ = address;
}

LegacyPolling::Next LegacyPolling::NextMessage(std::int32_t address, const ByteString& previous) {
  Next next;
  // Frames follow the address: built once per address, so an address changed
  // in the settings does not leave every answer failing the check.
  if (Pollable(address) && address != builtFor_) Build(address);
  // The front code is read but not removed, so it overrides Step on every call until the caller
  // takes it off. The unsigned cast keeps codes above 127 from turning negative.
  if (!PendingSteps.empty()) Step = static_cast<unsigned char>(PendingSteps.front());
  if (RequestsBuilt() && Step >= 0 && Step < static_cast<std::int32_t>(table_.size())) {
    next.Message = requests_[static_cast<std::size_t>(Step)];
    ExpectedLength = table_[static_cast<std::size_t>(Step)].AnswerLength;
  } else {
    next.Message = previous;
  }
  next.ResponseLength = ExpectedLength;
  return next;
}

LegacyPolling::Outcome LegacyPolling::ProcessResponse(std::string_view response, std::int32_t responseLength,
                                                      std::int32_t address) {
  Outcome out;
  // Clamping to 0 keeps a negative length from becoming a huge unsigned count. A response shorter
  // than announced is caught by the size comparison that follows.
  const std::string_view answer = response.substr(0, static_cast<std::size_t>(std::max(0, responseLength)));
  if (responseLength != ExpectedLength || answer.size() != static_cast<std::size_t>(responseLength)) {
    out.Fault = LegacyAnswerFault::Length;
    // A refusal is as long as any exception reply; its code says why.
    if (answer.size() == static_cast<std::size_t>(kModbusExceptionLength) && ModbusCrcOk(answer) &&
        (ByteAt(answer, 1) & kModbusExceptionBit) != 0) {
      out.Fault = LegacyAnswerFault::Exception;
      out.ExceptionCode = ByteAt(answer, 2);
    }
  } else if (!ModbusCrcOk(answer)) {
    out.Fault = LegacyAnswerFault::Crc;
  } else if (!Pollable(address) || ByteAt(answer, 0) != address) {
    out.Fault = LegacyAnswerFault::Address;
  } else if (Step >= 0 && Step < static_cast<std::int32_t>(table_.size())) {
    // The function and byte count (or the echoed block) must be those of the request handed out.
    const LegacyRequest& r = table_[static_cast<std::size_t>(Step)];
    // A read of 10 registers must announce 20 data bytes. These checks are skipped when Step is
    // outside the table, as there is no request to compare with.
    if (ByteAt(answer, 1) != r.Function)
      out.Fault = LegacyAnswerFault::Function;
    else if ((r.Function == kModbusReadHolding || r.Function == kModbusReadInput) &&
             ByteAt(answer, 2) != 2 * r.CountOrValue)
      out.Fault = LegacyAnswerFault::ByteCount;
    else if (r.Function == kModbusWriteMultiple &&
             ModbusParseWriteMultipleReply(answer, static_cast<std::uint8_t>(address), r.First, r.CountOrValue).Status !=
                 ModbusStatus::Ok)
      out.Fault = LegacyAnswerFault::ByteCount;
  }
  if (out.Fault == LegacyAnswerFault::None) {
    ErrorCount = 0;
    return out;
  }
  out.Error = true;
  // The first two failures in a row leave Step alone and report unfinished, so the same request
  // can be repeated. The third reports finished with Error set and goes back to step 0. A good
  // answer clears the count.
  if (++ErrorCount < 3) {
    out.Finished = false;
  } else {
    Step = 0;
    ErrorCount = 0;
  }
  return out;
}

}  // namespace vexor
