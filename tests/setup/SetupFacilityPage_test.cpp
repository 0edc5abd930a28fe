/*
 * Drives the page model for facilities the way a window would: a fixture fills the settings state,
 * opens the page on it, then sends node clicks, typed text, moves and removals. Each test checks
 * the trees, boxes, labels and tool flags the page exposes, and the facility rows in the shared
 * state. Tree edits reach the groups, members and their codes when FacilityPanelRead runs, so
 * tests call it before looking at those rows. Rows must be in the state before the page is opened,
 * since opening builds the trees from them. Later tests cover billing periods, the text rules of
 * single fields, and how a refused save leads back to the place at fault.
 */
#include <gtest/gtest.h>

#include <optional>

#include "common/AppSettings.h"
#include "common/DaySerial.h"
#include "common/LocaleInfo.h"
#include "setup/SetupFacilityPage.h"
#include "setup/SetupSettings.h"
#include "setup/SetupUnitOps.h"

namespace vexor {
namespace {

using Page = FacilityPageModel;

// The page works directly on state_, so state_ is declared before page_: members are destroyed in
// reverse order and the page goes first. AddUnit, AddFacility, Member and Period prepare rows, and
// Open comes after them.
class FacilityPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The expected texts use comma decimals and day-first dates, so the locale is set before
    // anything is formatted. The Units root must exist because AddUnit inserts under it.
    SetCurrentLocale(PtBrLocale());
    state_.Tree.AddRoot("Units", "Menu Unidades (padrão)", "MenuClosed");
  }
  // The current locale outlives the fixture, so it is put back for whichever test runs next.
  void TearDown() override { SetCurrentLocale(PtBrLocale()); }

  // A unit of the type at the end of the units tree; its map index.
  std::int32_t AddUnit(std::int32_t type, std::int32_t serial, std::int32_t context, const std::string& name) {
    std::string key = UnitNodeInsert(state_, "Units");
    EXPECT_EQ(UnitAddNew(state_, key, {type, serial, context}, {}), UnitAddResult::Added);
    // The node is inserted near the top and stepped down until a move returns an empty key. A move
    // can hand back a different key, so key is replaced at each step and stays valid for the
    // lookups below.
    for (std::string next; !(next = UnitNodeMove(state_, key, true)).empty();) key = next;
    // The node's Tag indexes UnitTreeMap, and the entry's RowIndex then indexes the row table of
    // the unit's family.
    const UnitTreeMapEntry& e = state_.UnitTreeMap[state_.Tree.Find(key)->Tag];
    // Types -1 to 5 have their rows in VexorUnitRows and the others in MeterUnitRows, except type
    // 100, for which the name argument is ignored.
    if (type >= -1 && type <= 5) {
      state_.VexorUnitRows[e.RowIndex].Identification = name;
    } else if (type != 100) {
      state_.MeterUnitRows[e.RowIndex].Identification = name;
    }
    return state_.Tree.Find(key)->Tag;
  }

  // The reference points into a vector: a second AddFacility may reallocate it, so finish with one
  // facility's row before adding the next.
  SetupFacilityRow& AddFacility(const std::string& id, const std::string& name, std::int32_t index = 0) {
    SetupFacilityRow f;
    f.Id = id;
    f.Name = name;
    f.Index = index;
    state_.Facilities.push_back(f);
    return state_.Facilities.back();
  }

  // The code is a group number, a dot and a position, such as "0001.0002"; nothing before the dot
  // places the unit directly under the root, and an empty code gives no place. The fraction is a
  // share of 1, so 0.3 is shown as 30%.
  static SetupFacilityMemberRow Member(const std::string& code, const std::string& key, double fraction = 0) {
    SetupFacilityMemberRow m;
    m.Index = code;
    m.Key = key;
    m.UnitName = m.ShownName = key;
    m.CommonAreaFraction = fraction;
    m.BillingType = 2;
    return m;
  }

  // The date is the period's end. Its start is not stored in the row; the page derives it from the
  // other periods.
  static SetupFacilityBillingRow Period(double date, const std::string& description) {
    SetupFacilityBillingRow b;
    b.Date = date;
    b.Description = description;
    return b;
  }

  // Emplacing replaces a page opened earlier, so references to that one become invalid. The clock
  // lambda reads now_ at the time of the call.
  Page& Open() {
    page_.emplace(state_, [this] { return now_; });
    page_->FacilityPanelCreate();
    return *page_;
  }

  std::vector<std::string> Children(const SetupTree& tree, const std::string& key) const { return tree.ChildKeys(key); }

  SetupUnitsState state_;
  std::optional<Page> page_;
  // The time of day is deliberately not midnight, so a new period's end shows that the page keeps
  // the date and drops 15:20.
  double now_ = DateTimeSerial(2026, 12, 14, 15, 20, 0);
};

using Keys = std::vector<std::string>;

TEST_F(FacilityPageTest, MemberCodesFollowTheMembersTree) {
  SetupFacilityRow& f = AddFacility("000001", "Edifício");
  f.Groups = {{"0000", "Lojas"}};
  for (int m = 0; m < 4; ++m) f.Members.push_back(Member("", "Vexor-00000" + std::to_string(m) + "-1"));
  Page& p = Open();
  // A unit, a unit, a group holding one unit, and a unit.
  SetupTree& t = p.MembersTree;
  // The group is taken out and put back after Unit-1, so that it stands between units under the
  // root. Nodes added straight to the tree carry no usable Tag, hence the assignments that follow.
  t.Remove("Group-0");
  t.Add("Unit-1", TreeNext, "Group-0", "Lojas", "Facility");
  t.Find("Group-0")->Tag = kFacilityGroupTag;
  // Copied by value, because Remove destroys the node while its text is still needed to add it
  // again.
  const SetupTree::Node unit2 = *t.Find("Unit-2");
  t.Remove("Unit-2");
  t.Add("Group-0", TreeChild, "Unit-2", unit2.Text, "Energy");
  // The Tag leads back to the member's row, so reading the tree finds Vexor-000002-1 for this
  // node.
  t.Find("Unit-2")->Tag = 2;
  ASSERT_EQ(Children(t, "Facility"), (Keys{"Unit-0", "Unit-1", "Group-0", "Unit-3"}));
  p.FacilityPanelRead();
  const SetupFacilityRow& r = state_.Facilities[0];
  ASSERT_EQ(r.Members.size(), 4u);
  // Units under the root are counted apart from groups and their units: Unit-3 is the fourth child
  // yet gets .0002, as the group before it takes no number from that count. Unit-2 starts a count
  // of its own inside group 0000.
  EXPECT_EQ(r.Members[0].Index, ".0000");
  EXPECT_EQ(r.Members[1].Index, ".0001");
  EXPECT_EQ(r.Members[2].Index, "0000.0000");
  EXPECT_EQ(r.Members[3].Index, ".0002");
  EXPECT_EQ(r.Groups, (std::vector<SetupFacilityGroupRow>{{"0000", "Lojas"}}));
  EXPECT_EQ(r.Members[2].Key, "Vexor-000002-1");

  // The root alone: no groups, no members.
  t.Remove("Unit-0"), t.Remove("Unit-1"), t.Remove("Group-0"), t.Remove("Unit-3");
  p.FacilityPanelRead();
  EXPECT_TRUE(state_.Facilities[0].Groups.empty());
  EXPECT_TRUE(state_.Facilities[0].Members.empty());
}

TEST_F(FacilityPageTest, FacilitiesStandInTabIndexOrder) {
  AddFacility("000001", "A", 3);
  AddFacility("000002", "B", 1);
  AddFacility("000003", "C", 1);
  Page& p = Open();
  const Keys keys = Children(p.FacilitiesTree, "Facilities");
  // Indexes 3, 1, 1 sort to 1, 1, 3, and the tie between B and C keeps their row order.
  ASSERT_EQ(keys, (Keys{"Facility-000002", "Facility-000003", "Facility-000001"}));
  // The order holds row numbers, not ids: B is row 1, C row 2 and A row 0.
  EXPECT_EQ(state_.FacilityTreeOrder, (std::vector<std::int32_t>{1, 2, 0}));
  // The first is shown.
  EXPECT_EQ(p.FacilitiesSelected, "Facility-000002");
  EXPECT_EQ(state_.CurrentFacility, 1);
  EXPECT_EQ(p.MainPanel, 2001);
  EXPECT_EQ(p.Labels[2001], "Instalação 000002");
  EXPECT_TRUE(p.DeleteEnabled);
}

TEST_F(FacilityPageTest, NoFacilityShowsTheHelpPanel) {
  Page& p = Open();
  EXPECT_EQ(p.FacilitiesTree.size(), 1u);
  EXPECT_EQ(p.FacilitiesSelected, "Facilities");
  EXPECT_EQ(p.MainPanel, 2000);
  EXPECT_FALSE(p.DeleteEnabled);
}

TEST_F(FacilityPageTest, NewFacilitiesTakeTheFirstFreeIdAndTheirPlace) {
  // OwnerCompany is a global that a new facility copies into its row; it is cleared again below so
  // that other tests don't inherit it.
  OwnerCompany = "Condomínio";
  AddFacility("000001", "Um", 0);
  AddFacility("000002", "Dois", 1);
  AddFacility("000004", "Quatro", 2);
  Page& p = Open();
  ASSERT_EQ(p.FacilitiesSelected, "Facility-000001");
  // An empty result means the facility was added; a text would be the reason for refusing.
  EXPECT_FALSE(p.FacilityAddNew());
  const SetupFacilityRow& added = state_.Facilities[3];
  // Ids 1, 2 and 4 are taken, so the first gap is 3 and not the next after the highest.
  EXPECT_EQ(added.Id, "000003");
  EXPECT_EQ(added.Name, "Instalação 000003");
  EXPECT_EQ(added.Company, "Condomínio");
  OwnerCompany.clear();
  // Above the facility selected, and shown.
  EXPECT_EQ(Children(p.FacilitiesTree, "Facilities").front(), "Facility-3");
  EXPECT_EQ(state_.CurrentFacility, 3);
  EXPECT_EQ(p.Texts[2100], "Instalação 000003");

  // Deleting 000002 frees its number before saving.
  p.FacilityPageNodeClick(2000, "Facility-000002");
  p.FacilityDelete();
  // Deletion blanks the id and leaves the row in place, so the row numbers held by the other nodes
  // stay right. The next new facility therefore lands in row 4 and can reuse 000002.
  EXPECT_TRUE(state_.Facilities[1].Id.empty());
  EXPECT_EQ(p.FacilitiesSelected, "Facility-000004");
  // With the root selected the new one comes first.
  p.FacilityPageNodeClick(2000, "Facilities");
  EXPECT_FALSE(p.FacilityAddNew());
  EXPECT_EQ(state_.Facilities[4].Id, "000002");
  EXPECT_EQ(Children(p.FacilitiesTree, "Facilities"),
            (Keys{"Facility-4", "Facility-3", "Facility-000001", "Facility-000004"}));
  // Row 1, the deleted one, is missing from the order although it still sits in the vector.
  EXPECT_EQ(state_.FacilityTreeOrder, (std::vector<std::int32_t>{4, 3, 0, 2}));
}

TEST_F(FacilityPageTest, DeletingTheOnlyFacilityLeavesTheRoot) {
  AddFacility("000001", "Um");
  Page& p = Open();
  ASSERT_TRUE(p.DeleteEnabled);
  p.FacilityDelete();
  EXPECT_EQ(p.FacilitiesSelected, "Facilities");
  EXPECT_EQ(p.MainPanel, 2000);
  EXPECT_FALSE(p.DeleteEnabled);
  // The four flags are add, remove, move down and move up. The members toolbar uses the same
  // order.
  EXPECT_EQ(p.FacilityTools, (std::array<bool, 4>{true, false, false, false}));
  EXPECT_TRUE(state_.FacilityTreeOrder.empty());
  // The root selected: nothing more to delete.
  p.FacilityDelete();
  EXPECT_EQ(p.FacilitiesTree.size(), 1u);
}

TEST_F(FacilityPageTest, MembersStandWhereTheirCodesSay) {
  SetupFacilityRow& f = AddFacility("000001", "Edifício");
  f.Groups = {{"0000", "A"}, {"0001", "B"}};
  // Unit keys follow the position in this list and the place follows the code: the first entry
  // becomes Unit-0 but stands in Group-1. Codes may have gaps, and the member without a code goes
  // under the root after the coded one.
  f.Members = {Member("0001.0002", "Vexor-000001-1"), Member(".0003", "Vexor-000002-1"), Member("", "Vexor-000003-1"),
               Member("0000.0000", "Vexor-000004-1")};
  Page& p = Open();
  EXPECT_EQ(Children(p.MembersTree, "Facility"), (Keys{"Unit-1", "Unit-2", "Group-0", "Group-1"}));
  EXPECT_EQ(Children(p.MembersTree, "Group-1"), (Keys{"Unit-0"}));
  EXPECT_EQ(Children(p.MembersTree, "Group-0"), (Keys{"Unit-3"}));
  // The members root is shown with the totals.
  EXPECT_EQ(p.MemberPanel, 2002);
  EXPECT_EQ(p.Labels[2201], "4");
  EXPECT_EQ(p.MemberTools, (std::array<bool, 4>{true, false, false, false}));
}

// AddMemberUnload takes whether the choice was cancelled, then a unit's map index, or -1 for a new
// group. Where the node lands depends on the node selected, and the new node becomes the
// selection, so most steps click a node first.
TEST_F(FacilityPageTest, NewMembersArePlacedByTheNodeSelected) {
  // The same unit is added again and again: AddMemberUnload does not refuse a repeated unit, since
  // leaving out existing members is done by FacilityMemberInsert when it lists the candidates.
  const std::int32_t u = AddUnit(0, 1111, 1, "Loja");
  SetupFacilityRow& f = AddFacility("000001", "Edifício");
  (void)f;
  Page& p = Open();
  // The root without children.
  ASSERT_FALSE(p.AddMemberUnload(false, u));
  EXPECT_EQ(Children(p.MembersTree, "Facility"), (Keys{"Unit-0"}));
  EXPECT_EQ(p.MembersSelected, "Unit-0");
  EXPECT_EQ(p.MemberPanel, 2003);
  EXPECT_EQ(p.Labels[2208], "Vexor-001111-1");
  EXPECT_EQ(p.Texts[2201], "Loja");
  EXPECT_EQ(p.BillingType, 2);
  // A unit selected under the root: a group goes last when there is none.
  ASSERT_FALSE(p.AddMemberUnload(false, -1));
  EXPECT_EQ(Children(p.MembersTree, "Facility"), (Keys{"Unit-0", "Group-0"}));
  EXPECT_EQ(p.MemberPanel, 2004);
  EXPECT_EQ(p.Texts[2200], "Novo agrupamento");
  EXPECT_EQ(p.Labels[2205], "000001");
  // A group selected: a unit becomes its first unit, a group goes before it.
  p.AddMemberUnload(false, u);
  EXPECT_EQ(Children(p.MembersTree, "Group-0"), (Keys{"Unit-1"}));
  p.FacilityPageNodeClick(2200, "Group-0");
  p.AddMemberUnload(false, u);
  EXPECT_EQ(Children(p.MembersTree, "Group-0"), (Keys{"Unit-2", "Unit-1"}));
  p.FacilityPageNodeClick(2200, "Group-0");
  p.AddMemberUnload(false, -1);
  EXPECT_EQ(Children(p.MembersTree, "Facility"), (Keys{"Unit-0", "Group-1", "Group-0"}));
  // The number shown comes from the group's key plus one, not from its place: Group-1 stands
  // before Group-0 and still shows 000002.
  EXPECT_EQ(p.Labels[2205], "000002");
  // A unit in a group: a unit just above it, a group above its group.
  p.FacilityPageNodeClick(2200, "Unit-1");
  p.AddMemberUnload(false, u);
  EXPECT_EQ(Children(p.MembersTree, "Group-0"), (Keys{"Unit-2", "Unit-3", "Unit-1"}));
  p.FacilityPageNodeClick(2200, "Unit-1");
  p.AddMemberUnload(false, -1);
  EXPECT_EQ(Children(p.MembersTree, "Facility"), (Keys{"Unit-0", "Group-1", "Group-2", "Group-0"}));
  // The root with children: a unit first, a group before the first group.
  p.FacilityPageNodeClick(2200, "Facility");
  p.AddMemberUnload(false, u);
  p.FacilityPageNodeClick(2200, "Facility");
  p.AddMemberUnload(false, -1);
  EXPECT_EQ(Children(p.MembersTree, "Facility"),
            (Keys{"Unit-4", "Unit-0", "Group-3", "Group-1", "Group-2", "Group-0"}));
  // A unit under the root: a group as with the root.
  p.FacilityPageNodeClick(2200, "Unit-0");
  p.AddMemberUnload(false, -1);
  // Index 2 is the first place after Unit-4 and Unit-0, just ahead of Group-3, which was the first
  // group until now.
  EXPECT_EQ(Children(p.MembersTree, "Facility")[2], "Group-4");
  // Cancelled: nothing.
  const std::size_t nodes = p.MembersTree.size();
  // A cancelled choice returns empty just as a successful one does, so the node count is what
  // tells them apart.
  EXPECT_FALSE(p.AddMemberUnload(true, -1));
  EXPECT_EQ(p.MembersTree.size(), nodes);
}

TEST_F(FacilityPageTest, UnitsMoveAcrossGroups) {
  SetupFacilityRow& f = AddFacility("000001", "Edifício");
  // Both groups share a name, so a move that looked up its target by name instead of by key would
  // put the unit in the wrong group.
  f.Groups = {{"0000", "Igual"}, {"0001", "Igual"}};
  f.Members = {Member("0000.0000", "Vexor-000001-1"), Member("0000.0001", "Vexor-000002-1"),
               Member("0001.0000", "Vexor-000003-1")};
  Page& p = Open();
  // The last unit of a group down: first unit of the next group, even one
  // named alike.
  p.FacilityPageNodeClick(2200, "Unit-1");
  EXPECT_TRUE(p.MemberTools[2]);
  // The first argument picks the tree, 2000 for facilities and 2200 for members; the second is
  // true for down. The result is false when there is nowhere to go.
  ASSERT_TRUE(p.Move(2200, true));
  EXPECT_EQ(Children(p.MembersTree, "Group-1"), (Keys{"Unit-1", "Unit-2"}));
  EXPECT_EQ(p.MembersSelected, "Unit-1");
  // The first unit of the first group up: first node under the root.
  p.FacilityPageNodeClick(2200, "Unit-0");
  EXPECT_TRUE(p.MemberTools[3]);
  ASSERT_TRUE(p.Move(2200, false));
  EXPECT_EQ(Children(p.MembersTree, "Facility"), (Keys{"Unit-0", "Group-0", "Group-1"}));
  // Now first under the root: no further up.
  EXPECT_FALSE(p.MemberTools[3]);
  EXPECT_FALSE(p.Move(2200, false));
  // Down again into the empty group, as its only unit.
  ASSERT_TRUE(p.Move(2200, true));
  EXPECT_EQ(Children(p.MembersTree, "Group-0"), (Keys{"Unit-0"}));
  // The last unit of the last group: no further down.
  p.FacilityPageNodeClick(2200, "Unit-2");
  EXPECT_FALSE(p.MemberTools[2]);
  EXPECT_FALSE(p.Move(2200, true));
  // Up from the second group: the last unit of the first.
  p.FacilityPageNodeClick(2200, "Unit-1");
  ASSERT_TRUE(p.Move(2200, false));
  EXPECT_EQ(Children(p.MembersTree, "Group-0"), (Keys{"Unit-0", "Unit-1"}));
  // Groups move with their units, and the codes follow.
  p.FacilityPageNodeClick(2200, "Group-1");
  ASSERT_TRUE(p.Move(2200, false));
  EXPECT_EQ(Children(p.MembersTree, "Group-1"), (Keys{"Unit-2"}));
  p.FacilityPanelRead();
  // Reading back rewrites the rows in tree order and renumbers the groups: Group-1 now comes
  // first, so its Unit-2 becomes row 0 with code 0000.0000, and Unit-1, second in the other group,
  // becomes row 2 with 0001.0001.
  EXPECT_EQ(state_.Facilities[0].Members[0].Key, "Vexor-000003-1");
  EXPECT_EQ(state_.Facilities[0].Members[0].Index, "0000.0000");
  EXPECT_EQ(state_.Facilities[0].Members[2].Index, "0001.0001");
}

TEST_F(FacilityPageTest, ToolbarStates) {
  SetupFacilityRow& f = AddFacility("000001", "Edifício");
  f.Groups = {{"0000", "G"}};
  f.Members = {Member(".0000", "Vexor-000001-1"), Member(".0001", "Vexor-000002-1")};
  // Index 1 puts this facility after the first. The reference f must not be used past this point,
  // as the vector may have moved.
  AddFacility("000002", "Outro", 1);
  Page& p = Open();
  EXPECT_EQ(p.FacilityTools, (std::array<bool, 4>{true, true, true, false}));
  p.FacilityPageNodeClick(2000, "Facility-000002");
  EXPECT_EQ(p.FacilityTools, (std::array<bool, 4>{true, true, false, true}));
  p.FacilityPageNodeClick(2000, "Facility-000001");
  // A group that only units precede cannot move up (and, last, not down).
  p.FacilityPageNodeClick(2200, "Group-0");
  EXPECT_EQ(p.MemberTools, (std::array<bool, 4>{true, true, false, false}));
  EXPECT_EQ(p.MemberRemoveTip, "Remover agrupamento");
  p.FacilityPageNodeClick(2200, "Unit-0");
  EXPECT_EQ(p.MemberTools, (std::array<bool, 4>{true, true, true, false}));
  EXPECT_EQ(p.MemberRemoveTip, "Remover unidade");
  p.FacilityPageNodeClick(2200, "Facility");
  EXPECT_EQ(p.MemberRemoveTip, "Remover unidade ou agrupamento");
  // Facilities move in the tree and in the saved order.
  p.FacilityPageNodeClick(2000, "Facility-000001");
  ASSERT_TRUE(p.Move(2000, true));
  // The saved order changes with the move itself, without a read of the panel.
  EXPECT_EQ(state_.FacilityTreeOrder, (std::vector<std::int32_t>{1, 0}));
  EXPECT_FALSE(p.Move(2000, true));
}

TEST_F(FacilityPageTest, TotalsCountLiveMembersAndRemovalsLowerThem) {
  SetupFacilityRow& f = AddFacility("000001", "Edifício");
  f.Groups = {{"0000", "G"}};
  // The third member has no key, so it counts neither as a unit nor in the total: 0.3 + 0.25 + 0.1
  // + 0.05 gives 70% from four units, and its 0.5 is left out.
  f.Members = {Member(".0000", "Vexor-000001-1", 0.3), Member(".0001", "Vexor-000002-1", 0.25),
               Member(".0002", "", 0.5), Member("0000.0000", "Vexor-000004-1", 0.1),
               Member("0000.0001", "Vexor-000005-1", 0.05)};
  Page& p = Open();
  std::int32_t count = 0;
  double total = 0;
  p.FacilityMemberTotals(0, count, total);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(p.Labels[2203], "70,00%");
  // Removing the group of two units.
  p.FacilityPageNodeClick(2200, "Group-0");
  p.FacilityMemberRemove();
  EXPECT_EQ(p.MembersSelected, "Unit-2");  // the previous sibling
  p.FacilityPageNodeClick(2200, "Facility");
  EXPECT_EQ(p.Labels[2201], "2");
  // The group took 0.1 and 0.05 with it, which leaves 0.3 + 0.25.
  EXPECT_EQ(p.Labels[2203], "55,00%");
  // The root cannot be removed.
  p.FacilityMemberRemove();
  // Three nodes remain against a count of two, because the member without a key still has its
  // node.
  EXPECT_EQ(Children(p.MembersTree, "Facility").size(), 3u);
}

TEST_F(FacilityPageTest, CandidatesAreMemberKindsNotYetMembers) {
  const std::int32_t a = AddUnit(0, 1111, 1, "Registrador");
  const std::int32_t b = AddUnit(90, 55, 0, "Medidor");
  // Types 100 and 10 are added to show that they are not offered as members, unlike types 0 and
  // 90.
  AddUnit(100, 42, 0, "Hotel");
  AddUnit(10, 7, 0, "Analisador");
  UnitNodeInsert(state_, "Units");  // a blank node holds no unit
  AddFacility("000001", "Edifício");
  Page& p = Open();
  Page::InsertChoice c = p.FacilityMemberInsert();
  ASSERT_EQ(c.Candidates.size(), 2u);
  // The id is the serial padded to six digits, a dash and the context: 1111 and 1 give 001111-1.
  EXPECT_EQ(c.Candidates[0], (FacilityCandidate{a, "001111-1", "Registrador"}));
  EXPECT_EQ(c.Candidates[1].Key, b);
  EXPECT_EQ(c.Candidates[1].Identification, "Medidor");
  p.AddMemberUnload(false, b);
  // A member's key is the prefix for its type followed by the candidate's id.
  EXPECT_EQ(state_.Facilities[0].Members[0].Key, "Landis+Gyr-E34A-" + c.Candidates[1].Id);
  ASSERT_EQ(p.FacilityMemberInsert().Candidates.size(), 1u);
  // Removed, it is offered again at once.
  p.FacilityMemberRemove();
  EXPECT_EQ(p.FacilityMemberInsert().Candidates.size(), 2u);
}

TEST_F(FacilityPageTest, InsertionsStopAtTheLimits) {
  SetupFacilityRow& f = AddFacility("000001", "Edifício");
  f.Billings.assign(kFacilityPageLimit, Period(0, ""));
  // Periods and groups are filled to the limit before the page opens, so a single further
  // insertion of either has to be refused.
  f.Groups.assign(kFacilityPageLimit, {"0000", "G"});
  const std::int32_t u = AddUnit(0, 1111, 1, "Loja");
  Page& p = Open();
  const std::optional<std::string> billing = p.FacilityBillingAddNew();
  ASSERT_TRUE(billing);
  EXPECT_NE(billing->find("10000"), std::string::npos);
  EXPECT_EQ(state_.Facilities[0].Billings.size(), kFacilityPageLimit);
  const std::optional<std::string> group = p.AddMemberUnload(false, -1);
  ASSERT_TRUE(group);
  EXPECT_NE(group->find("10000 agrupamentos"), std::string::npos);
  // The group limit does not stop units, which are counted separately.
  EXPECT_FALSE(p.AddMemberUnload(false, u));
  // The rows are added behind the open page, whose tree still has one facility; the refusal below
  // therefore depends on the number of rows and not of nodes.
  state_.Facilities.resize(kFacilityPageLimit, SetupFacilityRow{"000009", 0, "", "", "", "", "", {}, {}, {}});
  const std::optional<std::string> facility = p.FacilityAddNew();
  ASSERT_TRUE(facility);
  EXPECT_NE(facility->find("10000 instalações"), std::string::npos);
  EXPECT_EQ(state_.Facilities.size(), kFacilityPageLimit);
}

// Billing periods.
class BillingPeriodsTest : public FacilityPageTest {
 protected:
  // Ends are kept in the order given, not sorted. Descriptions take the size before the row is
  // added, so they run P0, P1, P2.
  Page& OpenPeriods(std::vector<double> ends) {
    SetupFacilityRow& f = AddFacility("000001", "Edifício");
    for (double end : ends) f.Billings.push_back(Period(end, "P" + std::to_string(f.Billings.size())));
    return Open();
  }
  const double jan = DateSerial(2020, 1, 31), feb = DateSerial(2020, 2, 29), mar = DateSerial(2020, 3, 31);
};

TEST_F(BillingPeriodsTest, StartIsTheLatestEarlierEndListed) {
  for (const std::vector<double>& order : {std::vector<double>{jan, feb, mar}, {mar, jan, feb}, {feb, mar, jan}}) {
    // Clears the facility of the previous round; OpenPeriods then replaces the page built on it.
    state_ = {};
    Page& p = OpenPeriods(order);
    // Finds the list position of an end in this round's order, since the same month stands in a
    // different place each time.
    const auto at = [&](double end) {
      for (std::int32_t k = 0; k < 3; ++k) {
        if (order[k] == end) return k;
      }
      return -1;
    };
    // The last item is shown.
    EXPECT_EQ(p.BillingListIndex, 2);
    p.FacilityPageListClick(at(mar));
    // March starts where February ends, wherever the two stand in the list; January has no earlier
    // end and shows dashes.
    EXPECT_EQ(p.Labels[2303], "29/02/2020 00:00");
    EXPECT_EQ(p.Texts[2300], "31/03/2020 00:00");
    p.FacilityPageListClick(at(jan));
    EXPECT_EQ(p.Labels[2303], "- - -");
  }
  // A period taken out of the list no longer counts.
  state_ = {};
  Page& p = OpenPeriods({jan, feb, mar});
  p.FacilityPageListClick(1);
  p.FacilityBillingRemove();
  // With February gone, March is item 1 of the list but still points to row 2. February's row is
  // also still in the state, so the start must be worked out from the listed items.
  ASSERT_EQ(p.BillingList[p.BillingListIndex].Data, 2);
  EXPECT_EQ(p.Labels[2303], "31/01/2020 00:00");
}

TEST_F(BillingPeriodsTest, NewPeriodCopiesTheShownOneAsTyped) {
  Page& p = OpenPeriods({jan, feb, mar});
  // Row 1 is edited in the state while row 2 is the one shown, and the click below fills the boxes
  // from it. Adding a period may move the rows, so this reference is not used after that.
  SetupFacilityBillingRow& stored = state_.Facilities[0].Billings[1];
  stored.TotalConsumptionKwh = 1234.5;
  stored.TariffPerKwh = 0.75;
  stored.TariffDescription = "B3";
  stored.Generation = 7;
  stored.AdditionalCharge = 10;
  stored.AdditionalChargeDescription = "Taxa";
  stored.BillCommonArea = true;
  p.FacilityPageListClick(1);
  // Typed, not yet left.
  p.TextChanged(2301, "Fevereiro");
  ASSERT_FALSE(p.FacilityBillingAddNew());
  const SetupFacilityBillingRow& added = state_.Facilities[0].Billings[3];
  EXPECT_EQ(added.Date, DateSerial(2026, 12, 14));
  EXPECT_EQ(added.Description, "Fevereiro");
  EXPECT_EQ(added.TotalConsumptionKwh, 1234.5);
  EXPECT_EQ(added.TariffDescription, "B3");
  EXPECT_EQ(added.AdditionalCharge, 10);
  EXPECT_TRUE(added.BillCommonArea);
  ASSERT_EQ(p.BillingList.size(), 4u);
  EXPECT_EQ(p.BillingList.back().Text, "14/12/2026 00:00");
  EXPECT_EQ(p.BillingListIndex, 3);
  EXPECT_EQ(p.Texts[2302], "1.234,5");
  EXPECT_TRUE(p.CommonArea);
  // The typed text is stored in the period being left as well as in its copy.
  EXPECT_EQ(state_.Facilities[0].Billings[1].Description, "Fevereiro");
}

TEST_F(BillingPeriodsTest, ANewPeriodEndingLikeAnotherIsMarkedAtOnce) {
  // The second end equals the day of the fixture's clock, which is the end a new period receives.
  Page& p = OpenPeriods({jan, DateSerial(2026, 12, 14)});
  EXPECT_FALSE(p.DateMarked);
  p.FacilityBillingAddNew();
  EXPECT_TRUE(p.DateMarked);
  EXPECT_TRUE(p.BillingList[1].Duplicate);
  EXPECT_TRUE(p.BillingList[2].Duplicate);
  EXPECT_FALSE(p.BillingList[0].Duplicate);
  // Given another end on leaving the box, the marks go.
  p.TextChanged(2300, "15/12/2026");
  p.FacilityPageFieldValidate(2300);
  EXPECT_FALSE(p.DateMarked);
  EXPECT_FALSE(p.BillingList[1].Duplicate);
  EXPECT_EQ(p.BillingList[2].Text, "15/12/2026 00:00");
  // And typed to January's end, both are marked.
  p.TextChanged(2300, "31/1/2020");
  p.FacilityPageFieldValidate(2300);
  EXPECT_TRUE(p.DateMarked);
  EXPECT_TRUE(p.BillingList[0].Duplicate);
}

// Typed into the facility's pages and refused on leaving the box: the field
// takes back its value, and the refusal is told; accepted input is carried.
TEST_F(BillingPeriodsTest, RefusedInputKeepsThePreviousValue) {
  Page& p = OpenPeriods({jan, feb, mar});
  p.FacilityPageListClick(1);  // February: starts at January's end
  ASSERT_EQ(p.Labels[2303], "31/01/2020 00:00");
  struct Case {
    std::int32_t field;
    const char* typed;
    const char* kept;     // the text afterwards when accepted
    const char* refusal;  // the start of what is told; empty: accepted
  };
  // The cases run in order on one period and build on each other: after "1234,5" is accepted, the
  // refused "x" has to bring back 1.234,5 and not the first value.
  const Case cases[] = {
      {2302, "abc", "", "\"abc\" não é um número."},
      {2303, "-", "", "\"-\" não é um número."},
      {2305, ",", "", "\",\" não é um número."},
      {2302, "1234,5", "1.234,5", ""},
      {2302, "x", "", "\"x\" não é um número."},
      {2300, "15/1/2020", "", "O término \"15/1/2020\" é anterior ao início do período (31/01/2020 00:00)."},
      {2300, "10/2/2020", "10/02/2020 00:00", ""},
      {2300, "31/1/2020", "31/01/2020 00:00", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.field) + " " + c.typed);
    const std::string before = p.Texts[c.field];
    p.TextChanged(c.field, c.typed);
    const std::optional<std::string> refusal = p.FacilityPageFieldValidate(c.field);
    if (*c.refusal == '\0') {
      // The message is evaluated when the check fails, which is when refusal holds a text, so the
      // empty optional is not dereferenced.
      EXPECT_FALSE(refusal) << *refusal;
      EXPECT_EQ(p.Texts[c.field], c.kept);
    } else {
      ASSERT_TRUE(refusal);
      // rfind from position 0 tests for a prefix, which leaves the rest of the message free to
      // change.
      EXPECT_EQ(refusal->rfind(c.refusal, 0), 0u) << *refusal;
      EXPECT_EQ(p.Texts[c.field], before);
    }
  }
  // What was kept is what is read back.
  p.FacilityPanelRead();
  EXPECT_EQ(state_.Facilities[0].Billings[1].TotalConsumptionKwh, 1234.5);
}

TEST_F(BillingPeriodsTest, RemovingSelectsTheItemInItsPlace) {
  Page& p = OpenPeriods({jan, feb, mar});
  p.FacilityBillingRemove();  // the last
  EXPECT_EQ(p.BillingListIndex, 1);
  EXPECT_EQ(state_.CurrentBilling, 1);
  p.FacilityPageListClick(0);
  p.TextChanged(2301, "dropped");
  p.FacilityBillingRemove();  // the first
  EXPECT_EQ(p.BillingListIndex, 0);
  EXPECT_EQ(p.BillingList[0].Data, 1);
  // Removing discards the boxes of the removed period. Its row is still here, and leaves the state
  // at the next FacilityPanelRead.
  EXPECT_EQ(state_.Facilities[0].Billings[0].Description, "P0");  // not read back
  p.FacilityBillingRemove();  // the only one
  EXPECT_EQ(p.BillingListIndex, -1);
  EXPECT_EQ(state_.CurrentBilling, -1);
  EXPECT_FALSE(p.BillingListEnabled);
  EXPECT_FALSE(p.BillingTools[1]);
  p.FacilityPanelRead();
  EXPECT_TRUE(state_.Facilities[0].Billings.empty());
}

TEST_F(BillingPeriodsTest, AFacilityWithoutPeriodsDisablesTheTab) {
  Page& p = OpenPeriods({});
  EXPECT_FALSE(p.BillingListEnabled);
  for (std::int32_t i = 2300; i <= 2308; ++i) {
    EXPECT_TRUE(p.DisabledTexts.count(i)) << i;
    EXPECT_EQ(p.Texts[i], "") << i;
  }
  EXPECT_FALSE(p.CommonArea);
  EXPECT_FALSE(p.CommonAreaEnabled);
  // The two flags are add and remove.
  EXPECT_EQ(p.BillingTools, (std::array<bool, 2>{true, false}));
  ASSERT_FALSE(p.FacilityBillingAddNew());
  EXPECT_TRUE(p.BillingListEnabled);
  EXPECT_TRUE(p.DisabledTexts.empty());
  EXPECT_TRUE(p.CommonAreaEnabled);
}

// These functions work without a page. Here text that is no number becomes zero in the field's own
// format, while the page's validation refuses it and keeps the former value.
TEST(FacilityFieldTest, NumbersAreNormalisedByTheirField) {
  SetCurrentLocale(PtBrLocale());
  struct Case {
    std::int32_t index;
    const char* typed;
    const char* shown;
  };
  const Case cases[] = {
      {2302, "1234,5", "1.234,5"}, {2303, "1234,5", "1.234,50"}, {2307, "1234,5", "1.234,50"},
      {2305, "10,1234", "10,12"},  {2302, "abc", "0"},           {2303, "abc", "0,00"},
      {2305, "abc", "0,00"},       {2307, "-", "0,00"},          {2302, ",", "0"},
      {2202, "12,5", "12,50"},     {2202, "-", "0,00"},          {2100, "  Edifício  ", "Edifício"},
      {2301, " Fevereiro ", "Fevereiro"},
  };
  for (const Case& c : cases) EXPECT_EQ(FacilityFieldNormalise(c.index, c.typed), c.shown) << c.index << " " << c.typed;
  // Showing a stored value in field 2305 keeps four decimals, although typed input there is cut to
  // two; field 2307 has two both ways.
  EXPECT_EQ(FacilityFieldShow(2305, 10.1234), "10,1234");
  EXPECT_EQ(FacilityFieldShow(2307, 10.1234), "10,12");
  EXPECT_EQ(FacilityFieldShow(2302, 1234.5), "1.234,5");
}

TEST(FacilityFieldTest, EndDatesAreReadDayFirstInEveryLocale) {
  LocaleInfo us = PtBrLocale();
  us.decimalSeparator = ".";
  us.thousandsSeparator = ",";
  // Month-first order would turn 5/3 into the 3rd of May, so the expected 5th of March proves the
  // locale's order is not used.
  us.dateOrder = DateOrder::MonthDayYear;
  for (const LocaleInfo& locale : {PtBrLocale(), us}) {
    SetCurrentLocale(locale);
    EXPECT_EQ(FacilityFieldNormalise(2300, "5/3/2021 14:30"), "05/03/2021 14:30");
    // Leaving it again changes nothing.
    EXPECT_EQ(FacilityFieldNormalise(2300, "05/03/2021 14:30"), "05/03/2021 14:30");
    // A text that is no date falls back to a fixed one.
    EXPECT_EQ(FacilityFieldNormalise(2300, "nada"), "01/01/2000 00:00");
  }
  // There is no fixture here to restore the locale.
  SetCurrentLocale(PtBrLocale());
}

TEST(FacilityFieldTest, TaggedTextBoxesTakeNoTagCharacters) {
  for (std::int32_t index : {2201, 2301, 2304, 2306, 2308}) {
    EXPECT_FALSE(FacilityFieldAccepts(index, "Loja <1>")) << index;
    EXPECT_TRUE(FacilityFieldAccepts(index, "Loja 1")) << index;
  }
  // The name in 2100 may hold these characters, unlike the texts listed above. The lines below
  // test length: eleven characters are too many for 2302, and 2101 takes exactly 50.
  EXPECT_TRUE(FacilityFieldAccepts(2100, "a < b"));
  EXPECT_FALSE(FacilityFieldAccepts(2302, "12345678901"));
  EXPECT_TRUE(FacilityFieldAccepts(2101, std::string(50, 'x')));
  EXPECT_FALSE(FacilityFieldAccepts(2101, std::string(51, 'x')));
}

TEST_F(FacilityPageTest, FieldsLeftReachTreesAndRows) {
  SetupFacilityRow& f = AddFacility("000001", "Edifício");
  f.Groups = {{"0000", "G"}};
  f.Members = {Member(".0000", "Vexor-000001-1", 0.3), Member("0000.0000", "Vexor-000002-1", 0.2)};
  f.Billings = {Period(DateSerial(2020, 1, 31), "Jan")};
  Page& p = Open();
  // Typing the identification renames the facility node and the members root.
  p.TextChanged(2100, "Prédio ");
  // Typing is copied to the trees as it stands, trailing space included; trimming waits until the
  // box is left.
  EXPECT_EQ(p.FacilitiesTree.Find("Facility-000001")->Text, "Prédio ");
  EXPECT_EQ(p.MembersTree.Find("Facility")->Text, "Prédio ");
  p.FacilityPageFieldValidate(2100);
  EXPECT_EQ(p.FacilitiesTree.Find("Facility-000001")->Text, "Prédio");
  // While the page is being filled, typing does nothing.
  p.PanelFilling = true;
  p.TextChanged(2100, "X");
  EXPECT_EQ(p.FacilitiesTree.Find("Facility-000001")->Text, "Prédio");
  p.PanelFilling = false;
  p.TextChanged(2100, "Prédio");
  // The fraction: stored at once, the total beside it too.
  p.FacilityPageNodeClick(2200, "Unit-0");
  EXPECT_EQ(p.Texts[2202], "30,00");
  // This label is the total over the members, 0.3 + 0.2, beside the unit's own 30%.
  EXPECT_EQ(p.Labels[2214], "50,00%");
  p.TextChanged(2202, "12,5");
  p.FacilityPageFieldValidate(2202);
  // The box holds a percentage and the row a share of 1, so 12,5 is stored as 0.125 and the total
  // becomes 0.125 + 0.2.
  EXPECT_DOUBLE_EQ(state_.Facilities[0].Members[0].CommonAreaFraction, 0.125);
  EXPECT_EQ(p.Labels[2214], "32,50%");
  p.TextChanged(2201, " Loja 1 ");
  p.FacilityPageFieldValidate(2201);
  EXPECT_EQ(p.MembersTree.Find("Unit-0")->Text, "Loja 1");
  EXPECT_EQ(state_.Facilities[0].Members[0].ShownName, "Loja 1");
  p.FacilityPageNodeClick(2200, "Group-0");
  p.TextChanged(2200, "Lojas ");
  p.FacilityPageFieldValidate(2200);
  EXPECT_EQ(p.MembersTree.Find("Group-0")->Text, "Lojas");
  // The end date: the list item follows.
  p.TextChanged(2300, "5/3/2021 14:30");
  p.FacilityPageFieldValidate(2300);
  EXPECT_EQ(p.Texts[2300], "05/03/2021 14:30");
  EXPECT_EQ(p.BillingList[0].Text, "05/03/2021 14:30");
  p.FacilityPanelRead();
  const SetupFacilityRow& r = state_.Facilities[0];
  EXPECT_EQ(r.Name, "Prédio");
  EXPECT_EQ(r.Groups[0].Name, "Lojas");
  // Dates are fractional day numbers, so an end rebuilt from text is compared to the second and
  // not bit for bit.
  EXPECT_TRUE(SameSecond(r.Billings[0].Date, DateTimeSerial(2021, 3, 5, 14, 30, 0)));
}

TEST_F(FacilityPageTest, ARenamedMeterShowsOnThePage) {
  const std::int32_t tag = AddUnit(90, 55, 0, "Medidor");
  AddFacility("000001", "Edifício");
  Page& p = Open();
  p.AddMemberUnload(false, tag);
  ASSERT_EQ(p.MembersSelected, "Unit-0");
  // The rename works on the current meter row, so it has to be set first. Its result tells the
  // page which members to refresh.
  state_.CurrentMeterUnitRow = state_.UnitTreeMap[tag].RowIndex;
  p.MembersRenamed(MeterIdentificationPropagate(state_, "Medidor novo"));
  EXPECT_EQ(p.MembersTree.Find("Unit-0")->Text, "Medidor novo");
  EXPECT_EQ(p.Labels[2210], "Medidor novo");
  EXPECT_EQ(p.Texts[2201], "Medidor novo");
}

TEST_F(FacilityPageTest, ARefusedSaveShowsThePeriodAndField) {
  const std::int32_t tag = AddUnit(0, 1111, 1, "Loja");
  // Gives the unit a port, so that the refusal comes from the facility and not from the unit's own
  // settings.
  state_.VexorUnitRows[0].Port = 1;
  AddFacility("000001", "Primeira", 0);
  AddFacility("000002", "Segunda", 1);
  Page& p = Open();
  p.FacilityPageNodeClick(2000, "Facility-000002");
  p.AddMemberUnload(false, tag);
  ASSERT_FALSE(p.FacilityBillingAddNew());
  ASSERT_FALSE(p.FacilityBillingAddNew());
  // Both new periods end on the clock's day and so clash with each other too; the field expected
  // below shows that the tag characters are the fault reported.
  p.TextChanged(2306, "<b>");
  p.FacilityPageNodeClick(2000, "Facility-000001");  // read back, then another shown
  // The first facility moves down: the save's order is the tree's.
  ASSERT_TRUE(p.Move(2000, true));
  SetupEnvironment env;
  env.DataFolder = "/nonexistent/";
  SetupWindowHooks hooks;
  // The save calls this hook to bring the page into the state, which is also when the facility
  // rows take the tree's order.
  hooks.FacilityPanelRead = [&] { p.FacilityPanelRead(); };
  const SetupResult r = SettingsSave(state_, env, hooks);
  ASSERT_TRUE(r.Refused) << r.Message;
  // The facility was row 1 when it was edited. The refusal names row 0 because the rows were
  // reordered before the check, and ShowRefusal must be given these new numbers.
  EXPECT_EQ(r.Facility, 0);
  EXPECT_EQ(r.FacilityBilling, 1);
  EXPECT_EQ(r.FacilityField, 2306);
  EXPECT_EQ(p.ShowRefusal(r.Facility, r.FacilityMember, r.FacilityBilling, r.FacilityField), 2306);
  EXPECT_EQ(state_.CurrentFacility, 0);
  EXPECT_EQ(state_.Facilities[0].Id, "000002");
  EXPECT_EQ(p.FacilitiesSelected, "Facility-000002");
  EXPECT_EQ(p.Tab, 3);
  EXPECT_EQ(p.BillingListIndex, 1);
  EXPECT_EQ(p.Texts[2306], "<b>");
  EXPECT_EQ(p.MembersTree.Find("Unit-0")->Text, "Loja");
}

TEST_F(FacilityPageTest, StoredTagCharactersInPeriodTextsAreRefused) {
  struct Case {
    // A plain function pointer is enough, as the lambdas below capture nothing.
    void (*set)(SetupFacilityBillingRow&);
    std::int32_t field;
  };
  const Case cases[] = {{[](SetupFacilityBillingRow& b) { b.Description = "a<"; }, 2301},
                        {[](SetupFacilityBillingRow& b) { b.TariffDescription = ">"; }, 2304},
                        {[](SetupFacilityBillingRow& b) { b.GenerationDescription = "<x"; }, 2306},
                        {[](SetupFacilityBillingRow& b) { b.AdditionalChargeDescription = "x>"; }, 2308}};
  for (const Case& c : cases) {
    SetupUnitsState s;
    SetupFacilityRow f;
    f.Id = "000001";
    // The ends differ, so equal dates cannot be the cause of the refusal, and the fault is put in
    // the second period so that the index reported has to be 1.
    f.Billings = {Period(1, "a"), Period(2, "b")};
    c.set(f.Billings[1]);
    s.Facilities = {f};
    SetupEnvironment env;
    env.DataFolder = "/tmp/";
    const SetupResult r = ValidateSettings(s, env);
    ASSERT_TRUE(r.Refused) << c.field;
    EXPECT_EQ(r.FacilityBilling, 1);
    EXPECT_EQ(r.FacilityField, c.field);
    EXPECT_NE(r.Message.find("\"<\" e \">\""), std::string::npos);
  }
}

}  // namespace
}  // namespace vexor
