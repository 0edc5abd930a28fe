/*
 * Holds two program-wide lists about the last load of the settings: units that failed to load and
 * units whose settings were recreated. Each setter replaces its whole list, so results of an
 * earlier load do not linger, and the lookups search by unit type and Id together.
 */
#include "units/framework/UnitLoadFailures.h"

#include <utility>

namespace vexor {

namespace {

// A static inside the function is built on the first call, so the list exists whenever it is first
// used, even during start-up of other statics.
std::vector<UnitLoadFailure>& Failures() {
  static std::vector<UnitLoadFailure> failures;
  return failures;
}

std::vector<UnitSettingsRecreated>& Recreated() {
  static std::vector<UnitSettingsRecreated> units;
  return units;
}

}  // namespace

std::string SettingsRecreatedText(bool fromList) {
  return fromList ? "configurações recriadas com o nome e a conexão que a lista de unidades guarda dela; as demais "
                    "voltam do servidor, se ele as guarda"
                  : "configurações recriadas com as de uma nova unidade do tipo, sem a conexão, que a lista de "
                    "unidades não guardava: ela não é lida até que a conexão seja informada e ela seja habilitada; "
                    "confira o nome, a conexão e as demais";
}

void SetUnitLoadFailures(std::vector<UnitLoadFailure> failures) { Failures() = std::move(failures); }

// The reference is to the live list, so its contents change with the next SetUnitLoadFailures;
// copy it to keep a result.
const std::vector<UnitLoadFailure>& UnitLoadFailures() { return Failures(); }

std::optional<std::string> UnitLoadFailureOf(std::int32_t unitType, const std::string& id) {
  for (const UnitLoadFailure& f : Failures())
    if (f.UnitType == unitType && f.Id == id) return f.Reason;
  return std::nullopt;
}

void SetUnitsSettingsRecreated(std::vector<UnitSettingsRecreated> units) { Recreated() = std::move(units); }

const std::vector<UnitSettingsRecreated>& UnitsSettingsRecreated() { return Recreated(); }

std::optional<std::string> UnitSettingsRecreatedOf(std::int32_t unitType, const std::string& id) {
  for (const UnitSettingsRecreated& u : Recreated())
    if (u.UnitType == unitType && u.Id == id) return SettingsRecreatedText(u.FromList);
  return std::nullopt;
}

}  // namespace vexor
