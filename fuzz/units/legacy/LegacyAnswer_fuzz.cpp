// Answers from the line against any request table of the legacy drivers'
// shared check (reads of functions 3 and 4, block writes, coil writes and
// function 67): any bytes, at any step, must leave the polling state within
// its rules, and an accepted answer must be one the frame check accepts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "comm/modbus/ModbusRtu.h"
#include "support/FuzzInput.h"
#include "units/legacy/LegacyPolling.h"

namespace {

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

}  // namespace

// Input: the address byte, a table size byte (1 to 4 requests), per request a
// function choice, a first register byte and a count byte; then answers until
// the input ends: a step byte (beyond the table too), a length byte and that
// many bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr std::uint8_t kFunctions[] = {3, 4, 16, 67, 5};
  fuzz::FuzzInput in{data, size};
  const std::int32_t address = in.Byte();
  std::vector<vexor::LegacyRequest> table(1 + in.Byte() % 4);
  for (auto& r : table) {
    r.Function = kFunctions[in.Byte() % 5];
    r.First = in.Byte();
    const std::uint16_t count = static_cast<std::uint16_t>(1 + in.Byte() % 120);
    r.CountOrValue = r.Function == 5 ? vexor::kModbusCoilOn : count;
    r.AnswerLength = r.Function == 3 || r.Function == 4 ? vexor::ModbusReadAnswerLength(count) : r.Function == 67 ? 9 : 8;
  }
  vexor::LegacyPolling p(table);
  while (in.n > 0) {
    p.PendingSteps = std::string(1, static_cast<char>(in.Byte()));
    const auto next = p.NextMessage(address);
    Check(next.MessageDelay == 0);
    if (!vexor::LegacyPolling::Pollable(address)) Check(next.Message.empty() && !p.RequestsBuilt());
    if (p.RequestsBuilt() && p.Step < static_cast<std::int32_t>(table.size()))
      Check(vexor::ModbusCrcOk(next.Message) && static_cast<std::uint8_t>(next.Message[0]) == address);
    const std::size_t length = std::min<std::size_t>(in.Byte(), in.n);
    const std::string_view answer(reinterpret_cast<const char*>(in.p), length);
    in.p += length;
    in.n -= length;
    const std::int32_t stepBefore = p.Step;
    const auto o = p.ProcessResponse(answer, static_cast<std::int32_t>(length), address);
    Check(p.ErrorCount >= 0 && p.ErrorCount < 3);
    Check(o.Error == (o.Fault != vexor::LegacyAnswerFault::None));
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
