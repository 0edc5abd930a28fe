// The flow and quantities registrar windows over units that the real transport
// polled from the registrar simulator on a pseudo-terminal: the values, the
// time of the clock read and the first graph drawn from the stored memory.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "comm/SerialPortPath.h"
#include "comm/xConnection.h"
#include "support/EventLoopWait.h"
#include "support/PeerSkip.h"
#include "units/vexor/channels/channels_fixture.h"
#include "units/vexor/channels/channels_unit_fixture.h"
#include "units/vexor/channels/ui/frmUnit_Vexor_Channels.h"
#include "views/graph/xGraph.h"
#include "views/panels/xCaption.h"

namespace vexor {
namespace {

using test::ClockBytes;

// Returns the folder it has just made, so that a member initialiser can create a simulator's
// folder and pass it on in one expression.
std::filesystem::path Made(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  return folder;
}

// Pixels of the plotted series (blue well above red and green): none on an
// empty plot, whose frame, labels and title are grey and black.
int SeriesPixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // The comparison adds 0 or 1: pure blue (0, 0, 255) counts because 255 > 60, while a grey
      // such as (128, 128, 128) does not because 128 is below 188.
      n += c.blue() > c.red() + 60 && c.blue() > c.green() + 60;
    }
  return n;
}

class ChannelsWindowOnPty : public ::testing::Test {
 protected:
  // The port numbers are just keys: SetUp maps them to the simulators' terminals, and Poll writes
  // them into the "Porta" setting.
  static constexpr std::int32_t kFlowPort = 11;
  static constexpr std::int32_t kQuantitiesPort = 12;

  void SetUp() override {
    // The skip reason is looked at before the failure text, so a machine without the peer skips
    // these tests instead of failing them.
    for (const test::RegistrarSim* sim : {&flowSim, &quantitiesSim}) {
      if (!sim->SkipReason().empty()) VEXOR_SKIP_WITHOUT_PEER() << sim->SkipReason();
      ASSERT_EQ(sim->Failure(), "");
    }
    ASSERT_TRUE(home.ready);
    SetSerialPortPath(kFlowPort, flowSim.A());
    SetSerialPortPath(kQuantitiesPort, quantitiesSim.A());
  }
  void TearDown() override {
    // The connection stops before the paths are emptied; the mapping lives outside the fixture and
    // would otherwise outlast these terminals.
    conn.Terminate();
    SetSerialPortPath(kFlowPort, {});
    SetSerialPortPath(kQuantitiesPort, {});
  }
  // Polled until its memory is stored (its clock was read on the way).
  template <class Unit>
  void Poll(Unit& unit, std::int32_t type, const std::string& id, std::int32_t port, const test::SettingsValues& more) {
    test::SettingsValues values{{"Porta", port}, {"Timeout", 400}};
    values.insert(more.begin(), more.end());
    ASSERT_TRUE(test::CreateChannelsDatabase(type, id, values).ok());
    ASSERT_TRUE(unit.LoadSettings(id, "", 0));
    test::EventLog log;
    // Attached before AddClient brings the unit into the connection, so that the first events are
    // counted too.
    unit.EventHandlerAdd(log.handler, EventGroupConnection | EventGroupData | EventGroupUnit);
    const auto count = [&](std::int32_t code) {
      int n = 0;
      for (const auto& [c, args] : log.events) n += c == code;
      return n;
    };
    conn.AddClient(unit, false, false);
    // Ends the wait at the first stored memory. The current values must have arrived by then, so
    // the next check does not wait.
    ASSERT_TRUE(test::RunUntil([&] { return count(ObjectEventCode::DataStored) == 1; }, 60000));
    EXPECT_GE(count(ObjectEventCode::CurrentValuesUpdated), 1);
    // The log is local to this call, so its handler comes off, with the same group mask, before it
    // goes out of scope.
    unit.EventHandlerRemove(log.handler, EventGroupConnection | EventGroupData | EventGroupUnit);
  }
  UnitWindowHooks Hooks(Unit_* unit) {
    UnitWindowHooks h;
    h.UnitAt = [unit](std::int32_t i) -> Unit_* { return i == 0 ? unit : nullptr; };
    h.ShowIdEnabled = [] { return true; };
    return h;
  }
  // With VEXOR_SHOTS set, the shown window saved there.
  static void Shot(QWidget& w, const char* name) {
    const char* folder = std::getenv("VEXOR_SHOTS");
    if (folder == nullptr) return;
    std::filesystem::create_directories(folder);
    (void)w.grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
  }

  // Declaration order matters: home and the simulators are built on dir's path, and destruction
  // runs in reverse, so the connection goes before the terminals it uses.
  test::TempDir dir;
  test::DataHome home{dir.path()};
  test::RegistrarSim flowSim{Made(dir.path() / "flow"), 1};
  test::RegistrarSim quantitiesSim{Made(dir.path() / "quantities"), 1};
  xConnection conn;
};

TEST_F(ChannelsWindowOnPty, FlowWindowShowsThePolledValuesAndDrawsGraph2000) {
  flowSim.Map().SetInfo(4, 5306);
  // Three days from 15 May end on the 17th, and quarter hour 95 starts at 23:45 (95 × 15 = 1425
  // minutes), in step with the second clock. The time label shows the first clock.
  flowSim.Map().SetFlowInstant(5306, 1000, ClockBytes{24, 5, 18, 0, 3, 0}, ClockBytes{24, 5, 17, 23, 45, 0},
                               {test::FlowDayTotal(2, 95, 0), 0, 0, test::FlowDayTotal(2, 95, 1), 0, 0, 0, 0});
  flowSim.Map().SetMassMemory(4, test::ChannelsImageOf(test::FlowDays(2024, 5, 15, 3)));
  flowSim.Publish();
  Unit_Vexor_HX unit;
  Poll(unit, 4, "005306", kFlowPort,
       {{"Identificação", "Casa de bombas"}, {"Canal 1 - identificação", "Poço 1"}, {"Canal 1 - cota máxima", 15.0}});

  // Built after the poll, so the window has to pick up values, time and graph data that the unit
  // already holds.
  frmUnit_Vexor_HX w(0, Hooks(&unit));
  w.show();
  QTest::qWait(100);
  EXPECT_EQ(w.windowTitle().toStdString(), "00005306   Casa de bombas");
  EXPECT_EQ(w.TimeLabel()->text().toStdString(), "2024.05.18  00:03:00");
  // Channel 1's forward total, as the unit read it.
  EXPECT_EQ(w.ValueBoxes()[2]->ShownCaption().toStdString(), "Poço 1 (tot. d) [l]");
  EXPECT_FALSE(w.ValueBoxes()[2]->ShownValue().isEmpty());
  ASSERT_EQ(w.Graph()->Graph(), 2000);
  EXPECT_FALSE(w.Graph()->VarsView().Empty());
  EXPECT_GT(SeriesPixels(w.Graph()->grab().toImage()), 200);
  Shot(w, "hx_polled");
}

TEST_F(ChannelsWindowOnPty, QuantitiesWindowShowsThePolledValuesAndDrawsGraph3000) {
  quantitiesSim.Map().SetInfo(5, 5307);
  // The raw values come in threes: 695, 685 and 706, then three of 0xFFFF, then 395 three times,
  // then 0xFFFF again. The stored days are 5 and 6 March, ending at the second clock.
  quantitiesSim.Map().SetQuantitiesInstant(
      5307, 500, ClockBytes{21, 3, 7, 0, 3, 0}, ClockBytes{21, 3, 6, 23, 45, 0},
      {600 + 95, 590 + 95, 610 + 95 + 1, 0xFFFF, 0xFFFF, 0xFFFF, 300 + 95, 395, 395, 0xFFFF, 0xFFFF, 0xFFFF});
  quantitiesSim.Map().SetMassMemory(5, test::ChannelsImageOf(test::QuantitiesDays(2021, 3, 5, 2)));
  quantitiesSim.Publish();
  Unit_Vexor_HY unit;
  Poll(unit, 5, "005307", kQuantitiesPort,
       {{"Identificação", "Câmaras"},
        {"Canal 1 - identificação", "Sala 1"},
        {"Canal 1 - K1", 0.1},
        {"Canal 1 - K2", -40.0},
        {"Canal 1 - cota máxima", 40.0}});

  frmUnit_Vexor_HY w(0, Hooks(&unit));
  w.show();
  QTest::qWait(100);
  EXPECT_EQ(w.windowTitle().toStdString(), "00005307   Câmaras");
  EXPECT_EQ(w.TimeLabel()->text().toStdString(), "2021.03.07  00:03:00");
  EXPECT_EQ(w.ValueBoxes()[1]->ShownCaption().toStdString(), "Sala 1 (med) [ºC]");
  EXPECT_FALSE(w.ValueBoxes()[1]->ShownValue().isEmpty());
  ASSERT_EQ(w.Graph()->Graph(), 3000);
  EXPECT_FALSE(w.Graph()->VarsView().Empty());
  // Over 200 blue pixels means that a curve was drawn; a graph that merely has its number set
  // would leave the plot without them.
  EXPECT_GT(SeriesPixels(w.Graph()->grab().toImage()), 200);
  Shot(w, "hy_polled");
}

}  // namespace
}  // namespace vexor
