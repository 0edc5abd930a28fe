// The maker's flow (HX) and quantities (HY) registrar unit types.
#include "units/vexor/channels/VexorChannelsUnitTypes.h"

#include <memory>

#include "units/framework/cMeterUnitBase.h"
#include "units/vexor/channels/Unit_Vexor_HX.h"
#include "units/vexor/channels/Unit_Vexor_HY.h"
#include "units/vexor/modUnit_Vexor_HX.h"
#include "units/vexor/modUnit_Vexor_HY.h"

namespace vexor {

// Both entries use the same settings table and key prefix; the code, schema, log prefix and
// factory tell the types apart. Each factory builds a new unit and hands its ownership to the
// caller as the base type.
void RegisterVexorChannelsUnitTypes(UnitTypeRegistry& registry) {
  // Code 4 is also the number under which RegisterChannelsUnitWindows registers the HX window, so
  // the two must change together.
  registry.Register({
      .code = 4,
      .name = "Vexor",
      .description = "maker's flow registrar HX",
      .className = "Unit_Vexor_HX",
      .created = true,
      .settingsTable = "Unidades remotas Vexor",
      .keyPrefix = "Vexor-",
      .logPrefix = "Vexor-HX ",
      .exportFolderPrefix = "Vexor ",
      .exportSubfolders = {"XLS/", "TXT/", "Plug-in/"},
      .idForm = UnitIdForm::SixDigits,
      .family = UnitFamily::Channels,
      .schema = GetVexorHXDatabaseSchema,
      .factory = [] { return std::unique_ptr<Unit_>(std::make_unique<Unit_Vexor_HX>()); },
      .readSettings = ReadMeterLoadAheadWithPrevious,
      .webExchange = true,
  });
  // Code 5 must agree with Unit_Vexor_HY::InfoType and with the tests for type 5 in the window
  // model, where another number would be treated as a flow registrar.
  registry.Register({
      .code = 5,
      .name = "Vexor",
      .description = "maker's quantities registrar HY",
      .className = "Unit_Vexor_HY",
      .created = true,
      .settingsTable = "Unidades remotas Vexor",
      .keyPrefix = "Vexor-",
      .logPrefix = "Vexor-HY ",
      .exportFolderPrefix = "Vexor ",
      .exportSubfolders = {"XLS/", "TXT/", "Plug-in/"},
      .idForm = UnitIdForm::SixDigits,
      .family = UnitFamily::Channels,
      .schema = GetVexorHYDatabaseSchema,
      .factory = [] { return std::unique_ptr<Unit_>(std::make_unique<Unit_Vexor_HY>()); },
      .readSettings = ReadMeterLoadAheadWithPrevious,
      .webExchange = true,
  });
}

}  // namespace vexor
