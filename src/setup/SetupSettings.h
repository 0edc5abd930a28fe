// Loading and saving the settings of units, facilities and menus between the
// databases and the records of the setup window.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/DaoLocks.h"
#include "setup/SetupRecords.h"
#include "units/framework/DatabaseTableSchema.h"
#include "units/framework/UnitTypes.h"
#include "units/framework/modDatabase.h"

namespace vexor {

class RowReader;

// Where the settings live and how a missing database is created.
struct SetupEnvironment {
  // Both end with "/".
  std::string DataFolder;
  std::string ExportFolder;
  // Creates a missing database from its layout; false with a message when it
  // cannot ("Não foi possível criar o banco de dados ...").
  std::function<bool(const std::string& path, const DatabaseSchema& schema, std::string& message)> CreateDatabase;
  // The present moment (day serial); the computer's clock when empty.
  std::function<double()> Now;
  // Tests break the whole save at a named step ("lista", "tabelas", "menus",
  // "unidade", "instalação", "troca", "faturamentos" for the check of the
  // member units' bills, and "desfazer" for the restore of a unit's row
  // after a failure): true fails that step as a write would.
  std::function<bool(const std::string& step)> BreakAt;
  // How long each file the save writes waits for another program's hold on
  // it (tests shorten it).
  std::chrono::milliseconds LockWait = kDaoLockWaitDefault;

  // Creates a missing database through CreateDatabase, or from its layout
  // when that is empty, with the rows `fill` writes; false with a message
  // when it cannot.
  bool CreateMissing(const std::string& path, const DatabaseSchema& schema, std::string& message,
                     const DatabaseFill& fill = {}) const;
};

// The type of a row of "Unidades remotas Vexor": its stored "Tipo" when that
// fits the form of its Id; a legacy row (written before the type was stored)
// gets it from the form of its Id, and a six-digit Id from the layout of its
// database.
std::int32_t ResolveVexorType(const std::string& id, std::int32_t stored, const SetupEnvironment& env);

// A row of a unit list of the settings database: what the load needs of it
// to read the unit's own database.
struct ListedUnit {
  std::int32_t Table = 0;  // 0: the maker's units; 100: hotel units; else the meter type
  std::string Id;
  std::int32_t StoredType = 0;
  std::int32_t Context = 0;
  std::int32_t SerialNumber = 0;
  // The copy of its name and link the list keeps; a list written before it
  // kept them has neither (LinkKept false), and a name may be empty anyway.
  std::string Identification;
  ConnSettings Link;
  bool LinkKept = false;
  std::int32_t Protocol = 0;
  std::string DataSource;
  // Its place in the user's order; none in a list written before it kept one.
  std::optional<std::int32_t> Index;
};

// Reads the current row of a unit list (table as in ListedUnit).
ListedUnit ReadListedUnit(std::int32_t table, const RowReader& settings);

// Writes into unitDb, the unit's own open file, in the caller's transaction,
// the settings row of a listed unit of this type whose file lost its own:
// the row the setup window shows for it and its Salvar writes (a new unit's
// of its type with the name and link the list keeps), with the restore of
// its general settings owed to the file. True when the row says how the unit
// is reached (the list's link, or the server that its context says feeds
// it); false when nothing does: the unit is then written disabled, not
// polled until the user gives its link.
DaoResult<bool> WriteListedUnitRow(const SetupEnvironment& env, const ListedUnit& listed, std::int32_t type,
                                   DaoDatabase& unitDb);

// Outcome of a load or a save. A failed save shows Message followed by two
// line breaks and "O Sistema será encerrado." and ends the program.
struct SetupResult {
  bool Ok = true;
  std::string Message;
  // Things left out or kept aside that the user should hear of.
  std::vector<std::string> Warnings;
  // A check refused the save before anything was written: the window shows
  // Message and goes back to the unit node (and box of its page) or to the
  // facility named here, with its member or billing period (indexes in the
  // facility's tables as the save left them) and the box of the facility
  // page. The program goes on.
  bool Refused = false;
  std::string NodeKey;
  std::int32_t TextIndex = -1;
  std::int32_t Facility = -1;
  std::int32_t FacilityMember = -1;
  std::int32_t FacilityBilling = -1;
  std::int32_t FacilityField = -1;
  // The save failed (and was undone) only because this file was held past
  // the wait, by another program or by a task of this one: the window stays
  // open with the edits, and Salvar can be clicked again. The program goes on.
  std::string HeldFile;
  // The new "Configurações.mdb" was already in place when it failed.
  bool Replaced = false;
  // What the undo could not put back, which files keep the new content and
  // where the old is, and that the rest is as before; empty when all was.
  std::vector<std::string> NotRestored;

  static SetupResult Failure(std::string message) {
    SetupResult r;
    r.Ok = false;
    r.Message = std::move(message);
    return r;
  }
};

// The text of the message box that ends the program after a failed load or
// save (title "Mondrel", then quit state 2).
inline std::string SetupFatalText(const SetupResult& result) {
  return result.Message + "\r\n\r\nO Sistema será encerrado.";
}

// The box of a save that a held file stopped (SetupResult::HeldFile).
inline std::string SetupHeldText(const SetupResult& result) {
  std::string text = "O banco de dados \"" + result.HeldFile +
                     "\" está em uso por outro programa, e o salvamento não foi concluído. As alterações continuam "
                     "nesta janela: clique em \"Salvar\" novamente quando o outro programa liberar o arquivo.";
  for (const std::string& line : result.NotRestored) text += "\r\n\r\n" + line;
  return text;
}

// Units: fills the unit records, UnitTreeMap and the "Units" branch of the tree.
SetupResult UnitsLoad(SetupUnitsState& state, const SetupEnvironment& env, const SetupWindowHooks& hooks = {});

// Writes every unit of the tree into its own database and builds a new
// "Configurações.mdb" beside the old one, which replaces it only when every
// step succeeded; on failure the old file and the unit databases stay as
// they were. The facilities list of the new file is empty: SettingsSave
// writes all three parts.
SetupResult UnitsSave(SetupUnitsState& state, const SetupEnvironment& env, const SetupWindowHooks& hooks = {});

// The whole save of the window: reads the pages back, checks everything
// (Ids, member keys, one database row per unit, member codes and billing
// dates, ports, names for tagged texts), builds one new "Configurações.mdb"
// with units, facilities and menus, writes each unit's and facility's own
// database keeping what it held, and only then puts the new settings file
// in place of the old one. Any failure before that restores the databases
// as they were and removes the files it created. The stale bills of member
// units are deleted after the swap.
SetupResult SettingsSave(SetupUnitsState& state, const SetupEnvironment& env, const SetupWindowHooks& hooks = {});

// Reads the pages on show back into their rows (hooks.UnitPanelRead).
void ReadPagesBack(SetupUnitsState& state, const SetupWindowHooks& hooks);

// The checks of SettingsSave alone; Refused with the place of the first fault.
SetupResult ValidateSettings(const SetupUnitsState& state, const SetupEnvironment& env);

// Reads the billing count and start of a registrar row again from its
// unit database (after the meter settings editor closed); 0 and 0 when the
// database or its table is missing.
void RefreshMeterBilling(const SetupEnvironment& env, SetupVexorUnitRow& row);

// Facilities.
SetupResult FacilitiesLoad(SetupUnitsState& state, const SetupEnvironment& env);
SetupResult FacilitiesSave(SetupUnitsState& state, const SetupEnvironment& env, const SetupWindowHooks& hooks = {});

// The texts of the facility page's billing fields and member fields, as typed.
struct FacilityBillingPage {
  std::string Date;  // "DD/MM/YYYY hh:mm"
  std::string Description;
  std::string TotalConsumption;
  std::string Tariff;
  std::string TariffDescription;
  std::string Generation;
  std::string GenerationDescription;
  std::string AdditionalCharge;
  std::string AdditionalChargeDescription;
  bool BillCommonArea = false;
};

struct FacilityMemberPage {
  std::string GroupName;        // field 2200
  std::string ShownName;        // field 2201
  std::string FractionPercent;  // field 2202
  std::int32_t BillingType = 0;
};

// Copies the page into the billing row being edited (nothing when none is).
void FacilityBillingRead(SetupUnitsState& state, const FacilityBillingPage& page);
// Copies the page into the member or group selected (nothing when none is).
void FacilityMemberRead(SetupUnitsState& state, const FacilityMemberPage& page);

// Menus.
SetupResult MenusLoad(SetupUnitsState& state, const SetupEnvironment& env);
SetupResult MenusSave(SetupUnitsState& state, const SetupEnvironment& env);

}  // namespace vexor
