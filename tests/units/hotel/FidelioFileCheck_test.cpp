// The setup page's check of an export file.
#include <gtest/gtest.h>

#include "support/PeerSkip.h"
#include "support/TempDir.h"
#include "units/hotel/FidelioFileCheck.h"
#include "units/hotel/hotel_fixture.h"

namespace vexor {
namespace {

TEST(FidelioFileCheck, SummaryOrInvalidFile) {
  test::TempDir dir;
  const auto file = dir.path() / "export.dbf";
  EXPECT_EQ(FidelioFileCheck("100", file.string()).Text, "Arquivo ou caminho inválido.");
  EXPECT_FALSE(FidelioFileCheck("100", file.string()).Ok);
  if (!test::WriteExport(file, "RAT_DATARA D; RAT_TXOSCD N(6,2)",
                         {{{"2021-03-01", "50"}}, {{"2021-03-02", "60"}}, {{"2021-03-03", "70", }, true}}))
    VEXOR_SKIP_WITHOUT_PEER() << "python3-dbf";
  const UnitFileCheckResult r = FidelioFileCheck("200", " " + file.string() + " ");
  ASSERT_TRUE(r.Ok);
  EXPECT_NE(r.Text.find("Informações do arquivo:" + std::string(40, ' ') + "\r\n\r\n"), std::string::npos);
  EXPECT_NE(r.Text.find("        Data inicial: 01.03.2021\r\n        Ocupação:  100\r\n\r\n"), std::string::npos);
  EXPECT_NE(r.Text.find("        Data final:   02.03.2021\r\n        Ocupação:  120\r\n\r\n"), std::string::npos);
  EXPECT_NE(r.Text.find("        Registros:    3\r\n"), std::string::npos);
  // A capacity that is not a number is not set: the rate gives no rooms.
  EXPECT_NE(FidelioFileCheck("abc", file.string()).Text.find("Ocupação:  0\r\n"), std::string::npos);
}

}  // namespace
}  // namespace vexor
