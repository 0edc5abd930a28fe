// The program's UTF-8 texts as the shell's windows hand them to Qt.
#pragma once

#include <QString>
#include <string_view>

namespace vexor {

inline QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace vexor
