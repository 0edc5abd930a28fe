// The facility page of the setup window as data: the facilities tree, the
// members tree, the billing list and every field, label, panel and toolbar
// state of the page. The window's widgets mirror it; tests drive it alone.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "setup/SetupFacilityFields.h"
#include "setup/SetupRecords.h"
#include "setup/SetupSettings.h"
#include "setup/SetupUnitOps.h"

namespace vexor {

// A members-tree tag at or above this names a group.
inline constexpr std::int32_t kFacilityGroupTag = 65536;
// Facilities, and the groups, members, billing periods and candidates of
// one facility, stop at this many.
inline constexpr std::size_t kFacilityPageLimit = 10000;

// The add-member dialog's list: the key GetItem returns, and two texts.
struct FacilityCandidate {
  std::int32_t Key = 0;
  std::string Id;
  std::string Identification;
  bool operator==(const FacilityCandidate&) const = default;
};

// The member key prefix of a unit type; nothing for a type that cannot join
// a facility.
std::optional<std::string> FacilityMemberPrefix(std::int32_t unitType);

class FacilityPageModel {
 public:
  struct BillingItem {
    std::string Text;
    std::int32_t Data = -1;
    // Ends when another listed period ends: the save would keep only one.
    bool Duplicate = false;
  };

  // now: the present moment (day serial) for new billing periods.
  explicit FacilityPageModel(SetupUnitsState& state, std::function<double()> now = {});

  // The page's build: fills the facilities tree and clicks its selection.
  void FacilityPanelCreate();

  // Node clicks and toolbar buttons; tree 2000 facilities, 2200 members.
  void FacilityPageNodeClick(std::int32_t index, const std::string& key);
  // By the button's key ("Insert", "Remove", "MoveDown", "MoveUp"); toolbar
  // 2200's "Insert" only asks for the dialog (see FacilityMemberInsert).
  void FacilityPageToolClick(std::int32_t index, const std::string& buttonKey);
  void FacilityToolsUpdate(std::int32_t index);
  void FacilityPanelSelect(std::int32_t panelCode);
  void FacilityPanelRead();

  // Facilities. AddNew gives a refusal text at the limit.
  std::optional<std::string> FacilityAddNew();
  void FacilityDelete();
  void FacilityShow(std::int32_t facilityIndex);
  bool Move(std::int32_t index, bool down);

  // Members.
  void FacilityMemberShow(std::int32_t memberTag);
  void FacilityMemberTotals(std::int32_t facilityIndex, std::int32_t& unitCount, double& fractionTotal) const;
  // The units the dialog offers; a refusal text instead when an insertion
  // would pass a limit.
  struct InsertChoice {
    std::vector<FacilityCandidate> Candidates;
    std::string Refusal;
  };
  InsertChoice FacilityMemberInsert() const;
  // The dialog's Unload: adds a group (-1) or the unit of the map entry
  // item; a refusal text at a limit.
  std::optional<std::string> AddMemberUnload(bool cancel, std::int32_t item);
  void FacilityMemberRemove();

  // Billing periods.
  void FacilityPageListClick(std::int32_t position);
  void FacilityBillingShow(std::int32_t billingIndex);
  std::optional<std::string> FacilityBillingAddNew();
  void FacilityBillingRemove();

  // Fields.
  void TextChanged(std::int32_t index, const std::string& text);
  // Normalises the field left and carries it on. A number field holding no
  // number, or a period's end before its start, is refused: the field takes
  // back the value it had before it was typed, and the refusal is returned
  // to be told in the window.
  std::optional<std::string> FacilityPageFieldValidate(std::int32_t index);
  void BillingTypeChanged(std::int32_t position) { BillingType = position; }
  void CommonAreaChanged(bool ticked) { CommonArea = ticked; }

  // The page step of a meter's new name: the member nodes and fields shown.
  void MembersRenamed(const std::vector<PropagatedMember>& members);
  // After a refused save, whose preparation reordered the facilities: the
  // page anew on the facility, tab, member or period named; the field to
  // focus, -1 for none.
  std::int32_t ShowRefusal(std::int32_t facility, std::int32_t member, std::int32_t billing, std::int32_t field);

  // The page as the widgets show it.
  SetupTree FacilitiesTree;
  SetupTree MembersTree;
  std::string FacilitiesSelected;
  std::string MembersSelected;
  std::vector<BillingItem> BillingList;
  std::int32_t BillingListIndex = -1;
  bool BillingListEnabled = false;
  std::map<std::int32_t, std::string> Texts;
  std::set<std::int32_t> DisabledTexts;
  std::map<std::int32_t, std::string> Labels;
  bool CommonArea = false;
  bool CommonAreaEnabled = false;
  std::int32_t BillingType = -1;
  // The end date box holds an end another listed period has.
  bool DateMarked = false;
  std::int32_t MainPanel = 2000;    // 2000 help, 2001 facility
  std::int32_t MemberPanel = 2002;  // 2002 totals, 2003 unit, 2004 group
  std::int32_t Tab = 1;             // tab of tbs(2000), 1 to 3
  std::array<bool, 4> FacilityTools{true, false, false, false};
  std::array<bool, 4> MemberTools{true, false, false, false};
  std::string MemberRemoveTip = "Remover unidade ou agrupamento";
  std::array<bool, 2> BillingTools{true, false};
  bool DeleteEnabled = false;
  bool PanelFilling = false;
  // Raised whenever a tree's nodes or the list's items change.
  std::int32_t FacilitiesRevision = 0;
  std::int32_t MembersRevision = 0;
  std::int32_t ListRevision = 0;

 private:
  SetupFacilityRow* Shown();
  void SyncTreeOrder();
  FacilityMemberPage MemberPage() const;
  FacilityBillingPage BillingPage() const;
  std::string FractionText(double fraction) const;
  void MoveNode(SetupTree& tree, const std::string& key, const std::string& relative, std::int32_t relation);
  void AddFirstChild(SetupTree& tree, const std::string& parent, const std::string& key, const std::string& text,
                     const std::string& image);
  void RefreshDuplicates();
  // The value of each field before the typing not yet validated began.
  std::map<std::int32_t, std::string> beforeTyping_;
  // The start of a period: the latest end before its own among the periods
  // still listed.
  std::optional<double> PeriodStart(std::int32_t billing);
  std::string shownId_;

  SetupUnitsState& state_;
  std::function<double()> now_;
};

}  // namespace vexor
