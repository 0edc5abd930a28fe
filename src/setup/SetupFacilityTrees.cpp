// The facility page's trees: a facility added or deleted, and a facility,
// group or unit moved among its siblings.
#include "setup/SetupFacilityPage.h"

#include <algorithm>

#include "common/AppSettings.h"
#include "setup/SetupFacilityPageParts.h"

namespace vexor {

using namespace facility_page;

// Adds, deletes and moves tree nodes while the rows behind them keep their positions. Nodes reach
// their rows through Tag, so a new row goes at the end of the vector, a deleted one only loses its
// Id, and a move carries the Tag along. Changes to the facilities tree are followed by
// SyncTreeOrder; adding and deleting then click a node so that the page follows. Move chooses a
// target and a relation, and MoveNode carries them out.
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
  // Takes the lowest free number: with 000001 and 000003 in use it gives 000002. Clearing id after
  // a taken number leaves it empty when none is free, which the test below relies on.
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
  // The key uses the row position here but the Id in FacilityPanelCreate, so find a node's row by
  // its Tag, not its key.
  const std::string key = "Facility-" + std::to_string(row);
  if (FacilitiesSelected != kRoot && FacilitiesTree.Find(FacilitiesSelected)) {
    FacilitiesTree.Add(FacilitiesSelected, TreePrevious, key, state_.Facilities[row].Name, "Facility");
  } else {
    AddFirstChild(FacilitiesTree, kRoot, key, state_.Facilities[row].Name, "Facility");
  }
  // Set before the two calls below: SyncTreeOrder copies the Tag and the click opens the row it
  // names.
  FacilitiesTree.Find(key)->Tag = row;
  SyncTreeOrder();
  FacilityPageNodeClick(2000, key);
  // A new facility is named first: left on the tab the facility before had
  // open, a name typed at once would go nowhere.
  Tab = 1;
  return std::nullopt;
}

// TreeChild serves only an empty parent; otherwise the node goes before the present first child.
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
  // Erasing the row would shift later ones and break their tags. It would also let the click below
  // read the old page back into whichever row took its place.
  if (node->Tag >= 0 && node->Tag < static_cast<std::int32_t>(state_.Facilities.size()))
    state_.Facilities[node->Tag].Id.clear();
  const std::vector<std::string> siblings = FacilitiesTree.ChildKeys(kRoot);
  const auto at = std::find(siblings.begin(), siblings.end(), FacilitiesSelected);
  // Chosen before the node goes: the next sibling, else the previous, else the root. With A, B, C,
  // deleting B selects C and deleting C selects B.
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

// Moves by removing and adding again, so the node and its children are copied first. Only one
// level of children is restored, which is enough for groups holding units. The relative must lie
// outside the moved node, since that is removed before the relative is used.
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

// Returns false when there is nowhere to go. Facilities and groups step past their neighbour; a
// unit can also enter or leave a group.
bool FacilityPageModel::Move(std::int32_t index, bool down) {
  SetupTree& tree = index == 2000 ? FacilitiesTree : MembersTree;
  const std::string& key = index == 2000 ? FacilitiesSelected : MembersSelected;
  const SetupTree::Node* node = tree.Find(key);
  if (!node || node->Parent.empty()) return false;
  // A copy, because key refers to the selection member itself.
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
    // At the edge of its group, a unit looks to the group's own neighbour. With A(u1, u2) and
    // B(u3), u2 going down lands before u3, and u3 going up lands after u2.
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
    // Member rows get their new order and codes when FacilityPanelRead walks the tree.
    ++MembersRevision;
  }
  FacilityToolsUpdate(index);
  return true;
}

}  // namespace vexor
