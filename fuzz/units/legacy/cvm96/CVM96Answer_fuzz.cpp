// Answers from the line: any bytes, at any step, must leave the polling state
// within its rules (a failure count below three, step 0 after the third), and
// an accepted answer must be one the frame check accepts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "comm/modbus/ModbusRtu.h"
#include "support/FuzzInput.h"
#include "units/legacy/cvm96/CVM96Polling.h"

namespace {

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

}  // namespace

// Input: the address byte, then answers until the input ends: a step byte
// (any value: beyond the table too), a length byte and that many bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput in{data, size};
  const std::int32_t address = in.Byte();
  vexor::CVM96Polling p;
  while (in.n > 0) {
    p.PendingSteps = std::string(1, static_cast<char>(in.Byte()));
    const auto next = p.NextMessage(address);
    Check(next.MessageDelay == 0);
    if (!vexor::CVM96Polling::Pollable(address)) Check(next.Message.empty() && !p.RequestsBuilt());
    const std::size_t length = std::min<std::size_t>(in.Byte(), in.n);
    const std::string_view answer(reinterpret_cast<const char*>(in.p), length);
    in.p += length;
    in.n -= length;
    const std::int32_t stepBefore = p.Step;
    const auto o = p.ProcessResponse(answer, static_cast<std::int32_t>(length), address);
    Check(p.ErrorCount >= 0 && p.ErrorCount < 3);
    Check(o.Error == (o.Fault != vexor::CVM96AnswerFault::None));
    if (!o.Error) {
      Check(o.Finished && p.ErrorCount == 0 && p.Step == stepBefore);
      Check(vexor::ModbusCrcOk(answer) && static_cast<std::int32_t>(length) == p.ExpectedLength);
      Check(static_cast<std::uint8_t>(answer[0]) == address);
    } else if (o.Finished) {
      Check(p.Step == 0);
    }
  }
  return 0;
}
