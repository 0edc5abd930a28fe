// A simulated day of each Modbus meter model (a reading every 7.5 minutes, 193
// cycles: two requests for the ABB M1M30 and the Schneider PM2100 and PM1200,
// one for the ABB IDM96, the Kron MultK and the Weg MMW03) over a
// pseudo-terminal from the meter simulator: through xConnection and the unit,
// and through a plain libmodbus client reading the same blocks from the same
// simulator, pausing after each exchange as the transport does.
// Argument: 0 M1M30, 1 IDM96, 2 MultK, 3 MMW03, 4 PM2100, 5 PM1200.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <memory>

#include "BenchApp.h"
#include "LibmodbusRtu.h"
#include "comm/SerialPortPath.h"
#include "comm/xConnection.h"
#include "common/DaySerial.h"
#include "common/ServerTime.h"
#include "platform/SystemFolders.h"
#include "support/DataHome.h"
#include "support/TempDir.h"
#include "support/TransportPause.h"
#include "units/modbus/modUnit_ABB_IDM96.h"
#include "units/modbus/modUnit_ABB_M1M30.h"
#include "units/modbus/modUnit_Kron_MultK.h"
#include "units/modbus/modUnit_Schneider_PM1200.h"
#include "units/modbus/modUnit_Schneider_PM2100.h"
#include "units/modbus/modUnit_Weg_MMW03.h"
#include "units/registry/RegisterAllUnitTypes.h"
// The fixture's code, compiled here: benchmarks do not link the test folders.
#include "units/modbus/meter_fixture.cpp"

namespace {

using namespace vexor;

// Runs a day of readings for whichever meter model the argument selects, at full speed, since the
// unit's clock is simulated. Shared builds one Bench for each model on demand, with its own
// simulator, port number and data directory, and both benchmarks of that model use it. The unit's
// run is driven by events: each completed reading advances the clock, and the loop ends after the
// last cycle. The libmodbus run takes its register blocks from the same model table that the unit
// is described by. Both drain the simulator's log between iterations.
constexpr std::int32_t kPort = 24;
// Readings 7.5 minutes apart need 192 steps for 24 hours, and one more reading to include both
// ends.
constexpr int kCycles = 193;

// The table is held by reference, so it must outlive the entry.
struct Model {
  const ModbusMeterModel& table;
  const char* id;
  const char* serial;
  const char* masterId;
};
// The position in this array is the benchmark's argument, so the order must match MakeUnit, and a
// new model also needs a wider DenseRange.
const Model kModels[] = {{kABBM1M30Model, "00123456", "00123456", ""},
                         {kABBIDM96Model, "001234", "0", "001234-1"},
                         {kKronMultKModel, "00004711", "4711", ""},
                         {kWegMMW03Model, "00000081", "0", ""},
                         {kSchneiderPM2100Model, "00040961", "40961", ""},
                         {kSchneiderPM1200Model, "00001200", "0", ""}};

// Model 0, like any number not listed, falls through to the M1M30.
std::unique_ptr<ModbusMeterUnit> MakeUnit(std::int64_t model) {
  if (model == 1) return std::make_unique<Unit_ABB_IDM96>();
  if (model == 2) return std::make_unique<Unit_Kron_MultK>();
  if (model == 3) return std::make_unique<Unit_Weg_MMW03>();
  if (model == 4) return std::make_unique<Unit_Schneider_PM2100>();
  if (model == 5) return std::make_unique<Unit_Schneider_PM1200>();
  return std::make_unique<Unit_ABB_M1M30>();
}

// Each model gets a port number of its own, 24 to 29, because the fixtures stay alive side by
// side. Members are destroyed from the bottom up, so the simulator goes before the data home and
// the directory.
struct Bench {
  explicit Bench(std::int64_t model) : m(kModels[model]), port(kPort + static_cast<std::int32_t>(model)) {
    bench::EnsureApp();
    RegisterAllUnitTypes();
    sim = std::make_unique<test::MeterSim>(dir.path(), std::string(m.table.Name), 1);
    if (!sim->SkipReason().empty() || !sim->Failure().empty() || !home.ready) return;
    sim->Command(std::string("serial ") + m.serial);
    sim->Command("totals 1000000 0 500000 0");
    sim->Command("step 2500 0 1000 0");
    SetSerialPortPath(port, sim->A());
    // Only the IDM96 entry names a master; that registrar meter has to be loaded before a unit is
    // asked to load its settings with the same id.
    if (*m.masterId != '\0') {
      registrar = std::make_unique<test::LoadedRegistrarMeter>(m.masterId);
      if (!registrar->ready) return;
    }
    ready = true;
  }
  const Model& m;
  std::int32_t port;
  test::TempDir dir;
  test::DataHome home{dir.path()};
  std::unique_ptr<test::MeterSim> sim;
  std::unique_ptr<test::LoadedRegistrarMeter> registrar;
  bool ready = false;
};

Bench& Shared(std::int64_t model) {
  // Kept until the program ends, so the cost of starting a simulator is paid once for each model.
  // The index is not checked: it must be 0 to 5.
  static std::unique_ptr<Bench> benches[std::size(kModels)];
  if (!benches[model]) benches[model] = std::make_unique<Bench>(model);
  return *benches[model];
}

void BM_MeterDayThroughXConnection(benchmark::State& state) {
  Bench& b = Shared(state.range(0));
  if (!b.ready) {
    state.SkipWithError("simulator not available");
    return;
  }
  xConnection conn;
  const std::string path = test::MeterDatabasePath(b.m.id, b.m.table);
  for (auto _ : state) {
    state.PauseTiming();
    // Starts every iteration without the previous one's rows, which carry the same simulated
    // dates.
    std::filesystem::remove(path);
    // Failures are collected while the clock is paused and reported only after it resumes, so
    // pause and resume stay paired.
    std::string error;
    if (!test::CreateMeterDatabase(b.m.id, {{"Porta", b.port}, {"Baud", 115200}}, b.m.table).ok())
      error = "no database";
    // A new unit each time, so no readings or state from the previous day remain in it.
    const std::unique_ptr<ModbusMeterUnit> unit = MakeUnit(state.range(0));
    test::MeterEvents log;
    if (error.empty() && !unit->LoadSettings(b.m.id, b.m.masterId, 0)) error = "load failed";
    unit->ConnPars().SilentInterval = 0;
    unit->EventHandlerAdd(log.handler, EventGroupData);
    // The clock below starts at 1000, which is subtracted here so that the day begins at exactly
    // 23:58:00, two minutes before a boundary.
    ServerTimeOffset = DateTimeSerial(2024, 5, 16, 23, 58, 0) * 86400000.0 - 1000;
    // Time moves only when a reading is complete: 450,000 ms for each one, so after one reading it
    // is 00:05:30 and after two 00:13:00. A slow line therefore cannot change which boundaries the
    // day crosses.
    unit->Clock([&] { return 1000 + log.Count(ObjectEventCode::CurrentValuesUpdated) * 450000.0; });
    state.ResumeTiming();
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
    conn.AddClient(*unit, false, false);
    while (log.Count(ObjectEventCode::CurrentValuesUpdated) < kCycles)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The unit is destroyed when this iteration ends, so the connection has to let go of it first.
    conn.RemoveClient(*unit);
    state.PauseTiming();
    // Counted with the clock paused; the value reported is that of the last iteration.
    state.counters["rows"] = static_cast<double>(test::StoredRows(path).size());
    // The simulator logs each request to a pipe read only here: a full pipe stops it answering.
    (void)b.sim->Lines();
    state.ResumeTiming();
  }
  conn.Terminate();
  ServerTimeOffset = 0;
}
BENCHMARK(BM_MeterDayThroughXConnection)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_MeterDayThroughLibmodbus(benchmark::State& state) {
  Bench& b = Shared(state.range(0));
  if (!b.ready) {
    state.SkipWithError("simulator not available");
    return;
  }
  bench::LibmodbusRtu client(state, b.sim->A());
  if (!client) return;
  const ModbusMeterModel& t = b.m.table;
  for (auto _ : state) {
    bool ok = true;
    for (int i = 0; i < kCycles; ++i) {
      // The identity costs an exchange of its own only when the model has one to check and its
      // data blocks do not already contain it.
      if (t.IdentityRule != ModbusIdentityRule::None && !t.IdentityInData) {
        ok = ok && client.ReadHolding(t.IdentityRead.First, t.IdentityRead.Count);
        test::PauseAsTheTransport();
      }
      for (std::size_t k = 0; k < t.ReadCount; ++k) {
        const ModbusMeterRead& r = t.Reads[k];
        // Function 4 reads input registers; any other value in the table is read as holding
        // registers. After a failure ok stays false and the remaining reads are passed over.
        ok = ok && (r.Function == 4 ? client.ReadInput(r.First, r.Count) : client.ReadHolding(r.First, r.Count));
        test::PauseAsTheTransport();
      }
    }
    state.PauseTiming();
    (void)b.sim->Lines();
    state.ResumeTiming();
    if (!ok) state.SkipWithError("libmodbus read failed");
  }
}
BENCHMARK(BM_MeterDayThroughLibmodbus)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
