// The rules of the NBR 14522 meter window without its widgets: the shared
// meter value boxes at this window's row tops.
#pragma once

#include <array>

#include "views/unitwindow/MeterValueBoxes.h"

namespace vexor {

using Nbr14522ValueBox = MeterValueBox;
inline constexpr std::size_t kNbr14522ValueBoxes = kMeterValueBoxes;
inline constexpr std::array<int, 5> kNbr14522RowTops{15, 648, 1275, 1908, 2535};

inline std::array<Nbr14522ValueBox, kNbr14522ValueBoxes> Nbr14522ValueBoxes(VarsGraphPars& pars) {
  return MeterValueBoxes(pars, kNbr14522RowTops);
}

constexpr std::int32_t Nbr14522Panels(bool exportationPage) { return MeterValuesPanels(exportationPage); }

}  // namespace vexor
