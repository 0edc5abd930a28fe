// The registrar unit's variable sets, billing period dates and current values
// from real unit databases.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "common/DaySerial.h"
#include "common/LocaleFormat.h"
#include "facility/Facility.h"
#include "facility/modFacility.h"
#include "platform/DaoDatabase.h"
#include "units/framework/modDatabase.h"
#include "simulation_fixture.h"
#include "support/TempDir.h"
#include "support/UnitFileCut.h"
#include "support/UnitTypesRegistered.h"
#include "units/framework/IFacilityUnit_.h"
#include "units/vexor/Unit_Vexor.h"

namespace vexor {
namespace {

using test::PulseOctets;
using test::SettingsText;

using test::kQuarter;
const double kDay = DateSerial(2024, 3, 4);  // a Monday

class RegistrarVars : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.AddSettings(1, DateSerial(2024, 1, 1),
                    SettingsText({{"K", " 1"},
                                  {"ACL MWm", " 0.5"},
                                  {"ACL PROINFA MWh", " 7.2"},
                                  {"ACL fator de perdas %", " 3"},
                                  {"ACL flexibilidade mínima", " 10"},
                                  {"ACL flexibilidade máxima", " 20"}}));
    db_.AddSettings(2, DateSerial(2024, 1, 1), SettingsText({{"K", " 2"}}));
  }
  // A meter unit over the database, after its intervals were stored.
  void Load(Unit_Vexor& unit, const std::string& id) {
    ASSERT_TRUE(unit.LoadSettingsFrom(id, VexorSettingsRow{}, {}, {}, dir_.path().string() + "/"));
  }
  // A facility whose one apportioned member is `u`, billed over kDay with `sum` Wh.
  void BillOneDay(Facility& facility, Unit_Vexor& u, double sum, std::vector<std::string>& messages,
                  std::string folder = {}) {
    if (folder.empty()) folder = dir_.path().string() + "/";
    const std::string path = FacilityDatabaseName(folder, 3);
    ASSERT_TRUE(DatabaseCreate(path, GetFacilityDatabaseSchema()).ok());
    {
      DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
      ASSERT_TRUE(db.ok());
      const auto add = [&](const char* table, const std::vector<std::pair<const char*, DaoValue>>& fields) {
        DaoResult<DaoRecordset> rs = db->OpenRecordset(table);
        ASSERT_TRUE(rs.ok());
        ASSERT_TRUE(rs->AddNew().ok());
        for (const auto& [name, value] : fields) ASSERT_TRUE(rs->SetField(name, value).ok()) << name;
        ASSERT_TRUE(rs->Update().ok()) << table;
      };
      add("Configurações gerais",
          {{"Id", DaoValue("000003")}, {"Índice", DaoValue(0)}, {"Identificação", DaoValue("P")}});
      add("Unidades", {{"Índice", DaoValue(".0000")},
                       {"Id", DaoValue(u.Key())},
                       {"K", DaoValue(1.0)},
                       {"Tipo de faturamento", DaoValue(2)},
                       {"Identificação", DaoValue("Loja Gama 2")}});
      for (double date : {kDay, kDay + 1}) {
        add("Faturamentos", {{"Data", DaoValue(date)}, {"Consumo total kWh", DaoValue(sum / 1000)}});
      }
    }
    FacilityServices services;
    services.Message = [&messages](const std::string& prompt, std::int32_t) { messages.push_back(prompt); };
    facility.SetServices(services);
    const std::vector<Unit_*> units{&u};
    ASSERT_TRUE(facility.LoadSettings(3, folder, units)) << facility.LoadError();
    ASSERT_EQ(facility.Members().at(0).Unit, &u);
  }
  test::TempDir dir_;
  test::SimulationDb db_{(dir_ / "000001.mdb").string()};
};

TEST_F(RegistrarVars, KeptSetsLoadOnceAndReadThroughTheCheckedView) {
  db_.AddIntervals(1, test::QuarterHourRows(kDay - 0.5, kDay + 3, PulseOctets(100, 50)));
  Unit_Vexor u;
  Load(u, "000001-1");
  u.GetVars(1, kDay, kDay + 2);
  EXPECT_TRUE(u.VarsStatus(1).ok());
  EXPECT_EQ(1, u.VarsLoads());
  u.GetVars(1, kDay, kDay + 2);
  u.GetVars(2, kDay, kDay + 2);
  u.GetVars(6, kDay, kDay + 2);
  EXPECT_EQ(1, u.VarsLoads());

  const VarsSetView days = u.Vars(1);
  ASSERT_TRUE(days.Loaded());
  ASSERT_EQ(2u, days.RecordCount());
  EXPECT_EQ(kDay + 1, days.Value(-1, 2));
  EXPECT_EQ(96 * 100.0, days.Value(0, 615));  // ActiveEnergy, all posts
  // The last map position (the reference power factor) is no value of the record.
  EXPECT_FALSE(days.Value(0, 14).has_value());
  const VarsSetView intervals = u.Vars(0);
  ASSERT_EQ(192u, intervals.RecordCount());
  EXPECT_EQ(400, intervals.Value(0, 184));
  EXPECT_FALSE(intervals.Value(0, 6).has_value());  // the interruption list
  EXPECT_TRUE(SameSecond(kDay + 2, *intervals.Value(-1, 2)));
  ASSERT_EQ(1u, u.Vars(2).RecordCount());
  EXPECT_EQ(192 * 100.0, u.Vars(2).Value(0, 615));
  EXPECT_EQ(1u, u.Vars(6).RecordCount());

  // New records in the period: the next request reads again; outside it, nothing.
  u.VarsCacheInvalidate({kDay + 5, kDay + 6});
  u.GetVars(1, kDay, kDay + 2);
  EXPECT_EQ(1, u.VarsLoads());
  u.VarsCacheInvalidate({kDay + 1, kDay + 1.5});
  u.GetVars(1, kDay, kDay + 2);
  EXPECT_EQ(2, u.VarsLoads());
  u.GetVars(1, kDay, kDay + 1);
  EXPECT_EQ(3, u.VarsLoads());
  EXPECT_EQ(1u, u.Vars(1).RecordCount());

  // Set 3 only remembers its period; other numbers do nothing.
  u.GetVars(3, kDay, kDay + 1);
  EXPECT_TRUE(u.VarsStatus(3).ok());
  EXPECT_EQ(0u, u.Vars(3).RecordCount());
  u.GetVars(7, kDay, kDay + 1);
  u.GetVars(-1, kDay, kDay + 1);
  EXPECT_EQ(3, u.VarsLoads());
}

TEST_F(RegistrarVars, AFailedLoadIsNotKeptForItsPeriod) {
  db_.AddIntervals(1, test::QuarterHourRows(kDay, kDay + 1, PulseOctets(100, 50)));
  Unit_Vexor u;
  Load(u, "000001-1");
  const std::string away = db_.Path() + ".away";
  std::filesystem::rename(db_.Path(), away);
  u.GetVars(1, kDay, kDay + 1);
  EXPECT_FALSE(u.VarsStatus(1).ok());
  EXPECT_FALSE(u.Vars(1).Loaded());
  EXPECT_FALSE(u.Vars(0).Loaded());
  std::filesystem::rename(away, db_.Path());
  u.GetVars(1, kDay, kDay + 1);
  EXPECT_TRUE(u.VarsStatus(1).ok());
  ASSERT_TRUE(u.Vars(1).Loaded());
  EXPECT_EQ(96 * 100.0, u.Vars(1).Value(0, 615));
}

TEST_F(RegistrarVars, PeriodReadingsHaveOneValuePerQuarterHour) {
  auto rows = test::QuarterHourRows(kDay + kQuarter, kDay + 1, PulseOctets(100, 0));
  rows.erase(rows.begin() + 10);
  for (std::size_t k = 0; k < rows.size(); ++k) rows[k].Octets[3] = static_cast<std::int32_t>(k % 200);
  db_.AddIntervals(1, rows);
  Unit_Vexor u;
  Load(u, "000001-1");
  u.GetVars(4, kDay, kDay + 1);
  // A facility holds its members as units and reads set 4 through its own interface.
  Unit_& member = u;
  const auto* facilityMember = dynamic_cast<const IFacilityUnit_*>(&member);
  ASSERT_NE(facilityMember, nullptr);
  const PeriodReadings& r = facilityMember->PeriodReadingsSet();
  ASSERT_EQ(96u, r.IntervalEnergy.size());
  EXPECT_EQ(0, r.StartReading);
  EXPECT_FALSE(r.IntervalPresent[10]);
  EXPECT_EQ(0, r.IntervalEnergy[10]);
  EXPECT_TRUE(r.IntervalPresent[95]);
  EXPECT_EQ(rows.back().Octets[3], r.IntervalEnergy[95]);  // the interval that ends at midnight
  double sum = 0;
  for (double e : r.IntervalEnergy) sum += e;
  EXPECT_EQ(sum, r.EndReading);
  EXPECT_EQ(0u, u.Vars(0).RecordCount());  // set 0 untouched

  // A period off the quarter-hours: the interval that would fall beyond the
  // period's one value is left out instead of written past it.
  u.GetVars(4, kDay + TimeSerial(0, 7, 29), kDay + TimeSerial(0, 22, 31));
  ASSERT_EQ(1u, u.PeriodReadingsSet().IntervalEnergy.size());
  EXPECT_EQ(rows[0].Octets[3], u.PeriodReadingsSet().IntervalEnergy[0]);
  EXPECT_EQ(rows[0].Octets[3], u.PeriodReadingsSet().EndReading);
}

// A facility bills the registrar over the same day: its set 4 agrees with itself.
TEST_F(RegistrarVars, FacilityMemberPassesTheConsistencyTest) {
  auto rows = test::QuarterHourRows(kDay + kQuarter, kDay + 1, PulseOctets(100, 0));
  double sum = 0;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    rows[k].Octets[3] = static_cast<std::int32_t>(50 + k % 70);
    sum += rows[k].Octets[3];
  }
  db_.AddIntervals(1, rows);
  Unit_Vexor u;
  Load(u, "000001-1");
  std::vector<std::string> messages;
  Facility facility;
  ASSERT_NO_FATAL_FAILURE(BillOneDay(facility, u, sum, messages));
  ASSERT_TRUE(facility.BillingProcess(kDay, kDay + 1));
  EXPECT_TRUE(messages.empty()) << messages.front();
  const MemberBilling& m = facility.Billing().Members.at(0);
  test::ExpectRel(sum / 1000, m.Consumption[BillingKind::Total][MemberScope::Unit], 1e-12);
  test::ExpectRel(sum / 1000, m.CurrentReading - m.PreviousReading, 1e-12);
}

// A member whose readings cannot be read is never billed as zero: the bill is
// refused naming it, and a damage the read meets is repaired by that read.
TEST_F(RegistrarVars, FacilityNeverBillsAMemberItCouldNotRead) {
  struct Case {
    const char* name;
    void (*spoil)(const std::string& path);
    const char* says;
    bool repaired;
  };
  const Case cases[] = {
      {"file gone", [](const std::string& p) { std::filesystem::rename(p, p + ".away"); }, "não puderam ser lidas",
       false},
      // The repair loses the day: until the server's copy is back it is named, not billed.
      {"page zeroed", [](const std::string& p) { test::ZeroTablePage(p, "Medidor 1 - medições"); },
       "restauração em andamento", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path folder = dir_ / (c.repaired ? "repaired" : "unread");
    std::filesystem::create_directories(folder);
    test::SimulationDb db((folder / "000001.mdb").string());
    auto rows = test::QuarterHourRows(kDay + kQuarter, kDay + 1, PulseOctets(100, 0));
    for (std::size_t k = 0; k < rows.size(); ++k) rows[k].Octets[3] = static_cast<std::int32_t>(50 + k % 70);
    db.AddIntervals(1, rows);
    Unit_Vexor u;
    // Its data synchronised with the server: a lost day waits for the server's copy.
    VexorSettingsRow row;
    row.AutoSincronismo = {true, true};
    ASSERT_TRUE(u.LoadSettingsFrom("000001-1", row, {}, {}, folder.string() + "/"));
    std::vector<std::string> messages;
    Facility facility;
    ASSERT_NO_FATAL_FAILURE(BillOneDay(facility, u, 1000, messages, folder.string() + "/"));
    ASSERT_NO_FATAL_FAILURE(c.spoil(db.Path()));

    EXPECT_FALSE(facility.BillingProcess(kDay, kDay + 1));
    ASSERT_EQ(1u, messages.size());
    EXPECT_NE(std::string::npos, messages[0].find("\"Loja Gama 2\"")) << messages[0];
    EXPECT_NE(std::string::npos, messages[0].find(c.says)) << messages[0];
    EXPECT_NE(std::string::npos, messages[0].find(FormatGeneralDate(kDay))) << messages[0];
    EXPECT_TRUE(facility.Billing().Members.empty());
    EXPECT_EQ(0, facility.Billing().EndDate);
    // Repaired then, and read again on the repaired file.
    EXPECT_EQ(c.repaired, u.VarsStatus(4).ok()) << u.VarsStatus(4).description();
    EXPECT_FALSE(u.RepairOwed());
    EXPECT_EQ(c.repaired, u.ServerRestoreRunning());
  }
}

TEST_F(RegistrarVars, ContractDaysMeasuredAndForecast) {
  const double first = DateSerial(2024, 4, 1);
  // Four weeks before a half day: each day's energy tells its week and weekday.
  std::vector<test::IntervalRow> rows;
  for (int d = 0; d < 30; ++d) {
    for (int q = 1; q <= 96; ++q) {
      const double t = first + d + q * kQuarter;
      if (d == 29 && q > 48) break;
      rows.push_back({t, PulseOctets(d + 1, 0)});
    }
  }
  db_.AddIntervals(1, rows);
  Unit_Vexor u;
  Load(u, "000001-1");
  ASSERT_TRUE(SameSecond(first + 29.5, u.MemMassEndDate()));

  // Thirty whole days, all measured.
  u.GetVars(5, first - 1, first + 29);
  ASSERT_TRUE(u.VarsStatus(5).ok());
  VarsSetView set = u.Vars(5);
  ASSERT_EQ(30u, set.RecordCount());
  EXPECT_EQ(24, set.Value(0, 902));
  EXPECT_EQ(0, set.Value(29, 910));
  EXPECT_EQ(720, set.Value(29, 915));
  EXPECT_EQ(0.5 * 24 * 1e6, set.Value(3, 903));
  test::ExpectRel(0.9 * 0.5 * 24 * 1e6, *set.Value(3, 904), 1e-12);
  test::ExpectRel(7.2e6 / 30, *set.Value(3, 912), 1e-12);
  EXPECT_EQ(96.0 * 4, set.Value(4, 909));  // the day ending at midnight of 5 April holds day 4's energy
  test::ExpectRel(*set.Value(28, 919) + *set.Value(29, 909), *set.Value(29, 919), 1e-12);

  // Beyond the last stored interval (12:00 of day 29): weighted weekday forecast.
  u.GetVars(5, first + 28, first + 36);
  set = u.Vars(5);
  ASSERT_EQ(8u, set.RecordCount());
  const double d0 = first + 29;
  auto forecast = [&](double day) {
    // Days d0 - 28 + k, k = 0 to 27, weight k / 7 + 1; the same weekday every seventh day.
    double weighted = 0, weights = 0;
    for (int k = 0; k < 28; ++k) {
      const double dayK = d0 - 28 + k;
      if (static_cast<int>(dayK - day) % 7 != 0) continue;
      if (dayK == DateSerial(2024, 4, 21)) continue;      // a national holiday leaves its weekday's forecast
      const double energy = (dayK - first + 1) * 96 * 1;  // pulses d + 1 per interval, K 1, energy = pulses
      weighted += (k / 7 + 1) * energy;
      weights += k / 7 + 1;
    }
    return weighted / weights;
  };
  EXPECT_EQ(0, set.Value(0, 910));
  test::ExpectRel(forecast(d0) * 0.5, *set.Value(1, 910), 1e-12);
  test::ExpectRel(forecast(d0 + 1), *set.Value(2, 910), 1e-12);
  EXPECT_EQ(30.0 * 48, set.Value(1, 909));
  // Sunday 5 May: three Sundays of the window count, 21 April (a holiday) does not.
  ASSERT_EQ(DateSerial(2024, 5, 5), set.Value(6, 2));
  test::ExpectRel(forecast(DateSerial(2024, 5, 5)), *set.Value(6, 910), 1e-12);
  test::ExpectRel((7 * 1 + 14 * 2 + 28 * 4) * 96.0 / 7, *set.Value(6, 910), 1e-12);

  // A period without length has no days.
  u.GetVars(5, first, first);
  EXPECT_EQ(0u, u.Vars(5).RecordCount());
  EXPECT_TRUE(u.VarsStatus(5).ok());
}

TEST_F(RegistrarVars, BillingPeriodDates) {
  std::vector<test::IntervalRow> rows = test::QuarterHourRows(kDay, kDay + 1, PulseOctets(1, 0));
  for (std::size_t k = 40; k < rows.size(); ++k) rows[k].Octets[1] = 16;
  db_.AddIntervals(1, rows);
  Unit_Vexor u;
  Load(u, "000001-1");
  std::vector<std::array<double, 2>> dates;
  ASSERT_TRUE(u.GetBillingPeriodDates(dates, nullptr).ok());
  ASSERT_EQ(2u, dates.size());
  EXPECT_TRUE(SameSecond(kDay - kQuarter, dates[0][0]));
  EXPECT_TRUE(SameSecond(rows[39].Date, dates[0][1]));
  EXPECT_TRUE(SameSecond(kDay + 1, dates[1][1]));
}

class RegistrarCurrentVars : public RegistrarVars {
 protected:
  // Octets of a reading: seconds left, flag byte 1, peak byte, pulses.
  static std::array<std::int32_t, 9> Octets(std::int32_t left, std::int32_t flags, std::int32_t peak,
                                            std::int32_t active, std::int32_t reactive) {
    return {left & 255, (left >> 8) | flags, peak, active & 255, active >> 8, reactive & 255, reactive >> 8, 0, 0};
  }
  static TimeReference Reading(double now, const std::array<std::int32_t, 9>& nowOctets, double last,
                               const std::array<std::int32_t, 9>& lastOctets) {
    TimeReference r;
    r.TickMs = 1234;
    r.NowDate = now;
    r.NowOctets = nowOctets;
    r.IntervalDate = last;
    r.IntervalOctets = lastOctets;
    return r;
  }
};

TEST_F(RegistrarCurrentVars, DemandsFromTheSecondsElapsed) {
  Unit_Vexor u;
  Load(u, "000001-1");
  const double now = kDay + TimeSerial(10, 5, 0);
  u.TimeReferenceReceived(
      Reading(now, Octets(300, 0, 0, 30, 40), kDay + TimeSerial(10, 0, 0), Octets(0, 0, 0, 100, 0)));
  EXPECT_TRUE(u.CurrentVarsStale());
  VarsSetView v = u.Vars(-1);
  EXPECT_FALSE(u.CurrentVarsStale());
  ASSERT_TRUE(v.Loaded());
  EXPECT_EQ(1234, v.Value(-1, 1));
  EXPECT_EQ(600, v.Value(-1, 5));
  EXPECT_EQ(180, v.Value(-1, 184));
  EXPECT_EQ(240, v.Value(-1, 188));
  EXPECT_EQ(300, v.Value(-1, 192));
  test::ExpectRel(0.6, *v.Value(-1, 200), 1e-12);
  EXPECT_EQ(900, v.Value(-1, -5));
  EXPECT_EQ(400, v.Value(-1, -184));
  EXPECT_EQ(0.92, v.Value(-1, 14));
  EXPECT_EQ(0.92, v.Value(-1, -14));

  // Seconds left beyond the interval give no demand instead of a negative one.
  u.TimeReferenceReceived(Reading(now, Octets(1000, 0, 0, 30, 40), kDay + TimeSerial(10, 0, 0), Octets(0, 0, 0, 1, 0)));
  v = u.Vars(-1);
  EXPECT_EQ(0, v.Value(-1, 184));
  EXPECT_EQ(0, v.Value(-1, 188));
}

TEST_F(RegistrarCurrentVars, PostsFromTheScheduleOrTheMeter) {
  db_.AddSettings(1, DateSerial(2024, 2, 1),
                  SettingsText({{"K", " 1"},
                                {"Posto horário do medidor P", "False"},
                                {"Tarifa", " 2"},
                                {"Demanda FP", " 500"},
                                {"Demanda P", " 300"},
                                {"Resolução normativa", " 1"}}));
  Unit_Vexor u;
  Load(u, "000001-1");
  const double sunday = DateSerial(2024, 3, 10), june = DateSerial(2024, 6, 3);
  struct Case {
    double when;
    std::int32_t peakSignal;
    double post;
  };
  for (const Case& c : {Case{sunday + TimeSerial(18, 55, 0), 1, 2}, Case{kDay + TimeSerial(18, 55, 0), 0, 1},
                        Case{june + TimeSerial(18, 55, 0), 0, 5}, Case{june + TimeSerial(12, 0, 0), 1, 6}}) {
    u.TimeReferenceReceived(Reading(c.when, Octets(300, 128, c.peakSignal, 1, 0), c.when - kQuarter / 3,
                                    Octets(0, 128, c.peakSignal, 1, 0)));
    const VarsSetView v = u.Vars(-1);
    EXPECT_EQ(c.post, v.Value(-1, 8)) << FormatYmdHms(c.when);
    EXPECT_EQ(500, v.Value(-1, 11));
    EXPECT_EQ(0.1, v.Value(-1, 12));
  }
}

TEST_F(RegistrarCurrentVars, VirtualUnitMatchesWholeIntervals) {
  Unit_Vexor a, b;
  Load(a, "000001-1");
  Load(b, "000001-2");
  test::SimulationDb own((dir_ / "000001-000009.mdb").string(), true);
  Unit_Vexor v;
  ASSERT_TRUE(v.LoadSettingsFrom("000001-000009", VexorSettingsRow{},
                                 {{"Vexor-000001-1", 1, 1, true}, {"Vexor-000001-2", 2, 0.5, false}}, {&a, &b},
                                 dir_.path().string() + "/"));
  const double now = kDay + TimeSerial(10, 5, 0);
  a.TimeReferenceReceived(Reading(now, Octets(300, 0, 0, 30, 0), kDay + TimeSerial(10, 0, 0), Octets(0, 0, 0, 100, 0)));
  // b is one interval behind: its interval in progress is a's last complete one.
  b.TimeReferenceReceived(
      Reading(now - kQuarter, Octets(450, 0, 0, 20, 0), kDay + TimeSerial(9, 45, 0), Octets(0, 0, 0, 10, 0)));
  static_cast<ObjectEventSource&>(b).DispatchListenerEvent(ObjectEventCode::CurrentValuesUpdated, now);
  ASSERT_EQ(2u, v.SubUnits().size());
  VarsSetView c = v.Vars(-1);
  ASSERT_TRUE(c.Loaded());
  EXPECT_EQ(30, c.Value(-1, 19));
  EXPECT_EQ(180, c.Value(-1, 184));
  // a's last complete (100 Wh) and b's interval in progress (factor 0.5, K 2: 20 Wh over 450 s).
  EXPECT_EQ(120, c.Value(-1, -19));
  EXPECT_EQ(400 + 20.0 * 3600 / 450, c.Value(-1, -184));

  // A member a day behind ends at the same quarter of an hour but joins nothing.
  b.TimeReferenceReceived(
      Reading(now - 1, Octets(300, 0, 0, 20, 0), kDay - 1 + TimeSerial(10, 0, 0), Octets(0, 0, 0, 10, 0)));
  static_cast<ObjectEventSource&>(b).DispatchListenerEvent(ObjectEventCode::CurrentValuesUpdated, now);
  c = v.Vars(-1);
  EXPECT_EQ(30, c.Value(-1, 19));
  EXPECT_EQ(100, c.Value(-1, -19));

  // A member's stored records make the virtual unit's kept sets reload.
  db_.AddIntervals(1, test::QuarterHourRows(kDay + kQuarter, kDay + 1, PulseOctets(10, 0)));
  v.GetVars(0, kDay, kDay + 1);
  EXPECT_EQ(96u, v.Vars(0).RecordCount());
  EXPECT_EQ(40, v.Vars(0).Value(0, 184));
  db_.AddIntervals(2, test::QuarterHourRows(kDay + kQuarter, kDay + 1, PulseOctets(10, 0)));
  v.GetVars(0, kDay, kDay + 1);
  EXPECT_EQ(40, v.Vars(0).Value(0, 184));
  static_cast<ObjectEventSource&>(b).DispatchListenerEvent(ObjectEventCode::RecordsStored, DatePair{kDay, kDay + 1});
  v.GetVars(0, kDay, kDay + 1);
  EXPECT_EQ(40 + 0.5 * 80, v.Vars(0).Value(0, 184));
}

}  // namespace
}  // namespace vexor
