// Per-unit display settings of each measured quantity.
#include "units/framework/VarsGraphPars.h"

#include <array>
#include <utility>

namespace vexor {

// Keeps a unit's display settings in parallel arrays, one element per quantity, and derives
// formats, prefixes and factors from stored codes. RedimPars has to run first, with the last index
// rather than a count: 4 gives five elements, a negative value none. Until then reads answer empty
// text or 0 and writes are dropped, because the accessors go through the bounds-checked helpers
// Text, Number, Write and Element. SetQuantityGraphPars fills limits, format, prefix and factor of
// one quantity and leaves Identification and PU to be set separately.
void VarsGraphPars::RedimPars(std::int32_t lngUBound) {
  const std::size_t n = lngUBound < 0 ? 0 : static_cast<std::size_t>(lngUBound) + 1;
  identification_.assign(n, std::string());
  format_.assign(n, std::string());
  prefix_.assign(n, std::string());
  prefixFactor_.assign(n, 0.0);
  pu_.assign(n, 0.0);
  // Fresh vectors, so that no handle of the old arrays aliases the new ones.
  ymax_ = std::vector<double>(n, 0.0);
  ymin_ = std::vector<double>(n, 0.0);
}

namespace {

// Text returns a reference, so its answer for a bad index must be an object that outlives the
// call.
const std::string kNoText;

const std::string& Text(const std::vector<std::string>& v, std::int32_t i) {
  return i >= 0 && static_cast<std::size_t>(i) < v.size() ? v[static_cast<std::size_t>(i)] : kNoText;
}

double Number(const std::vector<double>& v, std::int32_t i) {
  return i >= 0 && static_cast<std::size_t>(i) < v.size() ? v[static_cast<std::size_t>(i)] : 0.0;
}

template <typename T, typename V>
void Write(std::vector<T>& v, std::int32_t i, V&& value) {
  if (i >= 0 && static_cast<std::size_t>(i) < v.size()) v[static_cast<std::size_t>(i)] = std::forward<V>(value);
}

double* Element(std::vector<double>& v, std::int32_t i) {
  return i >= 0 && static_cast<std::size_t>(i) < v.size() ? &v[static_cast<std::size_t>(i)] : nullptr;
}

}  // namespace

const std::string& VarsGraphPars::Identification(std::int32_t i) const { return Text(identification_, i); }
void VarsGraphPars::Identification(std::int32_t i, std::string v) { Write(identification_, i, std::move(v)); }
const std::string& VarsGraphPars::Format(std::int32_t i) const { return Text(format_, i); }
void VarsGraphPars::Format(std::int32_t i, std::string v) { Write(format_, i, std::move(v)); }
const std::string& VarsGraphPars::Prefix(std::int32_t i) const { return Text(prefix_, i); }
void VarsGraphPars::Prefix(std::int32_t i, std::string v) { Write(prefix_, i, std::move(v)); }

double VarsGraphPars::PrefixFactor(std::int32_t i) const { return Number(prefixFactor_, i); }
void VarsGraphPars::PrefixFactor(std::int32_t i, double v) { Write(prefixFactor_, i, v); }
double VarsGraphPars::PU(std::int32_t i) const { return Number(pu_, i); }
void VarsGraphPars::PU(std::int32_t i, double v) { Write(pu_, i, v); }
double VarsGraphPars::Ymax(std::int32_t i) const { return Number(ymax_, i); }
void VarsGraphPars::Ymax(std::int32_t i, double v) { Write(ymax_, i, v); }
double VarsGraphPars::Ymin(std::int32_t i) const { return Number(ymin_, i); }
void VarsGraphPars::Ymin(std::int32_t i, double v) { Write(ymin_, i, v); }

double* VarsGraphPars::YmaxPtr(std::int32_t i) { return Element(ymax_, i); }
double* VarsGraphPars::YminPtr(std::int32_t i) { return Element(ymin_, i); }

std::string GraphFormat(std::int32_t decimalsCode) {
  static constexpr std::array<const char*, 4> kFormats{"#,###,##0", "#,###,##0.0", "#,###,##0.00", "#,###,##0.000"};
  // The mask keeps the index within the table for any code, negative ones included: 5 & 3 is 1,
  // one decimal.
  return kFormats[static_cast<std::size_t>(decimalsCode & 3)];
}

std::string_view QuantityFieldSuffix(std::int32_t index) {
  static constexpr std::array<std::string_view, kQuantityCount> kSuffixes{"demandas", "fatores de potência", "consumos",
                                                                          "tensões", "correntes"};
  return index >= 0 && index < kQuantityCount ? kSuffixes[static_cast<std::size_t>(index)] : std::string_view();
}

GraphPrefix QuantityPrefix(std::int32_t index, std::int32_t unitCode) {
  switch (index) {
    case 0:  // demands
    case 2:  // consumptions
      // Codes 0 and 3 both mean no prefix. The factor goes with the prefix: 1500 times 0.001 is
      // shown as 1.5 k.
      switch (unitCode & 3) {
        case 1: return {"k", 0.001};
        case 2: return {"M", 0.000001};
        default: return {"", 1};
      }
    case 1:  // power factors
      // Only the lowest bit counts: with it set, 0.92 becomes 92 %.
      return (unitCode & 1) ? GraphPrefix{"%", 100} : GraphPrefix{"", 1};
    case 3:  // voltages
    case 4:  // currents
      // There is no mega step here, so code 2 gives no prefix, where a demand would get "M".
      return (unitCode & 1) ? GraphPrefix{"k", 0.001} : GraphPrefix{"", 1};
    default: return {"", 1};
  }
}

void SetQuantityGraphPars(VarsGraphPars& pars, std::int32_t index, double ymin, double ymax, std::int32_t decimalsCode,
                          std::int32_t unitCode) {
  GraphPrefix p = QuantityPrefix(index, unitCode);
  pars.Ymin(index, ymin);
  pars.Ymax(index, ymax);
  pars.Format(index, GraphFormat(decimalsCode));
  // Moving the text out leaves p.factor intact for the next line.
  pars.Prefix(index, std::move(p.prefix));
  pars.PrefixFactor(index, p.factor);
}

GraphPrefix FlowChannelPrefix(std::int32_t unitCode) {
  // Factors start from cubic metres: 2.5 m³ is 2500 l with code 0.
  switch (unitCode & 3) {
    case 0: return {"l", 1000};
    case 1: return {"m³", 1};
    case 2: return {"10³ · m³", 0.001};
    default: return {"10³ · 10³ · m³", 0.000001};
  }
}

// A NaN fails the comparison too and falls back to the default.
double VoltagePuBase(double stored) { return stored > 0 ? stored : 115; }
double CurrentPuBase(double stored) { return stored > 0 ? stored : 5; }

}  // namespace vexor
