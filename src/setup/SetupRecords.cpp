// The setup window's tree held as data.
#include "setup/SetupRecords.h"

#include <algorithm>

namespace vexor {

// Keeps a keyed tree in a flat map, where nodes name their parent and children by key and the
// order lives in the key lists. Add and AddRoot enter a node in the map and in one sibling list;
// Remove takes it out of both. Both Find overloads return null for an unknown key.
SetupTree::Node* SetupTree::Find(const std::string& Key) {
  const auto it = nodes_.find(Key);
  return it == nodes_.end() ? nullptr : &it->second;
}

const SetupTree::Node* SetupTree::Find(const std::string& Key) const { return const_cast<SetupTree*>(this)->Find(Key); }

std::vector<std::string>& SetupTree::SiblingsOf(const Node& node) {
  // The returned list is the tree's own, so callers reorder or erase through it.
  return node.Parent.empty() ? roots_ : Find(node.Parent)->Children;
}

bool SetupTree::AddRoot(const std::string& Key, const std::string& Text, const std::string& ImageKey) {
  if (Key.empty() || Find(Key)) return false;
  nodes_.emplace(Key, Node{Key, Text, ImageKey, {}, -1, false, {}, {}});
  roots_.push_back(Key);
  return true;
}

bool SetupTree::Add(const std::string& RelativeKey, std::int32_t Relationship, const std::string& Key,
                    const std::string& Text, const std::string& ImageKey) {
  if (RelativeKey.empty()) return AddRoot(Key, Text, ImageKey);
  if (Key.empty() || Find(Key)) return false;
  const Node* relative = Find(RelativeKey);
  if (!relative) return false;
  Node node{Key, Text, ImageKey, {}, -1, false, {}, {}};
  const std::string relKey = relative->Key;
  if (Relationship == TreeChild) {
    node.Parent = relKey;
    nodes_.emplace(Key, node);
    Find(relKey)->Children.push_back(Key);
    return true;
  }
  // Checked before anything is inserted, so an unknown code leaves the tree unchanged.
  if (Relationship != TreeNext && Relationship != TreePrevious) return false;
  node.Parent = relative->Parent;
  const Node& added = nodes_.emplace(Key, node).first->second;
  std::vector<std::string>& siblings = SiblingsOf(added);
  auto it = std::find(siblings.begin(), siblings.end(), relKey);
  // Inserting happens before the iterator: with siblings A, C, adding B as TreeNext of A steps on
  // to C and gives A, B, C.
  if (Relationship == TreeNext) ++it;
  siblings.insert(it, Key);
  return true;
}

void SetupTree::Remove(const std::string& Key) {
  Node* node = Find(Key);
  if (!node) return;
  // Walks a copy because each recursive call erases the child's key from this node's own Children.
  for (const std::string& child : std::vector<std::string>(node->Children)) Remove(child);
  node = Find(Key);
  std::vector<std::string>& siblings = SiblingsOf(*node);
  siblings.erase(std::remove(siblings.begin(), siblings.end(), Key), siblings.end());
  nodes_.erase(Key);
}

std::vector<std::string> SetupTree::ChildKeys(const std::string& Key) const {
  const Node* node = Find(Key);
  return node ? node->Children : std::vector<std::string>{};
}

}  // namespace vexor
