// Program-wide identity texts.
#pragma once

#include <string_view>

namespace vexor {

// Part of every web address and of the user agent.
inline constexpr std::string_view kVersionText = "0.0.162";
// Title of the main window and of every message box.
inline constexpr std::string_view kAppTitle = "Mondrel";

}  // namespace vexor
