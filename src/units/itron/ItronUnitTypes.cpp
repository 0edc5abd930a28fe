// The Itron meter unit types.
#include "units/itron/ItronUnitTypes.h"

#include "units/framework/cMeterUnitBase.h"
#include "units/itron/ItronQ1000Files.h"
#include "units/itron/Unit_Itron_Q1000.h"
#include "units/itron/modUnit_Itron_Q1000.h"

namespace vexor {

// Adds the Itron-Q1000 to the registry as code 70, the number Unit_Itron_Q1000::kUnitType repeats
// when the unit looks up its own row and folders, so the two must stay equal. The schema, settings
// reader and factory are handed over as functions for the registry to call, while the export
// writers are obtained here, once, during registration.
void RegisterItronUnitTypes(UnitTypeRegistry& registry) {
  registry.Register({
      .code = 70,
      .name = "Itron-Q1000",
      .description = "meter",
      .className = "Unit_Itron_Q1000",
      .created = true,
      .settingsTable = "Unidades remotas Itron-Q1000",
      .databasePrefix = "Itron-Q1000-",
      .keyPrefix = "Itron-Q1000-",
      .logPrefix = "Itron-Q1000 ",
      .exportFolderPrefix = "Itron-Q1000 ",
      .exportSubfolders = {"CCEE-XML/", "CCEE-TXT/", "XLS/", "TXT/"},
      .idForm = UnitIdForm::EightDigits,
      .family = UnitFamily::Meter,
      .exportColumns = true,
      .meterImage = "Itron",
      .meterModel = "-",
      .schema = GetItronQ1000DatabaseSchema,
      .factory = [] { return std::unique_ptr<Unit_>(std::make_unique<Unit_Itron_Q1000>()); },
      .readSettings = ReadMeterLoadAhead,
      .exportWriters = itron::ItronQ1000ExportWriters(),
  });
}

}  // namespace vexor
