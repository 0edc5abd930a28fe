// The Id of an older unit: a decimal 32-bit number, whose exportation
// folders are made when it is assigned.
#pragma once

#include <cstdint>
#include <string>

#include "platform/DaoStatus.h"

namespace vexor {

// Converts the text (spaces around it allowed) into `number` and makes the
// unit type's exportation folders for it. A text that is not a 32-bit
// number fails with a type-mismatch or overflow error, `number` unchanged
// and no folder made.
DaoStatus LegacyUnitIdLet(std::int32_t unitType, const std::string& text, std::int32_t& number);

}  // namespace vexor
