// Checks of the web answer envelope.
#include "comm/modWebAnswer.h"

#include "common/moduleCRC16.h"

namespace vexor {

// Unwraps a server answer, testing length, CRC and echo before the data is handed on.
std::optional<WebAnswer> CheckWebAnswer(std::string_view response, std::string_view echo) {
  if (response.empty() || response.substr(0, 7) == "Error! ") return std::nullopt;
  // Two statistics bytes and two CRC bytes surround the echo, so a shorter answer would make the
  // size subtraction wrap.
  if (response.size() < 4 + echo.size()) return std::nullopt;
  if (Crc16Modbus(response, 2) != 0 || response.substr(2, echo.size()) != echo) return std::nullopt;
  WebAnswer a;
  a.Statistics = GetU16BE(response, 0);
  a.Data = ByteString(response.substr(2 + echo.size(), response.size() - 4 - echo.size()));
  return a;
}

}  // namespace vexor
