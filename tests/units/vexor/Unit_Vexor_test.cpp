// Contract members, events, settings loading and virtual members of the registrar unit.
#include <gtest/gtest.h>

#include "common/DaySerial.h"
#include "units/vexor/Unit_Vexor.h"
#include "units/vexor/modUnit_Vexor.h"
#include "units/vexor/storage_fixture.h"

namespace vexor {
namespace {

struct Recorder {
  std::vector<std::pair<std::int32_t, EventArgs>> events;
  std::vector<ObjectEventSource*> sources;
  EventHandler handler{[this](ObjectEventSource& src, std::int32_t code, const EventArgs& args) {
    events.emplace_back(code, args);
    sources.push_back(&src);
  }};
  std::vector<std::int32_t> Codes() const {
    std::vector<std::int32_t> out;
    for (const auto& e : events) out.push_back(e.first);
    return out;
  }
};

VexorSettingsRow SampleRow() {
  VexorSettingsRow row;
  row.Indice = 40000;
  row.Habilitado = true;
  row.Identificacao = "  Subestação  ";
  row.EnderecoModbus = 300;
  row.Baud = 12345;
  row.Conexao = 0;
  row.Delay = 5000000;
  row.EnderecoIP = "  10.0.0.1 ";
  row.Porta = 40000;
  row.Timeout = -1;
  row.LeituraCompleta = true;
  row.CasasDecimais = {5, 7, 0};
  row.Unidade = {3, 3, 1};
  row.Sincronismo = {1, 2, 3, 4, 5};
  row.InicioDeSincronizacao = {9, 8, 7, 6, 5};
  return row;
}

TEST(Unit_VexorSettings, RegistrarMeterRow) {
  Unit_Vexor u;
  test::RecordingStorage storage;
  storage.period = std::array<double, 2>{45000, 45010};
  storage.logRow = ConnLogRow{45005.5, 0.001, 0.002, "Ok!"};
  u.SetStorage(&storage);
  ASSERT_TRUE(u.LoadSettingsFrom("204816-2", SampleRow(), {}, {}, "/data/"));
  EXPECT_EQ(u.SerialNumber(), 204816);
  EXPECT_EQ(u.MeterNumber(), 2);
  EXPECT_EQ(u.Key(), "Vexor-204816-2");
  EXPECT_EQ(u.Id(), "204816-2");
  EXPECT_EQ(u.Id(true), Bytes({0, 3, 32, 16, 2}));
  EXPECT_EQ(u.UnitType(), 3);
  EXPECT_EQ(u.TabIndex(), 7232);
  EXPECT_EQ(u.Identification(), "  Subestação  ");  // loaded untrimmed
  EXPECT_TRUE(u.OnLine());
  EXPECT_EQ(u.MemMassName(), "/data/204816.mdb");
  const cConnPars& p = u.ConnPars();
  EXPECT_EQ(p.Address, 44);
  EXPECT_EQ(p.Baudrate, 115200);
  EXPECT_EQ(p.Delay, 3600000);
  EXPECT_EQ(p.Timeout, 60000);
  EXPECT_EQ(p.Port, 40000);  // never folded to 15 bits
  EXPECT_EQ(p.IpAddress, "10.0.0.1");
  EXPECT_EQ(p.StopBit, 1);
  EXPECT_TRUE(u.MemMassFullReading());
  EXPECT_EQ(u.MemMassStartDate(), 45000);
  EXPECT_EQ(u.MemMassEndDate(), 45010);
  EXPECT_EQ(p.LastAccessDate, 45005.5);
  EXPECT_EQ(p.LastAccessResult, "Ok!");
  EXPECT_EQ(u.VarsGraphPars().Format(0), "#,###,##0.0");
  EXPECT_EQ(u.VarsGraphPars().Format(1), "0.000");
  EXPECT_EQ(u.VarsGraphPars().Prefix(1), "%");
  EXPECT_EQ(u.VarsGraphPars().PrefixFactor(0), 1);
  EXPECT_EQ(u.Unit(), (std::array<std::int32_t, 2>{2, 1}));
  EXPECT_EQ(u.SyncStartDates()[0], 0);
  EXPECT_EQ(u.SyncStartDates()[1], 8);
  EXPECT_EQ(u.LocalSyncDates()[4], 5);
  EXPECT_TRUE(u.SimulationParsStale());
}

TEST(Unit_VexorSettings, IdsAndMissingRows) {
  for (const char* id : {"204816", "204816-", "204816-12", "000000-00001"}) {
    Unit_Vexor u;
    EXPECT_FALSE(u.LoadSettingsFrom(id, SampleRow(), {}, {}, "/data/")) << id;
    EXPECT_TRUE(u.SimulationParsStale());
  }
  Unit_Vexor missing;
  EXPECT_FALSE(missing.LoadSettingsFrom("204816-1", std::nullopt, {}, {}, "/data/"));
  EXPECT_EQ(missing.UnitType(), 3);
  Unit_Vexor noSource;
  EXPECT_FALSE(noSource.LoadSettings("204816-1", "", 0));
}

TEST(Unit_VexorVirtual, MembersPeriodsAndForwardedEvents) {
  test::RecordingStorage sa, sb;
  sa.period = std::array<double, 2>{DateSerial(2024, 3, 1), DateSerial(2024, 3, 20)};
  sb.period = std::array<double, 2>{DateSerial(2024, 3, 5), DateSerial(2024, 3, 25)};
  Unit_Vexor a, b, other;
  a.SetStorage(&sa);
  b.SetStorage(&sb);
  ASSERT_TRUE(a.LoadSettingsFrom("000001-1", SampleRow(), {}, {}, "/d/"));
  ASSERT_TRUE(b.LoadSettingsFrom("000001-2", SampleRow(), {}, {}, "/d/"));
  Unit_Vexor v;
  const std::vector<VexorMemberRow> rows = {{"Vexor-000001-1", 1, 0.5, false},
                                            {"Vexor-000009-9", 2, 1, false},
                                            {"Vexor-000001-2", 3, 2, true}};
  ASSERT_TRUE(v.LoadSettingsFrom("000000-000017", SampleRow(), rows, {&a, &other, &b}, "/d/"));
  EXPECT_EQ(v.UnitType(), -3);
  EXPECT_EQ(v.Id(true), "");
  EXPECT_FALSE(v.OnLine());
  EXPECT_EQ(v.MemMassName(), "/d/000000-000017.mdb");
  ASSERT_EQ(v.SubUnits().size(), 2u);
  EXPECT_EQ(v.SubUnits()[1].K, 2);
  EXPECT_EQ(v.MemMassStartDate(), DateSerial(2024, 3, 1));
  EXPECT_EQ(v.MemMassEndDate(), DateSerial(2024, 3, 25));

  Recorder r;
  v.EventHandlerAdd(r.handler, EventGroupConnection | EventGroupData | EventGroupUnit);
  const DatePair window{DateSerial(2024, 3, 2), DateSerial(2024, 3, 3)};
  b.EventHandlerAdd(r.handler, EventGroupConnection);  // not a data listener of b
  static_cast<ObjectEventSource&>(b).DispatchListenerEvent(ObjectEventCode::RecordsStored, window);
  static_cast<ObjectEventSource&>(b).DispatchListenerEvent(ObjectEventCode::DataStored, 0);
  static_cast<ObjectEventSource&>(b).DispatchListenerEvent(ObjectEventCode::CurrentValuesUpdated, 45000.5);
  EXPECT_EQ(r.Codes(), (std::vector<std::int32_t>{6, 7}));
  EXPECT_EQ(r.sources[0], static_cast<ObjectEventSource*>(&v));
  EXPECT_EQ(std::get<DatePair>(r.events[0].second), window);
  EXPECT_TRUE(v.CurrentVarsStale());
  v.VarsPtr(-1);
  EXPECT_FALSE(v.CurrentVarsStale());

  b.Terminate();
  EXPECT_EQ(v.SubUnits()[1].MemberUnit, nullptr);
  EXPECT_EQ(v.SubUnits()[1].K, 2);
  EXPECT_EQ(v.SubUnits()[0].MemberUnit, &a);
}

TEST(Unit_VexorContract, StatusStatisticsAndSmallMembers) {
  Unit_Vexor u;
  Recorder r;
  u.EventHandlerAdd(r.handler, EventGroupConnection | EventGroupUnit);
  u.ConnStatus(0);
  EXPECT_TRUE(r.events.empty());
  u.ConnStatus(2);
  EXPECT_EQ(r.Codes(), (std::vector<std::int32_t>{1, 2}));
  const double started = u.ConnStats().StartTimestamp;
  u.ConnStats(ConnStats{1, 1, 8, 27, -1}, false);
  u.ConnStats(ConnStats{1, 0, 8, 27, 5000}, false);
  EXPECT_EQ(u.ConnStats().Attempts, 2);
  EXPECT_EQ(u.ConnStats().Errors, 1);
  EXPECT_EQ(u.ConnStats().BytesReceived, 54);
  EXPECT_EQ(u.ConnStats().StartTimestamp, 5000);
  EXPECT_GE(started, 0);
  u.ConnStats(ConnStats{7, 7, 7, 7, 7}, true);
  EXPECT_EQ(u.ConnStats().Attempts, 0);
  EXPECT_EQ(u.ConnStats().StartTimestamp, 0);
  EXPECT_EQ(r.Codes(), (std::vector<std::int32_t>{1, 2, 3, 3, 3}));

  EXPECT_EQ(u.ConnGetProgressInfo(), "Obtendo informações da unidade ...");
  u.ConnStatus(0);
  EXPECT_EQ(u.ConnGetProgressInfo(), "-");
  u.Protocol(9);
  EXPECT_EQ(u.Protocol(), 0);
  EXPECT_EQ(u.Index(), 0);
  u.Unit(5, 3);
  EXPECT_EQ(u.Unit(), (std::array<std::int32_t, 2>{2, 1}));
  u.Identification("  Painel  ");
  EXPECT_EQ(u.Identification(), "Painel");
  EXPECT_NE(u.VarsPtr(3), nullptr);
  EXPECT_EQ(u.VarsMapPtr(-1), &GetVarsMapCurrent());
  EXPECT_EQ(u.VarsMapPtr(6), &GetVarsMapPeriod());
  EXPECT_EQ(u.VarsMapPtr(3), nullptr);
  EXPECT_EQ(u.VarsPtr(7), nullptr);
  EXPECT_EQ(u.VarsPtr(-2), nullptr);
  EXPECT_EQ(u.MasterTimeReference().TickMs, 0);

  r.events.clear();
  u.Terminate();
  u.Terminate();
  EXPECT_EQ(r.Codes(), (std::vector<std::int32_t>{-1, -1}));
}

}  // namespace
}  // namespace vexor
