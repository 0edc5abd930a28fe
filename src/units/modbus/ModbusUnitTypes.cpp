// The Modbus energy meter unit types, each with its factory.
#include "units/modbus/ModbusUnitTypes.h"

#include "units/framework/cMeterUnitBase.h"
#include "units/modbus/modUnit_ABB_IDM96.h"
#include "units/modbus/modUnit_ABB_M1M30.h"
#include "units/modbus/modUnit_Kron_MultK.h"
#include "units/modbus/modUnit_Schneider_PM1200.h"
#include "units/modbus/modUnit_Schneider_PM2100.h"
#include "units/modbus/modUnit_Weg_MMW03.h"

namespace vexor {

namespace {

// Each factory builds one concrete unit and returns it as a std::unique_ptr<Unit_>, so the caller
// owns the unit and handles it through the base type. All six share one signature, which lets them
// fill the factory field of the entries below. They take no arguments because each unit's
// constructor already picks its own model table.
std::unique_ptr<Unit_> CreateABBM1M30() { return std::make_unique<Unit_ABB_M1M30>(); }
std::unique_ptr<Unit_> CreateABBIDM96() { return std::make_unique<Unit_ABB_IDM96>(); }
std::unique_ptr<Unit_> CreateKronMultK() { return std::make_unique<Unit_Kron_MultK>(); }
std::unique_ptr<Unit_> CreateSchneiderPM1200() { return std::make_unique<Unit_Schneider_PM1200>(); }
std::unique_ptr<Unit_> CreateWegMMW03() { return std::make_unique<Unit_Weg_MMW03>(); }
std::unique_ptr<Unit_> CreateSchneiderPM2100() { return std::make_unique<Unit_Schneider_PM2100>(); }

}  // namespace

// Adds six entries in ascending code order, from 32 to 202. The schema and factory fields receive
// the functions themselves, not their results, so this function computes no layout and builds no
// unit. Designated initializers must follow the declaration order of the struct's fields, so a
// newly set field goes in its declared place, and a field left out keeps its default.
void RegisterModbusUnitTypes(UnitTypeRegistry& registry) {
  // The name recurs with different endings: a hyphen closes databasePrefix and keyPrefix, a space
  // closes logPrefix and exportFolderPrefix. meterImage followed by meterModel spells the
  // databasePrefix, here "Kron" and "-MultK-" for "Kron-MultK-". These are separate literals, so a
  // rename has to touch each one.
  registry.Register({
      .code = 32,
      .name = "Kron-MultK",
      .description = "Modbus energy meter",
      .className = "Unit_Kron_MultK",
      .created = true,
      .settingsTable = "Unidades remotas Kron-MultK",
      .databasePrefix = "Kron-MultK-",
      .keyPrefix = "Kron-MultK-",
      .logPrefix = "Kron-MultK ",
      .exportFolderPrefix = "Kron-MultK ",
      .exportSubfolders = {"XLS/", "TXT/"},
      .idForm = UnitIdForm::EightDigits,
      .family = UnitFamily::Meter,
      .modbusMeter = true,
      .hasMasterId = true,
      .exportColumns = true,
      .meterImage = "Kron",
      .meterModel = "-MultK-",
      .schema = GetKronMultKDatabaseSchema,
      .factory = CreateKronMultK,
      .readSettings = ReadMeterLoadAhead,
      .webExchange = true,
  });
  // Accepts Ids of six or eight digits, where the other entries take eight, and leaves hasMasterId
  // unset. That omission goes with GetABBIDM96DatabaseSchema, which passes false for withMasterId;
  // the flag and the schema have to change together.
  registry.Register({
      .code = 61,
      .name = "ABB-IDM96",
      .description = "Modbus energy meter",
      .className = "Unit_ABB_IDM96",
      .created = true,
      .settingsTable = "Unidades remotas ABB-IDM96",
      .databasePrefix = "ABB-IDM96-",
      .keyPrefix = "ABB-IDM96-",
      .logPrefix = "ABB-IDM96 ",
      .exportFolderPrefix = "ABB-IDM96 ",
      .exportSubfolders = {"XLS/", "TXT/"},
      .idForm = UnitIdForm::SixOrEightDigits,
      .family = UnitFamily::Meter,
      .modbusMeter = true,
      .keepsMeterContext = false,
      .exportColumns = true,
      .meterImage = "ABB",
      .meterModel = "-IDM96-",
      .schema = GetABBIDM96DatabaseSchema,
      .factory = CreateABBIDM96,
      .readSettings = ReadMeterLoadAhead,
      .webExchange = true,
  });
  // Sets hasMasterId in step with GetABBM1M30DatabaseSchema, which passes true for withMasterId.
  // Entries 32, 81, 201 and 202 end up with this same layout, since their schema functions forward
  // to it.
  registry.Register({
      .code = 62,
      .name = "ABB-M1M30",
      .description = "Modbus energy meter",
      .className = "Unit_ABB_M1M30",
      .created = true,
      .settingsTable = "Unidades remotas ABB-M1M30",
      .databasePrefix = "ABB-M1M30-",
      .keyPrefix = "ABB-M1M30-",
      .logPrefix = "ABB-M1M30 ",
      .exportFolderPrefix = "ABB-M1M30 ",
      .exportSubfolders = {"XLS/", "TXT/"},
      .idForm = UnitIdForm::EightDigits,
      .family = UnitFamily::Meter,
      .modbusMeter = true,
      .hasMasterId = true,
      .keepsMeterContext = false,
      .exportColumns = true,
      .meterImage = "ABB",
      .meterModel = "-M1M30-",
      .schema = GetABBM1M30DatabaseSchema,
      .factory = CreateABBM1M30,
      .readSettings = ReadMeterLoadAhead,
      .webExchange = true,
  });
  // Carries the same flags as the Kron-MultK entry. keepsMeterContext is not named, so it keeps
  // the struct's default, unlike in the two ABB entries.
  registry.Register({
      .code = 81,
      .name = "Weg-MMW03",
      .description = "Modbus energy meter",
      .className = "Unit_Weg_MMW03",
      .created = true,
      .settingsTable = "Unidades remotas Weg-MMW03",
      .databasePrefix = "Weg-MMW03-",
      .keyPrefix = "Weg-MMW03-",
      .logPrefix = "Weg-MMW03 ",
      .exportFolderPrefix = "Weg-MMW03 ",
      .exportSubfolders = {"XLS/", "TXT/"},
      .idForm = UnitIdForm::EightDigits,
      .family = UnitFamily::Meter,
      .modbusMeter = true,
      .hasMasterId = true,
      .exportColumns = true,
      .meterImage = "Weg",
      .meterModel = "-MMW03-",
      .schema = GetWegMMW03DatabaseSchema,
      .factory = CreateWegMMW03,
      .readSettings = ReadMeterLoadAhead,
      .webExchange = true,
  });
  // The schema function returns the ABB M1M30 layout unchanged, so an edit to that layout reaches
  // this unit's tables too.
  registry.Register({
      .code = 201,
      .name = "Schneider-PM2100",
      .description = "Modbus energy meter",
      .className = "Unit_Schneider_PM2100",
      .created = true,
      .settingsTable = "Unidades remotas Schneider-PM2100",
      .databasePrefix = "Schneider-PM2100-",
      .keyPrefix = "Schneider-PM2100-",
      .logPrefix = "Schneider-PM2100 ",
      .exportFolderPrefix = "Schneider-PM2100 ",
      .exportSubfolders = {"XLS/", "TXT/"},
      .idForm = UnitIdForm::EightDigits,
      .family = UnitFamily::Meter,
      .modbusMeter = true,
      .hasMasterId = true,
      .exportColumns = true,
      .meterImage = "Schneider",
      .meterModel = "-PM2100-",
      .schema = GetSchneiderPM2100DatabaseSchema,
      .factory = CreateSchneiderPM2100,
      .readSettings = ReadMeterLoadAhead,
      .webExchange = true,
  });
  // Differs from the PM2100 entry only in its code, its model text and its two functions. Those
  // functions have matching signatures, so naming the wrong model's function would still compile.
  registry.Register({
      .code = 202,
      .name = "Schneider-PM1200",
      .description = "Modbus energy meter",
      .className = "Unit_Schneider_PM1200",
      .created = true,
      .settingsTable = "Unidades remotas Schneider-PM1200",
      .databasePrefix = "Schneider-PM1200-",
      .keyPrefix = "Schneider-PM1200-",
      .logPrefix = "Schneider-PM1200 ",
      .exportFolderPrefix = "Schneider-PM1200 ",
      .exportSubfolders = {"XLS/", "TXT/"},
      .idForm = UnitIdForm::EightDigits,
      .family = UnitFamily::Meter,
      .modbusMeter = true,
      .hasMasterId = true,
      .exportColumns = true,
      .meterImage = "Schneider",
      .meterModel = "-PM1200-",
      .schema = GetSchneiderPM1200DatabaseSchema,
      .factory = CreateSchneiderPM1200,
      .readSettings = ReadMeterLoadAhead,
      .webExchange = true,
  });
}

}  // namespace vexor
