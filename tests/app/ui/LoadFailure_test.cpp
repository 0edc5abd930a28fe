// A start-up with a unit that cannot load: the message names that unit and
// why, and the other units load.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/SystemFolders.h"
#include "setup/SetupSettings.h"
#include "setup/SetupUnitOps.h"
#include "support/EventLoopWait.h"
#include "support/SetupUnitsAdded.h"
#include "support/UnitFileCut.h"
#include "ui_fixture.h"
#include "units/framework/UnitLoadFailures.h"
#include "units/framework/modUnit.h"

namespace vexor::test {
namespace {

// The question waits in the main window's queue: the units that loaded are
// polled before anyone answers it, and "Sim" with no program to open the log
// says where it is.
TEST_F(ShellTest, AStartWithAnIDM96WithoutItsRegistrarNamesItAndLoadsTheOthers) {
  ASSERT_TRUE(SaveUnitsAsAdded({NewUnitEntry{0, 17, 1}, NewUnitEntry{61, 17, 42}, NewUnitEntry{61, 99, 43}},
                               DataFolder(), ExportFolder()));

  presenter_.answer = kAnswerYes;
  std::vector<std::string> opened;
  std::size_t linesWhenAsked = 0;
  bool enabledWhenAsked = false;
  presenter_.whileOpen = [&] {
    if (presenter_.shown.size() != 1) return;
    linesWhenAsked = main_->xConnection.CommCount();
    enabledWhenAsked = main_->isEnabled();
  };
  Start([&](MdiFrmMain& m) {
    m.OpenPath = [&](const std::string& path) {
      opened.push_back(path);
      return false;
    };
  });
  ASSERT_EQ(QuitState, 0);
  EXPECT_EQ(ProgramObjects().UnitsCount(), 2);
  EXPECT_TRUE(presenter_.shown.empty()) << "nothing is asked before the start-up is over";
  ASSERT_TRUE(RunUntil([&] { return presenter_.shown.size() == 2; }, 10000));
  EXPECT_TRUE(enabledWhenAsked);
  EXPECT_EQ(linesWhenAsked, 1u) << "the registrar's line was polled before the question";
  const std::string& text = presenter_.shown[0].Prompt;
  EXPECT_NE(text.find("\"Unidade 000043\" (ABB-IDM96 000043): nenhum registrador \"000099-1\" carregado para "
                      "unidade master."),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("Erro ao carregar os bancos de dados"), std::string::npos) << text;
  EXPECT_EQ(text.find("000042"), std::string::npos) << text;
  EXPECT_NE(text.find("não foi carregada; as demais foram carregadas:"), std::string::npos) << text;
  EXPECT_EQ(presenter_.shown[0].Buttons, MsgBoxStyle::YesNo | MsgBoxStyle::Exclamation);
  EXPECT_EQ(opened, std::vector<std::string>{DataFolder() + "Log.txt"});
  EXPECT_EQ(presenter_.shown[1].Prompt,
            "Nenhum programa deste computador abriu o arquivo de log do Sistema. Ele está em \"" + DataFolder() +
                "Log.txt\".");
  SetUnitLoadFailures({});
}

// A registrar file cut to half after the last stop: its repair loses rows,
// and the start-up box names it whether or not another unit failed to load.
class RepairedStartTest : public ShellTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RepairedStartTest, TheBoxNamesARepairThatLostRows) {
  const bool otherFails = GetParam();
  if (otherFails) {
    ASSERT_TRUE(SaveUnitsAsAdded({NewUnitEntry{0, 17, 1}, NewUnitEntry{61, 99, 43}}, DataFolder(), ExportFolder()));
  } else {
    ASSERT_TRUE(SaveUnitsAsAdded({NewUnitEntry{0, 17, 1}}, DataFolder(), ExportFolder()));
  }
  const std::string path = DataFolder() + "000017.mdb";
  ASSERT_NO_FATAL_FAILURE(CutRegistrarFileWithRows(path, 45000.0));
  const std::string text = StartToTheBox(1);
  // Named as the unit list names it: the typed name, then type and serial.
  EXPECT_NE(text.find("O banco de dados abaixo estava danificado e foi reparado com perda de dados:\r\n\r\n\"Unidade "
                      "000017-1\" (Vexor 000017-1): \"" +
                      path + "\"."),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("as demais foram carregadas") != std::string::npos, otherFails) << text;
  EXPECT_EQ(text.find("Erro ao carregar os bancos de dados"), std::string::npos) << text;
  EXPECT_NE(text.find("Exibir o arquivo de log do Sistema?"), std::string::npos) << text;
  SetUnitLoadFailures({});
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutAUnitLeftOut, RepairedStartTest, ::testing::Bool());

// A registrar file no longer a database after the last stop: the start-up
// box says once, in plain words, that it was made again, with nothing for
// the user to correct. A box the program closed on its way out (a quit, a
// signal) leaves it to the next start; one a person answered tells it once.
TEST_F(ShellTest, AFileMadeAgainAtStartIsToldUntilAPersonAnsweredTheBox) {
  ASSERT_TRUE(SaveUnitsAsAdded({NewUnitEntry{0, 17, 1}}, DataFolder(), ExportFolder()));
  const std::string path = DataFolder() + "000017.mdb";
  ASSERT_NO_FATAL_FAILURE(ReplaceWithRandomBytes(path, 100 * 1024));
  const std::string said = "\"Unidade 000017-1\" (Vexor 000017-1): o arquivo \"" + path +
                           "\" estava danificado e foi feito de novo; as leituras voltam do registrador e do servidor.";
  struct Start {
    std::int32_t answer;
    bool tells;
  };
  for (const Start c : {Start{kAnswerClosed, true}, Start{kAnswerNo, true}, Start{kAnswerNo, false}}) {
    SCOPED_TRACE(testing::Message() << c.answer << (c.tells ? " tells" : " silent"));
    presenter_.shown.clear();
    presenter_.answer = c.answer;
    ShellTest::Start();
    ASSERT_EQ(QuitState, 0);
    ASSERT_EQ(ProgramObjects().UnitsCount(), 1);
    if (c.tells) {
      ASSERT_TRUE(RunUntil([&] { return !presenter_.shown.empty(); }, 10000));
      const std::string& text = presenter_.shown[0].Prompt;
      EXPECT_NE(text.find(said), std::string::npos) << text;
      EXPECT_EQ(text.find("Corrija"), std::string::npos) << text;
      EXPECT_EQ(text.find("perdeu suas configurações"), std::string::npos) << text;
    } else {
      RunFor(300);
      for (const MsgBoxEntry& box : presenter_.shown) EXPECT_EQ(box.Prompt.find(said), std::string::npos) << box.Prompt;
    }
    main_->ConnectionsTerminate();
    main_.reset();
    loader_.reset();
  }
  SetUnitLoadFailures({});
}

// A Salvar that keeps a unit of a type this build does not load: the question
// before it and the reload's box after it name the unit alike, by the name
// typed for it with its type and Id; the box says why and offers the log.
TEST_F(ShellTest, TheReloadAfterASalvarNamesAUnitItDidNotLoad) {
  ASSERT_TRUE(SaveUnitsAsAdded({NewUnitEntry{0, 17, 1}}, DataFolder(), ExportFolder()));
  presenter_.answer = kAnswerNo;
  Start();
  ASSERT_EQ(QuitState, 0);
  ASSERT_EQ(ProgramObjects().UnitsCount(), 1);
  RunFor(200);
  ASSERT_TRUE(presenter_.shown.empty());

  SetupUnitsState s = UnitsAsAdded({NewUnitEntry{0, 17, 1}, NewUnitEntry{10, 4321, 12}});
  ASSERT_EQ(s.MeterUnitRows.size(), 1u);
  s.MeterUnitRows[0].Identification = "Analisador CVM";
  const std::string named = "\"Analisador CVM\" (Circutor-CVM96 000012)";
  EXPECT_EQ(SaveUnavailableTypeQuestion(s),
            "Estas unidades são de um tipo que não está disponível nesta versão e não serão carregadas:\n  " + named +
                "\n\nSalvar assim mesmo?");
  ASSERT_TRUE(SaveSetupUnits(s, DataFolder(), ExportFolder()));
  main_->SettingsWindowClosed(true);
  EXPECT_EQ(ProgramObjects().UnitsCount(), 1);
  ASSERT_TRUE(RunUntil([&] { return !presenter_.shown.empty(); }, 10000));
  ASSERT_EQ(presenter_.shown.size(), 1u);
  EXPECT_EQ(presenter_.shown[0].Prompt,
            "A unidade abaixo não foi carregada; as demais foram carregadas:\r\n\r\n" + named +
                ": o tipo não está disponível nesta versão.\r\n\r\nCorrija ou exclua essas unidades em "
                "Configurações > Unidades.\r\n\r\nExibir o arquivo de log do Sistema?");
  EXPECT_EQ(presenter_.shown[0].Buttons, MsgBoxStyle::YesNo | MsgBoxStyle::Exclamation);
  SetUnitLoadFailures({});
}

// A unit whose file is a link planted in its place: the start's box names it
// by the name the unit list keeps for it, as the setup window does.
TEST_F(ShellTest, AUnitWhoseFileIsRefusedIsNamedAsTheListKeepsIt) {
  SetupUnitsState s = UnitsAsAdded({NewUnitEntry{62, 4813, 0}});
  ASSERT_EQ(s.MeterUnitRows.size(), 1u);
  s.MeterUnitRows[0].Identification = "Loja Gama";
  ASSERT_TRUE(SaveSetupUnits(s, DataFolder(), ExportFolder()));
  const std::filesystem::path file = *GetUnitDatabaseName(DataFolder(), 62, "00004813");
  const std::filesystem::path outside = file.parent_path().parent_path() / "outside.mdb";
  std::filesystem::rename(file, outside);
  std::filesystem::create_symlink(outside, file);
  const std::string prompt = StartToTheBox(0);
  EXPECT_NE(prompt.find("\r\n\"Loja Gama\" ("), std::string::npos) << prompt;
  EXPECT_EQ(prompt.find(".."), std::string::npos) << prompt;
  EXPECT_EQ(prompt.find(").)."), std::string::npos) << prompt;
  // The only unit listed: there are no others to have loaded.
  EXPECT_EQ(prompt.rfind("A unidade abaixo não foi carregada:\r\n", 0), 0u) << prompt;
  EXPECT_EQ(prompt.find("as demais"), std::string::npos) << prompt;
  SetUnitLoadFailures({});
}

}  // namespace
}  // namespace vexor::test
