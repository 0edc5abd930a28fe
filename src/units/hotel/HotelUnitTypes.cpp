// The hotel occupancy unit types. Its driver is not built yet: no factory.
#include "units/hotel/HotelUnitTypes.h"

#include "units/hotel/modUnit_Fidelio.h"

namespace vexor {

void RegisterHotelUnitTypes(UnitTypeRegistry& registry) {
  registry.Register({
      .code = 100,
      .name = "Fidelio",
      .description = "hotel occupancy",
      .className = "Unit_Fidelio",
      .created = true,
      .settingsTable = "Unidades remotas Fidelio",
      .databasePrefix = "Fidelio-",
      .keyPrefix = "Fidelio-",
      .logForm = UnitLogForm::NoRecord,
      .exportFolderPrefix = "Fidelio ",
      .exportSubfolders = {"XLS/", "TXT/"},
      .idForm = UnitIdForm::SixDigits,
      .family = UnitFamily::Hotel,
      .schema = GetFidelioDatabaseSchema,
  });
}

}  // namespace vexor
