// The 258-byte reading answer of a condominium meter, as the meter sends it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/ByteString.h"
#include "common/DaySerial.h"
#include "common/moduleCRC16.h"
#include "units/nbr14522/E34aPolling.h"

namespace vexor::test {

// The day the E34A's tests read and store on, and an instant of it.
inline const double kE34aTestDay = DateTimeSerial(2020, 3, 1, 0, 0, 0);
inline double E34aTestAt(int hour, int minute, int second = 0) {
  return kE34aTestDay + (hour * 3600 + minute * 60 + second) / 86400.0;
}

// The serial and the three totals in BCD, then the CRC.
inline ByteString E34aReadingAnswer(std::uint32_t serial, const E34aTotals& totals) {
  const auto putBcd8 = [](ByteString& b, std::size_t at, std::uint32_t n) {
    for (std::size_t i = 4; i >= 1; --i) {
      const unsigned v = n % 100;
      b[at + i - 1] = static_cast<char>(((v / 10) << 4) | (v % 10));
      n /= 100;
    }
  };
  ByteString b(258, '\0');
  putBcd8(b, 1, serial);
  const std::size_t at[] = {5, 79, 153};
  for (std::size_t k = 0; k < 3; ++k) putBcd8(b, at[k] + 1, static_cast<std::uint32_t>(totals[k]));
  const std::int32_t crc = Crc16Modbus(std::string_view(b).substr(0, 256), 0, -1, 0);
  b[256] = static_cast<char>(crc >> 8);
  b[257] = static_cast<char>(crc & 0xFF);
  return b;
}

}  // namespace vexor::test
