// Answers from the line: any bytes, at either step, must leave the
// transducer's state within its rules, accept only a whole answer with its
// CRC, and tell a mismatch no more than once per run of them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/moduleCRC16.h"
#include "support/FuzzInput.h"
#include "units/legacy/kron_tke/Unit_Kron_TKE.h"

namespace {

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

struct Counter : vexor::IKronTKEIdMismatchReceiver_ {
  void RaiseKronTKEIdMismatch(std::int32_t, std::int32_t, std::int32_t) override { ++reports; }
  int reports = 0;
};

}  // namespace

// Input: the address byte, then answers until the input ends: a length byte
// and that many bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput in{data, size};
  vexor::Unit_Kron_TKE unit;
  Counter counter;
  unit.VRUManager(&counter);
  const bool addressed = unit.Address(in.Byte());
  bool reportedInRun = false;
  while (in.n > 0) {
    const std::int32_t stepBefore = unit.Step();
    const std::size_t length = std::min<std::size_t>(in.Byte(), in.n);
    const std::string_view answer(reinterpret_cast<const char*>(in.p), length);
    in.p += length;
    in.n -= length;
    const int reportsBefore = counter.reports;
    const vexor::KronTKEVerdict v = unit.ProcessResponse(answer);
    Check(unit.ErrorCount() >= 0 && unit.ErrorCount() < 3);
    Check(unit.Step() == 0 || unit.Step() == 1);
    if (!v.MessageCorrupted) {
      Check(length == (stepBefore == 0 ? 13u : 9u) && vexor::Crc16Modbus(answer) == 0);
      if (unit.Step() != stepBefore) Check(addressed && static_cast<std::uint8_t>(answer[1]) == unit.Address());
    }
    if (counter.reports != reportsBefore) {
      // Only a whole identity answer from another address is told, once until a match.
      Check(counter.reports == reportsBefore + 1 && !v.MessageCorrupted && stepBefore == 0 && !reportedInRun);
      reportedInRun = true;
    }
    if (unit.Step() == 1) reportedInRun = false;
  }
  return 0;
}
