// The ION meter unit type.
#include "units/ion/IonUnitTypes.h"

#include "units/framework/cMeterUnitBase.h"
#include "units/ion/IonExportation.h"
#include "units/ion/Unit_PM_ION.h"
#include "units/ion/modUnit_PM_ION.h"

namespace vexor {

namespace {
// Makes a new unit on each call and hands its ownership to the caller as the base type.
std::unique_ptr<Unit_> CreatePMION() { return std::make_unique<Unit_PM_ION>(); }
}  // namespace

void RegisterIonUnitTypes(UnitTypeRegistry& registry) {
  // Designated initializers must follow the order in which the members are declared, and a member
  // left out takes its default. CreatePMION is passed by name and runs when a unit is wanted,
  // while IonExportWriters() is called here, once per registration.
  registry.Register({
      .code = 200,
      .name = "PM-ION",
      .description = "meter",
      .className = "Unit_PM_ION",
      .created = true,
      .settingsTable = "Unidades remotas PM-ION",
      .databasePrefix = "PM-ION-",
      .keyPrefix = "PM-ION-",
      .logPrefix = "PM-ION ",
      .exportFolderPrefix = "PM-ION ",
      .exportSubfolders = {"CCEE-XML/", "CCEE-TXT/", "XLS/", "TXT/"},
      .idForm = UnitIdForm::EightDigits,
      .family = UnitFamily::Meter,
      .exportColumns = true,
      .meterImage = "ION",
      .meterModel = "-",
      .schema = GetPMIONDatabaseSchema,
      .dayWindowSeconds = kPMIONDayWindowSeconds,
      .factory = CreatePMION,
      .readSettings = ReadMeterLoadAhead,
      .exportWriters = ion::IonExportWriters(),
      .webExchange = true,
  });
}

}  // namespace vexor
