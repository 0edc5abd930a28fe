// End to end: an M1M30 made by the factory and polled from the meter
// simulator over a pseudo-terminal for a day; its window draws graph 2 from
// the stored day, shows a bar's detail, and its exports read back.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "comm/SerialPortPath.h"
#include "comm/xConnection.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "reports/ui/RecordingDialogs.h"
#include "common/AppSettings.h"
#include "common/DaySerial.h"
#include "common/ServerTime.h"
#include "support/CommandOutput.h"
#include "support/DataHome.h"
#include "support/EventLoopWait.h"
#include "support/GoldenText.h"
#include "support/PeerSkip.h"
#include "support/SourcePath.h"
#include "support/TempDir.h"
#include "support/UnitTypesRegistered.h"
#include "units/framework/UnitTypes.h"
#include "units/modbus/ModbusMeterSources.h"
#include "units/modbus/meter_fixture.h"
#include "units/modbus/modUnit_ABB_M1M30.h"
#include "units/modbus/ui/frmUnit_ModbusMeter.h"
#include "views/barinfo/frmBarInfo.h"
#include "views/graph/RecordingSurface.h"
#include "views/graph/xGraph.h"

namespace vexor {
namespace {

// Runs the whole chain in one test: the simulator answers at one end of a pseudo-terminal, the
// unit polls it through the mapped port, and the window and the exports then work from the stored
// readings. Time is simulated, because the unit's clock moves with the count of finished readings,
// so a day passes without waiting for it. Setup, polling, drawing and export must keep this order,
// since the later stages read what the earlier ones stored.
constexpr const char* kId = "00000258";
constexpr double kTick = 10000;
// 450 seconds are 7.5 minutes, so two readings fall in a quarter hour.
constexpr int kStepSeconds = 450;
constexpr std::int32_t kPort = 13;

TEST(MeterWindowOnPty, ADayPolledDrawnDetailedAndExported) {
  test::TempDir dir;
  test::DataHome home{dir.path()};
  ASSERT_TRUE(home.ready);
  test::MeterSim sim{dir.path(), "ABB-M1M30", 1};
  if (!sim.SkipReason().empty()) VEXOR_SKIP_WITHOUT_PEER() << sim.SkipReason();
  ASSERT_EQ(sim.Failure(), "");
  DateFormatLong = "dd.mm.yyyy";
  DateFormatShort = "dd.mm.yy";
  const double saved = ServerTimeOffset;
  SetSerialPortPath(kPort, sim.A());
  sim.Command("serial 00000258");
  sim.Command("totals 1000000 0 500000 0");
  sim.Command("step 2500 10 1000 20");
  ASSERT_EQ(test::SaveMeterThroughSetup(kId, kPort, 400), "");
  {
    // The graph's scales, as the user sets them.
    auto db = DaoDatabase::Open(test::MeterDatabasePath(kId));
    // The database and its recordset close at the end of this block, before the unit loads its
    // settings.
    ASSERT_TRUE(db.ok());
    auto rs = db->OpenRecordset("Configurações gerais");
    ASSERT_TRUE(rs.ok());
    ASSERT_TRUE(rs->Edit().ok());
    ASSERT_TRUE(rs->SetField("Cota máxima - demandas", DaoValue(40000.0)).ok());
    ASSERT_TRUE(rs->SetField("Cota máxima - fatores de potência", DaoValue(1.0)).ok());
    ASSERT_TRUE(rs->Update().ok());
  }

  std::unique_ptr<Unit_> made = CreateUnit(62);
  // The factory returns the base type; if type 62 made another class, the cast would give null and
  // the test would stop here.
  auto* unit = dynamic_cast<Unit_ABB_M1M30*>(made.get());
  ASSERT_NE(unit, nullptr);
  ASSERT_TRUE(unit->LoadSettings(kId, "", 0));
  unit->ConnPars().SilentInterval = 0;
  test::MeterEvents log;
  unit->EventHandlerAdd(log.handler, EventGroupData | EventGroupUnit);
  const double day = DateSerial(2024, 5, 17);
  // Server time is this offset plus the unit's clock. With the clock at 10000 the first reading
  // falls at 23:55 on the day before.
  ServerTimeOffset = (day - 5.0 / 1440) * 86400000.0 - kTick;
  // Reading n, counted from zero, comes 7.5 times n minutes after 23:55. Number 192 is at 23:55 on
  // the 17th and number 193, the 194th, at 00:02:30 on the 18th, so 194 readings are needed to
  // pass the closing midnight.
  unit->Clock([&] { return kTick + log.Count(ObjectEventCode::CurrentValuesUpdated) * kStepSeconds * 1000.0; });
  xConnection conn;
  conn.AddClient(*unit, false, false);
  // 00:00 to 24:00 and a reading after it.
  ASSERT_TRUE(test::RunUntil([&] { return log.Count(ObjectEventCode::CurrentValuesUpdated) >= 194; }, 240000));
  // Polling ends before the port path and the time offset it depends on are put back.
  conn.Terminate();
  SetSerialPortPath(kPort, {});
  ServerTimeOffset = saved;

  UnitWindowHooks hooks;
  hooks.UnitAt = [unit](std::int32_t i) -> Unit_* { return i == 0 ? unit : nullptr; };
  hooks.ShowIdEnabled = [] { return true; };
  hooks.CreatePage = ModbusMeterPages(test::SharedReportDialogs());
  RegisterModbusMeterWindows(hooks);
  frmUnit_ABB_M1M30 w(0, hooks);
  w.resize(1000, 700);
  w.Graph()->LoadGraph(2, day, 0, 0);
  // One record for each quarter hour of the day: 24 times 4.
  ASSERT_EQ(w.Graph()->VarsView().RecordCount(), 96u);
  graph::RecordingSurface page(2400, 1100, true, 300);
  w.Graph()->PrintGraphPage(page);
  test::ExpectGoldenFile(test::TestSourceDir(__FILE__) / "golden" / "m1m30_day_graph2.log", page.LogText());

  // The last argument names the bar, so the point 10, 10 need not lie on bar 40.
  Q_EMIT w.Graph()->MouseDown(1, 0, 10, 10, 40);
  ASSERT_NE(barinfo::frmBarInfo::Existing(), nullptr);
  EXPECT_TRUE(barinfo::frmBarInfo::Existing()->isVisible());
  Q_EMIT w.Graph()->MouseUp(1, 0, 10, 10, 40);
  EXPECT_FALSE(barinfo::frmBarInfo::Existing()->isVisible());

  IExportation_& source = unit->ExportationSource();
  std::string error;
  const auto txt = dir.path() / "dia.txt", xlsx = dir.path() / "dia.xlsx";
  ASSERT_EQ(source.Export(txt.string(), 1, day, day + 1, {false, true, true}, error), 0) << error;
  ASSERT_EQ(source.Export(xlsx.string(), 0, day, day + 1, {true, false, true}, error), 0) << error;
  // Binary mode keeps the line ends as written, which the count of "\r\n" pairs below relies on.
  std::ifstream in(txt, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = text.str().find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  // The 96 quarter hours and one line more.
  EXPECT_EQ(lines, 97u);
  EXPECT_NE(text.str().find("17/05/2024\t00:15\t"), std::string::npos);
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before Python runs it.
  std::ofstream(dir.path() / "read.py") << "import sys, openpyxl\n"
                                           "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                                           "print(ws.title, ws.max_row, ws['B3'].value, ws['C3'].value > 1000)\n";
  const std::string out =
      test::RunCommand("/usr/bin/python3 '" + (dir.path() / "read.py").string() + "' '" + xlsx.string() + "'").Text;
  // The sheet's title is 31 characters long, the most Excel allows, and its times use dots because
  // a colon is not permitted there. The 98 rows are the 96 intervals and two more.
  EXPECT_EQ(out, "17-05-24 00.00 - 18-05-24 00.00 98 R True\n") << out;
}

}  // namespace
}  // namespace vexor
