#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <set>
#include <vector>

#include "common/DaySerial.h"
#include "common/LocaleInfo.h"
#include "common/TaggedTexts.h"
#include "facility/UnitBillingText.h"
#include "facility/modFacility.h"
#include "platform/DaoDatabase.h"
#include "setup/SetupSettings.h"
#include "support/OpenedFiles.h"
#include "support/TempDir.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modDatabaseSchema.h"

namespace vexor {
namespace {

const double kOct = DateSerial(2026, 10, 1);
const double kNov = DateSerial(2026, 11, 1);

std::string Bill(const char* tariff, const char* tariffText, const char* generation) {
  return std::string("<Início>2026.10.01 00:00:00</Início><Término>2026.11.01 00:00:00</Término>") +
         "<Parâmetros><Descrição>Outubro</Descrição>"
         "<Consumo total instalação> 1234.5</Consumo total instalação>"
         "<Tarifa R$/kWh> " +
         tariff + "</Tarifa R$/kWh><Tarifa>" + tariffText +
         "</Tarifa>"
         "<Geração R$> " +
         generation +
         "</Geração R$>"
         "<Parcela adicional R$> 10</Parcela adicional R$><Parcela adicional>Taxa</Parcela adicional>"
         "<Faturamento da área comum>True</Faturamento da área comum></Parâmetros>";
}

class SetupFacilitiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.DataFolder = dir_.path().string() + "/";
    env_.ExportFolder = dir_.path().string() + "/exp/";
    ASSERT_TRUE(DatabaseCreate(env_.DataFolder + kSettingsDatabaseFileName, GetSettingsDatabaseSchema()).ok());
  }

  SetupFacilityRow Building() {
    SetupFacilityRow f;
    f.Id = "000001";
    f.Index = 0;
    f.Name = "Edifício";
    f.Company = "Condomínio";
    f.Groups = {{"0000", "Lojas"}};
    SetupFacilityMemberRow m;
    m.Index = "0000.0000";
    m.Key = "ABB-M1M30-00004567";
    m.ShownName = "Loja 1";
    m.CommonAreaFraction = 0.125;
    m.BillingType = 2;
    f.Members = {m};
    SetupFacilityBillingRow oct;
    oct.Date = kOct + 0.3 / 86400;  // stored a hair off the second
    oct.Description = "Setembro";
    SetupFacilityBillingRow nov;
    nov.Date = kNov;
    nov.Description = "Outubro";
    nov.TotalConsumptionKwh = 1234.5;
    nov.TariffPerKwh = 0.61234567;
    nov.TariffDescription = "B3";
    nov.Generation = 7;
    nov.AdditionalCharge = 10;
    nov.AdditionalChargeDescription = "Taxa";
    nov.BillCommonArea = true;
    f.Billings = {oct, nov};
    return f;
  }

  // The member unit's database with its row and the given stored bills.
  void MemberWithBills(const std::vector<std::string>& bills, const std::string& id = "00004567") {
    const std::string path = env_.DataFolder + "ABB-M1M30-" + id + ".mdb";
    ASSERT_TRUE(DatabaseCreate(path, GetUnitDatabaseSchema(62)).ok());
    DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
    DaoResult<DaoRecordset> g = OpenTable(*db, "Configurações gerais");
    ASSERT_TRUE(g->AddNew().ok());
    ASSERT_TRUE(g->SetField("Id", DaoValue(id)).ok());
    ASSERT_TRUE(g->SetField("Sincronismo - faturamentos", DaoValue(kNov)).ok());
    ASSERT_TRUE(g->SetField("Início de sincronização - faturamentos", DaoValue(kOct)).ok());
    ASSERT_TRUE(g->Update().ok());
    DaoResult<DaoRecordset> rs = OpenTable(*db, "Faturamentos");
    double date = kNov;
    for (const std::string& bill : bills) {
      ASSERT_TRUE(rs->AddNew().ok());
      ASSERT_TRUE(rs->SetField("Data", DaoValue(date)).ok());
      ASSERT_TRUE(rs->SetField("Faturamento", DaoValue(bill)).ok());
      ASSERT_TRUE(rs->Update().ok());
      date += 1;
    }
  }

  std::pair<long long, double> MemberState(const std::string& id = "00004567") {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(env_.DataFolder + "ABB-M1M30-" + id + ".mdb");
    DaoResult<DaoRecordset> g = OpenTable(*db, "Configurações gerais");
    EXPECT_TRUE(g->Seek(DaoSeek::Equal, {DaoValue(id)}).ok());
    return {db->RecordCount("Faturamentos").value_or(-1), RowReader(*g).Date("Sincronismo - faturamentos")};
  }

  test::TempDir dir_;
  SetupEnvironment env_;
};

TEST_F(SetupFacilitiesTest, TwoFacilitiesRoundTrip) {
  SetupUnitsState state;
  SetupFacilityRow second;
  second.Id = "000007";
  second.Index = 1;
  second.Name = "Galpão";
  state.Facilities = {Building(), second};
  ASSERT_TRUE(FacilitiesSave(state, env_).Ok);

  SetupUnitsState loaded;
  const SetupResult r = FacilitiesLoad(loaded, env_);
  ASSERT_TRUE(r.Ok) << r.Message;
  ASSERT_EQ(loaded.Facilities.size(), 2u);
  SetupFacilityRow expected = Building();
  expected.Billings[0].Date = kOct;  // dates are kept to the second
  EXPECT_EQ(loaded.Facilities[0], expected);
  EXPECT_EQ(loaded.Facilities[1], second);
  EXPECT_TRUE(std::filesystem::exists(env_.DataFolder + "Instalação-000007.mdb"));
}

TEST_F(SetupFacilitiesTest, StaleBillsAreThoseThatReallyChanged) {
  const double kTariff = 0.61234567;
  struct {
    const char* name;
    std::string bill;
    double tariff;  // as the facility now holds it
    bool stays;
  } cases[] = {
      {"unchanged", Bill("0.61234567", "B3", "7"), kTariff, true},
      {"own generation is not compared", Bill("0.61234567", "B3", "99"), kTariff, true},
      {"written by the tagged-text writer", Bill(TagNumberText(0.1 + 0.2).c_str(), "B3", "7"), 0.1 + 0.2, true},
      {"tariff description changed", Bill("0.61234567", "B4", "7"), kTariff, false},
      {"tariff changed", Bill("0.6124", "B3", "7"), kTariff, false},
      // Within half of the last written digit is still another tariff.
      {"tariff moved from 0.60 to 0.64", Bill(TagNumberText(0.60).c_str(), "B3", "7"), 0.64, false},
      {"tariff moved in its seventh decimal", Bill("0.612346", "B3", "7"), kTariff, false},
      {"period that no longer exists", "<Início>2026.09.01 00:00:00</Início><Término>2026.10.01 00:00:00</Término>",
       kTariff, false},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(env_.DataFolder + "ABB-M1M30-00004567.mdb");
    MemberWithBills({c.bill});
    SetupUnitsState state;
    state.Facilities = {Building()};
    state.Facilities[0].Billings[1].TariffPerKwh = c.tariff;
    ASSERT_TRUE(UnitsSave(state, env_).Ok);
    ASSERT_TRUE(FacilitiesSave(state, env_).Ok);
    const auto [bills, sync] = MemberState();
    EXPECT_EQ(bills, c.stays ? 1 : 0) << c.name;
    EXPECT_EQ(sync, c.stays ? kNov : 0.0) << c.name;
  }
}

// With own generation a member's bill holds the installation's total, the
// row's consumption plus what was generated. Whichever saver runs, a bill
// stays while the consumption the distributor billed is the row's, and only
// the stored bills and the row decide: a row an earlier save changed without
// checking the bills drops them at the next, and a row changed to the old
// total (old consumption plus generation) is a changed row. Without
// generation the total is compared as it stands. A bill that does not tell
// what was generated (its member drew none of it, or it was priced at 0)
// takes it from the other bills of the same processing: another unit's
// share, or the generation meters' own kWh when every one holds its bill.
TEST_F(SetupFacilitiesTest, BillsStayWhileTheirDistributorConsumptionIsTheRows) {
  const SetupFacilityBillingRow row = Building().Billings[1];
  constexpr double kGenerated = 321.25;
  // The period's bill as the facility writes it for one member, generated
  // kWh and their price given: a unit's share of the generation is priced at
  // that price over them; a generation meter's own kWh are what it generated.
  const auto billOf = [&](double generated, double cost, int billingType, double share) {
    FacilityBilling billing;
    billing.StartDate = kOct;
    billing.EndDate = kNov;
    billing.Description = row.Description;
    billing.TariffText = row.TariffDescription;
    billing.TariffRate = row.TariffPerKwh;
    billing.GenerationCost = cost;
    billing.AdditionalText = row.AdditionalChargeDescription;
    billing.AdditionalCost = row.AdditionalCharge;
    billing.BillCommonArea = row.BillCommonArea;
    billing.Consumption[BillingKind::Distributor][FacilityScope::Installation] = row.TotalConsumptionKwh;
    billing.Consumption[BillingKind::Generation][FacilityScope::Installation] = generated;
    billing.Consumption[BillingKind::Total][FacilityScope::Installation] = row.TotalConsumptionKwh + generated;
    MemberBilling member;
    member.BillingType = billingType;
    member.IdealFraction = billingType == 2 ? 0.125 : 0;
    const double kwh = billingType == 1 ? generated : generated * share;
    if (billingType == 1) member.Consumption[BillingKind::Generation][MemberScope::Unit] = kwh;
    member.Consumption[BillingKind::Generation][MemberScope::Total] = kwh;
    member.Value[BillingKind::Generation][MemberScope::Total] = generated == 0 ? 0 : kwh * cost / generated;
    return *UnitBillingCommonText(billing).Text + *UnitBillingMemberText(member).Text;
  };
  // Who tells what was generated. The member checked is 00004567; the others
  // are members beside it with the bill of the same processing, or none.
  struct Peer {
    const char* id;
    int billingType;
    double share;
    bool bill;
  };
  struct Source {
    const char* name;
    double cost;   // "Geração R$" of the processing
    double share;  // of the member checked
    std::vector<Peer> peers;
    bool told;
  };
  const Source sources[] = {
      {"its own share", row.Generation, 0.0793, {}, true},
      {"another unit's share", row.Generation, 0, {{"00004568", 2, 0.5, true}}, true},
      {"the generation meter, priced at 0", 0, 0.0793, {{"00004569", 1, 0, true}}, true},
      {"one of two generation meters", 0, 0.0793, {{"00004569", 1, 0, true}, {"00004570", 1, 0, false}}, false},
  };
  using Change = void (*)(SetupFacilityBillingRow&);
  const Change none = [](SetupFacilityBillingRow&) {};
  struct Case {
    const char* name;
    Change stored;  // the row as saved before the bill check last ran whole
    Change change;  // this save's change
    bool stays;
    bool staysWhole;   // compared whole, as a bill that nothing tells the generation of
    bool consumption;  // turns on the consumption, and so on what was generated
  };
  const Case cases[] = {
      {"nothing changed", none, none, true, false, true},
      {"own generation value", none, [](SetupFacilityBillingRow& b) { b.Generation = 8; }, true, false, false},
      {"consumption", none, [](SetupFacilityBillingRow& b) { b.TotalConsumptionKwh = 1300; }, false, false, true},
      {"consumption raised by what was generated", none,
       [](SetupFacilityBillingRow& b) { b.TotalConsumptionKwh += kGenerated; }, false, true, true},
      {"changed by a save whose check stopped half way",
       [](SetupFacilityBillingRow& b) { b.TotalConsumptionKwh = 1300; },
       [](SetupFacilityBillingRow& b) { b.TotalConsumptionKwh = 1300; }, false, false, true},
      {"description", none, [](SetupFacilityBillingRow& b) { b.Description = "Novembro"; }, false, false, false},
      {"tariff", none, [](SetupFacilityBillingRow& b) { b.TariffPerKwh = 0.7; }, false, false, false},
      {"additional charge", none, [](SetupFacilityBillingRow& b) { b.AdditionalCharge = 11; }, false, false, false},
  };
  using Saver = SetupResult (*)(SetupUnitsState&, const SetupEnvironment&, const SetupWindowHooks&);
  // Every case with the member's own share, with and without generation and
  // through both savers; the other sources only where the generation counts.
  for (const Source& source : sources) {
    const bool first = &source == &sources[0];
    for (const double generated : first ? std::vector<double>{kGenerated, 0.0} : std::vector<double>{kGenerated}) {
      for (const Saver save :
           first ? std::vector<Saver>{&FacilitiesSave, &SettingsSave} : std::vector<Saver>{&FacilitiesSave}) {
        for (const Case& c : cases) {
          if (!first && !c.consumption) continue;
          SCOPED_TRACE(std::string(source.name) + ", " + c.name +
                       (generated != 0 ? ", with generation" : ", without generation"));
          // The facility's rows as stored, the members' bills made from the
          // row before any change.
          std::filesystem::remove(env_.DataFolder + "Instalação-000001.mdb");
          for (const char* id : {"00004567", "00004568", "00004569", "00004570"})
            std::filesystem::remove(env_.DataFolder + "ABB-M1M30-" + id + ".mdb");
          const auto facility = [&] {
            SetupFacilityRow f = Building();
            for (const Peer& peer : source.peers) {
              SetupFacilityMemberRow m = f.Members[0];
              m.Index = "0000.000" + std::to_string(f.Members.size());
              m.Key = std::string("ABB-M1M30-") + peer.id;
              m.BillingType = peer.billingType;
              m.CommonAreaFraction = 0;
              f.Members.push_back(m);
            }
            return f;
          };
          SetupUnitsState processed;
          processed.Facilities = {facility()};
          c.stored(processed.Facilities[0].Billings[1]);
          ASSERT_TRUE(UnitsSave(processed, env_).Ok);
          ASSERT_TRUE(FacilitiesSave(processed, env_).Ok);
          MemberWithBills({billOf(generated, source.cost, 2, source.share)});
          for (const Peer& peer : source.peers) {
            std::vector<std::string> bills;
            if (peer.bill) bills.push_back(billOf(generated, source.cost, peer.billingType, peer.share));
            MemberWithBills(bills, peer.id);
          }
          SetupUnitsState state;
          state.Facilities = {facility()};
          c.change(state.Facilities[0].Billings[1]);
          if (save == &FacilitiesSave) {
            ASSERT_TRUE(UnitsSave(state, env_).Ok);
          }
          const SetupResult r = save(state, env_, {});
          ASSERT_TRUE(r.Ok) << r.Message;
          // Every bill of the processing goes the same way.
          const bool stays = source.told || generated == 0 ? c.stays : c.staysWhole;
          std::vector<std::string> billed = {"00004567"};
          for (const Peer& peer : source.peers) {
            if (peer.bill) billed.push_back(peer.id);
          }
          for (const std::string& id : billed) {
            const auto [bills, sync] = MemberState(id);
            EXPECT_EQ(bills, stays ? 1 : 0) << id;
            EXPECT_EQ(sync, stays ? kNov : 0.0) << id;
          }
        }
      }
    }
  }
}

TEST_F(SetupFacilitiesTest, AnIdLongerThanSixDigitsOpensNoOtherFacility) {
  // Facility 234567 exists; the list names 1234567, which six digits would cut to it.
  SetupUnitsState saved;
  SetupFacilityRow other = Building();
  other.Id = "234567";
  saved.Facilities = {other};
  ASSERT_TRUE(UnitsSave(saved, env_).Ok);
  ASSERT_TRUE(FacilitiesSave(saved, env_).Ok);
  {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(env_.DataFolder + kSettingsDatabaseFileName);
    DaoResult<DaoRecordset> rs = OpenTable(*db, "Instalações");
    ASSERT_TRUE(rs->MoveFirst().ok());
    ASSERT_TRUE(rs->Edit().ok());
    ASSERT_TRUE(rs->SetField("Id", DaoValue(1234567)).ok());
    ASSERT_TRUE(rs->Update().ok());
  }
  SetupUnitsState state;
  const SetupResult load = FacilitiesLoad(state, env_);
  ASSERT_TRUE(load.Ok);
  EXPECT_TRUE(state.Facilities.empty());
  ASSERT_EQ(load.Warnings.size(), 1u);
  EXPECT_NE(load.Warnings[0].find("1234567"), std::string::npos);
}

TEST_F(SetupFacilitiesTest, FacilityWithoutItsRowIsKeptListed) {
  ASSERT_TRUE(DatabaseCreate(env_.DataFolder + "Instalação-000005.mdb", GetFacilityDatabaseSchema()).ok());
  {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(env_.DataFolder + kSettingsDatabaseFileName);
    DaoResult<DaoRecordset> rs = OpenTable(*db, "Instalações");
    ASSERT_TRUE(rs->AddNew().ok());
    ASSERT_TRUE(rs->SetField("Id", DaoValue(5)).ok());
    ASSERT_TRUE(rs->Update().ok());
  }
  SetupUnitsState state;
  const SetupResult load = FacilitiesLoad(state, env_);
  ASSERT_TRUE(load.Ok);
  EXPECT_TRUE(state.Facilities.empty());
  EXPECT_EQ(load.Warnings.size(), 1u);
  ASSERT_TRUE(UnitsSave(state, env_).Ok);
  const SetupResult save = FacilitiesSave(state, env_);
  ASSERT_TRUE(save.Ok);
  EXPECT_EQ(save.Warnings.size(), 1u);
  {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(env_.DataFolder + kSettingsDatabaseFileName);
    EXPECT_EQ(db->RecordCount("Instalações").value_or(0), 1);
  }
  // A facility then made under the same Id is listed once, with its own row.
  SetupFacilityRow made = Building();
  made.Id = "000005";
  state.Facilities = {made};
  ASSERT_TRUE(UnitsSave(state, env_).Ok);
  const SetupResult again = FacilitiesSave(state, env_);
  ASSERT_TRUE(again.Ok) << again.Message;
  SetupUnitsState loaded;
  ASSERT_TRUE(FacilitiesLoad(loaded, env_).Ok);
  ASSERT_EQ(loaded.Facilities.size(), 1u);
  EXPECT_EQ(loaded.Facilities[0].Name, "Edifício");
}

TEST_F(SetupFacilitiesTest, ShownFacilitiesAreSavedInTreeOrderWithoutRemovedOnes) {
  SetupUnitsState state;
  SetupFacilityRow a = Building();
  SetupFacilityRow b = a;
  b.Id = "000002";
  b.Name = "Galpão";
  b.Index = 1;
  SetupFacilityRow removed = a;
  removed.Id = "";
  state.Facilities = {a, b, removed};
  state.FacilityTreeOrder = {1, 2, 0};
  state.CurrentFacility = 0;
  bool panelRead = false;
  SetupWindowHooks hooks;
  hooks.FacilityPanelRead = [&] { panelRead = true; };
  ASSERT_TRUE(UnitsSave(state, env_).Ok);
  ASSERT_TRUE(FacilitiesSave(state, env_, hooks).Ok);
  EXPECT_TRUE(panelRead);
  SetupUnitsState loaded;
  ASSERT_TRUE(FacilitiesLoad(loaded, env_).Ok);
  ASSERT_EQ(loaded.Facilities.size(), 2u);
  // "Instalações" lists by Id; the new indices follow the tree.
  EXPECT_EQ(loaded.Facilities[0].Id, "000001");
  EXPECT_EQ(loaded.Facilities[0].Index, 1);
  EXPECT_EQ(loaded.Facilities[1].Id, "000002");
  EXPECT_EQ(loaded.Facilities[1].Index, 0);
}

// Runs sql on the file at path through the engine itself, as another
// program would, behind the program's back.
void WriteBehindTheBack(const std::string& path, const std::string& sql) {
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(other, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other);
  sqlite3_close(other);
}

// The bills check reads a member's file again only when it changed since it
// was last read: a file another program wrote is read as new, and the stale
// bill it was given goes.
TEST_F(SetupFacilitiesTest, TheBillsCheckReadsAgainOnlyAMemberFileThatChanged) {
  const std::string member = "ABB-M1M30-00004567.mdb";
  MemberWithBills({Bill("0.61234567", "B3", "7")});
  SetupUnitsState state;
  state.Facilities = {Building()};
  const auto save = [&] {
    test::OpenedFiles opened(env_.DataFolder);
    EXPECT_TRUE(UnitsSave(state, env_).Ok);
    const SetupResult r = FacilitiesSave(state, env_);
    EXPECT_TRUE(r.Ok) << r.Message;
    return opened.Databases().contains(member);
  };
  EXPECT_TRUE(save());
  EXPECT_FALSE(save());
  WriteBehindTheBack(env_.DataFolder + member,
                     "INSERT INTO Faturamentos (Data, Faturamento) VALUES (46000, '<Início>2026.09.01 "
                     "00:00:00</Início><Término>2026.10.01 00:00:00</Término>')");
  ASSERT_EQ(MemberState().first, 2);
  EXPECT_TRUE(save());
  // The stale bill went, and with it the member's billing synchronisation.
  EXPECT_EQ(MemberState(), std::make_pair(1LL, 0.0));
}

// A Salvar leaves a facility's file as it is, unopened, while its rows would
// come out as the file holds them, and writes it as before otherwise: when
// the user changed the facility, and when another program changed the file
// since the window read it. The whole Salvar and the facilities' own saver
// alike.
TEST_F(SetupFacilitiesTest, AFacilityFileIsWrittenOnlyWhenItsRowsWouldChange) {
  const std::string file = "Instalação-000001.mdb";
  const std::string path = env_.DataFolder + file;
  const auto whole = [&](SetupUnitsState& state) { return SettingsSave(state, env_); };
  const auto ownSaver = [&](SetupUnitsState& state) {
    const SetupResult units = UnitsSave(state, env_);
    return units.Ok ? FacilitiesSave(state, env_) : units;
  };
  for (const std::function<SetupResult(SetupUnitsState&)>& saver :
       std::vector<std::function<SetupResult(SetupUnitsState&)>>{whole, ownSaver}) {
    std::filesystem::remove(path);
    SetupUnitsState made;
    made.Tree.AddRoot("Units", "Menu Unidades (padrão)", "MenuClosed");
    made.Facilities = {Building()};
    ASSERT_TRUE(saver(made).Ok);
    const auto saved = [&](SetupUnitsState& state) {
      test::OpenedFiles opened(env_.DataFolder);
      const SetupResult r = saver(state);
      EXPECT_TRUE(r.Ok) << r.Message;
      return opened.Databases().contains(file);
    };
    const auto loaded = [&] {
      SetupUnitsState state;
      EXPECT_TRUE(UnitsLoad(state, env_).Ok);
      EXPECT_TRUE(FacilitiesLoad(state, env_).Ok);
      EXPECT_TRUE(MenusLoad(state, env_).Ok);
      return state;
    };
    SetupUnitsState same = loaded();
    const auto modified = std::filesystem::last_write_time(path);
    EXPECT_FALSE(saved(same));
    EXPECT_EQ(std::filesystem::last_write_time(path), modified);

    SetupUnitsState renamed = loaded();
    renamed.Facilities[0].Groups[0].Name = "Salas";
    EXPECT_TRUE(saved(renamed));
    EXPECT_EQ(loaded().Facilities[0].Groups[0].Name, "Salas");

    SetupUnitsState behind = loaded();
    WriteBehindTheBack(path, "UPDATE Grupos SET \"Identificação\" = 'Outro'");
    WriteBehindTheBack(path, "DELETE FROM Faturamentos WHERE Data = (SELECT max(Data) FROM Faturamentos)");
    EXPECT_TRUE(saved(behind));
    SetupUnitsState now = loaded();
    EXPECT_EQ(now.Facilities[0].Groups[0].Name, "Salas");
    EXPECT_EQ(now.Facilities[0].Billings.size(), 2u);
    EXPECT_FALSE(saved(now));
  }
}

// The page writes the end date day first: a month-first locale reads it so too.
TEST_F(SetupFacilitiesTest, BillingEndDateReadDayFirst) {
  SetupUnitsState state;
  state.Facilities = {Building()};
  state.CurrentFacility = 0;
  state.CurrentBilling = 1;
  LocaleInfo us = PtBrLocale();
  us.dateOrder = DateOrder::MonthDayYear;
  SetCurrentLocale(us);
  FacilityBillingRead(state, {"01/12/2026 10:30", "", "", "", "", "", "", "", "", false});
  SetCurrentLocale(PtBrLocale());
  EXPECT_TRUE(SameSecond(state.Facilities[0].Billings[1].Date, DateTimeSerial(2026, 12, 1, 10, 30, 0)));
}

TEST_F(SetupFacilitiesTest, PageFieldsReadInTheUserLocale) {
  SetupUnitsState state;
  state.Facilities = {Building()};
  state.CurrentFacility = 0;
  state.CurrentBilling = 1;
  FacilityBillingRead(state, {"01/12/2026 10:30", "Novembro", "1.234,5", "0,75", "B3", "", "", "", "", true});
  const SetupFacilityBillingRow& b = state.Facilities[0].Billings[1];
  EXPECT_TRUE(SameSecond(b.Date, DateTimeSerial(2026, 12, 1, 10, 30, 0)));
  EXPECT_EQ(b.TotalConsumptionKwh, 1234.5);
  EXPECT_EQ(b.TariffPerKwh, 0.75);
  state.CurrentMemberSelection = 0;
  FacilityMemberRead(state, {"", "Loja A", "12,5", 3});
  EXPECT_EQ(state.Facilities[0].Members[0].CommonAreaFraction, 0.125);
  EXPECT_EQ(state.Facilities[0].Members[0].BillingType, 3);
  state.CurrentMemberSelection = 65536;
  FacilityMemberRead(state, {"Quiosques", "", "", 0});
  EXPECT_EQ(state.Facilities[0].Groups[0].Name, "Quiosques");
}

}  // namespace
}  // namespace vexor
