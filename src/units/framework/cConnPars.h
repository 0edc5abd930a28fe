// What a transport needs to reach a unit, its schedule and its last modem call.
#pragma once

#include <cstdint>
#include <string>

#include "units/framework/ConnSettings.h"

namespace vexor {

// Connection kinds of ConnType.
enum ConnTypeCode : std::int32_t {
  ConnTypeSerial = 0,
  ConnTypeTcpClient = 1,
  ConnTypeWebServer = 2,
  ConnTypeDataSource = 3,
  ConnTypeModem = 4,
  ConnTypeTcpServer = 5,
};

class cConnPars : public ConnSettings {
 public:
  // The record's own fields after the stored connection settings; every
  // field starts at zero or empty.
  std::int32_t ErrorStatus = 0;
  std::int32_t StopBit = 0;
  double CurrAccess = 0;
  double LastAccessDate = 0;
  std::int32_t LastAccessMode = 0;
  double LastAccessSetupDuration = 0;
  double LastAccessTotalDuration = 0;
  std::string LastAccessResult;
  double NextAccess = 0;

  // The cuts applied to the stored settings when a unit loads them.
  static constexpr std::int32_t kMaxDelayMs = 3600000;
  static constexpr std::int32_t kMaxTimeoutMs = 60000;
  static constexpr std::int32_t kDefaultBaudrate = 9600;

  // "Delay": sign bit dropped, above one hour cut to one hour.
  static std::int32_t DelayFromStored(std::int32_t stored);
  // "Timeout": sign bit dropped, above one minute cut to one minute.
  static std::int32_t TimeoutFromStored(std::int32_t stored);
  // "Porta": a TCP or serial port is 1 to 65535; anything else is refused
  // as 0 (no port) instead of being folded onto another, valid port.
  static std::int32_t PortFromStored(std::int64_t stored);
  // "Baud": a rate outside the list of line speeds becomes 9600.
  static std::int32_t BaudrateFromStored(std::int32_t stored);
  // "Endereço Modbus": a device address is 1 to 255, as the devices accept
  // them; 0 (a broadcast, never answered) and values that do not fit a byte
  // are refused as 0 (no address) instead of being masked onto another device.
  static constexpr std::int32_t kMaxModbusAddress = 255;
  static bool ValidModbusAddress(std::int64_t address) { return address >= 1 && address <= kMaxModbusAddress; }
  static std::int32_t ModbusAddressFromStored(std::int64_t stored) {
    return ValidModbusAddress(stored) ? static_cast<std::int32_t>(stored) : 0;
  }

  // Reply time-out the transport uses for this unit: Timeout when positive,
  // else the default of the line (serial and modem from the baud rate,
  // 3000 ms on a modem line for a negative value, 30000 ms over TCP).
  std::int32_t EffectiveTimeoutMs() const;
};

}  // namespace vexor
