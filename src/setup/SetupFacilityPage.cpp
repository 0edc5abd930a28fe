// The facility page of the setup window, on its records alone: the page built,
// a facility shown, node clicks and toolbars, the page read back.
#include "setup/SetupFacilityPage.h"

#include <algorithm>

#include "common/DaySerial.h"
#include "common/LocaleFormat.h"
#include "common/MenuPath.h"
#include "setup/SetupFacilityPageParts.h"

namespace vexor {

using namespace facility_page;

// Keeps the facility page as plain data and carries edits between the facility rows in state_ and
// the trees, texts and labels shown. FacilityPanelCreate builds the facilities tree and clicks a
// node; the click leads to FacilityShow, which has FacilityPanelRead store the old page before it
// fills the new one. Node tags hold row positions, so a tree must be rebuilt once its rows change
// order. state_.CurrentFacility names the row the page belongs to, and reading back writes to that
// row. ShowRefusal therefore drops that link before it builds the page anew.
FacilityPageModel::FacilityPageModel(SetupUnitsState& state, std::function<double()> now)
    : state_(state), now_(std::move(now)) {
  // An empty std::function throws when called, so a default clock stands in when the caller gives
  // none.
  if (!now_) now_ = [] { return Now(); };
  Labels[2001] = "Instalação";
  Labels[2214] = "100,000000%";
}

// The range test covers both -1, used for no facility, and a position past the end. The pointer
// goes into the Facilities vector, so fetch it again after a row is added.
SetupFacilityRow* FacilityPageModel::Shown() {
  if (state_.CurrentFacility < 0 || state_.CurrentFacility >= static_cast<std::int32_t>(state_.Facilities.size()))
    return nullptr;
  return &state_.Facilities[state_.CurrentFacility];
}

// Stores row positions in shown order: nodes tagged 2, 0, 1 from top to bottom give {2, 0, 1}. The
// rows stay where they are. A node needs its Tag set before this runs.
void FacilityPageModel::SyncTreeOrder() {
  state_.FacilityTreeOrder.clear();
  for (const std::string& key : FacilitiesTree.ChildKeys(kRoot))
    state_.FacilityTreeOrder.push_back(FacilitiesTree.Find(key)->Tag);
  ++FacilitiesRevision;
}

FacilityMemberPage FacilityPageModel::MemberPage() const {
  const auto text = [&](std::int32_t i) {
    // Uses find because operator[] would insert and cannot be called in a const method; a field
    // never filled reads as empty.
    const auto it = Texts.find(i);
    return it == Texts.end() ? std::string() : it->second;
  };
  return {text(2200), text(2201), text(2202), BillingType};
}

FacilityBillingPage FacilityPageModel::BillingPage() const {
  const auto text = [&](std::int32_t i) {
    const auto it = Texts.find(i);
    return it == Texts.end() ? std::string() : it->second;
  };
  // The values are positional, so they must follow the order of the struct's members; two swapped
  // texts would still compile.
  return {text(2300), text(2301), text(2302), text(2303), text(2304),
          text(2305), text(2306), text(2307), text(2308), CommonArea};
}

// A fraction of 0.125 becomes 12.5, shown with at least two and at most eight decimals. The
// percent sign is left to the caller.
std::string FacilityPageModel::FractionText(double fraction) const {
  return FormatNumberPattern(fraction * 100, kFractionPattern);
}

// Sorts a list of positions instead of the rows, so tags can stay positions in state_.Facilities.
// With no facility to list, the root stays selected and the closing click shows the help panel;
// otherwise the first facility opens.
void FacilityPageModel::FacilityPanelCreate() {
  FacilitiesTree.Clear();
  FacilitiesTree.AddRoot(kRoot, "Menu Instalações (padrão)", "MenuClosed");
  SetupTree::Node* root = FacilitiesTree.Find(kRoot);
  root->ExpandedImageKey = "MenuFacilitiesOpened";
  root->Expanded = true;
  FacilitiesSelected = kRoot;
  // Ascending TabIndex; equal ones keep their table order.
  std::vector<std::int32_t> order;
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(state_.Facilities.size()); ++i) {
    // FacilityDelete empties the Id but leaves the row in place, so such a row gets no node.
    if (state_.Facilities[i].Id.empty()) continue;
    order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
    return state_.Facilities[a].Index < state_.Facilities[b].Index;
  });
  for (std::int32_t i : order) {
    const SetupFacilityRow& f = state_.Facilities[i];
    const std::string key = "Facility-" + f.Id;
    // Going on after a refused key could overwrite the Tag of the node that already holds it.
    if (!FacilitiesTree.Add(kRoot, TreeChild, key, f.Name, "Facility")) continue;
    FacilitiesTree.Find(key)->Tag = i;
  }
  SyncTreeOrder();
  const std::vector<std::string> children = FacilitiesTree.ChildKeys(kRoot);
  if (!children.empty()) FacilitiesSelected = children.front();
  FacilityPageNodeClick(2000, FacilitiesSelected);
}

// The selection is stored only once the key is found, so an unknown key changes nothing. The
// toolbar comes last because its state depends on the new selection.
void FacilityPageModel::FacilityPageNodeClick(std::int32_t index, const std::string& key) {
  if (index == 2000) {
    const SetupTree::Node* node = FacilitiesTree.Find(key);
    if (!node) return;
    FacilitiesSelected = key;
    if (key == kRoot) {
      FacilityPanelSelect(2000);
      DeleteEnabled = false;
    } else {
      // When the facility changes, FacilityShow calls this method again for tree 2200 to select
      // the members root.
      FacilityShow(node->Tag);
      DeleteEnabled = true;
    }
  } else if (index == 2200) {
    const SetupTree::Node* node = MembersTree.Find(key);
    if (!node) return;
    MembersSelected = key;
    if (key == kMembersRoot) {
      std::int32_t count = 0;
      double total = 0;
      FacilityMemberTotals(state_.CurrentFacility, count, total);
      Labels[2201] = std::to_string(count);
      Labels[2203] = FractionText(total) + "%";
      FacilityPanelSelect(2002);
    } else {
      FacilityMemberShow(node->Tag);
    }
  } else {
    return;
  }
  FacilityToolsUpdate(index);
}

// The two panels change independently: each code touches only the panel of its own range, and
// other codes are ignored.
void FacilityPageModel::FacilityPanelSelect(std::int32_t panelCode) {
  if (panelCode == 2000 || panelCode == 2001) {
    MainPanel = panelCode;
  } else if (panelCode >= 2002 && panelCode <= 2004) {
    MemberPanel = panelCode;
  }
}

// Each array holds insert, remove, move down and move up, in that order. A move enabled here must
// find a target in Move, or the button would do nothing.
void FacilityPageModel::FacilityToolsUpdate(std::int32_t index) {
  if (index == 2000) {
    const SetupTree::Node* node = FacilitiesTree.Find(FacilitiesSelected);
    if (!node || FacilitiesSelected == kRoot) {
      FacilityTools = {true, false, false, false};
      return;
    }
    const std::vector<std::string> siblings = FacilitiesTree.ChildKeys(kRoot);
    FacilityTools = {true, true, siblings.back() != FacilitiesSelected, siblings.front() != FacilitiesSelected};
    return;
  }
  if (index != 2200) return;
  const SetupTree::Node* node = MembersTree.Find(MembersSelected);
  if (!node || MembersSelected == kMembersRoot) {
    MemberTools = {true, false, false, false};
    MemberRemoveTip = "Remover unidade ou agrupamento";
    return;
  }
  const std::vector<std::string> siblings = MembersTree.ChildKeys(node->Parent);
  const bool first = siblings.front() == MembersSelected;
  const bool last = siblings.back() == MembersSelected;
  if (IsGroupKey(MembersSelected)) {
    // Loose units before a group do not count: in the order unit, A, B, only B can move up.
    bool earlierGroup = false;
    for (const std::string& k : siblings) {
      if (k == MembersSelected) break;
      earlierGroup = earlierGroup || IsGroupKey(k);
    }
    MemberTools = {true, true, !last, earlierGroup};
    MemberRemoveTip = "Remover agrupamento";
    return;
  }
  // Being last in a group does not stop a unit, as it can cross into what follows: with A(u1) and
  // B(u2), u1 can go down and u2 cannot. Up is closed only to the first node directly under the
  // root, since a first unit can still leave its group.
  const bool parentIsRoot = node->Parent == kMembersRoot;
  bool parentLast = true;
  if (!parentIsRoot) {
    const std::vector<std::string> groups = MembersTree.ChildKeys(kMembersRoot);
    parentLast = groups.back() == node->Parent;
  }
  MemberTools = {true, true, !(last && parentLast), !(first && parentIsRoot)};
  MemberRemoveTip = "Remover unidade";
}

// For the facility already open this only brings its panel forward and leaves the fields alone.
// For another one, the old page is read back while CurrentFacility still names it; later, the same
// texts would land in the wrong row.
void FacilityPageModel::FacilityShow(std::int32_t facilityIndex) {
  if (facilityIndex != state_.CurrentFacility) {
    if (Shown()) FacilityPanelRead();
    // Both are positions within the previous facility's rows and would name unrelated rows in the
    // next one.
    state_.CurrentMemberSelection = -1;
    state_.CurrentBilling = -1;
    PanelFilling = true;
    state_.CurrentFacility = facilityIndex;
    SetupFacilityRow* r = Shown();
    if (!r) {
      PanelFilling = false;
      return;
    }
    shownId_ = r->Id;
    Labels[2001] = "Instalação " + r->Id;
    Texts[2100] = r->Name;
    Texts[2101] = r->Company;
    Texts[2102] = r->UserName;
    Texts[2103] = r->Email;
    Texts[2104] = r->Telephone;
    MembersTree.Clear();
    MembersTree.AddRoot(kMembersRoot, r->Name, "Facility");
    MembersTree.Find(kMembersRoot)->ExpandedImageKey = "Facility";
    MembersTree.Find(kMembersRoot)->Expanded = true;
    MembersSelected = kMembersRoot;
    // Group codes to their nodes; the last of equal codes wins, as a search
    // from the last group would find it.
    std::map<std::string, std::string> groupByCode;
    for (std::size_t g = 0; g < r->Groups.size(); ++g) {
      const std::string key = "Group-" + std::to_string(g);
      MembersTree.Add(kMembersRoot, TreeChild, key, r->Groups[g].Name, "Facility");
      SetupTree::Node* node = MembersTree.Find(key);
      node->ExpandedImageKey = "Facility";
      node->Expanded = true;
      // The offset keeps groups apart from units, whose tags are plain row positions: group 2 gets
      // 65538, unit 2 gets 2.
      node->Tag = kFacilityGroupTag + static_cast<std::int32_t>(g);
      groupByCode[r->Groups[g].Index] = key;
    }
    for (std::size_t m = 0; m < r->Members.size(); ++m) {
      const SetupFacilityMemberRow& member = r->Members[m];
      const std::string key = "Unit-" + std::to_string(m);
      const std::vector<std::int32_t> parts = SplitMenuPath(member.Index);
      std::string group;
      if (parts.size() >= 2) {
        // Brings the number back to four digits to match a group code: 12 gives "000012", whose
        // last four are "0012".
        const std::string code = "0000" + std::to_string(parts[0]);
        const auto it = groupByCode.find(code.substr(code.size() - 4));
        if (it != groupByCode.end()) group = it->second;
      }
      if (!group.empty()) {
        MembersTree.Add(group, TreeChild, key, member.ShownName, "Energy");
      } else if (r->Groups.empty()) {
        MembersTree.Add(kMembersRoot, TreeChild, key, member.ShownName, "Energy");
      } else {
        // Units with no matching group go just before the first group, one after another, so they
        // keep their order and stand above the groups.
        MembersTree.Add("Group-0", TreePrevious, key, member.ShownName, "Energy");
      }
      if (SetupTree::Node* node = MembersTree.Find(key)) node->Tag = static_cast<std::int32_t>(m);
    }
    ++MembersRevision;
    FacilityPageNodeClick(2200, kMembersRoot);
    BillingList.clear();
    // Data keeps the row position, by which FacilityPanelRead finds the row again after items are
    // removed.
    for (std::size_t b = 0; b < r->Billings.size(); ++b)
      BillingList.push_back({FacilityFieldShow(2300, r->Billings[b].Date), static_cast<std::int32_t>(b), false});
    ++ListRevision;
    if (BillingList.empty()) {
      BillingListIndex = -1;
      FacilityBillingShow(-1);
    } else {
      FacilityPageListClick(static_cast<std::int32_t>(BillingList.size()) - 1);
    }
    PanelFilling = false;
  }
  FacilityPanelSelect(2001);
}

// Refusal texts of the two Insert calls are not passed on here; a caller that wants to show them
// must call those methods directly.
void FacilityPageModel::FacilityPageToolClick(std::int32_t index, const std::string& buttonKey) {
  if (index == 2000) {
    if (buttonKey == "Insert") {
      (void)FacilityAddNew();
    } else if (buttonKey == "Remove") {
      FacilityDelete();
    } else if (buttonKey == "MoveDown" || buttonKey == "MoveUp") {
      Move(2000, buttonKey == "MoveDown");
    }
  } else if (index == 2200) {
    if (buttonKey == "Remove") {
      FacilityMemberRemove();
    } else if (buttonKey == "MoveDown" || buttonKey == "MoveUp") {
      Move(2200, buttonKey == "MoveDown");
    }
  } else if (index == 2300) {
    if (buttonKey == "Insert") {
      (void)FacilityBillingAddNew();
    } else if (buttonKey == "Remove") {
      FacilityBillingRemove();
    }
  }
}

// Stores the fields, then rebuilds the row lists in the order of the tree and the billing list, so
// rows without a node or item drop out. Afterwards tags and Data may name old positions: refill
// the page before reading it again.
void FacilityPageModel::FacilityPanelRead() {
  SetupFacilityRow* r = Shown();
  if (!r) return;
  r->Name = Texts[2100];
  r->Company = Texts[2101];
  r->UserName = Texts[2102];
  r->Email = Texts[2103];
  r->Telephone = Texts[2104];
  // Must run before the member rows are rebuilt, because the selection in state_ is a position in
  // their old order.
  FacilityMemberRead(state_, MemberPage());
  std::vector<SetupFacilityGroupRow> groups;
  std::vector<SetupFacilityMemberRow> members;
  std::int32_t rootUnits = 0;
  const auto member = [&](std::int32_t tag, const std::string& code) {
    if (tag < 0 || tag >= static_cast<std::int32_t>(r->Members.size())) return;
    members.push_back(r->Members[tag]);
    members.back().Index = code;
  };
  for (const std::string& key : MembersTree.ChildKeys(kMembersRoot)) {
    const SetupTree::Node* node = MembersTree.Find(key);
    if (node->Tag < kFacilityGroupTag) {
      member(node->Tag, "." + Digits(rootUnits++, 4));
      continue;
    }
    // Groups and loose units are counted apart: a loose unit, a group of two and another loose
    // unit get ".0000", "0000" with "0000.0000" and "0000.0001", and ".0001".
    const std::string code = Digits(static_cast<std::int64_t>(groups.size()), 4);
    groups.push_back({code, node->Text});
    std::int32_t child = 0;
    for (const std::string& c : node->Children) member(MembersTree.Find(c)->Tag, code + "." + Digits(child++, 4));
  }
  r->Groups = std::move(groups);
  r->Members = std::move(members);
  // Here too the open period is stored at its old position before the list decides which periods
  // remain.
  FacilityBillingRead(state_, BillingPage());
  std::vector<SetupFacilityBillingRow> billings;
  for (const BillingItem& item : BillingList) {
    if (item.Data >= 0 && item.Data < static_cast<std::int32_t>(r->Billings.size()))
      billings.push_back(r->Billings[item.Data]);
  }
  r->Billings = std::move(billings);
}

std::int32_t FacilityPageModel::ShowRefusal(std::int32_t facility, std::int32_t member, std::int32_t billing,
                                            std::int32_t field) {
  // The save's preparation reordered the rows and rebuilt their tables: the
  // trees and the list are made anew from them.
  if (facility < 0) {
    // Searched before FacilityPanelCreate, which opens the first facility and so overwrites
    // shownId_.
    for (std::size_t f = 0; f < state_.Facilities.size(); ++f) {
      if (!shownId_.empty() && state_.Facilities[f].Id == shownId_) facility = static_cast<std::int32_t>(f);
    }
  }
  // With no current facility, FacilityShow skips reading back, so old texts cannot reach the
  // reordered rows, and it refills the page even if the position is the same.
  state_.CurrentFacility = -1;
  state_.CurrentMemberSelection = -1;
  state_.CurrentBilling = -1;
  FacilitiesTree.Clear();
  MembersTree.Clear();
  BillingList.clear();
  BillingListIndex = -1;
  FacilityPanelCreate();
  if (facility < 0 || facility >= static_cast<std::int32_t>(state_.Facilities.size())) return -1;
  FacilityPageNodeClick(2000, "Facility-" + state_.Facilities[facility].Id);
  // Fields 2100 to 2199 give tab 1, the 2200s tab 2 and the 2300s tab 3, by integer division: 2305
  // / 100 - 20 is 3.
  if (field >= 2100 && field < 2400) Tab = field / 100 - 20;
  if (member >= 0) FacilityPageNodeClick(2200, "Unit-" + std::to_string(member));
  if (billing >= 0) {
    // The caller names a row while the list click takes a list position, so the item is found
    // through Data.
    for (std::size_t p = 0; p < BillingList.size(); ++p) {
      if (BillingList[p].Data == billing) FacilityPageListClick(static_cast<std::int32_t>(p));
    }
  }
  return field;
}

}  // namespace vexor
