// What the start-up box says of a loss and of the restore it owes: each loss
// once, by the unit's name in the unit list; a restore that cannot run for a
// reason that stays is said once with that reason, then only in the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/load/LoadReport.h"
#include "comm/WebManager.h"
#include "loader_fixture.h"
#include "platform/DaoDatabase.h"
#include "platform/SystemFolders.h"
#include "setup/SetupUnitOps.h"
#include "support/SetupUnitsAdded.h"
#include "support/UnitFileCut.h"
#include "units/framework/ServerRestore.h"
#include "units/framework/UnitTypes.h"

namespace vexor::test {
namespace {

namespace fs = std::filesystem;

std::size_t Occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A unit repaired with loss at a start, then started four more times: the box
// names the loss once; what keeps the restore waiting is said at most once.
TEST_F(LoaderTest, ALossAndARestoreThatCannotRunAreSaidOnce) {
  struct Case {
    const char* name;
    std::int32_t type;
    bool server;
    const char* waits;  // the reason said with the loss; null: none said
  };
  for (const Case& c : {Case{"a meter with no web exchange", 70, true, nullptr},
                        Case{"a Modbus meter with no server configured", 62, false, "o servidor está desabilitado"}}) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Data());
    fs::create_directories(Data());
    ASSERT_TRUE(SaveUnitsAsAdded({NewUnitEntry{c.type, 4715, 0}}, Data(), ExportFolder()));
    LoaderShell shell = RealShell();
    shell.WebContext = [server = c.server] {
      WebManagerContext context;
      context.ServerUrl = [server] { return server ? std::string("https://central.example/") : std::string(); };
      return context;
    };
    std::string path;
    std::string id;
    std::string identification;
    {
      frmLoadSettings loader(objects_, shell);
      bool logged = false;
      ASSERT_TRUE(loader.LoadDatabases(false, {}, logged)) << LogText();
      ASSERT_EQ(loader.UnitLoadRecords().size(), 1u);
      path = loader.UnitLoadRecords()[0].DatabasePath;
      id = loader.UnitLoadRecords()[0].Id;
      identification = loader.UnitLoadRecords()[0].Identification;
      EXPECT_TRUE(loader.RestoreNotes().empty()) << loader.RestoreNotes().front();
    }
    objects_.Units.clear();
    ASSERT_FALSE(identification.empty()) << "the unit list keeps the unit's name";
    ASSERT_NO_FATAL_FAILURE(CutUnitFileWithPadding(path));
    const std::string named = UnitNamedText(c.type, id, identification);

    for (int start = 0; start < 4; ++start) {
      SCOPED_TRACE(start);
      frmLoadSettings loader(objects_, shell);
      bool logged = false;
      ASSERT_TRUE(loader.LoadDatabases(start == 0, {}, logged)) << LogText();
      ASSERT_EQ(objects_.UnitsCount(), 1) << LogText();
      const std::vector<std::string>& notes = loader.RestoreNotes();
      if (start == 0) {
        ASSERT_EQ(notes.size(), 1u) << LogText();
        EXPECT_EQ(notes[0].rfind(named + ": o reparo perdeu dados", 0), 0u) << notes[0];
        EXPECT_TRUE(loader.ReportWarns());
        if (c.waits == nullptr) {
          EXPECT_EQ(notes[0].find("servidor"), std::string::npos) << "no server holds it: " << notes[0];
        } else {
          EXPECT_NE(notes[0].find(std::string("A restauração espera: ") + c.waits + "."), std::string::npos)
              << notes[0];
        }
        const std::string report = LoadReportText(loader.RepairedWithLoss(), notes);
        EXPECT_NE(report.find(named + ": \"" + path + "\""), std::string::npos) << report;
      } else {
        EXPECT_TRUE(notes.empty()) << notes.front();
        EXPECT_FALSE(loader.ReportWarns());
        // Nothing new: no box at all, not even the one of a log that grew.
        EXPECT_FALSE(logged) << LogText();
        if (c.waits != nullptr) {
          EXPECT_EQ(Occurrences(LogText(), std::string("ainda não foi feita (") + c.waits + ")"), 1u)
              << "the log keeps saying it: " << LogText();
        }
      }
      loader.ReportShown()();  // the start lived until its box was shown
      objects_.Units.clear();
      log_.clear();
    }
  }
}

// A restore that waited for one reason is said again when the reason changes,
// and once it ran, what came back is said once, with nothing wrong to warn of.
// Its file was repaired while the program ran (its restore marked without a
// start's check): the first note says the file was damaged and repaired.
TEST_F(LoaderTest, ARestoreIsSaidAgainWhenWhatKeepsItWaitingChangesAndOnceWhenDone) {
  ASSERT_TRUE(SaveUnitsAsAdded({NewUnitEntry{62, 4716, 0}}, Data(), ExportFolder()));
  bool server = false;
  LoaderShell shell = RealShell();
  shell.WebContext = [&server] {
    WebManagerContext context;
    context.ServerUrl = [&server] { return server ? std::string("https://central.example/") : std::string(); };
    return context;
  };
  std::string path;
  std::string id;
  const auto start = [&]() -> std::vector<std::string> {
    frmLoadSettings loader(objects_, shell);
    bool logged = false;
    EXPECT_TRUE(loader.LoadDatabases(false, {}, logged)) << LogText();
    path = loader.UnitLoadRecords().at(0).DatabasePath;
    id = loader.UnitLoadRecords().at(0).Id;
    std::vector<std::string> notes = loader.RestoreNotes();
    if (!notes.empty()) notes.push_back(loader.ReportWarns() ? "warns" : "informs");
    objects_.Units.clear();
    return notes;
  };
  start();
  {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(MarkServerRestore(*db, RestoreCause::Repair, {"Medições"}).ok());
  }
  std::vector<std::string> notes = start();
  ASSERT_EQ(notes.size(), 2u);
  const std::string damaged = ": o banco de dados estava danificado e foi reparado com perda de dados (\"Medições\"); ";
  EXPECT_NE(notes[0].find(damaged + "a restauração do servidor ainda não foi feita (o servidor está desabilitado)"),
            std::string::npos)
      << notes[0];
  EXPECT_TRUE(start().empty());
  server = true;
  notes = start();
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_NE(notes[0].find("ainda não foi feita (o servidor não foi alcançado desde a perda)"), std::string::npos)
      << notes[0];
  EXPECT_TRUE(start().empty());
  {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(NoteRestoreNotRun(*db, id, "sem permissão de leitura no servidor").ok());
  }
  notes = start();
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_NE(notes[0].find("(sem permissão de leitura no servidor)"), std::string::npos) << notes[0];
  {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(EndServerRestore(*db, id, {.Days = 3, .Bills = 1}, 46000.5).ok());
  }
  notes = start();
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_NE(
      notes[0].find(": recuperados do servidor: 3 dias, 1 fatura; os dados desta unidade estão completos de novo."),
      std::string::npos)
      << notes[0];
  EXPECT_EQ(notes[1], "informs");
  EXPECT_TRUE(start().empty());
}

// A file repaired while the program ran, its restore done before the next
// start: that start's box says the file was damaged and repaired and what
// came back, once.
TEST_F(LoaderTest, TheStartAfterARepairWhileRunningSaysTheFileWasDamaged) {
  ASSERT_TRUE(SaveUnitsAsAdded({NewUnitEntry{62, 4717, 0}}, Data(), ExportFolder()));
  LoaderShell shell = RealShell();
  std::string path, id, named;
  const auto start = [&] {
    frmLoadSettings loader(objects_, shell);
    bool logged = false;
    EXPECT_TRUE(loader.LoadDatabases(false, {}, logged)) << LogText();
    const UnitLoadRecord& r = loader.UnitLoadRecords().at(0);
    path = r.DatabasePath;
    id = r.Id;
    named = UnitNamedText(r.UnitType, r.Id, r.Identification);
    std::vector<std::string> notes = loader.RestoreNotes();
    objects_.Units.clear();
    return notes;
  };
  ASSERT_TRUE(start().empty());
  {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(MarkServerRestore(*db, RestoreCause::Repair, {"Medições"}).ok());
    ASSERT_TRUE(EndServerRestore(*db, id, {.Days = 19}, 46000.5).ok());
  }
  const std::vector<std::string> notes = start();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], named +
                          ": o banco de dados estava danificado e foi reparado com perda de dados (\"Medições\"); "
                          "recuperados do servidor: 19 dias; os dados desta unidade estão completos de novo.");
  EXPECT_TRUE(start().empty()) << "said once";
}

// A settings row deleted by hand, met at a start while an earlier repair's
// record still stands: the box says the settings were lost, not that a
// repair lost data, and names none of the tables that repair took.
TEST(RestoreNoteText, ASettingsRowMissingIsNotToldAsARepairsLoss) {
  FileRestore file;
  file.Pending = true;
  file.Cause = RestoreCause::Repair;
  file.Lost = {"Medições", "Configurações gerais"};
  const struct {
    bool settingsRowOnly;
    const char* starts;
  } cases[] = {{true, "configurações perdidas; "}, {false, "o reparo perdeu dados ("}};
  for (const auto& c : cases) {
    RestoreNoteContext context;
    context.UnitId = "000042";
    context.RepairedNow = true;
    context.SettingsRowOnlyNow = c.settingsRowOnly;
    const std::string text = RestoreNote(file, UnitRestore{}, context).Text;
    EXPECT_EQ(text.rfind(c.starts, 0), 0u) << text;
    EXPECT_EQ(text.find("Medições") == std::string::npos, c.settingsRowOnly) << text;
  }
}

// A read permission the unit's file says the server refuses keeps the
// restore from running: the box says so and that the bills do not wait,
// whether the file was repaired at an earlier start or made again.
TEST(RestoreNoteText, AReadPermissionTheFileSaysIsRefusedIsTheReasonItWaits) {
  FileRestore file;
  file.Pending = true;
  file.Cause = RestoreCause::Repair;
  file.LostDays = {{0, 45000, 45000, RestoreCause::Repair}};
  for (const bool madeAgain : {false, true}) {
    SCOPED_TRACE(madeAgain ? "made again" : "repaired earlier");
    RestoreNoteContext context;
    context.UnitId = "000042";
    context.MadeAgain = madeAgain;
    const RestoreNoteText refused = RestoreNote(file, UnitRestore{.ReadDenied = true}, context);
    EXPECT_NE(refused.Text.find("sem permissão de leitura"), std::string::npos) << refused.Text;
    EXPECT_TRUE(refused.Box);
    EXPECT_EQ(refused.ToldReason, "sem permissão de leitura");
    if (!madeAgain) {
      EXPECT_NE(refused.Text.find("Até lá, faturas, relatórios, gráficos e exportações desta unidade são feitos com o "
                                  "que o arquivo guarda"),
                std::string::npos)
          << refused.Text;
    }
    const RestoreNoteText allowed = RestoreNote(file, UnitRestore{}, context);
    EXPECT_EQ(allowed.Text.find("sem permissão de leitura"), std::string::npos) << allowed.Text;
    EXPECT_EQ(allowed.Text.find("Até lá"), std::string::npos) << allowed.Text;
  }
}

}  // namespace
}  // namespace vexor::test
