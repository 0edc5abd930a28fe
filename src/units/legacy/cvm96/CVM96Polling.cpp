// Request table of the analyser.
#include "units/legacy/cvm96/CVM96Polling.h"

#include "comm/modbus/ModbusRtu.h"

namespace vexor {

// Lists the polling steps as fixed Modbus requests: function, start address, register count or
// coil value, and the answer length in bytes. A read of 40 registers expects 5 + 2 x 40 = 85
// bytes; a coil write expects its 8-byte echo.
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

}  // namespace vexor
