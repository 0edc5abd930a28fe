// The unit setup page's check of a hotel unit's export file: a throw-away
// unit reads the file's summary and the page shows it.
#pragma once

#include <string>

#include "units/framework/UnitTypes.h"

namespace vexor {

// capacityText is the capacity box (taken only when it holds a number); the
// text is the information message, or "Arquivo ou caminho inválido.".
UnitFileCheckResult FidelioFileCheck(const std::string& capacityText, const std::string& path);

}  // namespace vexor
