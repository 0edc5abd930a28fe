// The layout the flow (HX) and quantities (HY) registrars share: they differ only
// in the channel coefficients and in their measurement fields.
#pragma once

#include <initializer_list>
#include <string>

#include "units/framework/DatabaseTableSchema.h"

namespace vexor {

DatabaseSchema ChannelRegistrarSchema(std::initializer_list<const char*> coefficients,
                                      DatabaseTableSchema measurements);

}  // namespace vexor
