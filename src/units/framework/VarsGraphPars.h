// Per-unit display settings of each measured quantity: axis limits, number
// format, unit prefix and per-unit base, indexed by the quantity's number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexor {

class VarsGraphPars {
 public:
  // Gives every array the indices 0 to lngUBound, discarding their contents.
  // Handles from YmaxPtr/YminPtr become invalid.
  void RedimPars(std::int32_t lngUBound);
  // -1 until RedimPars gave the arrays a size.
  std::int32_t UBound() const { return static_cast<std::int32_t>(ymax_.size()) - 1; }

  // Whether lngIndex lies in 0 to UBound(). Every member checks it: outside
  // that range a read answers the empty text or 0, a write changes nothing
  // and a handle is nullptr.
  bool ValidIndex(std::int32_t lngIndex) const { return lngIndex >= 0 && lngIndex <= UBound(); }

  const std::string& Identification(std::int32_t lngIndex) const;
  void Identification(std::int32_t lngIndex, std::string strValue);
  const std::string& Format(std::int32_t lngIndex) const;
  void Format(std::int32_t lngIndex, std::string strValue);
  const std::string& Prefix(std::int32_t lngIndex) const;
  void Prefix(std::int32_t lngIndex, std::string strValue);

  double PrefixFactor(std::int32_t lngIndex) const;
  void PrefixFactor(std::int32_t lngIndex, double dblValue);
  double PU(std::int32_t lngIndex) const;
  void PU(std::int32_t lngIndex, double dblValue);
  double Ymax(std::int32_t lngIndex) const;
  void Ymax(std::int32_t lngIndex, double dblValue);
  double Ymin(std::int32_t lngIndex) const;
  void Ymin(std::int32_t lngIndex, double dblValue);

  // The element itself, so the graph control can change a limit later;
  // valid until the next RedimPars; nullptr for an index out of range.
  double* YmaxPtr(std::int32_t lngIndex);
  double* YminPtr(std::int32_t lngIndex);

 private:
  std::vector<std::string> identification_;
  std::vector<std::string> format_;
  std::vector<std::string> prefix_;
  std::vector<double> prefixFactor_;
  std::vector<double> pu_;
  std::vector<double> ymax_;
  std::vector<double> ymin_;
};

// What the unit classes fill from their stored codes.

// Number format of a decimals code; only its low two bits count
// ("#,###,##0" to "#,###,##0.000").
std::string GraphFormat(std::int32_t decimalsCode);

struct GraphPrefix {
  std::string prefix;
  double factor = 1;
};

// Quantities of the meter classes, by index: 0 demands, 1 power factors,
// 2 consumptions, 3 voltages, 4 currents.
inline constexpr std::int32_t kQuantityCount = 5;
// Suffix of the quantity's fields ("Cota mínima - " + suffix, ...); empty
// outside 0 to 4.
std::string_view QuantityFieldSuffix(std::int32_t index);
// Prefix and factor of a quantity for its stored unit code; no prefix and
// factor 1 outside 0 to 4.
GraphPrefix QuantityPrefix(std::int32_t index, std::int32_t unitCode);
// Sets limits, format, prefix and factor of one quantity from its stored values.
void SetQuantityGraphPars(VarsGraphPars& pars, std::int32_t index, double ymin, double ymax, std::int32_t decimalsCode,
                          std::int32_t unitCode);

// Flow registrar channel units: litre, cubic metre and their thousands.
GraphPrefix FlowChannelPrefix(std::int32_t unitCode);

// Per-unit bases ("1 PU - tensões", "1 PU - correntes"): a stored value not
// above 0 falls back to 115 V and 5 A.
double VoltagePuBase(double stored);
double CurrentPuBase(double stored);

}  // namespace vexor
