// A unit whose own file holds no settings row for it is loaded at the next
// start from what the unit list keeps of it (its typed name and its link),
// or with a new unit's defaults where the list keeps nothing, and the box
// says which.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "loader_fixture.h"
#include "platform/DaoDatabase.h"
#include "platform/SystemFolders.h"
#include "setup/SetupUnitOps.h"
#include "units/framework/IConnClient_.h"
#include "units/framework/ServerRestore.h"
#include "units/framework/UnitLoadFailures.h"
#include "units/framework/UnitTypes.h"
#include "units/framework/cConnPars.h"
#include "units/modbus/meter_fixture.h"

namespace vexor::test {
namespace {

// What the unit list keeps of a unit whose file lost its row.
enum class Listed {
  Whole,        // its name and link
  NoName,       // its link alone (a name never typed, or cleared)
  Older,        // neither: a list written before it kept them
  OlderServed,  // neither, the context saying the server alone reaches it
};

// Deletes the unit's row from its own file, and takes from the list's row
// what `listed` says it no longer keeps.
void LoseSettings(const std::string& unitFile, const std::string& settings, const std::string& table,
                  const std::string& id, Listed listed) {
  ASSERT_NO_FATAL_FAILURE(LoseSettingsRow(unitFile, id));
  if (listed == Listed::Whole) return;
  DaoResult<DaoDatabase> db = DaoDatabase::Open(settings);
  ASSERT_TRUE(db.ok());
  DaoResult<DaoRecordset> rs = db->OpenRecordset(table);
  ASSERT_TRUE(rs.ok());
  for (; !rs->Eof(); (void)rs->MoveNext()) {
    if (rs->Field("Id")->AsText() != id) continue;
    ASSERT_TRUE(rs->Edit().ok());
    ASSERT_TRUE(rs->SetField("Identificação", DaoValue("")).ok());
    if (listed != Listed::NoName) {
      // As a list carried from before the copy holds them.
      for (const char* column : {"Conexão", "Porta", "Endereço Modbus", "Baud"})
        ASSERT_TRUE(rs->SetField(column, DaoValue(0)).ok()) << column;
      ASSERT_TRUE(rs->SetField("Índice", DaoValue("")).ok());
    }
    if (listed == Listed::OlderServed) {
      ASSERT_TRUE(rs->SetField("Contexto", DaoValue(rs->Field("Contexto")->AsInt32() | 0x80)).ok());
    }
    const DaoStatus updated = rs->Update();
    ASSERT_TRUE(updated.ok()) << updated.description();
    return;
  }
  FAIL() << id << " not listed";
}

// The unit keeps how it was reached: polled by the list's link whenever the
// list keeps one, name or not; fed by the server only where its context says
// so; otherwise neither fed nor polled (a fed unit takes the server's days
// for its own), and the box asks for its link.
TEST_F(LoaderTest, AUnitWhoseFileLostItsSettingsLoadsFromTheListsCopyOrATypesDefaults) {
  struct Case {
    const char* name;
    bool registrar;
    Listed listed;
  };
  for (const Case& c :
       {Case{"meter, list keeps its copy", false, Listed::Whole},
        Case{"meter, list without its name", false, Listed::NoName}, Case{"meter, older list", false, Listed::Older},
        Case{"meter, older list, reached through the server", false, Listed::OlderServed},
        Case{"registrar meter, list keeps its copy", true, Listed::Whole},
        Case{"registrar meter, list without its name", true, Listed::NoName},
        Case{"registrar meter, older list", true, Listed::Older}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(Data());
    std::filesystem::create_directories(Data());
    std::string id, table, file, name;
    if (c.registrar) {
      SetupVexorUnitRow r = Registrar("000018-1", 0, "Loja Gama");
      r.ConnType = 0;
      r.Port = 14;
      r.Address = 1;
      ASSERT_NO_FATAL_FAILURE(SaveRegistrars({r}));
      id = r.Id, table = "Unidades remotas Vexor", file = Data() + "000018.mdb", name = "Loja Gama";
    } else {
      ASSERT_EQ(SaveMeterThroughSetup("00000258", 14, 3000), "");
      id = "00000258", table = UnitSettingsTable(62), file = MeterDatabasePath(id);
      name = "Medidor 00000258";
    }
    ASSERT_NO_FATAL_FAILURE(LoseSettings(file, Settings(), table, id, c.listed));

    frmLoadSettings loader(objects_, RealShell());
    bool logged = false;
    ASSERT_TRUE(loader.LoadDatabases(false, {}, logged)) << LogText();
    ASSERT_EQ(objects_.UnitsCount(), 1) << LogText();
    EXPECT_TRUE(UnitLoadFailures().empty());
    ASSERT_EQ(UnitsSettingsRecreated().size(), 1u);
    const bool reached = c.listed != Listed::Older;
    EXPECT_EQ(UnitsSettingsRecreated()[0].FromList, reached);
    Unit_& unit = *objects_.Units[0];
    const cConnPars& pars = dynamic_cast<IConnClient_&>(unit).ConnPars();
    const std::string box = LoadReportText({});
    // The log names the unit as the list does: by the name typed for it, else its type and Id.
    EXPECT_NE(LogText().find("A unidade " + UnitNamedText(unit.UnitType(), id, c.listed == Listed::Whole ? name : "") +
                             " não tinha configurações"),
              std::string::npos)
        << LogText();
    // Nothing was repaired: the loss is told as settings lost.
    std::string notes;
    for (const std::string& note : loader.RestoreNotes()) notes += note + "\n";
    EXPECT_NE(notes.find("configurações perdidas"), std::string::npos) << notes;
    EXPECT_EQ(notes.find("reparo"), std::string::npos) << notes;
    if (c.listed == Listed::Older) {
      EXPECT_NE(pars.ConnType, 2) << "never fed by a default";
      EXPECT_FALSE(unit.OnLine()) << "not polled without a link";
      EXPECT_NE(box.find("não é lida até que a conexão seja informada"), std::string::npos) << box;
    } else if (c.listed == Listed::OlderServed) {
      EXPECT_EQ(pars.ConnType, 2);
      EXPECT_TRUE(unit.OnLine());
    } else {
      // Polled as it was reached, under its typed name where the list keeps it.
      if (c.listed == Listed::Whole) {
        EXPECT_EQ(unit.Identification(), name);
        EXPECT_NE(box.find(name), std::string::npos) << box;
      }
      EXPECT_EQ(pars.ConnType, 0);
      EXPECT_EQ(pars.Port, 14);
      EXPECT_TRUE(unit.OnLine());
    }
    {
      // What the server keeps of its settings comes back before anything goes
      // up, told as settings lost, not as a repair.
      DaoResult<DaoDatabase> db = DaoDatabase::Open(file, {.readOnly = true});
      ASSERT_TRUE(db.ok());
      const DaoResult<FileRestore> restore = ReadFileRestore(*db);
      ASSERT_TRUE(restore.ok());
      EXPECT_TRUE(restore->Pending);
      EXPECT_TRUE(restore->GeneralLost);
      EXPECT_EQ(restore->Cause, RestoreCause::SettingsLost);
      // The name and link the list kept are the user's; a link made up is not.
      const std::vector<std::string> stated = GeneralStatedColumns(*restore, id);
      EXPECT_EQ(std::find(stated.begin(), stated.end(), "Porta") != stated.end(),
                c.listed != Listed::Older && c.listed != Listed::OlderServed)
          << ::testing::PrintToString(stated);
    }
    for (auto& u : objects_.Units) u->Terminate();
    objects_.Units.clear();

    // The row written back serves the next start as any other.
    frmLoadSettings next(objects_, RealShell());
    ASSERT_TRUE(next.LoadDatabases(false, {}, logged)) << LogText();
    EXPECT_EQ(objects_.UnitsCount(), 1);
    EXPECT_TRUE(UnitsSettingsRecreated().empty());
    for (auto& u : objects_.Units) u->Terminate();
    objects_.Units.clear();
  }
}

// A unit whose row is written back from the list keeps its place in the
// user's order: the list keeps its position; an older list, which kept none,
// puts it where its own order does, first, in the middle or last.
TEST_F(LoaderTest, AUnitWhoseFileLostItsSettingsKeepsItsPlace) {
  const char* meters[] = {"000018-1", "000019-1", "000020-1"};
  for (const bool older : {false, true}) {
    for (std::size_t lost = 0; lost < 3; ++lost) {
      SCOPED_TRACE(std::string(older ? "older list, " : "list keeps the order, ") + meters[lost]);
      std::filesystem::remove_all(Data());
      std::filesystem::create_directories(Data());
      std::vector<SetupVexorUnitRow> rows;
      for (const char* meter : meters) {
        SetupVexorUnitRow r = Registrar(meter, static_cast<std::int32_t>(rows.size()), std::string("Loja ") + meter);
        r.ConnType = 0;
        r.Port = 14;
        rows.push_back(r);
      }
      ASSERT_NO_FATAL_FAILURE(SaveRegistrars(rows));
      const std::string file = Data() + std::string(meters[lost]).substr(0, 6) + ".mdb";
      ASSERT_NO_FATAL_FAILURE(LoseSettings(file, Settings(), "Unidades remotas Vexor", meters[lost],
                                           older ? Listed::Older : Listed::Whole));
      frmLoadSettings loader(objects_, RealShell());
      bool logged = false;
      ASSERT_TRUE(loader.LoadDatabases(false, {}, logged)) << LogText();
      ASSERT_EQ(objects_.UnitsCount(), 3) << LogText();
      for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(objects_.Units[i]->Id(), meters[i]);
        EXPECT_EQ(objects_.Units[i]->TabIndex(), static_cast<std::int32_t>(i));
      }
      for (auto& u : objects_.Units) u->Terminate();
      objects_.Units.clear();
    }
  }
}

// A unit inserted between two in the setup window keeps that place after a
// Salvar and a start, whatever the families around it: in the window's tree
// and in the program's units, which its menus and panels list.
TEST_F(LoaderTest, AUnitInsertedBetweenTwoKeepsItsPlaceAfterAStart) {
  for (const std::int32_t around : {0, 32, 62}) {
    SCOPED_TRACE(around);
    std::filesystem::remove_all(Data());
    std::filesystem::create_directories(Data());
    SetupEnvironment env;
    env.DataFolder = Data();
    env.ExportFolder = ExportFolder();
    {
      SetupUnitsState first;
      first.Tree.AddRoot("Units", "Menu Unidades (padrão)", "MenuClosed");
      const char* names[] = {"Loja Gama", "Loja Beta", "Loja Alfa"};
      for (int i = 0; i < 3; ++i) {
        const std::string blank = UnitNodeInsert(first, "Units");
        const std::string entry = around == 0 ? "0000" + std::to_string(17 + i) + "-1" : "0000005" + std::to_string(i);
        const std::optional<NewUnitEntry> e = ParseNewUnitEntry(around, entry);
        ASSERT_TRUE(e) << entry;
        ASSERT_EQ(UnitAddNew(first, blank, *e, NewUnitDefaults{}), UnitAddResult::Added);
        if (around == 0)
          first.VexorUnitRows.back().Identification = names[i];
        else
          first.MeterUnitRows.back().Identification = names[i];
      }
      // Inserted before the first each time: Alfa, Beta, Gama; moved into Gama, Beta, Alfa.
      std::vector<std::string> keys = first.Tree.ChildKeys("Units");
      ASSERT_EQ(keys.size(), 3u);
      ASSERT_FALSE(UnitNodeMove(first, keys[0], true).empty());
      keys = first.Tree.ChildKeys("Units");
      ASSERT_FALSE(UnitNodeMove(first, keys[1], true).empty());
      keys = first.Tree.ChildKeys("Units");
      ASSERT_FALSE(UnitNodeMove(first, keys[0], true).empty());
      const SetupResult r = UnitsSave(first, env);
      ASSERT_TRUE(r.Ok) << r.Message;
    }
    SetupUnitsState s;
    ASSERT_TRUE(UnitsLoad(s, env).Ok);
    const auto texts = [](const SetupUnitsState& st) {
      std::vector<std::string> t;
      for (const std::string& key : st.Tree.ChildKeys("Units")) t.push_back(st.Tree.Find(key)->Text);
      return t;
    };
    ASSERT_EQ(texts(s), (std::vector<std::string>{"Loja Gama", "Loja Beta", "Loja Alfa"}));
    const std::string alfa = s.Tree.ChildKeys("Units")[2];
    const std::string blank = UnitNodeInsert(s, alfa);
    ASSERT_FALSE(blank.empty());
    const std::optional<NewUnitEntry> entry = ParseNewUnitEntry(kUnitTypeKronMultK, "12345678");
    ASSERT_TRUE(entry);
    ASSERT_EQ(UnitAddNew(s, blank, *entry, NewUnitDefaults{}), UnitAddResult::Added);
    s.MeterUnitRows.back().Identification = "Loja Kron";
    const SetupResult saved = UnitsSave(s, env);
    ASSERT_TRUE(saved.Ok) << saved.Message;

    const std::vector<std::string> order = {"Loja Gama", "Loja Beta", "Loja Kron", "Loja Alfa"};
    SetupUnitsState again;
    ASSERT_TRUE(UnitsLoad(again, env).Ok);
    EXPECT_EQ(texts(again), order) << "in the setup window";

    frmLoadSettings loader(objects_, RealShell());
    bool logged = false;
    ASSERT_TRUE(loader.LoadDatabases(false, {}, logged)) << LogText();
    std::vector<std::string> units;
    for (const auto& u : objects_.Units) units.push_back(u->Identification());
    EXPECT_EQ(units, order) << "in the program's units";
    for (auto& u : objects_.Units) u->Terminate();
    objects_.Units.clear();
  }
}

}  // namespace
}  // namespace vexor::test
