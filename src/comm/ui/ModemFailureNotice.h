// The message a failed manual modem connection shows, as a non-blocking box.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace vexor {

// A FailureNotice for xConnectionModem: an error box titled "Mondrel" over
// `owner`, opened without blocking; `closed` runs once the user dismissed it.
std::function<void(const std::string& text, std::function<void()> closed)> ModemFailureNotice(QWidget* owner);

}  // namespace vexor
