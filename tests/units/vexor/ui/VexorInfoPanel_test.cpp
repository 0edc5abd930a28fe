// The information panel over a real registrar unit and unit database.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "common/DaySerial.h"
#include "common/EventHandler.h"
#include "common/LocaleInfo.h"
#include "platform/TextMeasure.h"
#include "simulation_fixture.h"
#include "support/TempDir.h"
#include "units/vexor/Unit_Vexor.h"
#include "units/vexor/ui/VexorInfoPanel.h"

namespace vexor {
namespace {

using test::PulseOctets;
using test::SettingsText;

const double kDay = DateSerial(2024, 3, 4);  // a Monday

// The order is that of the indexes ValueText takes; the blank-panel test walks from the first to
// the last.
enum Value { kDemand, kPowerFactor, kActive, kReactive, kSecondsLeft, kDate, kBillingStart };

// Octets of a reading: seconds left, flag byte 1, active and reactive pulses.
std::array<std::int32_t, 9> Octets(std::int32_t left, std::int32_t flags, std::int32_t active, std::int32_t reactive) {
  // Seconds left share their high byte with the flags: 300 with flag 16 gives 44 and 17. Up to 900
  // they need only the two lowest bits there, so flag 16 stays clear of them.
  return {left & 255, (left >> 8) | flags, 0, active & 255, active >> 8, reactive & 255, reactive >> 8, 0, 0};
}

class VexorInfoPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The expected texts depend on its decimal comma, thousands dot and weekday names.
    SetCurrentLocale(PtBrLocale());
    db_.AddSettings(1, DateSerial(2024, 1, 1), SettingsText({{"K", " 1"}}));
  }
  void Load(Unit_Vexor& unit) {
    // The folder is the one db_ writes its file in. A failure here ends only this helper, not the
    // test that called it.
    ASSERT_TRUE(unit.LoadSettingsFrom("000001-1", VexorSettingsRow{}, {}, {}, dir_.path().string() + "/"));
  }
  // Stored records of a day whose billing flag is set from `flagFrom` on (none: no change).
  void StoreDay(std::size_t flagFrom) {
    // Gives 97 rows, midnight to midnight, row i ending i quarter hours into the day: flagFrom 40
    // sets the flag from 10:00 on, and 1000 is past the end, so no row gets it.
    std::vector<test::IntervalRow> rows = test::QuarterHourRows(kDay, kDay + 1, PulseOctets(1, 0));
    for (std::size_t i = flagFrom; i < rows.size(); ++i) rows[i].Octets[1] = 16;
    db_.AddIntervals(1, rows);
  }
  // New current values, announced as the unit does.
  static void Reading(Unit_Vexor& u, double now, const std::array<std::int32_t, 9>& octets) {
    TimeReference r;
    r.TickMs = 1;
    r.NowDate = now;
    r.NowOctets = octets;
    r.IntervalDate = RoundDateToQuarter(now);
    // The values go into the unit before the event, which carries only the time and not the
    // octets.
    u.TimeReferenceReceived(r);
    u.DispatchListenerEvent(ObjectEventCode::CurrentValuesUpdated, now);
  }
  // The panel's own defaults; the unit's reload puts its stored ones in.
  static void KiloSlots(VexorInfoPanel& p) {
    p.SetVarsGraph({"k", "", "k"}, {0.001, 1, 0.001}, {"#,###,##0.0", "0.000", "#,###,##0.0"});
  }
  // Rounds down: 14:07:30 gives 14:00. The small addition keeps an exact quarter hour, held a
  // little low as a fraction of a day, from falling to the one before.
  static double RoundDateToQuarter(double d) { return std::floor(d * 96 + 1e-9) / 96; }

  // Declared before db_, which creates its file in this folder and is destroyed first.
  test::TempDir dir_;
  test::SimulationDb db_{(dir_ / "000001.mdb").string()};
};

TEST_F(VexorInfoPanelTest, LaidOutAndBlankUntilAUnitIsSet) {
  VexorInfoPanel p;
  EXPECT_EQ(QSize(537, 97), p.size());
  EXPECT_EQ(FontFamilyFor("MS Sans Serif"), p.font().family());
  for (int i = kDemand; i <= kBillingStart; ++i) EXPECT_EQ(QStringLiteral("- - -"), p.ValueText(i));
  EXPECT_EQ(0xFFFFFF, p.property("BackColor").toInt());
  EXPECT_EQ(0, p.property("TextColor").toInt());
  EXPECT_EQ(0x800000, p.property("ValueColor").toInt());
  EXPECT_FALSE(p.property("DesignMode").toBool());
}

struct ValueCase {
  std::int32_t left, active;
  bool wholeEnergy;
  Value shown;
  const char* text;
};

TEST_F(VexorInfoPanelTest, ValueTexts) {
  // Demand scales the energy to an hour: 300 s left of 900 means 600 s elapsed, so 250 Wh * 3600 /
  // 600 = 1500 W.
  const ValueCase cases[] = {
      {300, 250, false, kDemand, "1,5  kW  "},                                               // 250 Wh in 600 s
      {300, 1234, true, kActive, "1.234  Wh"}, {900, 1, false, kSecondsLeft, "900  s    "},  // nothing elapsed yet
      {0, 1, false, kSecondsLeft, "0  s    "}, {300, 0, false, kDemand, "0,0  kW  "},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.text);
    Unit_Vexor u;
    Load(u);
    VexorInfoPanel p;
    p.SetUnit(&u);
    if (c.wholeEnergy)
      p.SetVarsGraph({"k", "", ""}, {0.001, 1, 1}, {"#,###,##0.0", "0.000", "#,###,##0"});
    else
      KiloSlots(p);
    Reading(u, kDay + TimeSerial(14, 7, 30), Octets(c.left, 0, c.active, 0));
    EXPECT_EQ(QString::fromUtf8(c.text), p.ValueText(c.shown));
  }
}

TEST_F(VexorInfoPanelTest, ALiveFlagChangeStartsThePeriodAtItsQuarterHour) {
  StoreDay(40);
  Unit_Vexor u;
  Load(u);
  VexorInfoPanel p;
  p.SetUnit(&u);
  ASSERT_TRUE(p.BillingBitStatus());
  const double stored = p.BillingStartDate();
  EXPECT_NE(0, stored);
  // The same flag as the stored rows end with, so the start found in them stands.
  Reading(u, kDay + 1 + TimeSerial(14, 7, 30), Octets(300, 16, 1, 0));
  EXPECT_EQ(stored, p.BillingStartDate());
  EXPECT_TRUE(p.ValueText(kBillingStart).contains(QStringLiteral("às")));

  // The flag drops, so a new period starts at the beginning of the reading's interval, 14:00, not
  // at 14:07:30.
  Reading(u, kDay + 1 + TimeSerial(14, 7, 30), Octets(300, 0, 1, 0));
  EXPECT_FALSE(p.BillingBitStatus());
  EXPECT_TRUE(SameSecond(kDay + 1 + TimeSerial(14, 0, 0), p.BillingStartDate()));
  EXPECT_EQ(QStringLiteral("05.03.2024  (terça-feira)   às  14:00:00"), p.ValueText(kBillingStart));
  // This reading lies in the interval from 14:15, but with the flag unchanged the start does not
  // move.
  Reading(u, kDay + 1 + TimeSerial(14, 20, 0), Octets(300, 0, 1, 0));
  EXPECT_TRUE(SameSecond(kDay + 1 + TimeSerial(14, 0, 0), p.BillingStartDate()));
  // VEXOR_SHOTS=dir keeps a picture of the panel for a look by eye.
  if (const char* dir = std::getenv("VEXOR_SHOTS")) p.grab().save(QString::fromUtf8(dir) + "/VexorInfoPanel.png");
}

TEST_F(VexorInfoPanelTest, AFlagThatNeverChangedMarksNoBilling) {
  StoreDay(1000);
  Unit_Vexor u;
  Load(u);
  VexorInfoPanel p;
  p.SetUnit(&u);
  // This first reading's flag differs from the stored rows' 0, yet is not counted as a change; the
  // drop to 0 at 14:37:30 is, and gives a start of 14:30.
  Reading(u, kDay + 1 + TimeSerial(14, 7, 30), Octets(300, 16, 1, 0));
  EXPECT_EQ(0, p.BillingStartDate());
  EXPECT_EQ(QStringLiteral("<nenhum>"), p.ValueText(kBillingStart)) << "said, not left blank";
  if (const char* dir = std::getenv("VEXOR_SHOTS")) p.grab().save(QString::fromUtf8(dir) + "/VexorInfoPanel-nenhum.png");
  Reading(u, kDay + 1 + TimeSerial(14, 37, 30), Octets(300, 0, 1, 0));
  EXPECT_TRUE(SameSecond(kDay + 1 + TimeSerial(14, 30, 0), p.BillingStartDate()));
}

TEST_F(VexorInfoPanelTest, AFailedReadLeavesTheStartBlankAndThePanelUsable) {
  StoreDay(40);
  Unit_Vexor u;
  Load(u);
  // Done after Load, so that the unit has its settings and the panel is what meets the unreadable
  // file.
  std::filesystem::remove(dir_ / "000001.mdb");
  std::filesystem::create_directory(dir_ / "000001.mdb");  // cannot be opened as a database
  VexorInfoPanel p;
  p.SetUnit(&u);
  EXPECT_EQ(0, p.BillingStartDate());
  EXPECT_FALSE(p.BillingBitStatus());
  u.DispatchListenerEvent(ObjectEventCode::BillingStored, DatePair{kDay, kDay + 1});
  EXPECT_EQ(0, p.BillingStartDate());
}

TEST_F(VexorInfoPanelTest, ReloadEventsChangeFieldsButNotTexts) {
  Unit_Vexor u;
  Load(u);
  VexorInfoPanel p;
  p.SetUnit(&u);
  Reading(u, kDay + TimeSerial(14, 7, 30), Octets(300, 0, 250, 0));
  const QString shown = p.ValueText(kDemand);
  // Overwrites the slots and k so that the reload has something to restore: k is back at 1 right
  // after the event, while the text waits for the next values event.
  p.SetVarsGraph({"", "", ""}, {1, 1, 1}, {"0", "0", "0"});
  p.Setk(0);
  u.DispatchListenerEvent(ObjectEventCode::SettingsLoaded);
  EXPECT_EQ(1.0f, p.k());
  EXPECT_EQ(shown, p.ValueText(kDemand));
  u.DispatchListenerEvent(ObjectEventCode::CurrentValuesUpdated, kDay);
  EXPECT_EQ(shown, p.ValueText(kDemand));  // the unit's own slots are back
}

TEST_F(VexorInfoPanelTest, NoEventArrivesAfterTerminateOrDestruction) {
  Unit_Vexor u;
  Load(u);
  {
    VexorInfoPanel p;
    p.SetUnit(&u);
    KiloSlots(p);
    Reading(u, kDay + TimeSerial(14, 7, 30), Octets(300, 0, 250, 0));
    u.DispatchListenerEvent(ObjectEventCode::Terminate);
    EXPECT_EQ(nullptr, p.Unit());
    // Would read 3,0 kW if it still reached the panel: 500 Wh in 600 s is 3000 W.
    Reading(u, kDay + TimeSerial(14, 7, 30), Octets(300, 0, 500, 0));
    EXPECT_EQ(QStringLiteral("1,5  kW  "), p.ValueText(kDemand));
  }
  auto p = std::make_unique<VexorInfoPanel>();
  p->SetUnit(&u);
  // Destroyed while still attached, with no Terminate sent since SetUnit, so the destructor itself
  // has to end the listening.
  p.reset();
  // A destroyed panel still listening would be reached here (the sanitizers see it).
  Reading(u, kDay + TimeSerial(14, 7, 30), Octets(300, 0, 500, 0));
  u.DispatchListenerEvent(ObjectEventCode::SettingsLoaded);
}

}  // namespace
}  // namespace vexor
