// The text boxes of the facility page: what each holds, and how its text is
// shown, normalised and accepted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexor {

enum class FacilityFieldKind { Text, Number, Date };

// One text box of the page, by its control index.
struct FacilityField {
  std::int32_t Index;
  FacilityFieldKind Kind;
  const char* Shown;       // pattern a stored value is shown with
  const char* Normalised;  // pattern the box is normalised with when left
  std::int32_t MaxLength;
  // Its text goes into the tagged billing texts: no "<" or ">".
  bool TagText;
};
const std::vector<FacilityField>& FacilityFields();
const FacilityField* FacilityFieldOf(std::int32_t index);

// The text a box gets when the user leaves it.
std::string FacilityFieldNormalise(std::int32_t index, const std::string& text);
// A stored number or date as its box shows it.
std::string FacilityFieldShow(std::int32_t index, double value);
// Whether the box takes the text (the tagged-text boxes refuse "<" and ">").
bool FacilityFieldAccepts(std::int32_t index, const std::string& text);

}  // namespace vexor
