// Quantity names of the analyser's record.
#include "units/legacy/yokogawa_2480d/Yokogawa2480DRecord.h"

namespace vexor {

std::string_view Yokogawa2480DQuantityName(std::size_t position) {
  // The order must match the positions in Yokogawa2480DQ. A position past the end gives an empty
  // view.
  static constexpr std::array<std::string_view, kYokogawa2480DQuantities> kNames{
      "P", "Q", "S", "FP", "Corr", "f", "Vf", "Vf1", "Vf2", "Vf3", "V", "V12", "V23", "V31", "I", "I1", "I2", "I3"};
  return position < kNames.size() ? kNames[position] : std::string_view();
}

bool Yokogawa2480DHasAverageField(std::size_t p) {
  using namespace Yokogawa2480DQ;
  // The range tests rely on Vf1 to Vf3 and I1 to I3 having consecutive positions.
  return p == f || (p >= Vf1 && p <= Vf3) || (p >= I1 && p <= I3);
}

}  // namespace vexor
