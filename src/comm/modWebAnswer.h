// The envelope of every answer of the central web server: a 16-bit
// statistics number, the echo of the request's leading characters, the data
// and a CRC-16/MODBUS that leaves 0 over everything after the statistics.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/ByteString.h"

namespace vexor {

struct WebAnswer {
  std::uint16_t Statistics = 0;  // added to the program's web statistics
  ByteString Data;               // between the echo and the CRC
};

// Nothing for an empty answer, one beginning with "Error! ", a failed CRC or
// a wrong echo.
std::optional<WebAnswer> CheckWebAnswer(std::string_view response, std::string_view echo);

}  // namespace vexor
