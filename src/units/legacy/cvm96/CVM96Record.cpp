// Quantity names of the analyser's record.
#include "units/legacy/cvm96/CVM96Record.h"

#include <string>
#include <vector>

namespace vexor {

namespace {

// Builds the field-name stems once and answers lookups by position. The order must match the
// CVM96Q constants: 40 listed names, then 15 "DHi" names per phase from positions 40, 55 and 70,
// 85 in all.
std::vector<std::string> MakeNames() {
  std::vector<std::string> n = {"P",     "P1",    "P2",  "P3",  "Q",   "Q1",    "Q2",    "Q3",    "S",     "S1",
                                "S2",    "S3",    "FP",  "FP1", "FP2", "FP3",   "Corr",  "Corr1", "Corr2", "Corr3",
                                "f",     "Vf",    "Vf1", "Vf2", "Vf3", "V",     "V12",   "V23",   "V31",   "I",
                                "I1",    "I2",    "I3",  "In",  "DHTv1", "DHTv2", "DHTv3", "DHTi1", "DHTi2", "DHTi3"};
  for (int phase = 1; phase <= 3; ++phase)
    for (int h = 1; h <= 15; ++h) n.push_back("DHi" + std::to_string(phase) + "-" + std::to_string(h));
  return n;
}

const std::vector<std::string>& Names() {
  static const std::vector<std::string> names = MakeNames();
  return names;
}

}  // namespace

std::string_view CVM96QuantityName(std::size_t position) {
  // The views point into the static list and stay valid; a position past the end gives an empty
  // view.
  return position < Names().size() ? std::string_view(Names()[position]) : std::string_view();
}

bool CVM96HasAverageField(std::size_t p) {
  using namespace CVM96Q;
  // Of the 85 positions, the test below excludes 17: P, Q, the twelve from S to Corr3, Vf, V and
  // I.
  if (p >= kCVM96Quantities) return false;
  // Three-phase values and the derived S, FP and Corr per phase are kept only as extremes.
  return !(p == P || p == Q || (p >= S && p <= Corr1 + 2) || p == Vf || p == V || p == I);
}

}  // namespace vexor
