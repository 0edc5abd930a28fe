// Adding, removing and looking up the units of the setup window, on its
// records alone: nothing here touches a database.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "setup/SetupRecords.h"

namespace vexor {

// What a new unit row takes from the installation and the folders.
struct NewUnitDefaults {
  std::string Company;
  std::string UserName;
  std::string Email;
  std::string Telephone;
  // Ends with "/".
  std::string ExportFolder;
};

// The unit that the new-unit entry describes.
struct NewUnitEntry {
  std::int32_t UnitType = 0;
  std::int32_t SerialNumber = 0;
  std::int32_t Context = 0;
};

// The row a new unit of each kind starts with, its Id already formed.
SetupVexorUnitRow NewVexorRow(const NewUnitEntry& e, const std::string& id, const NewUnitDefaults& d);
SetupMeterUnitRow NewMeterRow(const NewUnitEntry& e, const std::string& id, const NewUnitDefaults& d);
SetupHotelUnitRow NewHotelRow(const NewUnitEntry& e, const std::string& id, const NewUnitDefaults& d);

// The types the new-unit panel offers, in list order, with their texts.
struct NewUnitTypeChoice {
  std::int32_t UnitType;
  const char* Text;
};
const std::vector<NewUnitTypeChoice>& NewUnitTypeChoices();

// Whether the type's entry holds a second number after "-" (the registrar's
// meter, or the number that makes the Id).
bool NewUnitUsesContext(std::int32_t unitType);

// Reads the entry: the serial number and, for the types that use one, "-"
// and the second number. Nothing while the entry is incomplete or would give
// an Id that is not of its family's form (a serial wider than the Id, a
// registrar meter outside 1 to 4, a second number that does not fit the byte
// it is stored in).
std::optional<NewUnitEntry> ParseNewUnitEntry(std::int32_t unitType, const std::string& text);

// What the entry of the type looks like, told while the entry does not match:
// an example and its parts. Empty for a type the window cannot add.
std::string NewUnitEntryForm(std::int32_t unitType);
// The panel's words on every kind of entry, naming the models whose entry
// carries "-" and a second number, so that none reads as another's form.
std::string NewUnitEntryHint();

// The Id and node image key of a new unit; nothing for a type the window
// cannot add.
struct NewUnitId {
  std::string Id;
  std::string ImageKey;
};
std::optional<NewUnitId> NewUnitIdentity(const NewUnitEntry& entry);

// Image keys of the hotel group (0) and its five brands (1 to 5).
std::string HotelImageKey(std::int32_t brand);
// The family image key of a unit type ("Vexor", "Kron", ...); hotel units by brand.
std::string UnitImageKey(std::int32_t unitType, std::int32_t brand = 0);
// The node key of a unit: family key, model part and Id; "Fidelio-" and the Id
// for a hotel unit.
std::string UnitNodeKey(std::int32_t unitType, const std::string& id);

// Puts a blank node "Nova Unidade" for a new map entry just before the
// selected node (before the first unit when the root "Units" is selected);
// returns its key, which the window selects and shows.
std::string UnitNodeInsert(SetupUnitsState& state, const std::string& selectedKey);

enum class UnitAddResult {
  Added,
  NotBlank,   // the selected node is not a blank node
  Invalid,    // the entry gives no valid Id
  Duplicate,  // a live row of the family already holds that database row
};

// Fills the selected blank node with the new unit and a row of its kind's
// defaults. A unit is refused when a live row of its family has the same Id
// in the same database, whatever the type: such two units would share one
// row of settings.
UnitAddResult UnitAddNew(SetupUnitsState& state, const std::string& selectedKey, const NewUnitEntry& entry,
                         const NewUnitDefaults& defaults);

// Marks the unit of the selected node removed and takes the node out of the
// tree; returns the key to select next (next sibling, previous sibling, else
// "Units"), empty when the root was selected and nothing changed.
std::string UnitRemove(SetupUnitsState& state, const std::string& selectedKey);

// Exchanges tag, text and images of the selected node and its next (Down) or
// previous sibling; returns the key of that sibling, which now shows the unit
// that moved, or empty when there is none.
std::string UnitNodeMove(SetupUnitsState& state, const std::string& selectedKey, bool Down);

// The registrar serial an ABB IDM96's row keeps (decimal text); 0 when it
// keeps none.
std::int32_t MeterRegistrarSerial(const SetupMeterUnitRow& row);
// The Id of the registrar unit a meter is read through and cannot load
// without (the ABB IDM96): the registrar's first meter. Empty for the others.
std::string MeterRegistrarId(const SetupMeterUnitRow& row);

// A live unit in the tree that is read through a registrar.
struct UnitUnderRegistrar {
  std::string NodeKey;
  std::string Identification;
  std::string RegistrarId;
  bool RegistrarPresent = false;  // a live registrar unit in the tree has that Id
};
std::vector<UnitUnderRegistrar> UnitsUnderRegistrars(const SetupUnitsState& state);

// Asked before the registrar of the selected node is removed: which units are
// read through it. Empty when none is, or the node is not a registrar.
std::string UnitRemoveQuestion(const SetupUnitsState& state, const std::string& selectedKey);
// Asked before a save that leaves units without their registrar; empty when
// every such unit has its registrar.
std::string SaveWithoutRegistrarQuestion(const SetupUnitsState& state);
// Asked before a save that keeps units of a type this build does not load
// (offered by the new-unit form all the same); empty when there is none.
std::string SaveUnavailableTypeQuestion(const SetupUnitsState& state);
// What the page of a meter read through a registrar says of that registrar:
// the one it is read through, or that it is missing; empty for the other
// meters.
std::string MeterRegistrarText(const SetupUnitsState& state, const SetupMeterUnitRow& row);

// The identification of the live unit whose key is key: the type and the
// whole Id must match (only the types that can be facility members). Empty
// when none.
std::string UnitIdentificationByKey(const SetupUnitsState& state, const std::string& key);

// A member whose names MeterIdentificationPropagate or
// RegistrarIdentificationPropagate changed.
struct PropagatedMember {
  std::int32_t Facility;
  std::int32_t Member;
};

// Carries the new identification of the meter on show into the facilities
// that hold it: the looked-up name always, the facility's own name for it
// only where the two were equal.
std::vector<PropagatedMember> MeterIdentificationPropagate(SetupUnitsState& state,
                                                           const std::string& NewIdentification);
// The same for the registrar on show.
std::vector<PropagatedMember> RegistrarIdentificationPropagate(SetupUnitsState& state,
                                                               const std::string& NewIdentification);

}  // namespace vexor
