// The units that the last load of the settings could not create, each with
// why: the loader names them, the setup window shows a unit's own on its page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vexor {

// Why a unit whose file holds no settings row for it was not loaded.
inline constexpr const char* kNoSettingsRowText = "sem configurações no seu banco de dados";
// The start of why a unit whose settings a read refused did not load.
inline constexpr const char* kSettingsUnreadableText = "suas configurações não puderam ser lidas";

struct UnitLoadFailure {
  std::int32_t UnitType = 0;
  std::string Id;
  std::string Reason;
  // The name typed for the unit, as its file holds it; empty when unknown.
  std::string Identification;
  bool operator==(const UnitLoadFailure&) const = default;
};

// A unit whose file held no settings row for it, loaded all the same with
// the row the last load made again of what the unit list keeps of it.
struct UnitSettingsRecreated {
  std::int32_t UnitType = 0;
  std::string Id;
  // The name the list keeps; empty when it keeps none.
  std::string Identification;
  // The row says how the unit is reached (the list's link, or the server its
  // context names); false: nothing does, and the unit is not polled until
  // the user gives its link.
  bool FromList = false;
  bool operator==(const UnitSettingsRecreated&) const = default;
};

// What the start-up box and the unit's page say of it: which settings to check.
std::string SettingsRecreatedText(bool fromList);

void SetUnitLoadFailures(std::vector<UnitLoadFailure> failures);
const std::vector<UnitLoadFailure>& UnitLoadFailures();
// Why the unit was not loaded; nothing when it was (or was not listed).
std::optional<std::string> UnitLoadFailureOf(std::int32_t unitType, const std::string& id);

void SetUnitsSettingsRecreated(std::vector<UnitSettingsRecreated> units);
const std::vector<UnitSettingsRecreated>& UnitsSettingsRecreated();
// SettingsRecreatedText of the unit; nothing when the last load did not
// recreate its settings.
std::optional<std::string> UnitSettingsRecreatedOf(std::int32_t unitType, const std::string& id);

}  // namespace vexor
