// A start-up with a unit that cannot load: the message names that unit and
// why, and the other units load.
#include <gtest/gtest.h>

#include "platform/SystemFolders.h"
#include "setup/SetupSettings.h"
#include "setup/SetupUnitOps.h"
#include "support/SetupUnitsAdded.h"
#include "ui_fixture.h"
#include "units/framework/UnitLoadFailures.h"

namespace vexor::test {
namespace {

TEST_F(ShellTest, AStartWithAnIDM96WithoutItsRegistrarNamesItAndLoadsTheOthers) {
  ASSERT_TRUE(SaveUnitsAsAdded({NewUnitEntry{0, 17, 1}, NewUnitEntry{61, 17, 42}, NewUnitEntry{61, 99, 43}}, DataFolder(),
                               ExportFolder()));

  presenter_.answer = kAnswerNo;
  Start();
  ASSERT_EQ(QuitState, 0);
  EXPECT_EQ(ProgramObjects().UnitsCount(), 2);
  ASSERT_EQ(presenter_.shown.size(), 1u);
  const std::string& text = presenter_.shown[0].Prompt;
  EXPECT_NE(text.find("ABB-IDM96 000043: nenhum registrador \"000099-1\" carregado para unidade master."),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("Erro ao carregar os bancos de dados"), std::string::npos) << text;
  EXPECT_EQ(text.find("000042"), std::string::npos) << text;
  SetUnitLoadFailures({});
}

}  // namespace
}  // namespace vexor::test
