/*
 * Writes facility databases through the setup's own save, loads them back and checks what the
 * facility holds, what makes a load fail and what happens when units end. A test fills a
 * SetupFacilityRow and calls Save before Load; units must be added before Load too, because Load
 * hands over those made so far. The failure and limit tests reopen the saved file between saving
 * and loading and change its tables directly. The last test reads one saved file through both the
 * table reader and the setup's load and compares the rows.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "facility/FacilityTables.h"
#include "facility/modFacility.h"
#include "facility_fixture.h"
#include "platform/DaoDatabase.h"
#include "units/framework/SettingsRows.h"

namespace vexor::test {
namespace {

class FacilityLoadTest : public FacilityFixture {
 protected:
  std::string Path(std::int32_t id) { return FacilityDatabaseName(env_.DataFolder, id); }

  // Changes facility 1's database behind the setup's back.
  void Damage(const std::function<void(DaoDatabase&)>& change) {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(Path(1));
    // A failed assertion returns from Damage only. The calling test is marked as failed but goes
    // on with the undamaged file.
    ASSERT_TRUE(db.ok());
    change(*db);
  }
};

TEST_F(FacilityLoadTest, GroupsMembersAndUnits) {
  SetupFacilityRow f;
  f.Id = "000007";
  f.Index = 3;
  f.Name = "Galpão";
  f.Groups = {{"0000", "Térreo"}, {"0001", "Lojas"}, {"0002", "Dup A"}};
  // The members are given out of key order on purpose. As text ".0000" sorts before "0000.0001",
  // since the dot comes before the digits, so the loaded order differs from this one.
  f.Members = {Member("0001.0000", "U1", 0.25, 2), Member(".0000", "U2", 0, 0, "Entrada geral"),
               Member("0000.0001", "nobody", 0.5, 3, "Sem unidade")};
  Save(f);
  AddUnit("U1", "00000001", "Loja 1");
  AddUnit("U2", "00000002", "Medidor");
  auto fac = Load(7);
  EXPECT_EQ(fac->Id(), "000007");
  EXPECT_EQ(fac->TabIndex(), 3);
  EXPECT_EQ(fac->Identification(), "Galpão");
  ASSERT_EQ(fac->Groups().size(), 3u);
  EXPECT_EQ(fac->Groups()[1].Index, 1);
  EXPECT_EQ(fac->Groups()[1].Identification, "Lojas");
  // In the order of the members' keys: ".0000", "0000.0001", "0001.0000".
  const auto& m = fac->Members();
  ASSERT_EQ(m.size(), 3u);
  // The part before the dot picks the group and GroupIndex is a position in Groups(): nothing
  // before the dot gives -1, "0000" gives 0 and "0001" gives 1.
  EXPECT_EQ(m[0].GroupIndex, -1);
  EXPECT_EQ(m[1].GroupIndex, 0);
  EXPECT_EQ(m[2].GroupIndex, 1);
  EXPECT_EQ(m[2].Identification, "Loja 1");  // the unit's, the row's being empty
  EXPECT_EQ(m[0].Identification, "Entrada geral");
  EXPECT_EQ(m[2].Unit, units_[0].get());
  EXPECT_EQ(m[2].Id, "00000001");
  // No unit was added under the key "nobody". The member still loads with its billing type, but
  // with a null unit and an empty id.
  EXPECT_EQ(m[1].Unit, nullptr);
  EXPECT_EQ(m[1].Id, "");
  EXPECT_DOUBLE_EQ(m[2].IdealFraction, 0.25);
  EXPECT_EQ(m[1].BillingType, 3);
}

TEST_F(FacilityLoadTest, TwoGroupsOfOneNumberTakeTheLater) {
  SetupFacilityRow f;
  f.Id = "000001";
  // The two keys differ as text but are both the number 3. Both rows stay in the list, and the
  // member's "0003" resolves to position 1, the later one.
  f.Groups = {{"0003", "A"}, {"3", "B"}};
  f.Members = {Member("0003.0001", "x", 0, 2)};
  Save(f);
  auto fac = Load();
  ASSERT_EQ(fac->Groups().size(), 2u);
  EXPECT_EQ(fac->Members().at(0).GroupIndex, 1);
}

TEST_F(FacilityLoadTest, BillingPeriodsPairConsecutiveDates) {
  SetupFacilityRow f;
  f.Id = "000001";
  const double mar = DateSerial(2026, 3, 1), apr = DateSerial(2026, 4, 1), may = DateSerial(2026, 5, 1);
  // A single date has no earlier one to pair with, so it yields no period.
  f.Billings = {Bill(mar)};
  Save(f);
  EXPECT_TRUE(Load()->BillingPeriodsGet().empty());
  // Given as May, March, April and expected in date order: three dates make two periods, and April
  // ends the first and starts the second.
  f.Billings = {Bill(may), Bill(mar), Bill(apr)};
  Save(f);
  auto fac = Load();
  EXPECT_EQ(fac->BillingPeriodsGet(), (std::vector<ReportPeriod>{{mar, apr}, {apr, may}}));
  const ReportPeriodDates dates = fac->GetPeriodDates();
  EXPECT_TRUE(dates.Restricted);
  EXPECT_EQ(dates.Periods.size(), 2u);
  EXPECT_EQ(fac->DataSourceType(), 1);
}

TEST_F(FacilityLoadTest, FailuresLeaveTheFacilityOutWithAReason) {
  SetupFacilityRow f;
  f.Id = "000001";
  f.Members = {Member(".0000", "x", 0, 2)};
  Save(f);
  // Serves an existing row as well as a new one: ".0000" is already in "Unidades" in the saved
  // file, while "x1" is added to "Grupos", which f leaves without rows.
  const auto setField = [](DaoDatabase& db, const char* table, const DaoValue& key, const char* field,
                           const DaoValue& value) {
    DaoResult<DaoRecordset> rs = OpenTable(db, table);
    ASSERT_TRUE(rs.ok());
    ASSERT_TRUE(EditOrAdd(*rs, key).ok());
    ASSERT_TRUE(rs->SetField(field, value).ok());
    ASSERT_TRUE(rs->Update().ok());
  };
  struct Case {
    const char* name;
    std::function<void(DaoDatabase&)> change;
  };
  const std::vector<Case> cases = {
      {"no row of its own",
       [](DaoDatabase& db) {
         DaoResult<DaoRecordset> rs = OpenTable(db, "Configurações gerais");
         ASSERT_TRUE(rs->MoveFirst().ok());
         ASSERT_TRUE(rs->Delete().ok());
       }},
      {"a missing table", [](DaoDatabase& db) { ASSERT_TRUE(db.DeleteTable("Unidades").ok()); }},
      {"a null number",
       [&](DaoDatabase& db) {
         // Written by another program, whose "K" may be empty.
         DaoResult<DaoTableDef> def = db.TableDef("Unidades");
         ASSERT_TRUE(def.ok());
         // The definition is copied before the table is dropped, because the new table is built
         // from it. The saved rows go with the old table, so setField then adds ".0000" afresh
         // with a null "K".
         DaoTableDef loose = *def;
         loose.fields[static_cast<std::size_t>(loose.FieldIndex("K"))].required = false;
         ASSERT_TRUE(db.DeleteTable("Unidades").ok());
         ASSERT_TRUE(db.CreateTable(loose).ok());
         setField(db, "Unidades", DaoValue(".0000"), "K", DaoValue::Null());
       }},
      {"a group that is no number",
       [&](DaoDatabase& db) { setField(db, "Grupos", DaoValue("x1"), "Identificação", DaoValue("g")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from a newly written file, so damage done by the case before can't be the
    // reason for this failure.
    std::filesystem::remove(Path(1));
    Save(f);
    Damage(c.change);
    // A new facility for each case, so the error text checked below comes from this load and not
    // from an earlier one.
    Facility fac;
    EXPECT_FALSE(fac.LoadSettings(1, env_.DataFolder));
    EXPECT_FALSE(fac.LoadError().empty());
    if (c.name == std::string("no row of its own")) {
      // The load fails without the general row, yet the member read from its own table is still
      // there. The other cases make no claim about the lists.
      EXPECT_EQ(fac.Members().size(), 1u);
    }
  }
  Facility none;
  EXPECT_FALSE(none.LoadSettings(2, env_.DataFolder));  // no database at all
  // Ids outside six digits name no file: 1234567 would open Instalação-234567.mdb.
  EXPECT_EQ(FacilityDatabaseName(env_.DataFolder, 1234567), "");
  EXPECT_EQ(FacilityDatabaseName(env_.DataFolder, -1), "");
  EXPECT_EQ(FacilityDatabaseName("/d/", 7), "/d/Instalação-000007.mdb");
  // A database numbered 234567 now really exists. If 1234567 were cut to its last six digits the
  // load would find this file and succeed, so the refusal has to come from the id itself.
  f.Id = "234567";
  Save(f);
  Facility big;
  EXPECT_FALSE(big.LoadSettings(1234567, env_.DataFolder));
}

TEST_F(FacilityLoadTest, TablesPastTheLimitAreCutAndNoted) {
  SetupFacilityRow f;
  f.Id = "000001";
  Save(f);
  {
    // The inner block ends the lifetime of the recordset and the database before the facility
    // opens the same file.
    DaoResult<DaoDatabase> db = DaoDatabase::Open(Path(1));
    ASSERT_TRUE(db->BeginTrans().ok());
    DaoResult<DaoRecordset> rs = OpenTable(*db, "Grupos");
    // The bound is inclusive, which makes 10001 rows, one more than the 10000 expected to be kept.
    for (int i = 0; i <= 10000; ++i) {
      ASSERT_TRUE(rs->AddNew().ok());
      char index[8];
      // Zero padding keeps text order equal to number order, so "00002" comes before "00010". Five
      // digits hold the largest value, 10000, and fit the buffer with the closing null.
      std::snprintf(index, sizeof index, "%05d", i);
      ASSERT_TRUE(rs->SetField("Índice", DaoValue(std::string(index))).ok());
      ASSERT_TRUE(rs->Update().ok());
    }
    ASSERT_TRUE(db->CommitTrans().ok());
  }
  Facility fac;
  // Going past the limit is no failure: the load returns true, and a single note naming the table
  // tells of the cut.
  ASSERT_TRUE(fac.LoadSettings(1, env_.DataFolder)) << fac.LoadError();
  EXPECT_EQ(fac.Groups().size(), 10000u);
  ASSERT_EQ(fac.LoadNotes().size(), 1u);
  EXPECT_NE(fac.LoadNotes()[0].find("Grupos"), std::string::npos);
}

TEST_F(FacilityLoadTest, GetVarsChangesNothing) {
  SetupFacilityRow f;
  f.Id = "000001";
  f.Name = "A";
  Save(f);
  auto fac = Load();
  // Runs set numbers from below zero up to 99 over a wide time range; the loaded name and type
  // must come out unchanged.
  for (int set : {-1, 0, 4, 99}) fac->GetVars(set, 0, 1e6);
  EXPECT_EQ(fac->Identification(), "A");
  EXPECT_EQ(fac->FacilityType(), 0);
}

// A unit listed twice: its end clears both members, so the next bill never
// reaches the destroyed unit.
TEST_F(FacilityLoadTest, UnitEndClearsEveryMemberOfIt) {
  SetupFacilityRow f;
  f.Id = "000001";
  f.Members = {Member(".0000", "U1", 0, 2), Member(".0001", "U1", 0, 2), Member(".0002", "U2", 0, 2)};
  f.Billings = {Bill(DateSerial(2026, 5, 1)), Bill(DateSerial(2026, 5, 2), 1, 1)};
  Save(f);
  AddUnit("U1", "00000001", "Loja").record = Record(0, 10, {10});
  AddUnit("U2", "00000002", "Outra");
  auto fac = Load();
  auto other = Load();  // a second facility of the same unit
  // Terminate has to come before the erase. The members hold plain pointers, and this event is
  // what makes the facilities clear them while the unit still exists.
  units_[0]->Terminate();
  units_.erase(units_.begin());
  // Both facilities hold U1, so the one event must reach each of them and clear both of its
  // members there. U2's member keeps its unit.
  for (const Facility* x : {fac.get(), other.get()}) {
    EXPECT_EQ(x->Members()[0].Unit, nullptr);
    EXPECT_EQ(x->Members()[1].Unit, nullptr);
    EXPECT_EQ(x->Members()[1].Id, "00000001");  // the member stays
    EXPECT_NE(x->Members()[2].Unit, nullptr);
  }
  ASSERT_TRUE(fac->BillingProcess(DateSerial(2026, 5, 1), DateSerial(2026, 5, 2)));
  // U1's record ran from 0 to 10, but with its unit gone the member counts as zero consumption and
  // the bill still succeeds.
  EXPECT_EQ(fac->Billing().Members[1].Consumption[0][1], 0);
  // A facility gone is no longer reached by its units.
  fac.reset();
  other.reset();
  // After the erase this is U2, which both destroyed facilities had as a member.
  units_[0]->Terminate();
}

TEST_F(FacilityLoadTest, TerminateReachesEveryListenerOnce) {
  SetupFacilityRow f;
  f.Id = "000001";
  Save(f);
  auto fac = Load();
  std::vector<std::int32_t> seen;
  EventHandler window([&](ObjectEventSource& source, std::int32_t event, const EventArgs&) {
    EXPECT_EQ(&source, static_cast<ObjectEventSource*>(fac.get()));
    seen.push_back(event);
  });
  // The handler is registered for two event groups in one mask, yet the end must arrive once: the
  // expected list holds a single -1.
  fac->EventHandlerAdd(window, EventGroupUnit | EventGroupData);
  fac->Terminate();
  EXPECT_EQ(seen, std::vector<std::int32_t>{-1});
}

// The setup window reads the same tables through the same reader.
TEST_F(FacilityLoadTest, SetupReadsTheSameRows) {
  SetupFacilityRow f;
  f.Id = "000001";
  f.Groups = {{"0001", "Lojas"}};
  f.Members = {Member("0001.0000", "U1", 0.5, 2, "Loja")};
  f.Billings = {Bill(DateSerial(2026, 5, 1), 3.5, 0.8, 1, 2, true)};
  Save(f);
  const FacilityTables tables = ReadFacilityTables(Path(1), "000001");
  ASSERT_TRUE(tables.General);
  EXPECT_TRUE(tables.Problems.empty());
  ASSERT_EQ(tables.Members.size(), 1u);
  EXPECT_EQ(tables.Members[0].Key, "U1");
  EXPECT_EQ(tables.Billings.at(0).TotalConsumptionKwh, 3.5);
  SetupUnitsState state;
  ASSERT_TRUE(FacilitiesLoad(state, env_).Ok);
  ASSERT_EQ(state.Facilities.size(), 1u);
  // Whole rows are compared, fractions and dates included, so saving and reading back must lose
  // nothing.
  EXPECT_EQ(state.Facilities[0].Members, f.Members);
  EXPECT_EQ(state.Facilities[0].Billings, f.Billings);
}

}  // namespace
}  // namespace vexor::test
