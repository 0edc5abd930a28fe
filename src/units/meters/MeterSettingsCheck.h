// The checks a meter applies to a settings record the central server sent,
// beyond the head's own: a meter's check keeps the values to write and the
// columns it refused.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "units/websync/WebSyncSettings.h"

namespace vexor {

template <typename Record>
struct MeterSettingsCheck {
  Record Values;  // baud, delay and timeout brought into range
  std::vector<std::string> Refused;
  // Typed by the user since a loss: the unit's value stays (not a refusal).
  std::vector<std::string> Kept;
  [[nodiscard]] bool Accepted(std::string_view column) const {
    return websync::ReceivedColumnTaken(Refused, Kept, column);
  }
};

// Refuses `column` for a text holding < or >: the user's texts reach reports
// and exported tagged texts, so no forged tags. A column refused already is
// not listed twice.
void RefuseTaggedText(const char* column, const std::string& text, std::vector<std::string>& refused);
// The same for "Empresa", "Usuário", "Email" and "Telefone" of the head.
void RefuseTaggedHead(const websync::SettingsHead& head, std::vector<std::string>& refused);
// The quantity whose suffix names graph limit i's columns ("Cota mínima - "
// and the suffix of QuantityFieldSuffix).
using LimitQuantity = std::int32_t (*)(std::size_t i);
inline std::int32_t SameQuantity(std::size_t i) { return static_cast<std::int32_t>(i); }

// Refuses the graph limits that are not finite numbers ("Cota mínima - " and
// "Cota máxima - "): the views scale by them.
void RefuseInfiniteLimits(std::span<const double> ymin, std::span<const double> ymax, std::vector<std::string>& refused,
                          LimitQuantity quantity = SameQuantity);

}  // namespace vexor
