// The older meter unit types. None of these becomes an object. Kron TKE and H&B ETE30 share the ABB PCD layout (no
// database of their own).
#include "units/legacy/LegacyUnitTypes.h"

#include "units/legacy/modUnit_ABB_PCD.h"
#include "units/legacy/modUnit_Circutor_CVM96.h"
#include "units/legacy/modUnit_Kron_MKM.h"
#include "units/legacy/modUnit_Yokogawa_2480D.h"

namespace vexor {

// Fills the given registry with seven meter types, one Register call each, and keeps no state of
// its own. An entry ties a numeric code to a settings table, to the prefixes for databases, logs
// and export folders, and, where one is given, to the function that supplies the database schema.
// All seven use the same Id form, the same two export subfolders and no meter context. The fields
// of a new entry must follow the order in which the entry type declares them, since C++ designated
// initialisers cannot be reordered, and a field left out takes its default.
void RegisterLegacyUnitTypes(UnitTypeRegistry& registry) {
  // The one entry here that sets className; the others leave that field at its default.
  registry.Register({
      .code = 10,
      .name = "Circutor-CVM96",
      .description = "analyser",
      .className = "Unit_Circutor_CVM96",
      .settingsTable = "Unidades remotas Circutor-CVM96",
      .databasePrefix = "Circutor-CVM96-",
      .logPrefix = "Circutor-CVM96 ",
      .exportFolderPrefix = "Circutor-CVM96 ",
      .exportSubfolders = {"XLS/", "TXT/"},
      .idForm = UnitIdForm::SixOrEightDigits,
      .family = UnitFamily::Meter,
      .keepsMeterContext = false,
      .meterImage = "Circutor",
      .meterModel = "-CVM96-",
      .schema = GetCircutorCVM96DatabaseSchema,
  });
  // The two Yokogawa types share a meterImage, so the meterModel text is what tells them apart.
  registry.Register({
      .code = 20,
      .name = "Yokogawa-2480D",
      .description = "legacy meter",
      .settingsTable = "Unidades remotas Yokogawa-2480D",
      .databasePrefix = "Yokogawa-2480D-",
      .logPrefix = "Yokogawa-2480D ",
      .exportFolderPrefix = "Yokogawa-2480D ",
      .exportSubfolders = {"XLS/", "TXT/"},
      .idForm = UnitIdForm::SixOrEightDigits,
      .family = UnitFamily::Meter,
      .keepsMeterContext = false,
      .meterImage = "Yokogawa",
      .meterModel = "-2480D-",
      .schema = GetYokogawa2480DDatabaseSchema,
  });
  // No schema function is given here, so the field keeps its default, and code that uses it must
  // allow for that.
  registry.Register({
      .code = 21,
      .name = "Yokogawa-UPD600",
      .description = "legacy meter",
      .settingsTable = "Unidades remotas Yokogawa-UPD600",
      .databasePrefix = "Yokogawa-UPD600-",
      .logPrefix = "Yokogawa-UPD600 ",
      .exportFolderPrefix = "Yokogawa-UPD600 ",
      .exportSubfolders = {"XLS/", "TXT/"},
      .idForm = UnitIdForm::SixOrEightDigits,
      .family = UnitFamily::Meter,
      .keepsMeterContext = false,
      .meterImage = "Yokogawa",
      .meterModel = "-UPD600-",
  });
  registry.Register({
      .code = 30,
      .name = "Kron-MKM",
      .description = "legacy meter",
      .settingsTable = "Unidades remotas Kron-MKM",
      .databasePrefix = "Kron-MKM-",
      .logPrefix = "Kron-MKM ",
      .exportFolderPrefix = "Kron-MKM ",
      .exportSubfolders = {"XLS/", "TXT/"},
      .idForm = UnitIdForm::SixOrEightDigits,
      .family = UnitFamily::Meter,
      .keepsMeterContext = false,
      .meterImage = "Kron",
      .meterModel = "-MKM-",
      .schema = GetKronMKMDatabaseSchema,
  });
  // The schema function is the one codes 40 and 60 also use. The prefixes differ, so databases of
  // the same layout still get names of their own type.
  registry.Register({
      .code = 31,
      .name = "Kron-TKE",
      .description = "legacy meter",
      .settingsTable = "Unidades remotas Kron-TKE",
      .databasePrefix = "Kron-TKE-",
      .logPrefix = "Kron-TKE ",
      .exportFolderPrefix = "Kron-TKE ",
      .exportSubfolders = {"XLS/", "TXT/"},
      .idForm = UnitIdForm::SixOrEightDigits,
      .family = UnitFamily::Meter,
      .keepsMeterContext = false,
      .meterImage = "Kron",
      .meterModel = "-TKE-",
      .schema = GetABBPCDDatabaseSchema,
  });
  // The ampersand stays in the name and the settings table but is left out of the database, log
  // and folder prefixes, so the two spellings must not be swapped.
  registry.Register({
      .code = 40,
      .name = "H&B-ETE30",
      .description = "legacy meter",
      .settingsTable = "Unidades remotas H&B-ETE30",
      .databasePrefix = "HB-ETE30-",
      .logPrefix = "HB-ETE30 ",
      .exportFolderPrefix = "HB-ETE30 ",
      .exportSubfolders = {"XLS/", "TXT/"},
      .idForm = UnitIdForm::SixOrEightDigits,
      .family = UnitFamily::Meter,
      .keepsMeterContext = false,
      .meterImage = "HB",
      .meterModel = "-ETE30-",
      .schema = GetABBPCDDatabaseSchema,
  });
  // The code has to stay equal to kUnitTypeABBPCD, under which the controller class makes its
  // folders and its window is registered.
  registry.Register({
      .code = 60,
      .name = "ABB-PCD",
      .description = "legacy meter",
      .settingsTable = "Unidades remotas ABB-PCD",
      .databasePrefix = "ABB-PCD-",
      .logPrefix = "ABB-PCD ",
      .exportFolderPrefix = "ABB-PCD ",
      .exportSubfolders = {"XLS/", "TXT/"},
      .idForm = UnitIdForm::SixOrEightDigits,
      .family = UnitFamily::Meter,
      .keepsMeterContext = false,
      .meterImage = "ABB",
      .meterModel = "-PCD-",
      .schema = GetABBPCDDatabaseSchema,
  });
}

}  // namespace vexor
