// Outside bytes (a server's answer, a device's reply) made fit for one log
// line: bounded, and unable to end the line or forge another.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vexor {

inline constexpr std::size_t kLogExcerptBytes = 512;

// At most maxBytes of the input; control bytes, bytes above 0x7E and the
// backslash written as "\xHH" (CR, LF and tab as "\r", "\n", "\t", the
// backslash as "\\"); a cut input ends with " ... (N bytes)", N its length.
std::string LogExcerpt(std::string_view bytes, std::size_t maxBytes = kLogExcerptBytes);

}  // namespace vexor
