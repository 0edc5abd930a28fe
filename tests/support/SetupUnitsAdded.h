// Units added in the setup window's tree as a user adds them, then saved.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "setup/SetupSettings.h"
#include "setup/SetupUnitOps.h"

namespace vexor::test {

// Each entry goes in as "Nova unidade" puts it, below the ones before it.
inline SetupUnitsState UnitsAsAdded(std::initializer_list<NewUnitEntry> entries) {
  SetupUnitsState s;
  s.Tree.AddRoot("Units", "Menu Unidades (padrão)", "MenuClosed");
  for (const NewUnitEntry& e : entries) {
    std::string key = UnitNodeInsert(s, "Units");
    if (UnitAddNew(s, key, e, {}) != UnitAddResult::Added) ADD_FAILURE() << "not added";
    for (std::string next; !(next = UnitNodeMove(s, key, true)).empty();) key = next;
  }
  return s;
}

inline ::testing::AssertionResult SaveSetupUnits(SetupUnitsState& s, const std::string& dataFolder,
                                                 const std::string& exportFolder) {
  SetupEnvironment env;
  env.DataFolder = dataFolder;
  env.ExportFolder = exportFolder;
  const SetupResult saved = UnitsSave(s, env);
  if (!saved.Ok) return ::testing::AssertionFailure() << saved.Message;
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult SaveUnitsAsAdded(std::initializer_list<NewUnitEntry> entries,
                                                   const std::string& dataFolder, const std::string& exportFolder) {
  SetupUnitsState s = UnitsAsAdded(entries);
  return SaveSetupUnits(s, dataFolder, exportFolder);
}

}  // namespace vexor::test
