// Answers from the line and commands from the window, in any order: the
// controller must accept only a whole, addressed answer to what it asked,
// keep its failure count below three, and never grow its queue but by the
// commands queued.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "comm/modbus/ModbusRtu.h"
#include "support/FuzzInput.h"
#include "units/legacy/abb_pcd/Unit_ABB_PCD.h"

namespace {

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

}  // namespace

// Input: the address byte, then records until the input ends: an action byte
// (below 8: queue command 100 + 2 × byte; otherwise none), a length byte and
// that many bytes of answer.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput in{data, size};
  vexor::Unit_ABB_PCD unit;
  const bool addressed = unit.Address(in.Byte());
  (void)unit.CommandText("ABCD");
  while (in.n > 0) {
    const std::uint8_t action = in.Byte();
    if (action < 8) Check(unit.QueueCommand(100 + 2 * action) == addressed);
    const std::size_t queued = unit.mstrPendingRequests.size();
    const vexor::NextMessage m = unit.ConnGetNextMessage();
    Check(m.Message.empty() != addressed);
    if (addressed) Check(static_cast<std::uint8_t>(m.Message[0]) == unit.Address() && vexor::ModbusCrcOk(m.Message));
    Check(unit.mstrPendingRequests.size() <= std::max<std::size_t>(queued, 4));
    const std::size_t length = std::min<std::size_t>(in.Byte(), in.n);
    const std::string_view answer(reinterpret_cast<const char*>(in.p), length);
    in.p += length;
    in.n -= length;
    const vexor::ResponseOutcome o = unit.ConnProcessResponse(answer, static_cast<std::int32_t>(length), false);
    Check(unit.ErrorCount() >= 0 && unit.ErrorCount() < 3);
    Check(o.ExtraBytes == 0 && !o.PerformanceVarsLocked);
    if (!o.Error) {
      Check(addressed && static_cast<std::int32_t>(length) == unit.ExpectedLength());
      Check(vexor::ModbusCrcOk(answer) && static_cast<std::uint8_t>(answer[0]) == unit.Address());
    }
    Check(unit.Vars().Reg0306 >= 0 && unit.Vars().Reg0306 <= 65535);
  }
  return 0;
}
