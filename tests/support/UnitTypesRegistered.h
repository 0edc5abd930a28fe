// Included by a test executable whose code asks the unit type registry: every
// unit type is registered before the first test, as the program does at start.
#pragma once

#include <gtest/gtest.h>

#include "units/registry/RegisterAllUnitTypes.h"

namespace vexor::test {

class UnitTypesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { RegisterAllUnitTypes(); }
};

// One per executable, however many files include this.
inline ::testing::Environment* const kUnitTypesEnvironment =
    ::testing::AddGlobalTestEnvironment(new UnitTypesEnvironment);

}  // namespace vexor::test
