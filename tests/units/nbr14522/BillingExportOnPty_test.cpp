// End to end: the meter simulator's billing stored by a reading over a
// pseudo-terminal, exported by the confirming pass into every format.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "comm/SerialPortPath.h"
#include "comm/xConnection.h"
#include "common/DaySerial.h"
#include "support/CommandOutput.h"
#include "support/EventLoopWait.h"
#include "support/GoldenText.h"
#include "support/PeerSkip.h"
#include "support/SourcePath.h"
#include "support/UnitTypesRegistered.h"
#include "units/framework/modUnit.h"
#include "units/nbr14522/Unit_NBR14522.h"
#include "units/nbr14522/exports/Nbr14522BillingExport.h"
#include "units/nbr14522/meter_fixture.h"
#include "units/nbr14522/protocol/Nbr14522Frame.h"

namespace vexor {
namespace {

namespace fs = std::filesystem;

// The files carry the reader serial 123456 whatever volume the tests run from.
const bool kReaderSerialFixed = [] {
  // The buffer is dropped; the call itself is what counts, and it runs while the globals are
  // initialized, before the test body. Hexadecimal 0001E240 is 65536 + 57344 + 512 + 64 = 123456.
  ByteString s(3, '\0');
  return nbr14522::PutReaderSerial(s, 0, [] { return std::string("0001E240"); });
}();

// Binary mode keeps the line ends as written, which the golden comparison needs. A file that
// cannot be opened reads as an empty string.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Receives the unit's export calls, notes which billing table each one is for and runs the real
// export with a fixed date and time, so the output does not vary with the day of the run.
struct ProgramRun : INbr14522BillingExport {
  bool ExportBilling(Unit_NBR14522& unit, const std::string& table) override {
    // Noted before exporting, so a table whose export fails is still listed.
    tables.push_back(table);
    return nbr14522::ExportBilling(folder, unit.Id(), unit.MemMassName(), table, DateTimeSerial(2020, 10, 20, 9, 0, 0));
  }
  std::string folder;
  std::vector<std::string> tables;
};

TEST(BillingExportOnPty, ConfirmingPassExportsTheStoredBilling) {
  ASSERT_TRUE(kReaderSerialFixed);
  // Has to be the same number in the unit's "Porta" setting and in SetSerialPortPath, which ties
  // it to the simulator's end of the pseudo-terminal.
  constexpr std::int32_t kPort = 12;
  test::Nbr14522Cache cache{"12345678",
                            {{"Protocolo", 1},
                             {"Endereço Modbus", 7},
                             {"Porta", kPort},
                             {"Conexão", 0},
                             {"Exportação - NBR14522-Público", "True,False,,False,,0000001"},
                             {"Exportação - NBR14522-FK7", "True,False,,False,,0000001"},
                             {"Exportação - CCEE-XML", "True,False,,False,,False,00000000000000,0,False"},
                             {"Exportação - CCEE-TXT", "True,False,,False,,AG01,AT02,,0,False"}}};
  test::MeterSim sim{cache.dir.path(), 1, 7};
  // A simulator that cannot be used here skips the test; one that was started but failed makes it
  // fail on the next line.
  if (!sim.SkipReason().empty()) VEXOR_SKIP_WITHOUT_PEER() << sim.SkipReason();
  ASSERT_EQ(sim.Failure(), "");
  SetSerialPortPath(kPort, sim.A());
  sim.Do("groups 1");
  // The current period runs from 1 October 00:00 to 2 October 08:00, so 1 October is its one
  // complete day.
  sim.Do("end 0 2020 10 2 8 0 0");
  sim.Do("start 0 2020 10 1 0 0 0");
  // The previous period is the whole of September, which gives the 30 daily files counted below.
  sim.Do("prev 0 2020 9 1 0 0 0 2020 10 1 0 0 0");
  sim.Do("values 0 96");
  sim.Do("prevvalues 0 180");
  sim.Do("codes 0 1 16 17");
  Unit_NBR14522 unit;
  ASSERT_TRUE(unit.LoadSettings("12345678", "", 0));
  ProgramRun run;
  run.folder = (cache.dir.path() / "Exportados").string() + "/";
  ASSERT_TRUE(CreateExportationFolders(run.folder, 50, "12345678"));
  // The receiver and the listener are both in place before the connection gets the unit, so no
  // export or status change is missed.
  unit.SetBillingExport(&run);
  int turns = 0;
  // Counts the returns of the connection status to 0; the first one ends the wait below.
  EventHandler listener{[&](ObjectEventSource&, std::int32_t code, const EventArgs&) {
    if (code == ObjectEventCode::ConnStatusChanged && unit.ConnStatus() == 0) ++turns;
  }};
  unit.EventHandlerAdd(listener, EventGroupConnection);
  xConnection conn;
  conn.AddClient(unit, false, true);
  const bool ended = test::RunUntil([&] { return turns > 0; }, 120000);
  conn.Terminate();
  SetSerialPortPath(kPort, {});
  // Checked after the connection is ended and the port mapping removed, so that a timeout leaves
  // neither behind.
  ASSERT_TRUE(ended);
  ASSERT_EQ(run.tables, (std::vector<std::string>{"Faturamento histórico", "Faturamento atual"}));

  // Same arguments as for the creation, hence the same folders: 0 holds the log, 1 and 2 the
  // Público and FK7 files, 3 the XML and 4 the TXT.
  const std::vector<std::string> f = GetExportationFolders(run.folder, 50, "12345678");
  const fs::path golden = test::TestSourceDir(__FILE__) / "golden" / "billing";
  const std::string log = ReadAll(f[0] + "~ log de exportação.txt");
  // The past period: its Público and FK7 files, a CCEE-XML file a day of
  // September and its CCEE-TXT month; the current one adds 1 October.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2 + 30 + 1 + 1) << log;
  EXPECT_EQ(log.find("Erro"), std::string::npos) << log;
  // Gives the path of a folder's single entry, or an empty string for none or several, which the
  // ASSERT in the loop turns into a failure.
  auto only = [](const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().string());
    return names.size() == 1 ? names[0] : std::string();
  };
  for (const std::string& file :
       {only(f[1]), only(f[2]), f[3] + "SCDE_00000000000000_ME_20201001000000.xml", f[4] + "AG01-AT02 (2020.09).txt"}) {
    ASSERT_TRUE(!file.empty() && fs::exists(file)) << file << "\n" << log;
    // The golden file is looked up by the exported file's own name, so a changed name fails as
    // well as changed content.
    test::ExpectGoldenFile(golden / fs::path(file).filename(), ReadAll(file));
  }
  // With --noout xmllint prints nothing but errors, and 2>&1 brings them into the text shown on
  // failure.
  const test::CommandOutput lint =
      test::RunCommand("xmllint --noout '" + f[3] + "SCDE_00000000000000_ME_20201001000000.xml' 2>&1");
  EXPECT_TRUE(lint.Ok()) << lint.Text;
}

}  // namespace
}  // namespace vexor
