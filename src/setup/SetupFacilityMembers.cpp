// The facility page's members: the units and groups of the facility shown,
// added, removed and renamed.
#include "setup/SetupFacilityPage.h"

#include <algorithm>

#include "common/LocaleFormat.h"
#include "common/MenuPath.h"
#include "facility/Facility.h"
#include "setup/SetupFacilityPageParts.h"
#include "units/framework/UnitTypes.h"

namespace vexor {

using namespace facility_page;

// Maintains a facility's units and groups, both as stored rows and as nodes of the members tree. A
// node's tag leads to its row: a plain index for a unit, kFacilityGroupTag plus the index for a
// group. FacilityMemberInsert gathers the units that can still be added, and AddMemberUnload turns
// the chosen one, or a new group, into a row and a node. Removing deletes the node but keeps the
// rows, with unit keys emptied, so the indices in other tags and node keys stay right. A unit type
// without a prefix here cannot become a member.
std::optional<std::string> FacilityMemberPrefix(std::int32_t unitType) {
  // The registrars, and every type a facility's bill is handed to.
  const bool registrar = unitType >= -1 && unitType <= 3;
  if (registrar || IsBillingReceiverType(unitType)) return UnitKey(unitType, "");
  return std::nullopt;
}

// Rows with an empty key are removed members and are skipped: fractions 0.25 and 0.5 plus a
// removed 0.25 give 2 units and 0.75. Both results are zeroed first, so an index out of range
// yields zeros.
void FacilityPageModel::FacilityMemberTotals(std::int32_t facilityIndex, std::int32_t& unitCount,
                                             double& fractionTotal) const {
  unitCount = 0;
  fractionTotal = 0;
  if (facilityIndex < 0 || facilityIndex >= static_cast<std::int32_t>(state_.Facilities.size())) return;
  for (const SetupFacilityMemberRow& m : state_.Facilities[facilityIndex].Members) {
    if (m.Key.empty()) continue;
    ++unitCount;
    fractionTotal += m.CommonAreaFraction;
  }
}

// The tag must name an existing group or member row, because the rows are fetched with at(), which
// throws otherwise.
void FacilityPageModel::FacilityMemberShow(std::int32_t memberTag) {
  SetupFacilityRow* r = Shown();
  if (!r) return;
  // Reads the panel back while CurrentMemberSelection still names the member or group being left;
  // the selection moves on only after the fill.
  FacilityMemberRead(state_, MemberPage());
  PanelFilling = true;
  std::int32_t code = 2003;
  if (memberTag >= kFacilityGroupTag) {
    const SetupFacilityGroupRow& g = r->Groups.at(memberTag - kFacilityGroupTag);
    const std::vector<std::int32_t> number = SplitMenuPath(g.Index);
    // The group's place is stored from zero and shown from one, so an Index of "2" is shown as 3,
    // formatted with six digits. A negative first number counts as zero.
    Labels[2205] = Digits(std::max(number.front(), 0) + 1, 6);
    Texts[2200] = g.Name;
    code = 2004;
  } else {
    const SetupFacilityMemberRow& m = r->Members.at(memberTag);
    std::int32_t count = 0;
    double total = 0;
    FacilityMemberTotals(state_.CurrentFacility, count, total);
    Labels[2208] = m.Key;
    Labels[2210] = m.UnitName;
    Texts[2201] = m.ShownName;
    Texts[2202] = FractionText(m.CommonAreaFraction);
    Labels[2214] = FractionText(total) + "%";
    BillingType = m.BillingType;
  }
  FacilityPanelSelect(code);
  state_.CurrentMemberSelection = memberTag;
  PanelFilling = false;
}

// Changes nothing and only reports what can be added. Each candidate carries its unit tree tag,
// the value AddMemberUnload expects as its item.
FacilityPageModel::InsertChoice FacilityPageModel::FacilityMemberInsert() const {
  InsertChoice choice;
  if (state_.CurrentFacility < 0 || state_.CurrentFacility >= static_cast<std::int32_t>(state_.Facilities.size()))
    return choice;
  const SetupFacilityRow& r = state_.Facilities[state_.CurrentFacility];
  const bool groupsFull = r.Groups.size() >= kFacilityPageLimit;
  const bool membersFull = r.Members.size() >= kFacilityPageLimit;
  if (groupsFull && membersFull) {
    choice.Refusal =
        "Não é possível inserir: a instalação já tem 10000 agrupamentos e 10000 unidades, o limite de cada um.";
    return choice;
  }
  // An empty list without a refusal: no unit fits any more, but a group still does.
  if (membersFull) return choice;
  for (const std::string& key : state_.Tree.ChildKeys("Units")) {
    const SetupTree::Node* node = state_.Tree.Find(key);
    // The tag is used as an index into UnitTreeMap, whose last valid index is UnitTreeMapLast, so
    // nodes with a tag outside that range are passed over.
    if (!node || node->Tag < 0 || node->Tag > state_.UnitTreeMapLast()) continue;
    const UnitTreeMapEntry& e = state_.UnitTreeMap[node->Tag];
    const std::optional<std::string> prefix = FacilityMemberPrefix(e.UnitType);
    if (!prefix || e.RowIndex < 0) continue;
    // Types -1 to 3 have their rows in VexorUnitRows and the rest in MeterUnitRows, so RowIndex
    // must be checked against the table that the type selects.
    const bool vexor = e.UnitType >= -1 && e.UnitType <= 3;
    if (vexor ? e.RowIndex >= static_cast<std::int32_t>(state_.VexorUnitRows.size())
              : e.RowIndex >= static_cast<std::int32_t>(state_.MeterUnitRows.size()))
      continue;
    const std::string& id = vexor ? state_.VexorUnitRows[e.RowIndex].Id : state_.MeterUnitRows[e.RowIndex].Id;
    const std::string& name =
        vexor ? state_.VexorUnitRows[e.RowIndex].Identification : state_.MeterUnitRows[e.RowIndex].Identification;
    const std::string memberKey = *prefix + id;
    // A unit already in the facility is left out. A removed one has an empty key, matches nothing
    // here and is offered again.
    if (std::any_of(r.Members.begin(), r.Members.end(),
                    [&](const SetupFacilityMemberRow& m) { return m.Key == memberKey; }))
      continue;
    choice.Candidates.push_back({node->Tag, id, name});
  }
  if (choice.Candidates.size() > kFacilityPageLimit) {
    choice.Candidates.clear();
    choice.Refusal = "Não é possível inserir: há mais de 10000 unidades disponíveis, o limite da lista.";
  }
  return choice;
}

// An item of -1 asks for a new group; other values index UnitTreeMap. A message comes back only
// when a limit is reached. Cancelling, an unusable item and success all return nothing.
std::optional<std::string> FacilityPageModel::AddMemberUnload(bool cancel, std::int32_t item) {
  SetupFacilityRow* r = Shown();
  if (cancel || !r) return std::nullopt;
  std::string key, text, image;
  std::int32_t tag = 0;
  const bool group = item == -1;
  if (group) {
    if (r->Groups.size() >= kFacilityPageLimit)
      return "Não é possível inserir o agrupamento: uma instalação tem no máximo 10000 agrupamentos.";
    const auto g = static_cast<std::int32_t>(r->Groups.size());
    // The row's position becomes its Index, its node key and part of its tag, so the three agree:
    // the first group gets "0", "Group-0" and kFacilityGroupTag.
    r->Groups.push_back({std::to_string(g), "Novo agrupamento"});
    key = "Group-" + std::to_string(g), text = "Novo agrupamento", image = "Facility";
    tag = kFacilityGroupTag + g;
  } else {
    if (r->Members.size() >= kFacilityPageLimit)
      return "Não é possível inserir a unidade: uma instalação tem no máximo 10000 unidades.";
    if (item < 0 || item > state_.UnitTreeMapLast()) return std::nullopt;
    const UnitTreeMapEntry& e = state_.UnitTreeMap[item];
    const std::optional<std::string> prefix = FacilityMemberPrefix(e.UnitType);
    if (!prefix || e.RowIndex < 0) return std::nullopt;
    const bool vexor = e.UnitType >= -1 && e.UnitType <= 3;
    if (vexor ? e.RowIndex >= static_cast<std::int32_t>(state_.VexorUnitRows.size())
              : e.RowIndex >= static_cast<std::int32_t>(state_.MeterUnitRows.size()))
      return std::nullopt;
    const std::string& id = vexor ? state_.VexorUnitRows[e.RowIndex].Id : state_.MeterUnitRows[e.RowIndex].Id;
    const std::string& name =
        vexor ? state_.VexorUnitRows[e.RowIndex].Identification : state_.MeterUnitRows[e.RowIndex].Identification;
    const auto m = static_cast<std::int32_t>(r->Members.size());
    SetupFacilityMemberRow member;
    member.Key = *prefix + id;
    member.UnitName = name;
    // The shown name starts as the unit's own name and can then be edited apart from it in box
    // 2201.
    member.ShownName = name;
    member.BillingType = 2;
    r->Members.push_back(std::move(member));
    key = "Unit-" + std::to_string(m), text = name, image = "Energy";
    tag = m;
  }
  // Where the new node goes, by the node selected.
  const SetupTree::Node* selected = MembersTree.Find(MembersSelected);
  const bool rootSelected = !selected || MembersSelected == kMembersRoot;
  const std::vector<std::string> top = MembersTree.ChildKeys(kMembersRoot);
  // Puts a new group ahead of the groups under the root, or last when there are none, so units
  // added directly under the root stay before it.
  const auto beforeFirstGroup = [&] {
    const auto g = std::find_if(top.begin(), top.end(), IsGroupKey);
    if (g == top.end()) {
      MembersTree.Add(kMembersRoot, TreeChild, key, text, image);
    } else {
      MembersTree.Add(*g, TreePrevious, key, text, image);
    }
  };
  // With the root selected, a unit becomes its first child. With a group selected, a unit goes in
  // as that group's first child and a new group goes just before it. With a unit selected, a new
  // unit goes just before it under the same parent.
  if (rootSelected) {
    if (group) {
      beforeFirstGroup();
    } else {
      AddFirstChild(MembersTree, kMembersRoot, key, text, image);
    }
  } else if (IsGroupKey(MembersSelected)) {
    if (group) {
      MembersTree.Add(MembersSelected, TreePrevious, key, text, image);
    } else {
      AddFirstChild(MembersTree, MembersSelected, key, text, image);
    }
  } else if (!group) {
    // Groups are not nested: when the selected unit sits inside a group, the new group is placed
    // before that group and not beside the unit.
    MembersTree.Add(MembersSelected, TreePrevious, key, text, image);
  } else if (selected->Parent != kMembersRoot) {
    MembersTree.Add(selected->Parent, TreePrevious, key, text, image);
  } else {
    // A unit under the root: as with the root selected.
    beforeFirstGroup();
  }
  SetupTree::Node* node = MembersTree.Find(key);
  // The tag must be set before the click below, since showing the node's panel depends on it to
  // find the row.
  node->Tag = tag;
  if (group) node->Expanded = true;
  ++MembersRevision;
  FacilityPageNodeClick(2200, key);
  return std::nullopt;
}

// The root cannot be removed. Emptying a unit's key takes it out of the totals and makes it
// available for adding again.
void FacilityPageModel::FacilityMemberRemove() {
  SetupFacilityRow* r = Shown();
  const SetupTree::Node* node = MembersTree.Find(MembersSelected);
  if (!r || !node || MembersSelected == kMembersRoot) return;
  const auto clear = [&](std::int32_t tag) {
    if (tag >= 0 && tag < static_cast<std::int32_t>(r->Members.size())) r->Members[tag].Key.clear();
  };
  if (IsGroupKey(MembersSelected)) {
    // Removing a group removes its units as well, so their keys are emptied while the node still
    // lists them.
    for (const std::string& c : node->Children) clear(MembersTree.Find(c)->Tag);
  } else {
    clear(node->Tag);
  }
  const std::vector<std::string> siblings = MembersTree.ChildKeys(node->Parent);
  const auto at = std::find(siblings.begin(), siblings.end(), MembersSelected);
  // The next selection is chosen before the node goes, while its parent and siblings can be read.
  // Of A, B and C, removing B selects C, removing C selects B, and removing an only child selects
  // the parent.
  std::string next = node->Parent;
  if (at + 1 != siblings.end()) {
    next = *(at + 1);
  } else if (at != siblings.begin()) {
    next = *(at - 1);
  }
  MembersTree.Remove(MembersSelected);
  ++MembersRevision;
  FacilityPageNodeClick(2200, next);
}

// The rows already hold the new names; this copies them to the tree and the open panel. Entries
// for another facility or with a member index out of range are skipped.
void FacilityPageModel::MembersRenamed(const std::vector<PropagatedMember>& members) {
  const SetupFacilityRow* r = Shown();
  if (!r) return;
  bool changed = false;
  for (const PropagatedMember& p : members) {
    if (p.Facility != state_.CurrentFacility || p.Member < 0 ||
        p.Member >= static_cast<std::int32_t>(r->Members.size()))
      continue;
    const SetupFacilityMemberRow& m = r->Members[p.Member];
    if (SetupTree::Node* node = MembersTree.Find("Unit-" + std::to_string(p.Member))) {
      node->Text = m.ShownName;
      changed = true;
    }
    // The panel keeps its own copies of the names, so they are refreshed when the renamed member
    // is the one open.
    if (p.Member == state_.CurrentMemberSelection) {
      Labels[2210] = m.UnitName;
      Texts[2201] = m.ShownName;
    }
  }
  // Raised once for the whole batch, and not at all when no node was found.
  if (changed) ++MembersRevision;
}

}  // namespace vexor
