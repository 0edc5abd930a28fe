// The unit setup page's check of a hotel unit's export file: a throw-away
// unit reads the file's summary and the page shows it.
#pragma once

#include <string>

namespace vexor {

struct FidelioFileCheckResult {
  bool Ok = false;
  // The information message, or "Arquivo ou caminho inválido.".
  std::string Text;
};

// capacityText is the capacity box (taken only when it holds a number).
FidelioFileCheckResult FidelioFileCheck(const std::string& capacityText, const std::string& path);

}  // namespace vexor
