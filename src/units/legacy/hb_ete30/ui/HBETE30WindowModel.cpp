// Rules of the meter's window.
#include "units/legacy/hb_ete30/ui/HBETE30WindowModel.h"

#include "common/LocaleFormat.h"
#include "views/unitwindow/UnitWindowFrame.h"

namespace vexor {

namespace {

// The locale's date with a two-digit year and points, then the time.
std::string DateText(double date, const LocaleInfo& locale) {
  std::string pattern = LocaleDateFormat(locale);
  // Shortens "dd/MM/yyyy" to "dd/MM/yy"; a pattern without a four-digit year is used as it is.
  if (const auto at = pattern.find("yyyy"); at != std::string::npos) pattern.replace(at, 4, "yy");
  return FormatDatePattern(date, pattern, locale) + "  " + FormatDatePattern(date, "hh:mm:ss", locale);
}

}  // namespace

HBETE30Scale HBETE30ScaleOf(const std::string& prefix) {
  // The prefix is shown as typed while its case does not change the factor, so "m" also means a
  // million. Any other text, the empty one included, gives no prefix and a factor of 1.
  if (prefix == "K" || prefix == "k") return {prefix, 1000};
  if (prefix == "M" || prefix == "m") return {prefix, 1000000};
  return {"", 1};
}

std::string HBETE30Caption(const std::string& Id, const std::string& Identification, bool ShowId) {
  return UnitWindowCaption(Id, Identification, ShowId, "H");
}

std::array<std::string, 59> HBETE30ValueTexts(const HBETE30IntervalVars& r, const HBETE30Scale& scale,
                                              const LocaleInfo& locale) {
  // The index is the window's label number; the steps below together fill all 59.
  std::array<std::string, 59> t;
  const auto field = [&r](int n) { return HBETE30Field(r, n); };
  // Without samples the divisor is 1, so the sums are shown undivided instead of dividing by zero.
  const double n = r.Samples == 0 ? 1 : r.Samples;
  // With prefix "k", a field of 12500 W reads 12.5 followed by [kW], with the locale's decimal
  // sign.
  const auto scaled = [&](int label, int f, const char* unit) {
    t[static_cast<std::size_t>(label)] =
        FormatNumberPattern(field(f) / scale.Factor, "0.0", locale) + "  [" + scale.Prefix + unit + "]";
  };
  const auto plain = [&](int label, double value, const char* pattern, const char* unit) {
    t[static_cast<std::size_t>(label)] = FormatNumberPattern(value, pattern, locale) + unit;
  };
  t[0] = DateText(r.Date, locale);
  t[5] = DateText(r.LastDate, locale);
  t[10] = std::to_string(r.Samples);
  // Pairs of label and field number: {2, 6} puts field 6, Ep-, in label 2.
  const int wh[6][2] = {{1, 4}, {2, 6}, {6, 5}, {7, 7}, {11, 12}, {12, 13}};
  for (const auto& p : wh) scaled(p[0], p[1], "Wh");
  const int varh[6][2] = {{3, 8}, {4, 10}, {8, 9}, {9, 11}, {13, 14}, {14, 15}};
  for (const auto& p : varh) scaled(p[0], p[1], "varh");
  // Present, mean, minimum, maximum of P, Q, S and FP.
  const int powers[4] = {16, 28, 52, 64};
  const char* units[3] = {"W", "var", "VA"};
  for (int q = 0; q < 3; ++q)
    for (int k = 0; k < 4; ++k) scaled(15 + 4 * q + k, powers[k] + q, units[q]);
  // The power factor is the fourth of each block, hence the + 3, and has no unit to scale.
  for (int k = 0; k < 4; ++k) plain(27 + k, field(powers[k] + 3), "0.000", "");
  // Present, sum over the samples, minimum, maximum of each phase.
  const auto phase = [&](int label, int now, int sum, int min, int max, const char* unit) {
    plain(label, field(now), "0.0", unit);
    plain(label + 1, field(sum) / n, "0.0", unit);
    plain(label + 2, field(min), "0.0", unit);
    plain(label + 3, field(max), "0.0", unit);
  };
  // Four labels per phase: V2 (k = 1) takes labels 35 to 38 from fields 22, 46, 58 and 70.
  // Voltages end at label 42 and currents start at 43.
  for (int k = 0; k < 3; ++k) {
    phase(31 + 4 * k, 21 + k, 45 + k, 57 + k, 69 + k, "  [V]");
    phase(43 + 4 * k, 24 + k, 48 + k, 60 + k, 72 + k, "  [A]");
  }
  // Frequency comes first in Sum but fifth in Now, Min and Max, so its field numbers are 32
  // against 20, 56 and 68.
  phase(55, 20, 32, 56, 68, "  [Hz]");
  return t;
}

}  // namespace vexor
