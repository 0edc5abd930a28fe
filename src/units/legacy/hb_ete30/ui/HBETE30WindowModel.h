// The rules of the meter's window without its widgets: the caption, the
// display prefix of the powers and energies, and the 59 value texts.
#pragma once

#include <array>
#include <string>

#include "common/LocaleInfo.h"
#include "units/legacy/hb_ete30/HBETE30Record.h"

namespace vexor {

// "K" (either case) divides by 1000, "M" by 1000000, keeping its own case;
// anything else divides by 1 and shows no prefix.
struct HBETE30Scale {
  std::string Prefix;
  double Factor = 1;
};
[[nodiscard]] HBETE30Scale HBETE30ScaleOf(const std::string& prefix);

// "H", the Id and three spaces before the identification when Ids are shown.
[[nodiscard]] std::string HBETE30Caption(const std::string& Id, const std::string& Identification, bool ShowId);

// The texts of value labels 0 to 58 from the record; `scale` applies to the
// energies and powers. The means of voltages, currents and frequency are the
// sums over the samples (over 1 without samples).
[[nodiscard]] std::array<std::string, 59> HBETE30ValueTexts(const HBETE30IntervalVars& record,
                                                            const HBETE30Scale& scale,
                                                            const LocaleInfo& locale = CurrentLocale());

}  // namespace vexor
