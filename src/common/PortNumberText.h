// What a COMM port box may hold: a port number, never a device path cut
// down to its digits.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vexor {

// Only digits and blanks (or nothing): what a number box may hold before it
// is normalised without losing what the user typed.
[[nodiscard]] bool IsPlainNumberText(std::string_view text);

// A COMM port box holds a port number, 1 to 65535, in digits with blanks
// around; anything else (a device path, a sign, a fraction) is nothing.
[[nodiscard]] std::optional<std::int32_t> ReadSerialPortNumber(std::string_view text);
inline constexpr const char* kSerialPortNumberRefusal =
    "Porta COMM: digite o número da porta, entre 1 e 65535; um dispositivo (/dev/...) se escolhe em \"Dispositivo\".";

}  // namespace vexor
