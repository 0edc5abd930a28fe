// The rules of the analyser's window without its widgets: the captions of
// the present values and the graphs menu of 86 entries.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "common/LocaleInfo.h"
#include "units/legacy/ui/LegacyWindowRules.h"
#include "units/legacy/yokogawa_2480d/Yokogawa2480DRecord.h"

namespace vexor {

// Captions of the 19 present-value labels: voltages (line, then phase),
// currents, P, Q, S, Corr, FP, f and the stamp. Groups 0 to 2 of `scales`
// are voltages, currents and powers.
[[nodiscard]] std::array<std::string, 19> Yokogawa2480DNowCaptions(const Yokogawa2480DIntervalVars& record,
                                                                   const std::array<LegacyGroupScale, 3>& scales,
                                                                   const LocaleInfo& locale = CurrentLocale());

inline constexpr std::int32_t kYokogawa2480DOrthogonal = 85;

// "Demanda Ativa e Fator de Potência" the current graph, "Modo ortogonal" checked.
class Yokogawa2480DGraphMenu : public LegacyGraphMenu {
 public:
  Yokogawa2480DGraphMenu();
};

}  // namespace vexor
