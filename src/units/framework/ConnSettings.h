// The connection and schedule columns of a unit's "Configurações gerais" row.
#pragma once

#include <cstdint>
#include <string>

namespace vexor {

// One struct for the setup window's records, the rows a unit loads and the
// unit's connection parameters, so that each column has one name everywhere.
// The setup window and the loaded rows hold the stored values; cConnPars
// holds them after the cuts a unit applies when it loads.
struct ConnSettings {
  std::int32_t AccessMode = 0;      // "Modo de acesso"
  double AccessTime = 0;            // "Horário de acesso"
  std::int32_t Address = 0;         // "Endereço Modbus"
  std::int32_t Baudrate = 0;        // "Baud"
  std::int32_t ConnType = 0;        // "Conexão"
  std::int32_t Delay = 0;           // "Delay"
  std::string IpAddress;            // "Endereço IP"
  std::string PhoneNumber;          // "Número de telefone"
  std::int32_t Port = 0;            // "Porta"
  std::int32_t SilentInterval = 0;  // "Silêncio" (the maker's units; a constant of the class for the others)
  std::int32_t Timeout = 0;         // "Timeout"

  bool operator==(const ConnSettings&) const = default;

  // The fields that name the line a unit is reached over (device address,
  // speed, kind, IP, phone, port), which the meters of one registrar share.
  bool SameLine(const ConnSettings& o) const {
    return Address == o.Address && Baudrate == o.Baudrate && ConnType == o.ConnType && IpAddress == o.IpAddress &&
           PhoneNumber == o.PhoneNumber && Port == o.Port;
  }
  void TakeLine(const ConnSettings& o) {
    Address = o.Address;
    Baudrate = o.Baudrate;
    ConnType = o.ConnType;
    IpAddress = o.IpAddress;
    PhoneNumber = o.PhoneNumber;
    Port = o.Port;
  }
};

}  // namespace vexor
