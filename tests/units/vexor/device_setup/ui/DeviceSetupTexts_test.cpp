/*
 * Checks the Portuguese texts and the small calculations behind the setup window without creating
 * a window. Expected strings are compared whole, so padding, decimal commas and accents count as
 * part of the result. The demand table and clock cases also pin down the arithmetic that the
 * window's buttons rely on.
 */
#include <gtest/gtest.h>

#include "units/vexor/device_setup/ui/DeviceSetupTexts.h"

namespace vexor {
namespace {

TEST(DeviceSetupTexts, MemoryUse) {
  // Position 15839 with a zero tail: 160 of 16000 records used.
  std::vector<std::uint8_t> image(10, 0);
  // The position is stored high byte first: 15839 is 0x3DDF, so the image starts 3D DF.
  image[0] = 15839 >> 8;
  image[1] = 15839 & 0xFF;
  const auto used = DeviceSetupExchange::MemoryUse(0, image);
  EXPECT_EQ(MemoryUseText(0, 16000, used), "     160 registros  -  1,00%  (1,6 dias)");
  EXPECT_EQ(MemoryCapacityText(16000), "16.000 registros");
  EXPECT_EQ(MemoryCapacityText(16320), "16.320 registros");
  // Types 4 and 5 keep no days; the padding follows the count's length.
  EXPECT_EQ(MemoryUseText(4, 16000, used), "     160 registros  -  1,00%");
  EXPECT_EQ(MemoryUseText(0, 16000, 0.0), "         0 registros  -  0,00%  (0,0 dias)");
  // The days agree with 97 records a day: 8000 / 97 = 82.5 and 16000 / 97 = 164.9.
  EXPECT_EQ(MemoryUseText(0, 16000, 0.5), "  8.000 registros  -  50,00%  (82,5 dias)");
  EXPECT_EQ(MemoryUseText(0, 16000, 1.0), "16.000 registros  -  100,00%  (164,9 dias)");
  EXPECT_EQ(MemoryUseText(0, 16000, std::nullopt), "Desconhecida");
}

TEST(DeviceSetupTexts, DemandTable) {
  struct Case {
    double k, s;
    bool skip;
    int cell, lo, hi;
  };
  // K 0.5 kWh/p and S 120 kW: 60 pulses a full interval.
  for (const Case& c : {Case{0.5, 120, false, 0, 4, 65535}, Case{0.5, 120, false, 26, 56, 65535},
                        Case{0.5, 120, false, 29, 59, 65535}, Case{0.5, 120, false, 27, 57, 65535},
                        Case{0.5, 120, true, 0, 0, 0}, Case{0.5, 120, true, 9, 0, 0},
                        Case{0.5, 120, true, 10, 24, 65535}, Case{0, 120, false, 29, 0, 0},
                        Case{0.5, 0, false, 20, 0, 0}}) {
    OutputSettings o;
    o.PulseMin[1][0] = 77;
    CalculateDemandTable(o, {c.k, c.s, 0, false, c.skip});
    // Rows run opposite to cells: cell 0, labelled 00:14:00, is row 29. One of the 15 minutes has
    // then passed, so 60 / 15 = 4 pulses; cell 26 has one minute left and gives 14 x 4 = 56. With
    // skip set, cell 9 is still 0 - 0 and cell 10, six minutes in, gives 24.
    const auto row = static_cast<std::size_t>(29 - c.cell);
    EXPECT_EQ(o.PulseMin[0][row], c.lo) << c.k << " " << c.skip << " cell " << c.cell;
    EXPECT_EQ(o.PulseMax[0][row], c.hi) << c.k << " " << c.skip << " cell " << c.cell;
    EXPECT_EQ(o.PulseMin[1][0], 77) << "another table changed";
  }
  OutputSettings all;
  // The fourth value asks for all the tables at once, so the index 2 before it does not limit what
  // is filled.
  CalculateDemandTable(all, {0.5, 120, 2, true, false});
  for (std::size_t t = 0; t < 4; ++t) EXPECT_EQ(all.PulseMin[t][0], 59) << t;
}

TEST(DeviceSetupTexts, Cells) {
  // A lone number is a lower limit with the top left open at 65535, except 0, which closes the
  // range.
  EXPECT_EQ(ParseCell("40"), std::make_pair(40, 65535));
  EXPECT_EQ(CellText(40, 65535), "40");
  EXPECT_EQ(ParseCell("0"), std::make_pair(0, 0));
  EXPECT_EQ(CellText(0, 0), "0 - 0");
  EXPECT_EQ(ParseCell("12 - 30"), std::make_pair(12, 30));
  EXPECT_EQ(ParseCell("2,5"), std::make_pair(2, 65535));  // halves to even
  EXPECT_EQ(ParseCell(""), std::make_pair(0, 0));
  EXPECT_EQ(CellLabel(0), "00:14:00");
  EXPECT_EQ(CellLabel(1), "00:13:30");
  EXPECT_EQ(CellLabel(26), "00:01:00");
  EXPECT_EQ(CellLabel(27), "00:00:45");
  EXPECT_EQ(CellLabel(29), "00:00:15");
}

TEST(DeviceSetupTexts, StatusIdentityAndVersion) {
  EXPECT_EQ(ConnStatusText(ConnStatusIdle), "Desconectado");
  EXPECT_EQ(ConnStatusText(ConnStatusConnecting), "Conectando . . .");
  EXPECT_EQ(ConnStatusText(ConnStatusPortError), "Erro na porta serial (\"COMM ERROR\")");
  EXPECT_EQ(ConnStatusText(ConnStatusNoCarrier), "Sem portadora (\"NO CARRIER\")");
  EXPECT_EQ(IdentityQuestion(1234567, 4711),
            "O Sistema encontrou a unidade remota \"234567\" onde era esperada a \"004711\". Você deseja continuar "
            "mesmo assim?");
  UnitInformation u;
  u.HardwareMajor = 1;
  u.HardwareMinor = 102;
  u.FirmwareMajor = 3;
  u.FirmwareMinor = 4;
  u.FirmwareBuilt = {2001, 4, 3};
  EXPECT_EQ(VersionText(u), "Hardware  01.02  /  Firmware  03.04  (03.04.2001)");
  EXPECT_EQ(ModelName(3, true), "QN - gerenciador de energia");
  EXPECT_EQ(ModelName(3, false), "");
}

TEST(DeviceSetupTexts, ClockPhase) {
  struct Case {
    int type;
    std::int64_t counter;
    int delay;
  };
  // Types 0 to 5 send at 600 ms of the counter's second, legacy at 200 ms.
  for (const Case& c : {Case{0, 0, 600}, Case{0, 500, 100}, Case{0, 501, 1099}, Case{0, 600, 1000},
                        Case{0, 2999, 601}, Case{-1, 0, 200}, Case{-1, 200, 0}, Case{-1, 201, 999},
                        Case{-1, 1999, 201}}) {
    // With type 0 at 500 the send time is 100 ms off and is used; at 501 just 99 ms remain, so the
    // wait runs on into the next second, 1099. Legacy accepts a wait of 0.
    EXPECT_EQ(ClockPhaseDelay(c.type, c.counter), c.delay) << c.type << " " << c.counter;
  }
}

}  // namespace
}  // namespace vexor
