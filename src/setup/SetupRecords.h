// The records and state of the unit, facility and group setup window, held as
// plain data so that loading and saving work (and are tested) without widgets.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "units/framework/ConnSettings.h"

namespace vexor {

// A maker's unit (types -1 to 5); its connection columns, as stored, are the
// ConnSettings base. The four-element arrays hold the channels 1 to 4 of an
// HX or HY unit, or demands, power factors and consumptions (elements 0 to 2)
// of a registrar.
struct SetupVexorUnitRow : ConnSettings {
  std::string Id;
  std::int32_t UnitType = 0;
  std::int32_t Context = 0;
  std::string Identification;
  std::string Company;
  std::string UserName;
  std::string Email;
  std::string Telephone;
  bool Enabled = false;
  bool FullReading = false;
  bool AutoSyncData = false;
  bool AutoSyncSettings = false;
  std::string ExportationFolder;
  // XLS, TXT, plug-in.
  std::array<std::string, 3> Exportation;
  std::int32_t BillingPeriodCount = 0;
  double CurrentBillingPeriodStart = 0;
  std::array<bool, 4> ChannelEnabled{};
  std::array<std::string, 4> ChannelIdentification;
  std::array<double, 4> K1{};
  std::array<double, 4> K2{};
  std::array<double, 4> MinLimit{};
  std::array<double, 4> MaxLimit{};
  std::array<std::int32_t, 4> UnitPrefix{};
  std::array<std::int32_t, 4> Decimals{};

  // Removed in the window: kept in its table, never saved, holds no unit.
  bool Removed = false;
  // Listed in the settings database while its own file holds no settings
  // row for it: made of what the list keeps, and saved as a new row.
  bool SettingsLost = false;
  // The list kept no link of such a unit, and nothing says the server feeds
  // it: it is not polled until the user gives one.
  bool LinkLost = false;
  // Listed while its own file could not be read (why, for its red line):
  // shown as the list keeps it; a save keeps it listed and leaves the file
  // alone, so that it loads as it was once the cause is gone.
  std::string Unreadable;

  bool operator==(const SetupVexorUnitRow&) const = default;
};

// Another maker's meter; its connection columns, as stored, are the
// ConnSettings base (SilentInterval is not stored: the class sets it). The
// four-element arrays hold voltages, currents, demands and power factors in
// that order.
struct SetupMeterUnitRow : ConnSettings {
  std::string Id;
  std::int32_t UnitType = 0;
  std::int32_t Context = 0;
  std::string Identification;
  std::string Company;
  std::string UserName;
  std::string Email;
  std::string Telephone;
  bool Enabled = false;
  std::string MasterId;
  std::int32_t ProtocolMode = 0;
  bool AutoSyncData = false;
  bool AutoSyncSettings = false;
  bool MeterKEnabled = false;
  double K = 0;
  double Kv = 0;
  double Ki = 0;
  std::int32_t MeasurementSet = 0;
  double PuVoltage = 0;
  double PuCurrent = 0;
  std::string ExportationFolder;
  // One text per exportation format of the type, in the stored column order.
  std::vector<std::string> Exportation;
  std::array<double, 4> MinLimit{};
  std::array<double, 4> MaxLimit{};
  std::array<std::int32_t, 4> UnitPrefix{};
  std::array<std::int32_t, 4> Decimals{};

  // Removed in the window: kept in its table, never saved, holds no unit.
  bool Removed = false;
  // Listed in the settings database while its own file holds no settings
  // row for it: made of what the list keeps, and saved as a new row.
  bool SettingsLost = false;
  // The list kept no link of such a unit, and nothing says the server feeds
  // it: it is not polled until the user gives one.
  bool LinkLost = false;
  // Listed while its own file could not be read (why, for its red line):
  // shown as the list keeps it; a save keeps it listed and leaves the file
  // alone, so that it loads as it was once the cause is gone.
  std::string Unreadable;

  bool operator==(const SetupMeterUnitRow&) const = default;
};

// The hotel occupancy unit (type 100).
struct SetupHotelUnitRow {
  std::string Id;
  std::int32_t Context = 0;
  std::string Identification;
  std::string Company;
  std::string UserName;
  std::string Email;
  std::string Telephone;
  bool Enabled = false;
  std::int32_t Brand = 0;
  std::int32_t Capacity = 0;
  std::int32_t ConnType = 0;
  std::string DataSource;
  bool FullReading = false;
  bool AutoSyncData = false;
  bool AutoSyncSettings = false;
  double MinLimit = 0;
  double MaxLimit = 0;
  std::int32_t UnitPrefix = 0;

  // Removed in the window: kept in its table, never saved, holds no unit.
  bool Removed = false;
  // Listed in the settings database while its own file holds no settings
  // row for it: made of what the list keeps, and saved as a new row.
  bool SettingsLost = false;
  // The list kept no link of such a unit, and nothing says the server feeds
  // it: it is not polled until the user gives one.
  bool LinkLost = false;
  // Listed while its own file could not be read (why, for its red line):
  // shown as the list keeps it; a save keeps it listed and leaves the file
  // alone, so that it loads as it was once the cause is gone.
  std::string Unreadable;

  bool operator==(const SetupHotelUnitRow&) const = default;
};

// One unit node of the window: which record of which family it shows.
struct UnitTreeMapEntry {
  // Index into the family's record array; -1 for a node added with "Nova
  // Unidade" and not yet given a unit.
  std::int32_t RowIndex = -1;
  std::int32_t UnitType = 0;

  bool operator==(const UnitTreeMapEntry&) const = default;
};

// Relationship codes of a node added next to another.
enum TreeRelationship : std::int32_t {
  TreeNext = 2,
  TreePrevious = 3,
  TreeChild = 4,
};

// A tree as the window's tree control holds it: nodes with a key, a text,
// image keys and a tag, each parent's children in order.
class SetupTree {
 public:
  struct Node {
    std::string Key;
    std::string Text;
    std::string ImageKey;
    std::string ExpandedImageKey;
    std::int32_t Tag = -1;
    bool Expanded = false;
    std::string Parent;  // empty for a root
    std::vector<std::string> Children;
  };

  // Adds a root node, or a node placed relative to RelativeKey; false when
  // the key is empty or already used, or the relative does not exist.
  bool Add(const std::string& RelativeKey, std::int32_t Relationship, const std::string& Key, const std::string& Text,
           const std::string& ImageKey);
  bool AddRoot(const std::string& Key, const std::string& Text, const std::string& ImageKey);
  // Removes a node and everything under it.
  void Remove(const std::string& Key);
  void Clear() {
    nodes_.clear();
    roots_.clear();
  }

  Node* Find(const std::string& Key);
  const Node* Find(const std::string& Key) const;
  // The keys of a node's children in order (empty for an unknown key).
  std::vector<std::string> ChildKeys(const std::string& Key) const;
  const std::vector<std::string>& RootKeys() const { return roots_; }
  std::size_t size() const { return nodes_.size(); }

 private:
  std::vector<std::string>& SiblingsOf(const Node& node);

  // By key: a facility's members tree holds thousands of nodes.
  std::unordered_map<std::string, Node> nodes_;
  std::vector<std::string> roots_;
};

// The temporary record of one loaded unit while the load builds the tree.
struct UnitNodeItem {
  std::string ImageKey;
  std::string NodeKey;
  std::string NodeText;
  std::int32_t Order = 0;
  std::string RelativeKey;
  std::int32_t Relationship = 0;
};

// Facilities.
struct SetupFacilityGroupRow {
  std::string Index;  // four digits
  std::string Name;
  bool operator==(const SetupFacilityGroupRow&) const = default;
};

struct SetupFacilityMemberRow {
  // ".nnnn" directly under the facility, "gggg.nnnn" inside group gggg.
  std::string Index;
  // The member unit's Key.
  std::string Key;
  // Current name of that unit among the window's records; never stored.
  std::string UnitName;
  std::string ShownName;
  // Common-area fraction, as a fraction of 1.
  double CommonAreaFraction = 0;
  // 0 to 3: distributor's meter, own generation, shared unit, unshared unit.
  std::int32_t BillingType = 0;
  bool operator==(const SetupFacilityMemberRow&) const = default;
};

// The billing types in the order of the facility page's list.
inline constexpr const char* kFacilityBillingTypeTexts[4] = {"Medição de concessionária/distribuidora local",
                                                             "Medição de geração própria", "Medição de unidade rateada",
                                                             "Medição de unidade não rateada"};

struct SetupFacilityBillingRow {
  double Date = 0;
  std::string Description;
  double TotalConsumptionKwh = 0;
  double TariffPerKwh = 0;
  std::string TariffDescription;
  double Generation = 0;
  std::string GenerationDescription;
  double AdditionalCharge = 0;
  std::string AdditionalChargeDescription;
  bool BillCommonArea = false;
  bool operator==(const SetupFacilityBillingRow&) const = default;
};

struct SetupFacilityRow {
  // Six digits; empty for a facility the user removed.
  std::string Id;
  std::int32_t Index = 0;
  std::string Name;
  std::string Company;
  std::string UserName;
  std::string Email;
  std::string Telephone;
  std::vector<SetupFacilityGroupRow> Groups;
  std::vector<SetupFacilityMemberRow> Members;
  std::vector<SetupFacilityBillingRow> Billings;
  bool operator==(const SetupFacilityRow&) const = default;
};

// Menus.
struct SetupMenuItemRow {
  std::string ItemId;  // "1", "1.2", ... one number per menu level
  std::string Label;   // "-" draws a separator
  std::string Target;  // unit key, facility or group the item opens
  bool operator==(const SetupMenuItemRow&) const = default;
};

// Indices of the six menu-kind flags.
enum MenuFlag : int {
  MenuUnitsDefault = 0,
  MenuUnitsCustom,
  MenuFacilitiesDefault,
  MenuFacilitiesCustom,
  MenuGroupsDefault,
  MenuGroupsCustom,
};

// Everything the setup window keeps about units, facilities and menus. A
// "last index" of the window is the size of the matching vector less one.
struct SetupUnitsState {
  // Units.
  SetupTree Tree;  // tvwGeneral; the units branch is the node "Units"
  std::vector<UnitTreeMapEntry> UnitTreeMap;
  std::vector<SetupVexorUnitRow> VexorUnitRows;
  std::vector<SetupMeterUnitRow> MeterUnitRows;
  std::vector<SetupHotelUnitRow> HotelUnitRows;
  std::int32_t CurrentVexorUnitRow = -1;
  std::int32_t CurrentMeterUnitRow = -1;
  std::int32_t CurrentHotelUnitRow = -1;

  // Facilities.
  std::vector<SetupFacilityRow> Facilities;
  // Facilities listed in "Instalações" whose database had no row of their
  // own: not shown, but kept listed by the next save.
  std::vector<std::string> UnloadedFacilityIds;
  // The facility row of each node of the facility tree, in tree order.
  std::vector<std::int32_t> FacilityTreeOrder;
  std::int32_t CurrentFacility = -1;
  std::int32_t CurrentBilling = -1;
  // -1 none, 0 to 65535 a member, 65536 + g group g.
  std::int32_t CurrentMemberSelection = -1;

  // Menus.
  std::array<bool, 6> MenuFlags{};
  std::vector<SetupMenuItemRow> UnitsMenuItems;
  std::vector<SetupMenuItemRow> FacilitiesMenuItems;
  std::vector<SetupMenuItemRow> GroupsMenuItems;

  std::int32_t UnitTreeMapLast() const { return static_cast<std::int32_t>(UnitTreeMap.size()) - 1; }
};

// What the window does around a load or a save; every hook may be empty.
struct SetupWindowHooks {
  // Copies the open unit page back into the current record of the family.
  std::function<void(std::int32_t UnitType)> UnitPanelRead;
  // Copies the open facility page into the current facility (groups, members
  // and billings rebuilt from its own trees).
  std::function<void()> FacilityPanelRead;
  // Shows the page of a node of the units tree.
  std::function<void(const std::string& NodeKey)> NodeClick;
  // Progress window: caption, percent, show, close.
  std::function<void(const std::string&)> ProgressLabel;
  std::function<void(std::int32_t)> ProgressValue;
  std::function<void()> ProgressShow;
  std::function<void()> ProgressClose;
  // Runs the window's events (the polling, the drawing) while a step of a
  // save waits on a worker for a file another program holds for a moment.
  std::function<void()> RunEvents;
};

}  // namespace vexor
