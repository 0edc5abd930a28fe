// Answers of the ABB PCD as the device gives them, for the tests.
#pragma once

#include <cstdint>
#include <map>

#include "common/ByteString.h"
#include "common/moduleCRC16.h"
#include "units/legacy/abb_pcd/Unit_ABB_PCD.h"

namespace vexor::test {

// The answer to request `code` from `address`; a read carries zeros but for
// the registers in `regs` (register number, value).
inline ByteString ABBPCDAnswer(int code, int address, const std::map<int, std::uint16_t>& regs = {}) {
  const ABBPCDRequest* r = ABBPCDRequestOf(code);
  ByteString a;
  PutU8(a, static_cast<std::uint8_t>(address));
  PutU8(a, r->Function);
  if (r->Function == 3) {
    PutU8(a, static_cast<std::uint8_t>(2 * r->Count));
    for (int k = 0; k < r->Count; ++k) {
      const auto it = regs.find(r->First + k);
      PutU16BE(a, it == regs.end() ? 0 : it->second);
    }
  } else {
    PutU16BE(a, r->First);
    PutU16BE(a, r->Count);
  }
  return a + Crc16ModbusString(a);
}

}  // namespace vexor::test
