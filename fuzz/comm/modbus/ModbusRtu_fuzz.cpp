// Modbus RTU replies from outside: every parser over the same bytes, with the
// request's fields taken from the first bytes, and the framing agreeing with
// what the parsers accept.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "comm/modbus/ModbusRtu.h"

namespace {

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

// What every parsed reply must satisfy.
void CheckReply(const vexor::ModbusReply& r, std::string_view answer) {
  if (r.Ok()) {
    Check(r.Frame.size() == answer.size());
    Check(vexor::ModbusReplyLength(answer) == static_cast<int>(answer.size()));
    Check(r.ExceptionCode == 0);
  } else {
    Check(r.Data().empty() && r.RegisterCount() == 0);
  }
  if (r.Status == vexor::ModbusStatus::Exception) Check(answer.size() == 5);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::uint8_t address = static_cast<std::uint8_t>(in[0]);
  const std::uint16_t field = vexor::GetU16BE(in, 1);
  const std::string_view answer = in.substr(3);

  for (std::uint8_t function : {vexor::kModbusReadHolding, vexor::kModbusReadInput}) {
    // The count the answer claims, and the field as a count.
    const std::uint16_t claimed = answer.size() >= 3 ? static_cast<std::uint8_t>(answer[2]) / 2 : 0;
    for (std::uint16_t count : {claimed, field}) {
      const vexor::ModbusReply r = vexor::ModbusParseReadReply(answer, address, function, count);
      CheckReply(r, answer);
      if (r.Ok()) {
        Check(r.RegisterCount() == count && r.Data().size() == 2u * count);
        for (int k = 0; k < r.RegisterCount(); ++k) (void)r.Register(k);
      }
    }
  }
  const std::uint16_t echoed = answer.size() >= 6 ? vexor::GetU16BE(answer, 4) : 0;
  CheckReply(vexor::ModbusParseWriteSingleReply(answer, address, field, echoed), answer);
  CheckReply(vexor::ModbusParseWriteMultipleReply(answer, address, field, echoed), answer);
  (void)vexor::ModbusReplyLength(answer);
  return 0;
}
