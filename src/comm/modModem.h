// Hayes modem dialogue as pure functions: reading the modem's verbal
// answers and checking the number given to the dial command.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexor {

// What the reply recognition looks for at each step of a call.
enum class ModemLookFor { Ok, DialResult, CarrierLoss };

enum class ModemReplyKind { None, Ok, Connect, NoDialtone, NoCarrier, Busy, NoAnswer, Error, Ring };

// The reply found in the bytes received so far. A reply counts only once
// CR LF follows it; "CONNECT" counts with anything up to its line end.
// Case-sensitive, as the modem answers in verbal form.
[[nodiscard]] ModemReplyKind ModemReply(std::string_view received, ModemLookFor lookFor);

// The longest number accepted for a dial command.
inline constexpr std::size_t kMaxDialDigits = 20;

// The number as it goes after "ATD ": upper case, without the separators
// "-", "(" and ")". Anything but digits, space and * # + , W P T ! @ is
// refused, so that a stored number can never carry a CR or ";" that would
// make the modem run other commands.
[[nodiscard]] std::optional<std::string> ModemDialString(std::string_view phoneNumber);

// Why ModemDialString refused a number, for the user.
inline constexpr const char* kInvalidPhoneNumberText =
    "Número de telefone inválido: use apenas dígitos, espaço e os caracteres * # + , W P T ! @ "
    "(no máximo 20).";

}  // namespace vexor
