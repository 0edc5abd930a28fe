// The maker's registrar and virtual unit types (the flow and quantities
// registrars are described beside their classes, in channels/).
#include "units/vexor/VexorUnitTypes.h"

#include <memory>

#include "units/vexor/Unit_Vexor.h"
#include "units/vexor/VexorSettingsReader.h"
#include "units/vexor/modUnit_Vexor.h"

namespace vexor {

// Enters six unit types in the registry, under the codes -3, -1, 0, 1, 2 and 3. They share the
// name, the class, the key prefix and the settings reader, which tells a meter from a virtual unit
// by the length of the Id. The meter types differ mainly in code, description and log prefix,
// while the virtual unit also has its own table, Id form, family and schema. No unit or schema is
// made here: each entry carries functions that make them when called.
void RegisterVexorUnitTypes(UnitTypeRegistry& registry) {
  // Designated initializers must follow the order in which the struct declares its fields, and a
  // field left out takes its default. The virtual unit leaves out databaseIdChars, logPrefix and
  // webExchange, turns databaseNamed off and asks for its schema with true.
  registry.Register({
      .code = -3,
      .name = "Vexor",
      .description = "virtual unit (sum of other units)",
      .className = "Unit_Vexor",
      .created = true,
      .settingsTable = "Unidades virtuais Vexor",
      .keyPrefix = "Vexor-",
      .logForm = UnitLogForm::EmptyId,
      .exportFolderPrefix = "Vexor ",
      .exportSubfolders = {"XLS/", "TXT/", "Plug-in/"},
      .idForm = UnitIdForm::Virtual,
      .family = UnitFamily::Virtual,
      .databaseNamed = false,
      .schema = [] { return GetVexorDatabaseSchema(true); },
      .factory = [] { return std::unique_ptr<Unit_>(std::make_unique<Unit_Vexor>()); },
      .readSettings = ReadVexorLoadAhead,
  });
  // The meter entries share one settings table and ask for the schema with false. A
  // databaseIdChars of 6 matches the serial digits that lead a meter's Id: "123456-1" and
  // "123456-2" have the same six, and the settings reader looks for the lowest meter among the
  // rows of one file.
  registry.Register({
      .code = -1,
      .name = "Vexor",
      .description = "maker's legacy registrars and controllers (MW7L, MW3L, older TZK)",
      .className = "Unit_Vexor",
      .created = true,
      .settingsTable = "Unidades remotas Vexor",
      .databaseIdChars = 6,
      .keyPrefix = "Vexor-",
      .logPrefix = "Vexor ",
      .exportFolderPrefix = "Vexor ",
      .exportSubfolders = {"XLS/", "TXT/", "Plug-in/"},
      .exportFoldersType = 3,
      .idForm = UnitIdForm::RegistrarMeter,
      .family = UnitFamily::Registrar,
      .schema = [] { return GetVexorDatabaseSchema(false); },
      .factory = [] { return std::unique_ptr<Unit_>(std::make_unique<Unit_Vexor>()); },
      .readSettings = ReadVexorLoadAhead,
      .webExchange = true,
  });
  // Differs from the entry of code -1 only in code, description and log prefix, which here names a
  // model.
  registry.Register({
      .code = 0,
      .name = "Vexor",
      .description = "maker's 4-channel pulse registrar MW7",
      .className = "Unit_Vexor",
      .created = true,
      .settingsTable = "Unidades remotas Vexor",
      .databaseIdChars = 6,
      .keyPrefix = "Vexor-",
      .logPrefix = "Vexor-MW7L ",
      .exportFolderPrefix = "Vexor ",
      .exportSubfolders = {"XLS/", "TXT/", "Plug-in/"},
      .exportFoldersType = 3,
      .idForm = UnitIdForm::RegistrarMeter,
      .family = UnitFamily::Registrar,
      .schema = [] { return GetVexorDatabaseSchema(false); },
      .factory = [] { return std::unique_ptr<Unit_>(std::make_unique<Unit_Vexor>()); },
      .readSettings = ReadVexorLoadAhead,
      .webExchange = true,
  });
  // Nothing is shared between the entries, so a setting meant for both pulse registrars has to be
  // changed here and under code 0.
  registry.Register({
      .code = 1,
      .name = "Vexor",
      .description = "maker's 1-channel pulse registrar MW3",
      .className = "Unit_Vexor",
      .created = true,
      .settingsTable = "Unidades remotas Vexor",
      .databaseIdChars = 6,
      .keyPrefix = "Vexor-",
      .logPrefix = "Vexor-MW3L ",
      .exportFolderPrefix = "Vexor ",
      .exportSubfolders = {"XLS/", "TXT/", "Plug-in/"},
      .exportFoldersType = 3,
      .idForm = UnitIdForm::RegistrarMeter,
      .family = UnitFamily::Registrar,
      .schema = [] { return GetVexorDatabaseSchema(false); },
      .factory = [] { return std::unique_ptr<Unit_>(std::make_unique<Unit_Vexor>()); },
      .readSettings = ReadVexorLoadAhead,
      .webExchange = true,
  });
  // The controller belongs to the registrar family as well, with the same Id form, schema and
  // reader as the pulse registrars.
  registry.Register({
      .code = 2,
      .name = "Vexor",
      .description = "maker's tariff-period controller TZK",
      .className = "Unit_Vexor",
      .created = true,
      .settingsTable = "Unidades remotas Vexor",
      .databaseIdChars = 6,
      .keyPrefix = "Vexor-",
      .logPrefix = "Vexor-TZK ",
      .exportFolderPrefix = "Vexor ",
      .exportSubfolders = {"XLS/", "TXT/", "Plug-in/"},
      .exportFoldersType = 3,
      .idForm = UnitIdForm::RegistrarMeter,
      .family = UnitFamily::Registrar,
      .schema = [] { return GetVexorDatabaseSchema(false); },
      .factory = [] { return std::unique_ptr<Unit_>(std::make_unique<Unit_Vexor>()); },
      .readSettings = ReadVexorLoadAhead,
      .webExchange = true,
  });
  // Names no exportFoldersType, unlike codes -1, 0, 1 and 2, which set it to 3, the code of this
  // entry.
  registry.Register({
      .code = 3,
      .name = "Vexor",
      .description = "maker's energy manager QN",
      .className = "Unit_Vexor",
      .created = true,
      .settingsTable = "Unidades remotas Vexor",
      .databaseIdChars = 6,
      .keyPrefix = "Vexor-",
      .logPrefix = "Vexor-QN ",
      .exportFolderPrefix = "Vexor ",
      .exportSubfolders = {"XLS/", "TXT/", "Plug-in/"},
      .idForm = UnitIdForm::RegistrarMeter,
      .family = UnitFamily::Registrar,
      .schema = [] { return GetVexorDatabaseSchema(false); },
      .factory = [] { return std::unique_ptr<Unit_>(std::make_unique<Unit_Vexor>()); },
      .readSettings = ReadVexorLoadAhead,
      .webExchange = true,
  });
}

}  // namespace vexor
