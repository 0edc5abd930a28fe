// The NBR 14522 and condominium meter unit types.
#include "units/nbr14522/Nbr14522UnitTypes.h"

#include "units/framework/cMeterUnitBase.h"
#include "units/nbr14522/Unit_LandisGyr_E34A.h"
#include "units/nbr14522/modUnit_LandisGyr_E34A.h"
#include "units/nbr14522/Unit_NBR14522.h"
#include "units/nbr14522/modUnit_NBR14522.h"

namespace vexor {

namespace {
// Where the units the factory makes send their billing exports; set once by
// the registration, before any unit is made.
INbr14522BillingExport* billingExport = nullptr;
}  // namespace

// Describes unit types 50 and 90 to the registry: names, folders, schema and the factory that
// makes each unit. The type 50 factory captures nothing, so the billing export reaches it through
// a file-level pointer set here first. That pointer is not owned and has to stay valid for as long
// as units can be made and can export. A later call would replace it for units made from then on.
void RegisterNbr14522UnitTypes(UnitTypeRegistry& registry, const Nbr14522Exports& exports) {
  billingExport = exports.Billing;
  registry.Register({
      .code = 50,
      .name = "NBR14522",
      .description = "NBR 14522 meter",
      .className = "Unit_NBR14522",
      .created = true,
      .settingsTable = "Unidades remotas NBR14522",
      .keyPrefix = "NBR14522-",
      .logPrefix = "NBR14522 ",
      .exportFolderPrefix = "Medidor ",
      .exportSubfolders = {"NBR14522-Público/", "NBR14522-FK7/", "CCEE-XML/", "CCEE-TXT/", "XLS/", "TXT/"},
      .idForm = UnitIdForm::EightDigits,
      .family = UnitFamily::Meter,
      .exportColumns = true,
      .meterImage = "Meter",
      .meterModel = "-",
      .schema = GetNBR14522DatabaseSchema,
      .factory =
          [] {
            // Held as the concrete type until SetBillingExport has been called, then moved into
            // the base pointer the registry expects. The pointer is read when a unit is made, not
            // when the type is registered.
            auto unit = std::make_unique<Unit_NBR14522>();
            unit->SetBillingExport(billingExport);
            return std::unique_ptr<Unit_>(std::move(unit));
          },
      .exportWriters = exports.Writers,
  });
  // Type 90 gets no billing export and no export writers. Its code and name are the ones its
  // LoadSettings passes when it opens the settings row, so the two must agree.
  registry.Register({
      .code = 90,
      .name = "Landis+Gyr-E34A",
      .description = "condominium meter",
      .className = "Unit_LandisGyr_E34A",
      .created = true,
      .settingsTable = "Unidades remotas Landis+Gyr-E34A",
      .databasePrefix = "Landis+Gyr-E34A-",
      .keyPrefix = "Landis+Gyr-E34A-",
      .logPrefix = "Landis+Gyr-E34A ",
      .exportFolderPrefix = "Landis+Gyr-E34A ",
      .exportSubfolders = {"XLS/", "TXT/"},
      .idForm = UnitIdForm::EightDigits,
      .family = UnitFamily::Meter,
      .hasMasterId = true,
      .meterImage = "LandisGyr",
      .meterModel = "-",
      .schema = GetLandisGyrE34ADatabaseSchema,
      .factory = [] { return std::unique_ptr<Unit_>(std::make_unique<Unit_LandisGyr_E34A>()); },
      .readSettings = ReadMeterLoadAhead,
      .webExchange = true,
  });
}

}  // namespace vexor
