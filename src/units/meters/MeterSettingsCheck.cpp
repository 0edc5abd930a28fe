/*
 * Checks the texts and graph limits of received settings, adding the name of each failing column
 * to the caller's list and carrying on, so one pass collects them all.
 */
#include "units/meters/MeterSettingsCheck.h"

#include <cmath>

#include "units/framework/VarsGraphPars.h"

namespace vexor {

void RefuseTaggedText(const char* column, const std::string& text, std::vector<std::string>& refused) {
  if (text.find_first_of("<>") != std::string::npos &&
      std::find(refused.begin(), refused.end(), column) == refused.end())
    refused.emplace_back(column);
}

void RefuseTaggedHead(const websync::SettingsHead& head, std::vector<std::string>& refused) {
  RefuseTaggedText("Empresa", head.Company, refused);
  RefuseTaggedText("Usuário", head.UserName, refused);
  RefuseTaggedText("Email", head.Email, refused);
  RefuseTaggedText("Telefone", head.Phone, refused);
}

void RefuseInfiniteLimits(std::span<const double> ymin, std::span<const double> ymax, std::vector<std::string>& refused,
                          LimitQuantity quantity) {
  // Stops at the shorter span. The two limits are tested separately, so one index can add two
  // columns; isfinite turns away NaN as well as both infinities.
  for (std::size_t i = 0; i < ymin.size() && i < ymax.size(); ++i) {
    const std::string suffix(QuantityFieldSuffix(quantity(i)));
    if (!std::isfinite(ymin[i])) refused.push_back("Cota mínima - " + suffix);
    if (!std::isfinite(ymax[i])) refused.push_back("Cota máxima - " + suffix);
  }
}

}  // namespace vexor
