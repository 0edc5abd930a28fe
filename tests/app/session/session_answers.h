// Answers of the central server to the session's requests, as the tests build
// them for the key they sign in with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/session/SessionProtocol.h"
#include "common/moduleCRC16.h"

namespace vexor::test {

inline const std::string kId = "0123456789ABCDEF";

// A well-formed answer to the request with this code around a payload, the
// server's count first.
inline std::string Answer(std::uint8_t code, std::string_view payload, std::uint16_t count) {
  std::string body = session::RequestHead(code, kId) + std::string(payload);
  std::string out{static_cast<char>(count >> 8), static_cast<char>(count & 0xFF)};
  return out + body + Crc16ModbusString(body);
}

}  // namespace vexor::test
