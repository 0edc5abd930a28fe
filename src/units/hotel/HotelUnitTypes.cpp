// The hotel occupancy unit types.
#include "units/hotel/HotelUnitTypes.h"

#include "units/framework/SettingsRows.h"
#include "units/hotel/FidelioFileCheck.h"
#include "units/hotel/Unit_Fidelio.h"
#include "units/hotel/modUnit_Fidelio.h"

namespace vexor {

// Registering builds no unit: the entry holds only data and functions, and the factory makes a
// Unit_Fidelio when it is called.
void RegisterHotelUnitTypes(UnitTypeRegistry& registry) {
  // The key prefix is spelled out again in Unit_Fidelio::Id, which puts the unit's key together,
  // so changing the text here alone would make the two disagree.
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
      .factory = [] { return std::unique_ptr<Unit_>(std::make_unique<Unit_Fidelio>()); },
      .readSettings = ReadSettingsRowAhead,
      .fileCheck = FidelioFileCheck,
      .webExchange = true,
  });
}

}  // namespace vexor
