// The facility page of the setup window, on its records alone.
#include "setup/SetupFacilityPage.h"

#include <algorithm>

#include "common/AppSettings.h"
#include "common/CoerceTexts.h"
#include "common/DaySerial.h"
#include "common/LocaleFormat.h"
#include "common/MenuPath.h"
#include "common/NumberEntry.h"
#include "setup/SetupUnitPage.h"
#include "units/framework/UnitTypes.h"

namespace vexor {

namespace {

constexpr const char* kDatePattern = "DD/MM/YYYY hh:mm";
constexpr const char* kFractionPattern = "#,###,##0.00######";
constexpr const char* kRoot = "Facilities";
constexpr const char* kMembersRoot = "Facility";
// Relations of a move's target beside TreeNext, TreePrevious and TreeChild.
constexpr std::int32_t kFirstChild = 5;

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

std::string Digits(std::int64_t value, std::size_t width) {
  std::string text = std::to_string(value);
  return text.size() >= width ? text : std::string(width - text.size(), '0') + text;
}

LocaleInfo DayFirst() {
  LocaleInfo locale = CurrentLocale();
  locale.dateOrder = DateOrder::DayMonthYear;
  return locale;
}

bool IsGroupKey(const std::string& key) { return key.rfind("Group-", 0) == 0; }

}  // namespace

const std::vector<FacilityField>& FacilityFields() {
  using K = FacilityFieldKind;
  static const std::vector<FacilityField> fields = {
      {2100, K::Text, "", "", 50, false},
      {2101, K::Text, "", "", 50, false},
      {2102, K::Text, "", "", 50, false},
      {2103, K::Text, "", "", 50, false},
      {2104, K::Text, "", "", 50, false},
      {2200, K::Text, "", "", 50, false},
      {2201, K::Text, "", "", 50, true},
      {2202, K::Number, kFractionPattern, kFractionPattern, 10, false},
      {2300, K::Date, kDatePattern, kDatePattern, 20, false},
      {2301, K::Text, "", "", 50, true},
      {2302, K::Number, "#,###,##0.########", "#,###,##0.########", 10, false},
      {2303, K::Number, "#,###,##0.00######", "#,###,##0.00######", 10, false},
      {2304, K::Text, "", "", 50, true},
      {2305, K::Number, "#,###,##0.00######", "#,###,##0.00", 10, false},
      {2306, K::Text, "", "", 50, true},
      {2307, K::Number, "#,###,##0.00", "#,###,##0.00", 10, false},
      {2308, K::Text, "", "", 50, true},
  };
  return fields;
}

const FacilityField* FacilityFieldOf(std::int32_t index) {
  for (const FacilityField& f : FacilityFields()) {
    if (f.Index == index) return &f;
  }
  return nullptr;
}

std::string FacilityFieldNormalise(std::int32_t index, const std::string& text) {
  const FacilityField* f = FacilityFieldOf(index);
  if (!f) return text;
  switch (f->Kind) {
    case FacilityFieldKind::Text:
      return Trim(text);
    case FacilityFieldKind::Number: {
      const std::string n = FormatNumericText(text, f->Normalised, 0);
      // A lone "-" or separator is no number: the read-back needs one.
      if (std::none_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return FormatNumberPattern(0, f->Normalised);
      return n;
    }
    case FacilityFieldKind::Date:
      // Shown day first, so read day first whatever the user's order.
      return FormatDateTimeText(text, f->Normalised, DayFirst());
  }
  return text;
}

std::string FacilityFieldShow(std::int32_t index, double value) {
  const FacilityField* f = FacilityFieldOf(index);
  if (!f || f->Kind == FacilityFieldKind::Text) return {};
  if (f->Kind == FacilityFieldKind::Date) return FormatDatePattern(value, f->Shown);
  return FormatNumberPattern(value, f->Shown);
}

bool FacilityFieldAccepts(std::int32_t index, const std::string& text) {
  const FacilityField* f = FacilityFieldOf(index);
  if (!f) return true;
  if (f->TagText && HasTagCharacters(text)) return false;
  return static_cast<std::int32_t>(Utf8Chars(text).size()) <= f->MaxLength;
}

std::optional<std::string> FacilityMemberPrefix(std::int32_t unitType) {
  switch (unitType) {
    case -1:
    case 0:
    case 1:
    case 2:
    case 3:
    case 32:
    case 61:
    case 62:
    case 81:
    case 90:
    case 201:
    case 202:
      return UnitKey(unitType, "");
    default:
      return std::nullopt;
  }
}

FacilityPageModel::FacilityPageModel(SetupUnitsState& state, std::function<double()> now)
    : state_(state), now_(std::move(now)) {
  if (!now_) now_ = [] { return Now(); };
  Labels[2001] = "Instalação";
  Labels[2214] = "100,000000%";
}

SetupFacilityRow* FacilityPageModel::Shown() {
  if (state_.CurrentFacility < 0 || state_.CurrentFacility >= static_cast<std::int32_t>(state_.Facilities.size()))
    return nullptr;
  return &state_.Facilities[state_.CurrentFacility];
}

void FacilityPageModel::SyncTreeOrder() {
  state_.FacilityTreeOrder.clear();
  for (const std::string& key : FacilitiesTree.ChildKeys(kRoot))
    state_.FacilityTreeOrder.push_back(FacilitiesTree.Find(key)->Tag);
  ++FacilitiesRevision;
}

FacilityMemberPage FacilityPageModel::MemberPage() const {
  const auto text = [&](std::int32_t i) {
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
  return {text(2300), text(2301), text(2302), text(2303), text(2304),
          text(2305), text(2306), text(2307), text(2308), CommonArea};
}

std::string FacilityPageModel::FractionText(double fraction) const {
  return FormatNumberPattern(fraction * 100, kFractionPattern);
}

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
    if (state_.Facilities[i].Id.empty()) continue;
    order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
    return state_.Facilities[a].Index < state_.Facilities[b].Index;
  });
  for (std::int32_t i : order) {
    const SetupFacilityRow& f = state_.Facilities[i];
    const std::string key = "Facility-" + f.Id;
    if (!FacilitiesTree.Add(kRoot, TreeChild, key, f.Name, "Facility")) continue;
    FacilitiesTree.Find(key)->Tag = i;
  }
  SyncTreeOrder();
  const std::vector<std::string> children = FacilitiesTree.ChildKeys(kRoot);
  if (!children.empty()) FacilitiesSelected = children.front();
  FacilityPageNodeClick(2000, FacilitiesSelected);
}

void FacilityPageModel::FacilityPageNodeClick(std::int32_t index, const std::string& key) {
  if (index == 2000) {
    const SetupTree::Node* node = FacilitiesTree.Find(key);
    if (!node) return;
    FacilitiesSelected = key;
    if (key == kRoot) {
      FacilityPanelSelect(2000);
      DeleteEnabled = false;
    } else {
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

void FacilityPageModel::FacilityPanelSelect(std::int32_t panelCode) {
  if (panelCode == 2000 || panelCode == 2001) {
    MainPanel = panelCode;
  } else if (panelCode >= 2002 && panelCode <= 2004) {
    MemberPanel = panelCode;
  }
}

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
    bool earlierGroup = false;
    for (const std::string& k : siblings) {
      if (k == MembersSelected) break;
      earlierGroup = earlierGroup || IsGroupKey(k);
    }
    MemberTools = {true, true, !last, earlierGroup};
    MemberRemoveTip = "Remover agrupamento";
    return;
  }
  const bool parentIsRoot = node->Parent == kMembersRoot;
  bool parentLast = true;
  if (!parentIsRoot) {
    const std::vector<std::string> groups = MembersTree.ChildKeys(kMembersRoot);
    parentLast = groups.back() == node->Parent;
  }
  MemberTools = {true, true, !(last && parentLast), !(first && parentIsRoot)};
  MemberRemoveTip = "Remover unidade";
}

void FacilityPageModel::FacilityShow(std::int32_t facilityIndex) {
  if (facilityIndex != state_.CurrentFacility) {
    if (Shown()) FacilityPanelRead();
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
      node->Tag = kFacilityGroupTag + static_cast<std::int32_t>(g);
      groupByCode[r->Groups[g].Index] = key;
    }
    for (std::size_t m = 0; m < r->Members.size(); ++m) {
      const SetupFacilityMemberRow& member = r->Members[m];
      const std::string key = "Unit-" + std::to_string(m);
      const std::vector<std::int32_t> parts = SplitMenuPath(member.Index);
      std::string group;
      if (parts.size() >= 2) {
        const std::string code = "0000" + std::to_string(parts[0]);
        const auto it = groupByCode.find(code.substr(code.size() - 4));
        if (it != groupByCode.end()) group = it->second;
      }
      if (!group.empty()) {
        MembersTree.Add(group, TreeChild, key, member.ShownName, "Energy");
      } else if (r->Groups.empty()) {
        MembersTree.Add(kMembersRoot, TreeChild, key, member.ShownName, "Energy");
      } else {
        MembersTree.Add("Group-0", TreePrevious, key, member.ShownName, "Energy");
      }
      if (SetupTree::Node* node = MembersTree.Find(key)) node->Tag = static_cast<std::int32_t>(m);
    }
    ++MembersRevision;
    FacilityPageNodeClick(2200, kMembersRoot);
    BillingList.clear();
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

void FacilityPageModel::FacilityMemberShow(std::int32_t memberTag) {
  SetupFacilityRow* r = Shown();
  if (!r) return;
  FacilityMemberRead(state_, MemberPage());
  PanelFilling = true;
  std::int32_t code = 2003;
  if (memberTag >= kFacilityGroupTag) {
    const SetupFacilityGroupRow& g = r->Groups.at(memberTag - kFacilityGroupTag);
    const std::vector<std::int32_t> number = SplitMenuPath(g.Index);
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

std::optional<std::string> FacilityPageModel::FacilityAddNew() {
  if (state_.Facilities.size() >= kFacilityPageLimit)
    return "Não é possível inserir a instalação: o limite é de 10000 instalações.";
  const auto used = [&](const std::string& id) {
    // A facility listed without its own settings keeps its database file.
    return std::any_of(state_.Facilities.begin(), state_.Facilities.end(),
                       [&](const SetupFacilityRow& f) { return f.Id == id; }) ||
           std::find(state_.UnloadedFacilityIds.begin(), state_.UnloadedFacilityIds.end(), id) !=
               state_.UnloadedFacilityIds.end();
  };
  std::string id;
  for (std::int64_t n = 1; n <= 999999; ++n) {
    id = Digits(n, 6);
    if (!used(id)) break;
    id.clear();
  }
  if (id.empty()) return "Não é possível inserir a instalação: não há Id livre.";
  SetupFacilityRow f;
  f.Id = id;
  f.Name = "Instalação " + id;
  f.Company = OwnerCompany;
  f.UserName = OwnerName;
  f.Email = OwnerEmail;
  f.Telephone = OwnerPhone;
  const auto row = static_cast<std::int32_t>(state_.Facilities.size());
  state_.Facilities.push_back(std::move(f));
  const std::string key = "Facility-" + std::to_string(row);
  if (FacilitiesSelected != kRoot && FacilitiesTree.Find(FacilitiesSelected)) {
    FacilitiesTree.Add(FacilitiesSelected, TreePrevious, key, state_.Facilities[row].Name, "Facility");
  } else {
    AddFirstChild(FacilitiesTree, kRoot, key, state_.Facilities[row].Name, "Facility");
  }
  FacilitiesTree.Find(key)->Tag = row;
  SyncTreeOrder();
  FacilityPageNodeClick(2000, key);
  return std::nullopt;
}

void FacilityPageModel::AddFirstChild(SetupTree& tree, const std::string& parent, const std::string& key,
                                      const std::string& text, const std::string& image) {
  const std::vector<std::string> children = tree.ChildKeys(parent);
  if (children.empty()) {
    tree.Add(parent, TreeChild, key, text, image);
  } else {
    tree.Add(children.front(), TreePrevious, key, text, image);
  }
}

void FacilityPageModel::FacilityDelete() {
  const SetupTree::Node* node = FacilitiesTree.Find(FacilitiesSelected);
  if (!node || FacilitiesSelected == kRoot) return;
  if (node->Tag >= 0 && node->Tag < static_cast<std::int32_t>(state_.Facilities.size()))
    state_.Facilities[node->Tag].Id.clear();
  const std::vector<std::string> siblings = FacilitiesTree.ChildKeys(kRoot);
  const auto at = std::find(siblings.begin(), siblings.end(), FacilitiesSelected);
  std::string next = kRoot;
  if (at + 1 != siblings.end()) {
    next = *(at + 1);
  } else if (at != siblings.begin()) {
    next = *(at - 1);
  }
  FacilitiesTree.Remove(FacilitiesSelected);
  SyncTreeOrder();
  FacilityPageNodeClick(2000, next);
}

void FacilityPageModel::MoveNode(SetupTree& tree, const std::string& key, const std::string& relative,
                                 std::int32_t relation) {
  const SetupTree::Node noted = *tree.Find(key);
  std::vector<SetupTree::Node> children;
  for (const std::string& c : noted.Children) children.push_back(*tree.Find(c));
  tree.Remove(key);
  if (relation == kFirstChild) {
    AddFirstChild(tree, relative, key, noted.Text, noted.ImageKey);
  } else {
    tree.Add(relative, relation, key, noted.Text, noted.ImageKey);
  }
  SetupTree::Node* moved = tree.Find(key);
  moved->Tag = noted.Tag;
  moved->Expanded = noted.Expanded;
  moved->ExpandedImageKey = noted.ExpandedImageKey;
  for (const SetupTree::Node& c : children) {
    tree.Add(key, TreeChild, c.Key, c.Text, c.ImageKey);
    SetupTree::Node* added = tree.Find(c.Key);
    added->Tag = c.Tag;
    added->ExpandedImageKey = c.ExpandedImageKey;
  }
}

bool FacilityPageModel::Move(std::int32_t index, bool down) {
  SetupTree& tree = index == 2000 ? FacilitiesTree : MembersTree;
  const std::string& key = index == 2000 ? FacilitiesSelected : MembersSelected;
  const SetupTree::Node* node = tree.Find(key);
  if (!node || node->Parent.empty()) return false;
  const std::string selected = key;
  const std::vector<std::string> siblings = tree.ChildKeys(node->Parent);
  const auto at = std::find(siblings.begin(), siblings.end(), selected);
  const std::string next = at + 1 != siblings.end() ? *(at + 1) : std::string();
  const std::string previous = at != siblings.begin() ? *(at - 1) : std::string();
  std::string relative;
  std::int32_t relation = 0;
  if (index == 2000 || IsGroupKey(selected)) {
    relative = down ? next : previous;
    relation = down ? TreeNext : TreePrevious;
  } else {
    const bool inGroup = node->Parent != kMembersRoot;
    std::string other = down ? next : previous;
    bool own = !other.empty();
    if (!own && inGroup) {
      const std::vector<std::string> top = tree.ChildKeys(kMembersRoot);
      const auto g = std::find(top.begin(), top.end(), node->Parent);
      if (down) {
        other = g + 1 != top.end() ? *(g + 1) : std::string();
      } else {
        other = g != top.begin() ? *(g - 1) : std::string();
        if (other.empty()) {
          // The first node under the root: the unit leaves its group before it.
          relative = node->Parent;
          relation = TreePrevious;
        }
      }
    }
    if (relative.empty() && !other.empty()) {
      if (IsGroupKey(other)) {
        const std::vector<std::string> units = tree.ChildKeys(other);
        if (units.empty()) {
          relative = other, relation = TreeChild;
        } else if (down) {
          relative = units.front(), relation = TreePrevious;
        } else {
          relative = units.back(), relation = TreeNext;
        }
      } else if (own) {
        relative = other, relation = down ? TreeNext : TreePrevious;
      } else {
        // A unit beside the group: the unit leaves its group toward it.
        relative = other, relation = down ? TreePrevious : TreeNext;
      }
    }
  }
  if (relative.empty()) return false;
  MoveNode(tree, selected, relative, relation);
  if (index == 2000) {
    FacilitiesSelected = selected;
    SyncTreeOrder();
  } else {
    MembersSelected = selected;
    ++MembersRevision;
  }
  FacilityToolsUpdate(index);
  return true;
}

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
  if (membersFull) return choice;
  for (const std::string& key : state_.Tree.ChildKeys("Units")) {
    const SetupTree::Node* node = state_.Tree.Find(key);
    if (!node || node->Tag < 0 || node->Tag > state_.UnitTreeMapLast()) continue;
    const UnitTreeMapEntry& e = state_.UnitTreeMap[node->Tag];
    const std::optional<std::string> prefix = FacilityMemberPrefix(e.UnitType);
    if (!prefix || e.RowIndex < 0) continue;
    const bool vexor = e.UnitType >= -1 && e.UnitType <= 3;
    if (vexor ? e.RowIndex >= static_cast<std::int32_t>(state_.VexorUnitRows.size())
              : e.RowIndex >= static_cast<std::int32_t>(state_.MeterUnitRows.size()))
      continue;
    const std::string& id = vexor ? state_.VexorUnitRows[e.RowIndex].Id : state_.MeterUnitRows[e.RowIndex].Id;
    const std::string& name =
        vexor ? state_.VexorUnitRows[e.RowIndex].Identification : state_.MeterUnitRows[e.RowIndex].Identification;
    const std::string memberKey = *prefix + id;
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
  const auto beforeFirstGroup = [&] {
    const auto g = std::find_if(top.begin(), top.end(), IsGroupKey);
    if (g == top.end()) {
      MembersTree.Add(kMembersRoot, TreeChild, key, text, image);
    } else {
      MembersTree.Add(*g, TreePrevious, key, text, image);
    }
  };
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
    MembersTree.Add(MembersSelected, TreePrevious, key, text, image);
  } else if (selected->Parent != kMembersRoot) {
    MembersTree.Add(selected->Parent, TreePrevious, key, text, image);
  } else {
    // A unit under the root: as with the root selected.
    beforeFirstGroup();
  }
  SetupTree::Node* node = MembersTree.Find(key);
  node->Tag = tag;
  if (group) node->Expanded = true;
  ++MembersRevision;
  FacilityPageNodeClick(2200, key);
  return std::nullopt;
}

void FacilityPageModel::FacilityMemberRemove() {
  SetupFacilityRow* r = Shown();
  const SetupTree::Node* node = MembersTree.Find(MembersSelected);
  if (!r || !node || MembersSelected == kMembersRoot) return;
  const auto clear = [&](std::int32_t tag) {
    if (tag >= 0 && tag < static_cast<std::int32_t>(r->Members.size())) r->Members[tag].Key.clear();
  };
  if (IsGroupKey(MembersSelected)) {
    for (const std::string& c : node->Children) clear(MembersTree.Find(c)->Tag);
  } else {
    clear(node->Tag);
  }
  const std::vector<std::string> siblings = MembersTree.ChildKeys(node->Parent);
  const auto at = std::find(siblings.begin(), siblings.end(), MembersSelected);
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

void FacilityPageModel::FacilityPanelRead() {
  SetupFacilityRow* r = Shown();
  if (!r) return;
  r->Name = Texts[2100];
  r->Company = Texts[2101];
  r->UserName = Texts[2102];
  r->Email = Texts[2103];
  r->Telephone = Texts[2104];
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
    const std::string code = Digits(static_cast<std::int64_t>(groups.size()), 4);
    groups.push_back({code, node->Text});
    std::int32_t child = 0;
    for (const std::string& c : node->Children) member(MembersTree.Find(c)->Tag, code + "." + Digits(child++, 4));
  }
  r->Groups = std::move(groups);
  r->Members = std::move(members);
  FacilityBillingRead(state_, BillingPage());
  std::vector<SetupFacilityBillingRow> billings;
  for (const BillingItem& item : BillingList) {
    if (item.Data >= 0 && item.Data < static_cast<std::int32_t>(r->Billings.size()))
      billings.push_back(r->Billings[item.Data]);
  }
  r->Billings = std::move(billings);
}

void FacilityPageModel::FacilityPageListClick(std::int32_t position) {
  if (position < 0 || position >= static_cast<std::int32_t>(BillingList.size())) return;
  BillingListIndex = position;
  FacilityBillingShow(BillingList[position].Data);
}

void FacilityPageModel::FacilityBillingShow(std::int32_t billingIndex) {
  FacilityBillingRead(state_, BillingPage());
  PanelFilling = true;
  SetupFacilityRow* r = Shown();
  if (billingIndex < 0 || !r || billingIndex >= static_cast<std::int32_t>(r->Billings.size())) {
    billingIndex = -1;
    BillingListEnabled = false;
    Labels[2303].clear();
    for (std::int32_t i = 2300; i <= 2308; ++i) {
      Texts[i].clear();
      DisabledTexts.insert(i);
    }
    CommonArea = false;
    CommonAreaEnabled = false;
    BillingTools[1] = false;
  } else {
    const SetupFacilityBillingRow& b = r->Billings[billingIndex];
    // The latest end before this one among the periods still listed.
    std::optional<double> start;
    for (const BillingItem& item : BillingList) {
      if (item.Data < 0 || item.Data >= static_cast<std::int32_t>(r->Billings.size())) continue;
      const double end = r->Billings[item.Data].Date;
      if (CompareSeconds(end, b.Date) < 0 && (!start || end > *start)) start = end;
    }
    Labels[2303] = start && *start > DateSerial(2000, 1, 1) ? FacilityFieldShow(2300, *start) : "- - -";
    Texts[2300] = FacilityFieldShow(2300, b.Date);
    Texts[2301] = b.Description;
    Texts[2302] = FacilityFieldShow(2302, b.TotalConsumptionKwh);
    Texts[2303] = FacilityFieldShow(2303, b.TariffPerKwh);
    Texts[2304] = b.TariffDescription;
    Texts[2305] = FacilityFieldShow(2305, b.Generation);
    Texts[2306] = b.GenerationDescription;
    Texts[2307] = FacilityFieldShow(2307, b.AdditionalCharge);
    Texts[2308] = b.AdditionalChargeDescription;
    CommonArea = b.BillCommonArea;
    BillingListEnabled = true;
    for (std::int32_t i = 2300; i <= 2308; ++i) DisabledTexts.erase(i);
    CommonAreaEnabled = true;
    BillingTools[1] = true;
  }
  PanelFilling = false;
  state_.CurrentBilling = billingIndex;
  RefreshDuplicates();
}

std::optional<std::string> FacilityPageModel::FacilityBillingAddNew() {
  SetupFacilityRow* r = Shown();
  if (!r) return std::nullopt;
  if (r->Billings.size() >= kFacilityPageLimit)
    return "Não é possível inserir o faturamento: uma instalação tem no máximo 10000 períodos de faturamento.";
  // What was typed into the period shown is its own before it is copied.
  FacilityBillingRead(state_, BillingPage());
  SetupFacilityBillingRow b;
  if (state_.CurrentBilling >= 0 && state_.CurrentBilling < static_cast<std::int32_t>(r->Billings.size()))
    b = r->Billings[state_.CurrentBilling];
  b.Date = DateOnly(now_());
  r->Billings.push_back(b);
  BillingList.push_back({FacilityFieldShow(2300, b.Date), static_cast<std::int32_t>(r->Billings.size()) - 1, false});
  ++ListRevision;
  FacilityPageListClick(static_cast<std::int32_t>(BillingList.size()) - 1);
  return std::nullopt;
}

void FacilityPageModel::FacilityBillingRemove() {
  if (BillingListIndex < 0 || BillingListIndex >= static_cast<std::int32_t>(BillingList.size())) return;
  state_.CurrentBilling = -1;
  const std::int32_t position = BillingListIndex;
  BillingList.erase(BillingList.begin() + position);
  ++ListRevision;
  if (BillingList.empty()) {
    BillingListIndex = -1;
    FacilityBillingShow(-1);
    return;
  }
  FacilityPageListClick(std::min(position, static_cast<std::int32_t>(BillingList.size()) - 1));
}

void FacilityPageModel::RefreshDuplicates() {
  const SetupFacilityRow* r = Shown();
  std::vector<std::optional<double>> ends;
  for (std::size_t p = 0; p < BillingList.size(); ++p) {
    const BillingItem& item = BillingList[p];
    std::optional<double> end;
    if (static_cast<std::int32_t>(p) == BillingListIndex && item.Data == state_.CurrentBilling &&
        state_.CurrentBilling >= 0) {
      // The end as the read-back will store it.
      LocaleInfo dayFirst = CurrentLocale();
      dayFirst.dateOrder = DateOrder::DayMonthYear;
      end = ReadLocaleDate(Texts[2300], dayFirst).value_or(0);
    } else if (r && item.Data >= 0 && item.Data < static_cast<std::int32_t>(r->Billings.size())) {
      end = r->Billings[item.Data].Date;
    }
    ends.push_back(end);
  }
  std::map<std::int64_t, std::int32_t> count;
  for (const std::optional<double>& end : ends) {
    if (end) ++count[SerialToSeconds(*end)];
  }
  bool changed = false;
  for (std::size_t p = 0; p < BillingList.size(); ++p) {
    const bool duplicate = ends[p] && count[SerialToSeconds(*ends[p])] > 1;
    changed = changed || BillingList[p].Duplicate != duplicate;
    BillingList[p].Duplicate = duplicate;
  }
  if (changed) ++ListRevision;
  DateMarked = BillingListIndex >= 0 && BillingListIndex < static_cast<std::int32_t>(BillingList.size()) &&
               BillingList[BillingListIndex].Duplicate && !DisabledTexts.count(2300);
}

void FacilityPageModel::TextChanged(std::int32_t index, const std::string& text) {
  if (!PanelFilling) beforeTyping_.try_emplace(index, Texts[index]);
  Texts[index] = text;
  if (PanelFilling || index != 2100) return;
  if (FacilitiesSelected != kRoot) {
    if (SetupTree::Node* node = FacilitiesTree.Find(FacilitiesSelected)) node->Text = text;
  }
  if (SetupTree::Node* root = MembersTree.Find(kMembersRoot)) root->Text = text;
}

std::optional<double> FacilityPageModel::ShownPeriodStart() {
  const SetupFacilityRow* r = Shown();
  const std::int32_t billing = state_.CurrentBilling;
  if (!r || billing < 0 || billing >= static_cast<std::int32_t>(r->Billings.size())) return std::nullopt;
  const double own = r->Billings[billing].Date;
  std::optional<double> start;
  for (const BillingItem& item : BillingList) {
    if (item.Data < 0 || item.Data >= static_cast<std::int32_t>(r->Billings.size()) || item.Data == billing) continue;
    const double end = r->Billings[item.Data].Date;
    if (CompareSeconds(end, own) < 0 && (!start || end > *start)) start = end;
  }
  return start;
}

std::optional<std::string> FacilityPageModel::FacilityPageFieldValidate(std::int32_t index) {
  const auto typed = beforeTyping_.find(index);
  const std::string before = typed != beforeTyping_.end() ? typed->second : Texts[index];
  if (typed != beforeTyping_.end()) beforeTyping_.erase(typed);
  const FacilityField* field = FacilityFieldOf(index);
  if (field && field->Kind == FacilityFieldKind::Number && HoldsNoNumber(Texts[index])) {
    const std::string refused = Texts[index];
    Texts[index] = before;
    return NotANumberMessage(refused);
  }
  if (index == 2300 && !DisabledTexts.count(2300)) {
    LocaleInfo dayFirst = CurrentLocale();
    dayFirst.dateOrder = DateOrder::DayMonthYear;
    const std::optional<double> end = ReadLocaleDate(FacilityFieldNormalise(index, Texts[index]), dayFirst);
    const std::optional<double> start = ShownPeriodStart();
    if (end && start && CompareSeconds(*end, *start) < 0) {
      const std::string refused = Texts[index];
      Texts[index] = before;
      return "O término \"" + refused + "\" é anterior ao início do período (" + FacilityFieldShow(2300, *start) +
             "). O valor anterior foi mantido.";
    }
  }
  const std::string normalised = FacilityFieldNormalise(index, Texts[index]);
  if (normalised != Texts[index]) TextChanged(index, normalised);
  const std::string& text = Texts[index];
  SetupFacilityRow* r = Shown();
  const std::int32_t member = state_.CurrentMemberSelection;
  switch (index) {
    case 2100:
      if (SetupTree::Node* root = MembersTree.Find(kMembersRoot)) root->Text = text;
      break;
    case 2200:
      if (member >= kFacilityGroupTag) {
        if (SetupTree::Node* node = MembersTree.Find("Group-" + std::to_string(member - kFacilityGroupTag)))
          node->Text = text;
      }
      break;
    case 2201:
      if (r && member >= 0 && member < static_cast<std::int32_t>(r->Members.size())) {
        if (SetupTree::Node* node = MembersTree.Find("Unit-" + std::to_string(member))) node->Text = text;
        r->Members[member].ShownName = text;
      }
      break;
    case 2202:
      if (r && member >= 0 && member < static_cast<std::int32_t>(r->Members.size())) {
        r->Members[member].CommonAreaFraction = ReadLocaleNumber(text).value_or(0) / 100;
        std::int32_t count = 0;
        double total = 0;
        FacilityMemberTotals(state_.CurrentFacility, count, total);
        Labels[2214] = FractionText(total) + "%";
      }
      break;
    case 2300:
      if (BillingListIndex >= 0 && BillingListIndex < static_cast<std::int32_t>(BillingList.size())) {
        BillingList[BillingListIndex].Text = text;
        ++ListRevision;
        RefreshDuplicates();
      }
      break;
    default:
      break;
  }
  beforeTyping_.erase(index);  // the normalised text is no typing
  return std::nullopt;
}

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
    if (p.Member == state_.CurrentMemberSelection) {
      Labels[2210] = m.UnitName;
      Texts[2201] = m.ShownName;
    }
  }
  if (changed) ++MembersRevision;
}

std::int32_t FacilityPageModel::ShowRefusal(std::int32_t facility, std::int32_t member, std::int32_t billing,
                                            std::int32_t field) {
  // The save's preparation reordered the rows and rebuilt their tables: the
  // trees and the list are made anew from them.
  if (facility < 0) {
    for (std::size_t f = 0; f < state_.Facilities.size(); ++f) {
      if (!shownId_.empty() && state_.Facilities[f].Id == shownId_) facility = static_cast<std::int32_t>(f);
    }
  }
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
  if (field >= 2100 && field < 2400) Tab = field / 100 - 20;
  if (member >= 0) FacilityPageNodeClick(2200, "Unit-" + std::to_string(member));
  if (billing >= 0) {
    for (std::size_t p = 0; p < BillingList.size(); ++p) {
      if (BillingList[p].Data == billing) FacilityPageListClick(static_cast<std::int32_t>(p));
    }
  }
  return field;
}

}  // namespace vexor
